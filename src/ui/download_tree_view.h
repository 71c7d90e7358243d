#pragma once

#include <QTreeWidget>
#include <atomic>
#include <unordered_map>

#include "core/download_tree.h"
#include "core/settings.h"
#include "engine/posix_thread.h"
#include "ui/file_type_pictures.h"

namespace quillmoor::ui {

// The view of the download tree. Items and the harvest cursor live in the engine's model;
// every change of the model, made on whatever thread, is queued to the window's thread and
// mirrored here, so the view's items are only ever touched by the window's thread.
class CDownloadTree : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kIdRole = Qt::UserRole;
    static constexpr int kKindRole = Qt::UserRole + 1;
    static constexpr int kPictureRole = Qt::UserRole + 2;
    static constexpr std::size_t kFillStack = 81920;

    CDownloadTree(core::DownloadTree& model, core::Settings& settings, QWidget* parent = nullptr);
    ~CDownloadTree() override;

    // Rebuilds the model from the download list on a thread of its own. A fill asked for
    // while one runs starts when that one ends.
    void fill();
    bool filling() const { return fillThread_.running(); }
    // Waits until the fill in progress, and any asked for after it, has built the model.
    void waitForFill();

    // Lists the group's directory again under the group item.
    void refresh(QTreeWidgetItem* groupItem);
    void refreshGroup(core::ItemId groupItem, const std::string& serverText,
                      const std::string& groupText);

    int pictureFor(const QString& fileName) { return pictures_.pictureFor(fileName); }
    const FileTypePictures& pictures() const { return pictures_; }

    QTreeWidgetItem* itemFor(core::ItemId id) const;
    static core::ItemId idOf(const QTreeWidgetItem* item);
    static core::ItemKind kindOf(const QTreeWidgetItem* item);
    static int pictureOf(const QTreeWidgetItem* item);

    core::DownloadTree& model() { return model_; }

    // True while a label's edit box is open.
    bool editingLabel() const { return editingLabel_; }

signals:
    void fillFinished();
    void labelEditingChanged(bool editing);
    // A label's editing ended; the item still shows the old name until the model renames it.
    void labelEdited(QTreeWidgetItem* item, const QString& oldName, const QString& newName);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    void apply(const core::TreeChange& change);
    void setPicture(QTreeWidgetItem* item, int picture);
    void forget(QTreeWidgetItem* item);
    void startFill();
    void fillEnded(int generation);
    void switchFolder(QTreeWidgetItem* item);

    core::DownloadTree& model_;
    core::Settings& settings_;
    int subscription_ = 0;
    std::unordered_map<core::ItemId, QTreeWidgetItem*> items_;
    FileTypePictures pictures_;
    engine::PosixThread fillThread_;
    bool fillPending_ = false;
    int fillGeneration_ = 0;
    bool editingLabel_ = false;
    QTreeWidgetItem* editedItem_ = nullptr;
    QString oldName_;
};

}  // namespace quillmoor::ui
