/*
 * Runs a modal directory picker over the local file systems. The constructor makes the initial
 * path absolute, builds the widgets, and has openTree list and expand the tree down to the deepest
 * existing part of that path. The drive box then switches the tree to another mount point.
 * Subdirectories are read from disk only when an item is first double-clicked, and that fact is
 * recorded in the item's Qt::UserRole data. The item's picture is kept under kPictureRole so that
 * expanding and collapsing can swap folder icons. On OK, accept checks the typed path, offers to
 * create it, and stores the text as the result.
 */
#include "ui/dir_dialog.h"

#include <sys/stat.h>

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/pictures.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

namespace {

// Separate from Qt::UserRole, which holds the listed mark, so an item can carry both its picture
// and whether it has been listed.
constexpr int kPictureRole = Qt::UserRole + 1;
const QString kRoot = QStringLiteral("/");

bool pathExists(const QString& path) {
    struct stat info {};
    // Only whether stat succeeds matters, so any kind of file, not just a directory, counts as
    // existing.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

// Creates every level of the path in turn; a level that cannot be made is left to the
// caller's check of the whole path.
void createLevels(const QString& path) {
    // Levels build up from "/" for an absolute path: "/a/b" tries "/", "/a", "/a/b". A relative
    // "a/b" tries "a", then "a/b", against the process's current directory. Failures, including
    // levels that already exist, are ignored.
    QString level = path.startsWith(QLatin1Char('/')) ? kRoot : QString();
    for (const QString& component : path.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (!level.isEmpty() && !level.endsWith(QLatin1Char('/'))) {
            level += QLatin1Char('/');
        }
        level += component;
        ::mkdir(QFile::encodeName(level).constData(), 0777);
    }
}

}  // namespace

CDirDialog::CDirDialog(const QString& initialPath, QWidget* parent) : QDialog(parent) {
    // An empty initial path opens at the current directory. A relative one is joined to it: "logs"
    // with a current directory of "/home/u" becomes "/home/u/logs".
    workingPath_ = initialPath.isEmpty() ? QDir::currentPath() : initialPath;
    if (!workingPath_.startsWith(QLatin1Char('/'))) {
        QString base = QDir::currentPath();
        if (!base.endsWith(QLatin1Char('/'))) {
            base += QLatin1Char('/');
        }
        workingPath_ = base + workingPath_;
    }
    // Cut to the same limit the "Selected Path" box enforces.
    workingPath_.truncate(kMaxPathLength);

    setWindowTitle(QStringLiteral("Path Selection"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Selected Path"), this));
    selected_ = new QLineEdit(this);
    selected_->setMaxLength(kMaxPathLength);
    layout->addWidget(selected_);
    tree_ = new QTreeWidget(this);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(tree_, 1);
    auto* driveRow = new QHBoxLayout;
    driveRow->addWidget(new QLabel(QStringLiteral("Drive:"), this));
    drives_ = new QComboBox(this);
    driveRow->addWidget(drives_, 1);
    layout->addLayout(driveRow);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addStretch(1);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    ok_ = new QPushButton(QStringLiteral("OK"), this);
    ok_->setDefault(true);
    buttonRow->addWidget(cancel);
    buttonRow->addWidget(ok_);
    layout->addLayout(buttonRow);
    resize(360, 420);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ok_, &QPushButton::clicked, this, &CDirDialog::accept);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (current) {
            // Selecting an item writes its path, with a trailing "/", into the box, where the user
            // may still edit it.
            selected_->setText(itemPath(current));
        }
    });
    connect(tree_, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { itemDoubleClicked(item); });
    connect(tree_, &QTreeWidget::itemExpanded, this, &CDirDialog::switchFolderPicture);
    connect(tree_, &QTreeWidget::itemCollapsed, this, &CDirDialog::switchFolderPicture);
    connect(drives_, &QComboBox::currentIndexChanged, this, &CDirDialog::chooseDrive);

    // Called after the connections are made, so each setCurrentItem done while opening also fills
    // the box before openTree sets the final text.
    openTree();
}

// Walks up to the top item, then joins the texts. A root text that already ends in "/" gets no
// second slash: "/" + "usr" + "lib" gives "/usr/lib/".
QString CDirDialog::itemPath(const QTreeWidgetItem* item) {
    QStringList texts;
    for (; item; item = item->parent()) {
        texts.prepend(item->text(0));
    }
    QString path;
    for (const QString& text : texts) {
        path += text;
        if (!path.endsWith(QLatin1Char('/'))) {
            path += QLatin1Char('/');
        }
    }
    return path;
}

bool CDirDialog::isListed(const QTreeWidgetItem* item) {
    // Newly made items store 0 here, so they count as unlisted until their subdirectories are
    // read.
    return item->data(0, Qt::UserRole).toInt() == kListed;
}

void CDirDialog::setPicture(QTreeWidgetItem* item, int picture) {
    item->setIcon(0, QIcon(treePicture(static_cast<TreePicture>(picture))));
    item->setData(0, kPictureRole, picture);
}

QTreeWidgetItem* CDirDialog::addRoot(const QString& text) {
    auto* root = new QTreeWidgetItem(tree_, QStringList(text));
    // Marked unlisted here; each caller lists the root's subdirectories and then marks it.
    root->setData(0, Qt::UserRole, 0);
    setPicture(root, DrivePicture);
    return root;
}

void CDirDialog::listSubdirectories(QTreeWidgetItem* item, const QString& path) {
    // Sorted by name, as the desktop's file systems of the original list them.
    const QStringList names =
        QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        // Directories whose names start with "." are hidden from the tree.
        if (name.startsWith(QLatin1Char('.'))) {
            continue;
        }
        auto* child = new QTreeWidgetItem(item, QStringList(name));
        // Children start unlisted with a closed folder, so a double-click lists them later.
        child->setData(0, Qt::UserRole, 0);
        setPicture(child, ClosedFolderPicture);
    }
}

void CDirDialog::openTree() {
    // Linux has one tree: its root "/" stands for the drive.
    QTreeWidgetItem* current = addRoot(kRoot);
    QString found = kRoot;
    listSubdirectories(current, found);
    current->setData(0, Qt::UserRole, kListed);
    current->setExpanded(true);
    tree_->setCurrentItem(current);
    // Each component of the working path must match a child's text exactly. The walk stops at the
    // first miss, leaving found as the deepest prefix shown in the tree: "/home/u/missing" stops
    // at "/home/u". A hidden directory on the way also ends the walk.
    for (const QString& component : workingPath_.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        QTreeWidgetItem* match = nullptr;
        for (int i = 0; i < current->childCount() && !match; ++i) {
            if (current->child(i)->text(0) == component) {
                match = current->child(i);
            }
        }
        if (!match) {
            break;
        }
        if (!found.endsWith(QLatin1Char('/'))) {
            found += QLatin1Char('/');
        }
        found += component;
        // Each level matched is listed and expanded right away, so the tree is open down to the
        // current item.
        listSubdirectories(match, found);
        match->setData(0, Qt::UserRole, kListed);
        match->setExpanded(true);
        tree_->setCurrentItem(match);
        current = match;
    }
    // Unlike the items' paths, this text has no trailing "/", except for the root alone.
    selected_->setText(found);
    fillDriveList();
}

void CDirDialog::fillDriveList() {
    QStringList mountPoints;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        const QString point = volume.rootPath();
        // Single files bound into a container are mounts too, but no place for a directory.
        if (volume.isValid() && volume.isReady() && QFileInfo(point).isDir() &&
            !mountPoints.contains(point)) {
            mountPoints.append(point);
        }
    }
    if (!mountPoints.contains(kRoot)) {
        mountPoints.append(kRoot);
    }
    // Sorting puts "/" first, since every mount point starts with it.
    mountPoints.sort();
    // Blocks the box's signals, so refilling it does not call chooseDrive and rebuild the tree
    // that openTree just opened.
    const QSignalBlocker blocker(drives_);
    drives_->clear();
    drives_->addItems(mountPoints);
    // Records which drive the tree shows, so that chooseDrive can ignore a reselection of that
    // same drive.
    driveIndex_ = static_cast<int>(mountPoints.indexOf(kRoot));
    drives_->setCurrentIndex(driveIndex_);
}

void CDirDialog::chooseDrive(int index) {
    // Index -1 comes from an emptied box, and the current index would only rebuild the same tree.
    if (index < 0 || index == driveIndex_) {
        return;
    }
    driveIndex_ = index;
    tree_->clear();
    const QString point = drives_->itemText(index);
    // The mount point itself becomes the root text, so itemPath gives "/mnt/data/" + "x/" for its
    // children.
    QTreeWidgetItem* root = addRoot(point);
    listSubdirectories(root, point);
    root->setData(0, Qt::UserRole, kListed);
    root->setExpanded(true);
    tree_->setCurrentItem(root);
}

void CDirDialog::itemDoubleClicked(QTreeWidgetItem* item) {
    // The view expands or collapses the item after this, so freshly listed children show.
    if (!isListed(item)) {
        // The listed mark stops a second double-click from adding the same children again.
        listSubdirectories(item, itemPath(item));
        item->setData(0, Qt::UserRole, kListed);
    }
}

void CDirDialog::switchFolderPicture(QTreeWidgetItem* item) {
    // A directory without subdirectories has nothing to open.
    if (item->childCount() == 0) {
        return;
    }
    const int picture = item->data(0, kPictureRole).toInt();
    // Only folder pictures swap; a drive root keeps its picture.
    if (picture == ClosedFolderPicture) {
        setPicture(item, OpenFolderPicture);
    } else if (picture == OpenFolderPicture) {
        setPicture(item, ClosedFolderPicture);
    }
}

void CDirDialog::accept() {
    const QString text = selected_->text();
    QString path = text;
    if (path.endsWith(QLatin1Char('/'))) {
        // Only one trailing "/" is dropped for the check: "/tmp/" is checked as "/tmp", and "/"
        // becomes empty.
        path.chop(1);
    }
    // Only the root itself needs no check.
    if (!path.isEmpty() && !pathExists(path)) {
        if (!ask(this, QStringLiteral("Does Not Exist"),
                 QStringLiteral("The path %1 does not exist.\nWould you like to create it?")
                     .arg(path),
                 QuestionLook::YesNo)) {
            // Answering No leaves the dialog open for another choice.
            return;
        }
        createLevels(path);
        // Checked again because createLevels reports no errors itself.
        if (!pathExists(path)) {
            prompts().warning(this, QStringLiteral("Does Not Exist"),
                              QStringLiteral("The path %1 could not be created.").arg(path));
            return;
        }
    }
    // The result is the box's text as typed, trailing "/" included, not the trimmed path that was
    // checked.
    result_ = text;
    QDialog::accept();
}

}  // namespace quillmoor::ui
