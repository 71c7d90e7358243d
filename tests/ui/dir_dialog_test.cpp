/*
 * Tests CDirDialog, a directory picker made of a tree rooted at a mount point, a drive list, a
 * path edit and an OK button. Each tree item keeps its listing state under Qt::UserRole and its
 * picture index under Qt::UserRole + 1, and the tests read both directly. The fixture builds a
 * known directory tree under base. The checks cover how the initial path is resolved and opened,
 * how selection and double-clicks update the edit and the tree, switching drives, and how OK
 * treats missing paths through the prompts that SheetTest records.
 */
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "sheet_support.h"
#include "ui/dir_dialog.h"
#include "ui/pictures.h"

namespace quillmoor::test {
namespace {

// Direct children only, in tree order, so comparing the result also checks how the dialog sorted
// them.
std::vector<std::string> childTexts(const QTreeWidgetItem* item) {
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i) {
        texts.push_back(item->child(i)->text(0).toStdString());
    }
    return texts;
}

// Finds the first direct child whose text matches exactly, case included; returns nullptr if there
// is none.
QTreeWidgetItem* childNamed(QTreeWidgetItem* item, const char* name) {
    for (int i = 0; i < item->childCount(); ++i) {
        if (item->child(i)->text(0) == QLatin1String(name)) {
            return item->child(i);
        }
    }
    return nullptr;
}

// A directory tree in the test's own directory: base/a/b with siblings, a hidden one and a
// file, all read through the dialog.
class DirDialogTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        base = dir.file("base");
        // "a" holds b/deep, Zeta, .hidden, visible and, below, the file notes.txt; "Abc" differs
        // from "abc" only in case.
        for (const char* sub : {"a/b/deep", "a/Zeta", "a/.hidden", "a/visible", "Abc"}) {
            std::filesystem::create_directories(base + "/" + sub);
        }
        writeFile(base + "/a/notes.txt", "x");
    }

    static QString q(const std::string& text) { return QString::fromStdString(text); }

    std::string base;
};

TEST_F(DirDialogTest, TheWorkingPathIsTheInitialPathMadeAbsolute) {
    const std::string cwd = std::filesystem::current_path().string();
    // An empty path gives the working directory with no slash, an absolute path is kept, a
    // relative one is prefixed with the working directory and "/", and a trailing slash survives.
    const std::vector<std::pair<std::string, std::string>> table = {{"", cwd},
                                                                    {"/srv/news", "/srv/news"},
                                                                    {"rel/x", cwd + "/rel/x"},
                                                                    {"base/", cwd + "/base/"}};
    for (const auto& [initial, working] : table) {
        ui::CDirDialog dialog(q(initial));
        EXPECT_EQ(dialog.workingPath().toStdString(), working) << initial;
    }
    // An empty path opens at the working directory.
    ui::CDirDialog dialog{QString()};
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), cwd);
}

TEST_F(DirDialogTest, OpensDownToTheDeepestExistingDirectory) {
    // "missing" does not exist, so the walk stops at base/a/b, which the edit shows without a
    // slash.
    ui::CDirDialog dialog(q(base + "/a/b/missing/more"));
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), base + "/a/b");
    QTreeWidget* tree = dialog.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), "/");
    EXPECT_TRUE(ui::CDirDialog::isListed(root));
    EXPECT_EQ(tree->currentItem()->text(0), "b");
    // itemPath ends with a slash, unlike the edit's text at open.
    EXPECT_EQ(ui::CDirDialog::itemPath(tree->currentItem()).toStdString(), base + "/a/b/");

    // Every level on the way is listed and open; directories only, none beginning with ".".
    QTreeWidgetItem* a = tree->currentItem()->parent();
    // ".hidden" and notes.txt are left out. "Zeta" sorts after "visible", which byte order would
    // not do ('Z' < 'b'), so the order ignores case.
    EXPECT_EQ(childTexts(a), (std::vector<std::string>{"b", "visible", "Zeta"}));
    EXPECT_TRUE(a->isExpanded());
    EXPECT_TRUE(ui::CDirDialog::isListed(a));
    EXPECT_EQ(childTexts(a->parent()), (std::vector<std::string>{"a", "Abc"}));
    for (QTreeWidgetItem* item = tree->currentItem(); item; item = item->parent()) {
        // Every item from the selected one up to the root carries the kListed marker.
        EXPECT_EQ(item->data(0, Qt::UserRole).toInt(), ui::CDirDialog::kListed);
        EXPECT_TRUE(item->isExpanded() || item->childCount() == 0) << item->text(0).toStdString();
    }
    // The last level found is listed but not its unknown children's children.
    QTreeWidgetItem* deep = childNamed(tree->currentItem(), "deep");
    ASSERT_NE(deep, nullptr);
    EXPECT_FALSE(ui::CDirDialog::isListed(deep));
    EXPECT_EQ(deep->childCount(), 0);
}

TEST_F(DirDialogTest, ADifferenceOfCaseStopsTheWalk) {
    // Only "Abc" exists, so "abc" finds no match and the edit shows base itself.
    ui::CDirDialog dialog(q(base + "/abc"));
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), base);
}

TEST_F(DirDialogTest, TheSelectedPathFollowsTheSelectionWithATrailingSlash) {
    ui::CDirDialog dialog(q(base + "/a"));
    QTreeWidgetItem* zeta = childNamed(dialog.tree()->currentItem(), "Zeta");
    ASSERT_NE(zeta, nullptr);
    dialog.tree()->setCurrentItem(zeta);
    // Selecting an item writes its itemPath into the edit; the root's path is just "/".
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), base + "/a/Zeta/");
    dialog.tree()->setCurrentItem(dialog.tree()->topLevelItem(0));
    EXPECT_EQ(dialog.selectedPathEdit()->text(), "/");

    dialog.tree()->setCurrentItem(zeta);
    // OK takes the edit's text, so path() returns the selected item's path with its slash.
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.path().toStdString(), base + "/a/Zeta/");
}

TEST_F(DirDialogTest, DoubleClickListsADirectoryOnceAndFoldersSwitchPictures) {
    ui::CDirDialog dialog(q(base + "/a"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    QTreeWidget* tree = dialog.tree();
    QTreeWidgetItem* b = childNamed(tree->currentItem(), "b");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->data(0, Qt::UserRole + 1).toInt(), ui::ClosedFolderPicture);
    tree->scrollToItem(b);
    const QPoint centre = tree->visualItemRect(b).center();
    // A single click comes before the double-click, as in a real double-click sequence.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), base + "/a/b/");
    EXPECT_TRUE(ui::CDirDialog::isListed(b));
    EXPECT_EQ(childTexts(b), (std::vector<std::string>{"deep"}));
    EXPECT_TRUE(b->isExpanded());
    // The first double-click lists b, expands it and switches it to the open picture.
    EXPECT_EQ(b->data(0, Qt::UserRole + 1).toInt(), ui::OpenFolderPicture);

    // The second double-click collapses b without listing it again: the children stay, and the
    // closed picture returns.
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, centre);
    EXPECT_EQ(childTexts(b), (std::vector<std::string>{"deep"}));
    EXPECT_FALSE(b->isExpanded());
    EXPECT_EQ(b->data(0, Qt::UserRole + 1).toInt(), ui::ClosedFolderPicture);
    // A directory without subdirectories stays closed.
    QTreeWidgetItem* visible = childNamed(b->parent(), "visible");
    ASSERT_NE(visible, nullptr);
    tree->scrollToItem(visible);
    const QPoint leaf = tree->visualItemRect(visible).center();
    // Waiting past the double-click interval makes the next click start a new sequence rather than
    // count as a third click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);  // a new click, not a third
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, leaf);
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, leaf);
    EXPECT_TRUE(ui::CDirDialog::isListed(visible));
    // "visible" has no subdirectories, so it is listed but keeps the closed picture.
    EXPECT_EQ(visible->data(0, Qt::UserRole + 1).toInt(), ui::ClosedFolderPicture);
    // The drive keeps its own picture.
    EXPECT_EQ(tree->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), ui::DrivePicture);
}

TEST_F(DirDialogTest, TheDriveListHoldsTheMountPointsAndAnotherOneStartsTheTreeAgain) {
    ui::CDirDialog dialog(q(base));
    QComboBox* drives = dialog.driveList();
    ASSERT_GE(drives->count(), 1);
    EXPECT_EQ(drives->currentText(), "/");
    for (int i = 0; i < drives->count(); ++i) {
        EXPECT_TRUE(QDir(drives->itemText(i)).exists()) << drives->itemText(i).toStdString();
    }
    // Switching drives needs at least two entries.
    if (drives->count() < 2) {
        GTEST_SKIP() << "one file system mounted here";
    }
    const int other = drives->currentIndex() == 0 ? 1 : 0;
    drives->setCurrentIndex(other);
    QTreeWidget* tree = dialog.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem* root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), drives->itemText(other));
    EXPECT_TRUE(ui::CDirDialog::isListed(root));
    EXPECT_EQ(tree->currentItem(), root);
    EXPECT_EQ(dialog.selectedPathEdit()->text(), ui::CDirDialog::itemPath(root));
    const int children = root->childCount();
    // The signal is emitted directly; a root that is already listed must not gain duplicate
    // children.
    emit tree->itemDoubleClicked(root, 0);
    EXPECT_EQ(root->childCount(), children);
}

TEST_F(DirDialogTest, AMissingPathIsCreatedLevelByLevelOnlyAfterYes) {
    ui::CDirDialog dialog(q(base));
    const std::string typed = base + "/new/x/y/";
    dialog.selectedPathEdit()->setText(q(typed));
    dialog.okButton()->click();
    // The first OK asks a question; the prompt's answer is still no, so the dialog stays open,
    // path() is empty, the edit keeps the text and nothing is created.
    ASSERT_EQ(prompts.questions.size(), 1U);
    EXPECT_EQ(prompts.questions[0].caption, "Does Not Exist");
    EXPECT_EQ(prompts.questions[0].text,
              "The path " + base + "/new/x/y does not exist.\nWould you like to create it?");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.path(), "");
    EXPECT_EQ(dialog.selectedPathEdit()->text().toStdString(), typed);
    EXPECT_FALSE(std::filesystem::exists(base + "/new"));

    prompts.answerYes = true;
    dialog.okButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // After yes, all three missing levels are created and the dialog accepts the path as typed.
    EXPECT_TRUE(std::filesystem::is_directory(base + "/new/x/y"));
    EXPECT_EQ(dialog.path().toStdString(), typed);  // as typed, the slash included
}

TEST_F(DirDialogTest, ExistingAndRootPathsAreTakenWithoutAQuestion) {
    // An existing absolute path, the root, and a relative path that exists under the working
    // directory.
    for (const std::string& typed : {base + "/a", std::string("/"), std::string("base/Abc")}) {
        ui::CDirDialog dialog(q(base));
        dialog.selectedPathEdit()->setText(q(typed));
        dialog.okButton()->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted) << typed;
        EXPECT_EQ(dialog.path().toStdString(), typed);
    }
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(DirDialogTest, APathThatCannotBeCreatedKeepsTheDialogOpen) {
    ui::CDirDialog dialog(q(base));
    // The path runs through a regular file, so it cannot be created even after yes; a warning with
    // the typed path is shown and the dialog stays open.
    const std::string typed = base + "/a/notes.txt/sub";
    dialog.selectedPathEdit()->setText(q(typed));
    prompts.answerYes = true;
    dialog.okButton()->click();
    ASSERT_EQ(prompts.warnings.size(), 1U);
    EXPECT_EQ(prompts.warnings[0].caption, "Does Not Exist");
    EXPECT_EQ(prompts.warnings[0].text, "The path " + typed + " could not be created.");
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.path(), "");
}

}  // namespace
}  // namespace quillmoor::test
