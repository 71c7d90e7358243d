/*
 * Tests for how CDownloadTree fills from the settings: servers at the top, their groups under
 * them, and, with ViewAllFiles on or after a refresh, the files found in each group's output
 * directory. The TreeFill fixture adds a second group stored expanded and puts three files and a
 * subdirectory under each group, so the tests can check listing order, skipped subdirectories,
 * expansion, folder pictures and repeated fills. The last test checks GroupDirectory and ListFiles
 * on their own.
 */
#include "core/group_directory.h"
#include "ui/download_tree_view.h"
#include "ui/pictures.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// Column 0 text of each direct child, in child order.
std::vector<std::string> childTexts(const QTreeWidgetItem* item) {
    std::vector<std::string> texts;
    for (int i = 0; i < item->childCount(); ++i) {
        texts.push_back(item->child(i)->text(0).toStdString());
    }
    return texts;
}

class TreeFill : public MainWindowTest {
protected:
    // A second group, stored as Expanded, and files in both groups' directories.
    void SetUp() override {
        MainWindowTest::SetUp();
        auto group = std::make_unique<core::GroupEntry>();
        group->name = "alt.binaries.other";
        // collapsed = 0 stores this group as expanded, so its item opens after the fill with the
        // open folder picture.
        group->collapsed = 0;
        core::AddGroup(*config.servers[0], std::move(group));
        for (const char* group : {kGroup, "alt.binaries.other"}) {
            const std::string directory = dir.file("out/") + group;
            // The subdirectory must stay out of the listing, and the mixed-case names show the
            // order is taken from ListFiles as it returns it.
            std::filesystem::create_directories(directory + "/subdir");
            for (const char* name : {"b.JPG", "a.txt", "README"}) {
                writeFile(directory + "/" + name, "x");
            }
        }
    }
};

TEST_F(TreeFill, ViewAllFilesListsEachGroupsFilesAndExpandsAsStored) {
    config.ViewAllFiles = 1;
    open();
    ui::CDownloadTree& tree = *window->downloadTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    QTreeWidgetItem* server = tree.topLevelItem(0);
    EXPECT_TRUE(server->isExpanded());
    EXPECT_EQ(ui::CDownloadTree::pictureOf(server), ui::ServerPicture);
    ASSERT_EQ(childTexts(server), (std::vector<std::string>{kGroup, "alt.binaries.other"}));

    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* group = server->child(i);
        SCOPED_TRACE(group->text(0).toStdString());
        // The directory's files in the order the system lists them, the subdirectory left out.
        EXPECT_EQ(childTexts(group),
                  core::ListFiles(dir.file("out/") + group->text(0).toStdString()));
        // Three of the four directory entries, subdir being left out.
        EXPECT_EQ(group->childCount(), 3);
    }
    EXPECT_FALSE(server->child(0)->isExpanded());  // stored as Collapsed
    EXPECT_TRUE(server->child(1)->isExpanded());
    EXPECT_EQ(ui::CDownloadTree::pictureOf(server->child(0)), ui::ClosedFolderPicture);
    EXPECT_EQ(ui::CDownloadTree::pictureOf(server->child(1)), ui::OpenFolderPicture);
    // The last group added is selected.
    EXPECT_EQ(tree.currentItem(), server->child(1));
}

// Without ViewAllFiles the fill lists no files; refresh lists them for a single group.
TEST_F(TreeFill, WithoutViewAllFilesNoFilesAreListedUntilARefresh) {
    open();
    ui::CDownloadTree& tree = *window->downloadTree();
    QTreeWidgetItem* group = tree.topLevelItem(0)->child(0);
    EXPECT_EQ(group->childCount(), 0);

    tree.refresh(group);
    QApplication::processEvents();
    EXPECT_EQ(childTexts(group), core::ListFiles(dir.file("out/") + kGroup));
    tree.refresh(group);  // a second refresh replaces, never doubles
    QApplication::processEvents();
    EXPECT_EQ(group->childCount(), 3);
}

// The folder picture changes as soon as the item's expanded state does.
TEST_F(TreeFill, FolderPicturesFollowExpandingAndCollapsing) {
    open();
    QTreeWidgetItem* group = window->downloadTree()->topLevelItem(0)->child(0);
    ASSERT_EQ(ui::CDownloadTree::pictureOf(group), ui::ClosedFolderPicture);
    group->setExpanded(true);
    EXPECT_EQ(ui::CDownloadTree::pictureOf(group), ui::OpenFolderPicture);
    group->setExpanded(false);
    EXPECT_EQ(ui::CDownloadTree::pictureOf(group), ui::ClosedFolderPicture);
}

// Three fills are asked for in a row; the wait ends once at least one fillFinished has fired and
// no fill is running, and the tree must then hold one server, two groups and three files, with no
// copies left by the extra fills.
TEST_F(TreeFill, AFillAskedForDuringAFillRunsAfterItAndTheTreeEndsComplete) {
    config.ViewAllFiles = 1;
    open();
    ui::CDownloadTree& tree = *window->downloadTree();
    int finished = 0;
    QObject::connect(&tree, &ui::CDownloadTree::fillFinished, [&] { ++finished; });
    tree.fill();
    tree.fill();
    tree.fill();
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished >= 1 && !tree.filling(); }, 10000));
    QApplication::processEvents();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    EXPECT_EQ(tree.topLevelItem(0)->childCount(), 2);
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->childCount(), 3);
    EXPECT_EQ(tree.model().children(0).size(), 1u);
}

// An existing output directory is joined with the group name as given, relative or not; an empty
// or missing one falls back to the working directory, and ListFiles on a missing directory gives
// an empty list.
TEST(GroupDirectory, FallsBackToTheWorkingDirectory) {
    TempDir dir;
    std::filesystem::create_directories(dir.file("out"));
    // Run with the temp directory as the working directory, so the relative "out/" exists and cwd
    // is known.
    inDirectory(dir.path(), [&] {
        const std::string cwd = std::filesystem::current_path().string();
        EXPECT_EQ(core::GroupDirectory(dir.file("out") + "/", "a.b"), dir.file("out") + "/a.b");
        EXPECT_EQ(core::GroupDirectory("", "a.b"), cwd + "/a.b");
        EXPECT_EQ(core::GroupDirectory(dir.file("gone") + "/", "a.b"), cwd + "/a.b");
        EXPECT_EQ(core::GroupDirectory("out/", "a.b"), "out/a.b");
    });
    EXPECT_TRUE(core::ListFiles(dir.file("nothing")).empty());
}

}  // namespace
}  // namespace quillmoor::test
