/*
 * Mirrors the engine's download tree model in a Qt tree widget. The model's change callbacks
 * arrive on any thread and only queue apply onto the widget's thread. apply adds, removes,
 * renames, moves or clears items and keeps items_ as the map from model ids to widget items. fill
 * rebuilds the model from the settings on a worker thread. Requests made while a fill runs are
 * merged into a single later run, and a generation number ties each ending to its run. Label edits
 * are caught in edit and closeEditor: the item's old text is put back, and labelEdited leaves the
 * rename to the model.
 */
#include "ui/download_tree_view.h"

#include <QHeaderView>
#include <shared_mutex>

#include "core/group_directory.h"
#include "core/tree_from_settings.h"
#include "ui/pictures.h"

namespace quillmoor::ui {

CDownloadTree::CDownloadTree(core::DownloadTree& model, core::Settings& settings, QWidget* parent)
    : QTreeWidget(parent), model_(model), settings_(settings) {
    setHeaderHidden(true);
    setColumnCount(1);
    setRootIsDecorated(true);
    setIconSize(QSize(16, 16));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(false);
    setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    connect(this, &QTreeWidget::itemExpanded, this, &CDownloadTree::switchFolder);
    connect(this, &QTreeWidget::itemCollapsed, this, &CDownloadTree::switchFolder);

    // The change is captured by value, so the queued call keeps its own copy after the callback
    // returns.
    subscription_ = model_.subscribe([this](const core::TreeChange& change) {
        // Called with the model's lock held, on the changing thread: only queue.
        QMetaObject::invokeMethod(this, [this, change] { apply(change); }, Qt::QueuedConnection);
    });
    // Items the model had before the view subscribed.
    std::vector<core::ItemInfo> pending = model_.children(0);
    for (std::size_t i = 0; i < pending.size(); ++i) {
        // Breadth-first: children are appended to the same vector as each item is applied, so a
        // parent is always applied before its children.
        apply({core::TreeChange::Type::Added, pending[i], false});
        for (const auto& child : model_.children(pending[i].id)) {
            pending.push_back(child);
        }
    }
}

CDownloadTree::~CDownloadTree() {
    model_.unsubscribe(subscription_);
    fillThread_.join();
}

QTreeWidgetItem* CDownloadTree::itemFor(core::ItemId id) const {
    const auto found = items_.find(id);
    return found == items_.end() ? nullptr : found->second;
}

core::ItemId CDownloadTree::idOf(const QTreeWidgetItem* item) {
    // Zero stands for no item; it is also the parent id of top-level items.
    return item ? item->data(0, kIdRole).toULongLong() : 0;
}

core::ItemKind CDownloadTree::kindOf(const QTreeWidgetItem* item) {
    return item ? static_cast<core::ItemKind>(item->data(0, kKindRole).toInt())
                : core::ItemKind::None;
}

int CDownloadTree::pictureOf(const QTreeWidgetItem* item) {
    return item ? item->data(0, kPictureRole).toInt() : -1;
}

void CDownloadTree::setPicture(QTreeWidgetItem* item, int picture) {
    item->setData(0, kPictureRole, picture);
    item->setIcon(0, pictures_.picture(picture));
}

void CDownloadTree::apply(const core::TreeChange& change) {
    const core::ItemInfo& info = change.item;
    switch (change.type) {
        case core::TreeChange::Type::Added: {
            // Parent id 0 means top level. A known parent missing from the map, because it was
            // removed or not yet added, drops the change.
            QTreeWidgetItem* parent = info.parent ? itemFor(info.parent) : invisibleRootItem();
            if (!parent || items_.count(info.id)) {
                return;
            }
            auto* item = new QTreeWidgetItem(QStringList(QString::fromStdString(info.text)));
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setData(0, kIdRole, QVariant::fromValue<qulonglong>(info.id));
            item->setData(0, kKindRole, static_cast<int>(info.kind));
            // The model's index is clamped: index 7 under a parent with 3 children appends at 3.
            parent->insertChild(std::min(info.index, parent->childCount()), item);
            items_.emplace(info.id, item);
            switch (info.kind) {
                case core::ItemKind::Server:
                    setPicture(item, ServerPicture);
                    break;
                case core::ItemKind::Group:
                    setPicture(item, ClosedFolderPicture);
                    break;
                default:
                    // Items that are neither servers nor groups get a picture chosen by their
                    // name's extension.
                    setPicture(item, pictureFor(item->text(0)));
                    break;
            }
            if (change.select) {
                setCurrentItem(item);
            }
            break;
        }
        case core::TreeChange::Type::Removed:
            if (QTreeWidgetItem* item = itemFor(info.id)) {
                // The map entries of the item and all its descendants are dropped before deletion,
                // so no id maps to a deleted item.
                forget(item);
                delete item;
            }
            break;
        case core::TreeChange::Type::Renamed:
            if (QTreeWidgetItem* item = itemFor(info.id)) {
                item->setText(0, QString::fromStdString(info.text));
                // Only files change picture with a new name, since their picture follows the
                // extension.
                if (info.kind == core::ItemKind::File) {
                    setPicture(item, pictureFor(item->text(0)));
                }
            }
            break;
        case core::TreeChange::Type::Moved:
            if (QTreeWidgetItem* item = itemFor(info.id)) {
                // A move reorders an item within its current parent.
                QTreeWidgetItem* parent = item->parent() ? item->parent() : invisibleRootItem();
                const bool wasCurrent = currentItem() == item;
                const bool wasExpanded = item->isExpanded();
                // Removing an item loses its selection and expansion, so both are saved before and
                // restored after.
                parent->removeChild(item);
                // Clamped against the child count after removal.
                parent->insertChild(std::min(info.index, parent->childCount()), item);
                item->setExpanded(wasExpanded);
                if (wasCurrent) {
                    setCurrentItem(item);
                    scrollToItem(item);
                }
            }
            break;
        case core::TreeChange::Type::Cleared:
            // The map is emptied together with clear(), which deletes every item.
            items_.clear();
            clear();
            break;
    }
}

void CDownloadTree::forget(QTreeWidgetItem* item) {
    if (item == editedItem_) {
        // An item being edited that disappears must not be reverted later in closeEditor.
        editedItem_ = nullptr;
    }
    items_.erase(idOf(item));
    for (int i = 0; i < item->childCount(); ++i) {
        forget(item->child(i));
    }
}

void CDownloadTree::switchFolder(QTreeWidgetItem* item) {
    const int picture = pictureOf(item);
    if (picture == ClosedFolderPicture || picture == OpenFolderPicture) {
        // Servers and files keep their pictures; only folders swap open and closed.
        setPicture(item, picture == ClosedFolderPicture ? OpenFolderPicture : ClosedFolderPicture);
    }
}

void CDownloadTree::fill() {
    if (fillThread_.running()) {
        // Any number of requests during a run collapse into one flag, and so into one later fill.
        fillPending_ = true;
        return;
    }
    startFill();
}

void CDownloadTree::startFill() {
    fillPending_ = false;
    // Each run gets a new number, so a queued ending from an earlier run is ignored in fillEnded.
    const int generation = ++fillGeneration_;
    const bool started = fillThread_.start(kFillStack, [this, generation] {
        // Loads the MIME database on the worker, away from the window's thread.
        FileTypePictures::loadTypeDatabase();
        core::fillTree(model_, settings_, [this](core::ItemId id) {
            QMetaObject::invokeMethod(
                this, [this, id] {
                    // Looked up by id when the call runs, so an item removed in the meantime is
                    // skipped.
                    if (QTreeWidgetItem* item = itemFor(id)) {
                        item->setExpanded(true);
                    }
                },
                Qt::QueuedConnection);
        });
        QMetaObject::invokeMethod(this, [this, generation] { fillEnded(generation); },
                                  Qt::QueuedConnection);
    });
    if (!started) {
        // Without a thread the list is still shown.
        core::fillTree(model_, settings_, [](core::ItemId) {});
    }
}

void CDownloadTree::fillEnded(int generation) {
    // An outdated run, or a thread that is no longer running, needs no join.
    if (generation != fillGeneration_ || !fillThread_.running()) {
        return;  // already waited for
    }
    fillThread_.join();
    if (fillPending_) {
        // A merged request starts now, and fillFinished waits for that run's end.
        startFill();
        return;
    }
    emit fillFinished();
}

void CDownloadTree::waitForFill() {
    fillThread_.join();
    // Requests come only from this thread, so after the join at most one pending fill remains to
    // run.
    if (fillPending_) {
        startFill();
        fillThread_.join();
    }
}

void CDownloadTree::refresh(QTreeWidgetItem* groupItem) {
    // Only items with a parent are refreshed; the parent's label names the server.
    if (groupItem && groupItem->parent()) {
        refreshGroup(idOf(groupItem), groupItem->parent()->text(0).toStdString(),
                     groupItem->text(0).toStdString());
    }
}

void CDownloadTree::refreshGroup(core::ItemId id, const std::string& serverText,
                                 const std::string& groupText) {
    for (const core::ItemInfo& child : model_.children(id)) {
        // The group's old children are removed in the model first; the view follows through queued
        // changes.
        model_.removeItem(child.id);
    }
    std::string directory;
    {
        std::shared_lock lock(settings_.guard);
        const core::ServerEntry* server = settings_.findServer(serverText);
        // A server or group no longer in the settings leaves the group empty.
        if (!server || !core::FindGroup(*server, groupText)) {
            return;
        }
        // Only the directory name is computed under the lock; the disk listing runs after the lock
        // is released.
        directory = core::GroupDirectory(settings_.OutputDir, groupText);
    }
    for (const std::string& name : core::ListFiles(directory)) {
        model_.addFile(id, name);
    }
}

bool CDownloadTree::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    QTreeWidgetItem* item = itemFromIndex(index);
    // Read before the editor opens, while the item still shows the name the model gave it.
    const QString oldName = item ? item->text(0) : QString();
    const bool opened = QTreeWidget::edit(index, trigger, event);
    // Only the first opening of an editor starts a session, so labelEditingChanged(true) fires
    // once.
    if (opened && !editingLabel_) {
        editingLabel_ = true;
        editedItem_ = item;
        oldName_ = oldName;
        emit labelEditingChanged(true);
    }
    return opened;
}

void CDownloadTree::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The base class writes the editor's text into the item before this reads it.
    QTreeWidget::closeEditor(editor, hint);
    if (!editingLabel_) {
        return;
    }
    editingLabel_ = false;
    emit labelEditingChanged(false);
    // The edit box wrote its text into the item; the model decides what the item shows.
    QTreeWidgetItem* item = editedItem_;
    editedItem_ = nullptr;
    // The item must still be the model's item for its id. A removed item is nulled by forget, and
    // the map check rejects anything else.
    if (item && idOf(item) != 0 && itemFor(idOf(item)) == item) {
        const QString newName = item->text(0);
        // The old text is shown again until the model's rename arrives as a Renamed change.
        item->setText(0, oldName_);
        emit labelEdited(item, oldName_, newName);
    }
}

}  // namespace quillmoor::ui
