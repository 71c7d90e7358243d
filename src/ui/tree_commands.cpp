/*
 * Carries out the download tree's item commands and keeps the shared settings and the tree model
 * in step. Most commands change the settings first, under an exclusive lock on settings_.guard,
 * and touch the model only when that change succeeded. Dialogs run outside any lock and come
 * through the replaceable dialogs_ table, which groupDialogs fills with the real ones; when an
 * entry is missing, its command does nothing. Items are matched to settings entries by their text:
 * the host address for a server and the name for a group.
 */
#include "ui/tree_commands.h"

#include <QMenu>
#include <QTreeWidgetItem>
#include <cstdio>
#include <shared_mutex>

#include "core/configuration.h"
#include "core/group_directory.h"
#include "grouplist/download_list_edits.h"
#include "grouplist/ui/group_properties_dialog.h"
#include "grouplist/ui/host_dialog.h"
#include "grouplist/ui/new_groups_dialog.h"
#include "ui/download_tree_view.h"
#include "ui/file_viewer.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

using core::ItemKind;

namespace {

// A null item yields an empty string, which callers read as no server or no group.
std::string textOf(const QTreeWidgetItem* item) {
    return item ? item->text(0).toStdString() : std::string();
}

// Exact, case-sensitive match on the name. The first match wins, and -1 means none. Callers hold
// settings_.guard.
int groupIndex(const core::ServerEntry& server, const std::string& name) {
    for (int i = 0; i < server.groupCount(); ++i) {
        if (server.groups[static_cast<std::size_t>(i)]->name == name) {
            return i;
        }
    }
    return -1;
}

// The same search over the servers, by address.
int serverIndex(const core::Settings& settings, const std::string& address) {
    for (int i = 0; i < settings.NumServers(); ++i) {
        if (settings.servers[static_cast<std::size_t>(i)]->address == address) {
            return i;
        }
    }
    return -1;
}

// The path below the working directory when it is relative; the working directory itself
// for an empty path.
std::string absolute(const std::string& path) {
    if (!path.empty() && path.front() == '/') {
        return path;
    }
    const std::string cwd = core::WorkingDirectory();
    // Example: with the working directory /work, "out" becomes /work/out and "" becomes /work,
    // while a path starting with / is returned as given.
    return path.empty() ? cwd : cwd + "/" + path;
}

}  // namespace

TreeCommands::TreeCommands(CDownloadTree& tree, core::Settings& settings, engine::RunState& state,
                           QWidget* window)
    : QObject(window),
      tree_(tree),
      settings_(settings),
      state_(state),
      window_(window),
      associations_(desktopAssociations()) {
    // The tree asks for its menu through a signal, which carries the right-click position, so the
    // menu is built here.
    tree_.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&tree_, &QWidget::customContextMenuRequested, this, &TreeCommands::showContextMenu);
    // Double-clicking a file opens it; double-clicking any other kind does nothing here.
    connect(&tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
        if (CDownloadTree::kindOf(item) == ItemKind::File) {
            View();
        }
    });
    // The tree reports each finished inline edit with both the old and the new text.
    connect(&tree_, &CDownloadTree::labelEdited, this, &TreeCommands::labelEdited);
}

TreeCommands::~TreeCommands() = default;

void TreeCommands::setAssociations(std::unique_ptr<Associations> associations) {
    // View dereferences associations_, so the replacement must not be null.
    associations_ = std::move(associations);
}

bool TreeCommands::viewAllFiles() const {
    // Called outside the lock blocks in this file. Any non-zero value counts as on.
    return core::snapshotValues(settings_).ViewAllFiles != 0;
}

std::string TreeCommands::outputDir() const {
    return core::snapshotValues(settings_).OutputDir;
}

std::unique_ptr<QMenu> TreeCommands::contextMenu() {
    // The menu is parented to the tree and owned by the returned pointer, which deletes it.
    auto menu = std::make_unique<QMenu>(&tree_);
    QTreeWidgetItem* item = tree_.currentItem();
    // Each entry calls the named member on this object when chosen. The lambda returns the action
    // so that the caller can adjust it.
    auto add = [&](const char* text, void (TreeCommands::*command)()) {
        return menu->addAction(QString::fromUtf8(text), this, command);
    };
    switch (CDownloadTree::kindOf(item)) {
        case ItemKind::File:
            add("&Rename", &TreeCommands::Rename);
            add("&Delete", &TreeCommands::Delete);
            add("&View", &TreeCommands::View);
            menu->addSeparator();
            add("New &Host", &TreeCommands::NewHost);
            add("New &Group(s)", &TreeCommands::NewGroups);
            break;
        case ItemKind::Group: {
            const std::string address = textOf(item->parent());
            const std::string name = textOf(item);
            // A group item without a parent address or without a name gets no menu at all.
            if (address.empty() || name.empty()) {
                return nullptr;
            }
            bool skipped = false;
            {
                // The skip state is read under a shared lock, and the lock is released before the
                // menu is built.
                std::shared_lock lock(settings_.guard);
                const core::ServerEntry* server = settings_.findServer(address);
                const core::GroupEntry* group = server ? core::FindGroup(*server, name) : nullptr;
                // A group counts as skipped only when skip is exactly 1.
                skipped = group && group->skip == 1;
            }
            if (viewAllFiles()) {
                add("&Refresh", &TreeCommands::Refresh);
            }
            add("R&ename", &TreeCommands::Rename);
            add("&Delete", &TreeCommands::Delete);
            // Goto is listed but disabled and has no command.
            menu->addAction(QStringLiteral("G&oto"))->setEnabled(false);
            QAction* skip = add("&Skip Processing", &TreeCommands::SkipProcessing);
            skip->setCheckable(true);
            // The check mark shows the current state; choosing the entry toggles it through
            // SkipProcessing.
            skip->setChecked(skipped);
            menu->addSeparator();
            add("New &Host", &TreeCommands::NewHost);
            add("New &Group(s)", &TreeCommands::NewGroups);
            menu->addSeparator();
            add("&Properties", &TreeCommands::Properties);
            break;
        }
        case ItemKind::Server:
            add("&Rename", &TreeCommands::Rename);
            add("&Delete", &TreeCommands::Delete);
            add("New &Group(s)", &TreeCommands::NewGroups);
            menu->addSeparator();
            add("New &Host", &TreeCommands::NewHost);
            menu->addSeparator();
            add("&Properties", &TreeCommands::Properties);
            break;
        // With no item, or an item of any other kind, the menu offers only New Host.
        default:
            add("New &Host", &TreeCommands::NewHost);
            break;
    }
    return menu;
}

QStringList TreeCommands::describe(const QMenu& menu) {
    QStringList texts;
    // Turns a menu into text, one line per action: "-" for a separator, " [x]" after a checked
    // entry and " (disabled)" after a disabled one. So lines such as "G&oto (disabled)" and "&Skip
    // Processing [x]" can occur.
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            texts << QStringLiteral("-");
            continue;
        }
        QString text = action->text();
        if (action->isChecked()) {
            text += QStringLiteral(" [x]");
        }
        if (!action->isEnabled()) {
            text += QStringLiteral(" (disabled)");
        }
        texts << text;
    }
    return texts;
}

void TreeCommands::showContextMenu(const QPoint& position) {
    // A right click on an item makes that item current first, so the menu and its commands act on
    // it. On empty space, the current item stays.
    if (QTreeWidgetItem* item = tree_.itemAt(position)) {
        tree_.setCurrentItem(item);
    }
    // No menu is shown when contextMenu returns null. exec blocks until the menu closes, and the
    // menu is deleted at the end of this block.
    if (std::unique_ptr<QMenu> menu = contextMenu()) {
        menu->exec(tree_.viewport()->mapToGlobal(position));
    }
}

bool TreeCommands::refusedDuringRun(QTreeWidgetItem* item) {
    const core::ItemId id = CDownloadTree::idOf(item);
    core::DownloadTree& model = tree_.model();
    // While a run is going, the items the model reports as the current server or group may not be
    // deleted or moved. The refusal is a 500 Hz, 200 ms tone with no box.
    if (state_.Running == 1 && (model.IsCurrentServerItem(id) || model.IsCurrentGroupItem(id))) {
        prompts().tone(500, 200);
        return true;
    }
    return false;
}

void TreeCommands::Delete() {
    QTreeWidgetItem* item = tree_.currentItem();
    core::DownloadTree& model = tree_.model();
    const core::ItemId id = CDownloadTree::idOf(item);
    switch (CDownloadTree::kindOf(item)) {
        // Files are deleted without asking.
        case ItemKind::File: {
            QTreeWidgetItem* group = item->parent();
            // The file lives in the group's directory under the output directory and is named by
            // the item text.
            const std::string path =
                core::GroupDirectory(outputDir(), textOf(group)) + "/" + textOf(item);
            std::remove(path.c_str());  // the item goes whether the file did or not
            QTreeWidgetItem* parent = item->parent();
            // The selection moves to the next file, else the previous one, else the group, before
            // the item goes. Deleting the last of three files (index 2) finds no child 3 and so
            // selects child 1.
            const int index = parent->indexOfChild(item);
            QTreeWidgetItem* next = parent->child(index + 1);
            tree_.setCurrentItem(next ? next : index > 0 ? parent->child(index - 1) : parent);
            model.removeItem(id);
            break;
        }
        case ItemKind::Group: {
            if (refusedDuringRun(item)) {
                return;
            }
            const std::string address = textOf(item->parent());
            const std::string name = textOf(item);
            const QString question = QStringLiteral("Are you sure you want to remove group\n%1\n"
                                                    "from the download list for host\n%2?")
                                         .arg(QString::fromStdString(name),
                                              QString::fromStdString(address));
            // Answering No leaves both the settings and the tree unchanged.
            if (!prompts().question(window_, QStringLiteral("Deleting Group"), question)) {
                return;
            }
            {
                // The removal happens under the exclusive lock. If the host has gone, the command
                // returns with nothing removed; if only the group is missing, the tree item is
                // still removed.
                std::unique_lock lock(settings_.guard);
                core::ServerEntry* server = settings_.findServer(address);
                if (!server) {
                    return;
                }
                const int index = groupIndex(*server, name);
                if (index >= 0) {
                    core::RemoveGroup(*server, index);
                }
            }
            model.removeItem(id);
            break;
        }
        case ItemKind::Server: {
            if (refusedDuringRun(item)) {
                return;
            }
            const std::string address = textOf(item);
            const QString question =
                QStringLiteral("Are you sure you want to remove\nhost %1\nfrom the download list?")
                    .arg(QString::fromStdString(address));
            if (!prompts().question(window_, QStringLiteral("Deleting Host"), question)) {
                return;
            }
            {
                std::unique_lock lock(settings_.guard);
                // The host is found by its item text. If it is no longer listed, the tree item is
                // kept.
                const int index = serverIndex(settings_, address);
                if (index < 0) {
                    return;
                }
                core::RemoveServer(settings_, index);
            }
            model.removeItem(id);
            break;
        }
        default:
            break;
    }
}

void TreeCommands::Rename() {
    if (QTreeWidgetItem* item = tree_.currentItem()) {
        // Only opens the inline editor; the renamed item's settings and model entry change later,
        // in labelEdited.
        tree_.editItem(item);
    }
}

void TreeCommands::labelEdited(QTreeWidgetItem* item, const QString& oldText,
                               const QString& newText) {
    const std::string oldName = oldText.toStdString();
    const std::string newName = newText.toStdString();
    // An empty new name changes nothing in the settings or the model.
    if (newName.empty()) {
        return;
    }
    core::DownloadTree& model = tree_.model();
    const core::ItemId id = CDownloadTree::idOf(item);
    switch (CDownloadTree::kindOf(item)) {
        case ItemKind::Server: {
            {
                std::unique_lock lock(settings_.guard);
                // The server is found by its old address and given the new one through
                // SetServerLine. The model follows only when the server was found.
                core::ServerEntry* server = settings_.findServer(oldName);
                if (!server) {
                    return;
                }
                core::SetServerLine(*server, newName);
            }
            model.renameItem(id, newName);
            break;
        }
        case ItemKind::Group: {
            const std::string address = textOf(item->parent());
            // Group names are cut to core::kMaxNameLength, and the cut name is what both the
            // settings and the tree keep.
            const std::string name = core::cut(newName, core::kMaxNameLength);
            {
                std::unique_lock lock(settings_.guard);
                core::ServerEntry* server = settings_.findServer(address);
                core::GroupEntry* group = server ? core::FindGroup(*server, oldName) : nullptr;
                if (!group) {
                    return;
                }
                group->name = name;
            }
            model.renameItem(id, name);
            // With all files shown, the group's files are listed again, because the group's
            // directory comes from its name.
            if (viewAllFiles()) {
                tree_.refreshGroup(id, address, name);
            }
            break;
        }
        case ItemKind::File: {
            // An unchanged file name does no disk work.
            if (newName == oldName) {
                return;
            }
            // Both old and new paths are made absolute from the working directory when the output
            // directory is relative. Both names stay inside the same group directory.
            const std::string directory =
                absolute(core::GroupDirectory(outputDir(), textOf(item->parent())));
            if (std::rename((directory + "/" + oldName).c_str(),
                            (directory + "/" + newName).c_str()) != 0) {
                // On failure, a stop box is shown and the model keeps the old name.
                prompts().stop(window_, QStringLiteral("Quillmoor"),
                               QStringLiteral("File Rename Failed"));
                return;
            }
            model.renameItem(id, newName);
            break;
        }
        default:
            break;
    }
}

void TreeCommands::View() {
    QTreeWidgetItem* item = tree_.currentItem();
    if (!item) {
        return;
    }
    if (CDownloadTree::kindOf(item) == ItemKind::File) {
        // Files open through the associations; any other kind just expands or collapses.
        FileViewer viewer(*associations_, window_);
        viewer.viewFile(outputDir(), textOf(item->parent()), textOf(item));
    } else {
        item->setExpanded(!item->isExpanded());
    }
}

void TreeCommands::NewHost() {
    QString address;
    QString userName;
    QString password;
    // Nothing happens when there is no new-host dialog, when the dialog is cancelled, or when the
    // address is empty.
    if (!dialogs_.newHost || !dialogs_.newHost(address, userName, password) || address.isEmpty()) {
        return;
    }
    grouplist::NewServerResult result;
    {
        // The add runs under the exclusive lock, and only its result leaves the block; the box is
        // shown after the lock is released.
        std::unique_lock lock(settings_.guard);
        result = grouplist::addNewServer(settings_, address.toStdString(), userName.toStdString(),
                                         password.toStdString());
    }
    if (result == grouplist::NewServerResult::AlreadyListed) {
        prompts().plain(window_, QStringLiteral("New Server Not Added"),
                        QString::fromStdString(grouplist::serverExistsMessage(address.toStdString())));
        return;
    }
    // Any other result leaves the tree as it is.
    if (result == grouplist::NewServerResult::Added) {
        tree_.model().addServer(address.toStdString(), true);
    }
}

void TreeCommands::NewGroups() {
    QTreeWidgetItem* item = tree_.currentItem();
    QTreeWidgetItem* serverItem = nullptr;
    // The host comes from the current item: a file's grandparent, a group's parent, or the server
    // itself. Any other item leaves the address empty, and the command stops.
    switch (CDownloadTree::kindOf(item)) {
        case ItemKind::File:
            serverItem = item->parent() ? item->parent()->parent() : nullptr;
            break;
        case ItemKind::Group:
            serverItem = item->parent();
            break;
        case ItemKind::Server:
            serverItem = item;
            break;
        default:
            break;
    }
    const std::string address = textOf(serverItem);
    if (address.empty() || !dialogs_.newGroups) {
        return;
    }
    QString groups;
    std::int64_t nextArticle = 0;
    std::int32_t cullSize = 0;
    // The dialog runs before any lock is taken, so the settings stay free while it is open.
    if (!dialogs_.newGroups(QString::fromStdString(address), groups, nextArticle, cullSize)) {
        return;
    }
    std::vector<std::string> added;
    {
        std::unique_lock lock(settings_.guard);
        core::ServerEntry* server = settings_.findServer(address);
        if (!server) {
            return;
        }
        // addNewGroups returns the names it added, and only these get tree items.
        added = grouplist::addNewGroups(*server, groups.toStdString(), nextArticle, cullSize);
    }
    const bool listFiles = viewAllFiles();
    for (const std::string& name : added) {
        const core::ItemId id = tree_.model().addGroup(address, name);
        // An id of 0 gets no file listing.
        if (listFiles && id != 0) {
            tree_.refreshGroup(id, address, name);
        }
    }
    // Adding groups saves the configuration at once: through write_ when one is set, otherwise
    // directly under a shared lock. Listeners are then told through configurationChanged.
    if (write_) {
        write_();
    } else {
        std::shared_lock lock(settings_.guard);
        core::WriteConfiguration(settings_, core::kConfigurationFileName);
    }
    emit configurationChanged();
}

void TreeCommands::Properties() {
    QTreeWidgetItem* item = tree_.currentItem();
    switch (CDownloadTree::kindOf(item)) {
        case ItemKind::Group: {
            if (!dialogs_.group) {
                return;
            }
            const std::string address = textOf(item->parent());
            const std::string name = textOf(item);
            std::int32_t cullSize = 0;
            std::int64_t nextArticle = 0;
            bool skipped = false;
            {
                // The values are copied under a shared lock so that the dialog can run with no
                // lock held.
                std::shared_lock lock(settings_.guard);
                const core::ServerEntry* server = settings_.findServer(address);
                const core::GroupEntry* group = server ? core::FindGroup(*server, name) : nullptr;
                if (!group) {
                    return;
                }
                cullSize = group->cullSize;
                nextArticle = group->nextArticle;
                skipped = group->skip == 1;
            }
            if (!dialogs_.group(QString::fromStdString(name), cullSize, nextArticle, skipped)) {
                return;
            }
            // The group is looked up again under the exclusive lock, since it may have been
            // removed or renamed while the dialog was open. If it is gone, the answers are
            // dropped.
            std::unique_lock lock(settings_.guard);
            core::ServerEntry* server = settings_.findServer(address);
            if (core::GroupEntry* group = server ? core::FindGroup(*server, name) : nullptr) {
                group->cullSize = cullSize;
                group->nextArticle = nextArticle;
                group->skip = skipped ? 1 : 0;
            }
            break;
        }
        case ItemKind::Server: {
            if (!dialogs_.server) {
                return;
            }
            const std::string address = textOf(item);
            QString userName;
            QString password;
            {
                std::shared_lock lock(settings_.guard);
                const core::ServerEntry* server = settings_.findServer(address);
                if (!server) {
                    return;
                }
                userName = QString::fromStdString(server->userName);
                password = QString::fromStdString(server->password);
            }
            // On Cancel, or for an item without text, the stored user name and password stay as
            // they were.
            if (!dialogs_.server(QString::fromStdString(address), userName, password) ||
                address.empty()) {
                return;
            }
            // As with groups, the server is looked up again before its credentials are written.
            std::unique_lock lock(settings_.guard);
            if (core::ServerEntry* server = settings_.findServer(address)) {
                core::SetUserName(server, userName.toStdString().c_str());
                core::SetPassword(server, password.toStdString().c_str());
            }
            break;
        }
        default:
            break;
    }
}

void TreeCommands::Refresh() {
    QTreeWidgetItem* item = tree_.currentItem();
    // Refresh acts only on a group item.
    if (CDownloadTree::kindOf(item) == ItemKind::Group) {
        tree_.refresh(item);
    }
}

void TreeCommands::SkipProcessing() {
    QTreeWidgetItem* item = tree_.currentItem();
    if (CDownloadTree::kindOf(item) != ItemKind::Group) {
        return;
    }
    std::unique_lock lock(settings_.guard);
    core::ServerEntry* server = settings_.findServer(textOf(item->parent()));
    if (core::GroupEntry* group = server ? core::FindGroup(*server, textOf(item)) : nullptr) {
        // Toggles between 1 and 0; any value other than 1 becomes 1.
        group->skip = group->skip == 1 ? 0 : 1;
    }
}

void TreeCommands::MoveUp() { move(-1); }

void TreeCommands::MoveDown() { move(1); }

// Moves a group one place among its host's groups, or a host one place among the hosts. A step of
// -1 moves up and 1 moves down.
void TreeCommands::move(int step) {
    QTreeWidgetItem* item = tree_.currentItem();
    const ItemKind kind = CDownloadTree::kindOf(item);
    if (kind != ItemKind::Group && kind != ItemKind::Server) {
        return;
    }
    if (refusedDuringRun(item)) {
        return;
    }
    core::DownloadTree& model = tree_.model();
    const core::ItemId id = CDownloadTree::idOf(item);
    if (kind == ItemKind::Group) {
        {
            std::unique_lock lock(settings_.guard);
            core::ServerEntry* server = settings_.findServer(textOf(item->parent()));
            const int index = server ? groupIndex(*server, textOf(item)) : -1;
            // When the group is missing or the settings refuse the move, the tree item is not
            // moved either.
            if (index < 0 ||
                !(step < 0 ? core::MoveGroupUp(*server, index) : core::MoveGroupDown(*server, index))) {
                return;
            }
        }
        step < 0 ? model.moveItemUp(id) : model.moveItemDown(id);
        return;
    }
    {
        std::unique_lock lock(settings_.guard);
        const int index = serverIndex(settings_, textOf(item));
        // The same rule holds for hosts.
        if (index < 0 || !(step < 0 ? core::MoveServerUp(settings_, index)
                                    : core::MoveServerDown(settings_, index))) {
            return;
        }
    }
    step < 0 ? model.moveItemUp(id) : model.moveItemDown(id);
    // A moved server's groups come along as fresh items: their files are not listed again.
    for (const core::ItemInfo& group : model.children(id)) {
        for (const core::ItemInfo& file : model.children(group.id)) {
            model.removeItem(file.id);
        }
    }
}

// Each dialog runs modally through exec and writes its answers back only on Accept. The new-groups
// entry captures settings by reference, so the settings must outlive the returned table.
TreeDialogs groupDialogs(core::Settings& settings, QWidget* parent) {
    using grouplist::ui::CHostDialog;
    TreeDialogs dialogs;
    dialogs.newHost = [parent](QString& address, QString& userName, QString& password) {
        CHostDialog dialog(CHostDialog::Mode::NewServer, QString(), parent);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        address = dialog.address();
        userName = dialog.userName();
        password = dialog.password();
        return true;
    };
    dialogs.server = [parent](const QString& address, QString& userName, QString& password) {
        CHostDialog dialog(CHostDialog::Mode::ExistingServer, address, parent);
        dialog.setUserName(userName);
        dialog.setPassword(password);
        // An accepted dialog with an empty address counts as cancelled.
        if (dialog.exec() != QDialog::Accepted || dialog.address().isEmpty()) {
            return false;
        }
        userName = dialog.userName();
        password = dialog.password();
        return true;
    };
    dialogs.newGroups = [&settings, parent](const QString& address, QString& groups,
                                            std::int64_t& nextArticle, std::int32_t& cullSize) {
        // The dialog is given the working directory, which is what absolute returns for an empty
        // path.
        grouplist::ui::CNewGroupsDialog dialog(settings, address, absolute(std::string()), parent);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        groups = dialog.groupsText();
        nextArticle = dialog.nextArticle();
        cullSize = dialog.cullSize();
        return true;
    };
    dialogs.group = [parent](const QString& name, std::int32_t& cullSize, std::int64_t& nextArticle,
                             bool& skipped) {
        grouplist::ui::CGroupPropertiesDialog dialog(name, cullSize, nextArticle, parent);
        dialog.setSkipped(skipped);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        cullSize = dialog.cullSize();
        nextArticle = dialog.nextArticle();
        skipped = dialog.skipped();
        return true;
    };
    return dialogs;
}

}  // namespace quillmoor::ui
