#pragma once

#include <QDialog>
#include <QString>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quillmoor::ui {

// "Path Selection": picks or types a directory. The tree shows one mounted file system at a
// time and reads each directory's subdirectories from disk only when it is first opened.
class CDirDialog : public QDialog {
    Q_OBJECT

public:
    // Item data of a directory whose subdirectories have been listed.
    static constexpr int kListed = 69;
    static constexpr int kMaxPathLength = 1024;

    explicit CDirDialog(const QString& initialPath, QWidget* parent = nullptr);

    // The chosen path after OK, as the "Selected Path" box held it; empty before.
    QString path() const { return result_; }
    // The initial path made absolute.
    QString workingPath() const { return workingPath_; }

    // The path of a tree item: its ancestors' texts and its own, each followed by "/".
    static QString itemPath(const QTreeWidgetItem* item);
    static bool isListed(const QTreeWidgetItem* item);

    QLineEdit* selectedPathEdit() const { return selected_; }
    QTreeWidget* tree() const { return tree_; }
    QComboBox* driveList() const { return drives_; }
    QPushButton* okButton() const { return ok_; }

public slots:
    void accept() override;

private:
    void openTree();
    void fillDriveList();
    void chooseDrive(int index);
    QTreeWidgetItem* addRoot(const QString& text);
    void listSubdirectories(QTreeWidgetItem* item, const QString& path);
    void itemDoubleClicked(QTreeWidgetItem* item);
    void switchFolderPicture(QTreeWidgetItem* item);
    void setPicture(QTreeWidgetItem* item, int picture);

    QString workingPath_;
    QString result_;
    QLineEdit* selected_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QComboBox* drives_ = nullptr;
    QPushButton* ok_ = nullptr;
    int driveIndex_ = -1;
};

}  // namespace quillmoor::ui
