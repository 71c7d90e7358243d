#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "core/settings.h"
#include "engine/run_state.h"
#include "ui/desktop_associations.h"

class QMenu;
class QTreeWidgetItem;

namespace quillmoor::ui {

class CDownloadTree;

// The dialogs the commands open; the program's are the group dialogs, tests answer instead.
struct TreeDialogs {
    // New Host; true on OK.
    std::function<bool(QString& address, QString& userName, QString& password)> newHost;
    // The properties of a server already in the list: its user name and password.
    std::function<bool(const QString& address, QString& userName, QString& password)> server;
    // New Group(s) for a server: the groups text, the next article and the cull size.
    std::function<bool(const QString& address, QString& groups, std::int64_t& nextArticle,
                       std::int32_t& cullSize)>
        newGroups;
    // A group's properties.
    std::function<bool(const QString& name, std::int32_t& cullSize, std::int64_t& nextArticle,
                       bool& skipped)>
        group;
};

// The commands on the download tree's selected item. They change the download list under its
// guard and the tree through its model, so a run that walks both meanwhile sees each change
// whole; the current server and group of a run can be neither deleted nor moved.
class TreeCommands : public QObject {
    Q_OBJECT

public:
    TreeCommands(CDownloadTree& tree, core::Settings& settings, engine::RunState& state,
                 QWidget* window);
    ~TreeCommands() override;

    void setDialogs(TreeDialogs dialogs) { dialogs_ = std::move(dialogs); }
    void setAssociations(std::unique_ptr<Associations> associations);
    // How New Group(s) writes the configuration file; by default directly.
    void setConfigurationWriter(std::function<bool()> write) { write_ = std::move(write); }

    // The context menu for the selected item, as it would open now; empty for a group item
    // whose server or name is empty.
    std::unique_ptr<QMenu> contextMenu();
    // Menu texts, separators as "-", a check as a trailing " [x]" and a disabled entry as a
    // trailing " (disabled)".
    static QStringList describe(const QMenu& menu);

    void Delete();
    void Rename();
    void View();
    void NewHost();
    void NewGroups();
    void Properties();
    void Refresh();
    void SkipProcessing();
    void MoveUp();
    void MoveDown();

signals:
    void configurationChanged();  // New Groups wrote the configuration file

private:
    void showContextMenu(const QPoint& position);
    void labelEdited(QTreeWidgetItem* item, const QString& oldName, const QString& newName);
    bool refusedDuringRun(QTreeWidgetItem* item);
    void move(int step);
    bool viewAllFiles() const;
    std::string outputDir() const;

    CDownloadTree& tree_;
    core::Settings& settings_;
    engine::RunState& state_;
    QWidget* window_;
    TreeDialogs dialogs_;
    std::unique_ptr<Associations> associations_;
    std::function<bool()> write_;
};

// The group dialogs of the program.
TreeDialogs groupDialogs(core::Settings& settings, QWidget* parent);

}  // namespace quillmoor::ui
