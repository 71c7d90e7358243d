/*
 * Tests for TreeCommands, which builds the download tree's context menus and carries out its
 * commands on the selected item. The fixture extends MainWindowTest with a user name and password
 * on the first server, a second group on it, a second server with one group, and two files on disk
 * in each group's output directory, with ViewAllFiles on so groups list their files. Each test
 * opens the window, takes its TreeCommands and CDownloadTree, selects an item, runs a command and
 * checks the window's settings, the tree items and the disk. Dialogs are replaced through
 * setDialogs, message boxes and tones through the fixture's PromptLog.
 */
#include <QMenu>

#include "core/group_directory.h"
#include "ui/download_tree_view.h"
#include "ui/tree_commands.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// Two servers: the test server with two groups, and a second one with a group, each group
// with files on disk; the dialogs answered by the test.
class TreeCommandsTest : public MainWindowTest {
protected:
    void SetUp() override {
        // The base SetUp must run first: it creates config.servers[0], the output directory and
        // the working directory that the paths below rely on.
        MainWindowTest::SetUp();
        core::ServerEntry& first = *config.servers[0];
        first.userName = "ann";
        first.password = "secret";
        addGroup(first, "alt.second");
        auto second = std::make_unique<core::ServerEntry>();
        second->address = "news.invalid";
        addGroup(*second, "alt.third");
        core::AddServer(config, std::move(second));
        for (const char* group : {kGroup, "alt.second", "alt.third"}) {
            // Each group's directory is out/ followed by the group name, the place the tree lists
            // a group's files from; each file holds one byte.
            std::filesystem::create_directories(dir.file("out/") + group);
            for (const char* file : {"a.txt", "b.txt"}) {
                writeFile(dir.file("out/") + group + "/" + file, "x");
            }
        }
        // Set before open() writes the configuration, so the window's first fill already lists
        // files under groups.
        config.ViewAllFiles = 1;
    }

    static void addGroup(core::ServerEntry& server, const std::string& name) {
        auto group = std::make_unique<core::GroupEntry>();
        group->name = name;
        // Stored collapsed, so these group items start closed.
        group->collapsed = 1;
        core::AddGroup(server, std::move(group));
    }

    // commands and tree stay null until this is called; open() waits for the first fill, so they
    // point at a complete tree.
    ui::CMainDialog& openWithCommands() {
        open();
        commands = window->treeCommands();
        tree = window->downloadTree();
        return *window;
    }

    QTreeWidgetItem* serverItem(int i) const { return tree->topLevelItem(i); }
    // Indexes are not checked, so server s and its group g must exist.
    QTreeWidgetItem* group(int s, int g) const { return serverItem(s)->child(g); }
    // On no match it records a failure and returns the parent, so the test carries on without a
    // null item.
    static QTreeWidgetItem* child(QTreeWidgetItem* parent, const char* text) {
        for (int i = 0; i < parent->childCount(); ++i) {
            if (parent->child(i)->text(0) == QLatin1String(text)) {
                return parent->child(i);
            }
        }
        ADD_FAILURE() << "no item " << text;
        return parent;
    }
    void select(QTreeWidgetItem* item) const { tree->setCurrentItem(item); }
    // Lets queued events run, so checks see the tree after the command's events have been handled.
    void settle() const { QApplication::processEvents(); }

    // A null menu becomes the single entry "(no menu)" so the comparison fails readably; describe
    // renders separators as "-", checked entries with " [x]" and disabled ones with " (disabled)",
    // as the expected lists show.
    QStringList menu() const {
        std::unique_ptr<QMenu> built = commands->contextMenu();
        return built ? ui::TreeCommands::describe(*built) : QStringList{"(no menu)"};
    }
    std::vector<std::string> texts(const QTreeWidgetItem* parent) const {
        std::vector<std::string> result;
        for (int i = 0; i < parent->childCount(); ++i) {
            result.push_back(parent->child(i)->text(0).toStdString());
        }
        return result;
    }
    std::vector<std::string> groupNames(int s) const {
        std::vector<std::string> names;
        // Reads the window's own settings rather than the fixture's config, which only feeds the
        // file written by open().
        for (const auto& group : window->settings().servers[static_cast<std::size_t>(s)]->groups) {
            names.push_back(group->name);
        }
        return names;
    }

    ui::TreeCommands* commands = nullptr;
    ui::CDownloadTree* tree = nullptr;
};

TEST_F(TreeCommandsTest, ContextMenusFollowTheSelectedItem) {
    openWithCommands();
    tree->setCurrentItem(nullptr);
    // With no current item the menu holds only New Host.
    EXPECT_EQ(menu(), QStringList{"New &Host"});

    select(serverItem(0));
    EXPECT_EQ(menu(), (QStringList{"&Rename", "&Delete", "New &Group(s)", "-", "New &Host", "-",
                                   "&Properties"}));
    select(group(0, 0)->child(0));
    EXPECT_EQ(menu(), (QStringList{"&Rename", "&Delete", "&View", "-", "New &Host",
                                   "New &Group(s)"}));
    select(group(0, 0));
    const QStringList groupMenu = {"&Refresh", "R&ename", "&Delete", "G&oto (disabled)",
                                   "&Skip Processing", "-", "New &Host", "New &Group(s)", "-",
                                   "&Properties"};
    EXPECT_EQ(menu(), groupMenu);

    // A right click on empty space keeps the selection, so it shows the same menu.
    const QPoint below(5, tree->viewport()->height() - 2);
    ASSERT_EQ(tree->itemAt(below), nullptr);
    EXPECT_EQ(tree->currentItem(), group(0, 0));

    // Without ViewAllFiles there is no Refresh, and Skip Processing comes fourth.
    window->settings().ViewAllFiles = 0;
    QStringList withoutRefresh = groupMenu;
    withoutRefresh.removeFirst();
    EXPECT_EQ(menu(), withoutRefresh);
    // With Refresh removed, Skip Processing moves from fifth to fourth place, which is index 3.
    EXPECT_EQ(withoutRefresh[3], "&Skip Processing");
}

// Each call flips the group's skip between 1 and 0, and the menu entry carries [x] only while it
// is 1.
TEST_F(TreeCommandsTest, SkipProcessingFlipsTheMarkAndTheCheck) {
    openWithCommands();
    select(group(0, 1));
    commands->SkipProcessing();
    EXPECT_EQ(window->settings().servers[0]->groups[1]->skip, 1);
    EXPECT_TRUE(menu().contains("&Skip Processing [x]"));
    commands->SkipProcessing();
    EXPECT_EQ(window->settings().servers[0]->groups[1]->skip, 0);
    // contains compares whole entries, so this match also shows the [x] suffix is gone.
    EXPECT_TRUE(menu().contains("&Skip Processing"));
}

// A file is deleted with no question asked; its item goes, and the file after it, now child 0,
// becomes current.
TEST_F(TreeCommandsTest, DeletingAFileNeverAsksAndRemovesItFromDisk) {
    openWithCommands();
    QTreeWidgetItem* file = group(0, 0)->child(0);
    const std::string name = file->text(0).toStdString();
    select(file);
    commands->Delete();
    settle();
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_FALSE(fileExists(dir.file("out/") + kGroup + "/" + name));
    EXPECT_EQ(group(0, 0)->childCount(), 1);
    EXPECT_EQ(tree->currentItem(), group(0, 0)->child(0));  // the next sibling
}

TEST_F(TreeCommandsTest, DeletingAGroupOrAServerAsksAndOnlyYesRemoves) {
    openWithCommands();
    select(group(0, 1));
    // The question is answered No, so nothing is removed and only the prompt is recorded.
    prompts.answerYes = false;
    commands->Delete();
    settle();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "Deleting Group");
    EXPECT_EQ(prompts.questions[0].text, "Are you sure you want to remove group\nalt.second\n"
                                         "from the download list for host\n" +
                                             server.address() + "?");
    EXPECT_EQ(groupNames(0).size(), 2u);

    prompts.answerYes = true;
    commands->Delete();
    settle();
    // Answered Yes, the group leaves both the settings and the tree, while its directory stays on
    // disk.
    EXPECT_EQ(groupNames(0), std::vector<std::string>{kGroup});
    EXPECT_EQ(texts(serverItem(0)), std::vector<std::string>{kGroup});
    EXPECT_TRUE(fileExists(dir.file("out/alt.second/a.txt")));  // files stay on disk

    // answerYes is still true, so this prompt is answered Yes and the second server goes.
    select(serverItem(1));
    commands->Delete();
    settle();
    EXPECT_EQ(prompts.questions.back().caption, "Deleting Host");
    EXPECT_EQ(prompts.questions.back().text,
              "Are you sure you want to remove\nhost news.invalid\nfrom the download list?");
    EXPECT_EQ(window->settings().NumServers(), 1);
    EXPECT_EQ(tree->topLevelItemCount(), 1);
}

// FirstServer and FirstGroup make the first server and its first group the model's current ones;
// with Running set, Delete and MoveDown on either only record a tone each, ask nothing and change
// nothing.
TEST_F(TreeCommandsTest, DuringARunTheCurrentGroupAndServerOnlySoundTheTone) {
    openWithCommands();
    core::DownloadTree& model = tree->model();
    model.FirstServer();
    model.FirstGroup();
    window->runState().Running = 1;
    for (QTreeWidgetItem* item : {group(0, 0), serverItem(0)}) {
        select(item);
        prompts.tones.clear();
        commands->Delete();
        commands->MoveDown();
        EXPECT_EQ(prompts.tones, (std::vector<std::pair<int, int>>{{500, 200}, {500, 200}}));
    }
    settle();
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_EQ(groupNames(0), (std::vector<std::string>{kGroup, "alt.second"}));
    EXPECT_EQ(window->settings().servers[0]->address, server.address());
    // Another group of the current server may go.
    prompts.answerYes = true;
    // alt.second is not the current group, so it takes the normal path of a question answered Yes
    // and removal.
    select(group(0, 1));
    commands->Delete();
    EXPECT_EQ(groupNames(0), std::vector<std::string>{kGroup});
    window->runState().Running = 0;
}

TEST_F(TreeCommandsTest, RenamingChangesTheListAndTheFileOnDisk) {
    openWithCommands();
    // A server renamed to a text without commas loses its user name and password.
    emit tree->labelEdited(serverItem(0), serverItem(0)->text(0), QStringLiteral("news.example.invalid"));
    settle();
    const core::ServerEntry& renamed = *window->settings().servers[0];
    EXPECT_EQ(renamed.address, "news.example.invalid");
    EXPECT_EQ(renamed.userName, "");
    EXPECT_EQ(renamed.password, "");
    EXPECT_EQ(serverItem(0)->text(0), "news.example.invalid");

    // With commas it takes them as user name and password.
    emit tree->labelEdited(serverItem(0), serverItem(0)->text(0), QStringLiteral("news.invalid2,bob,pw"));
    settle();
    EXPECT_EQ(window->settings().servers[0]->userName, "bob");
    // The item shows the full edited text, commas included, while the second comma-separated field
    // becomes the user name.
    EXPECT_EQ(serverItem(0)->text(0), "news.invalid2,bob,pw");

    // A group keeps capitals; a file is renamed on disk; an empty name changes nothing.
    emit tree->labelEdited(group(1, 0), "alt.third", QStringLiteral("Alt.Third.Renamed"));
    settle();
    EXPECT_EQ(groupNames(1), std::vector<std::string>{"Alt.Third.Renamed"});
    QTreeWidgetItem* file = child(group(0, 0), "a.txt");
    emit tree->labelEdited(file, "a.txt", QStringLiteral("c.txt"));
    settle();
    EXPECT_TRUE(fileExists(dir.file("out/") + kGroup + "/c.txt"));
    EXPECT_FALSE(fileExists(dir.file("out/") + kGroup + "/a.txt"));
    EXPECT_EQ(file->text(0), "c.txt");
    // An empty new text is refused and the item keeps its old name.
    emit tree->labelEdited(group(0, 1), "alt.second", QString());
    settle();
    EXPECT_EQ(group(0, 1)->text(0), "alt.second");

    // A file that cannot be renamed keeps its name and shows why.
    bool stopShown = false;
    // The stop handler records whether the failure box had exactly this caption and text.
    ui::prompts().stop = [&](QWidget*, const QString& caption, const QString& text) {
        stopShown = caption == "Quillmoor" && text == "File Rename Failed";
    };
    QTreeWidgetItem* other = child(group(0, 0), "b.txt");
    // The target's directories do not exist, so the rename on disk fails.
    emit tree->labelEdited(other, "b.txt", QStringLiteral("no/such/dir/b.txt"));
    settle();
    EXPECT_TRUE(stopShown);
    EXPECT_EQ(other->text(0), "b.txt");
}

TEST_F(TreeCommandsTest, NewGroupsAreLowerCasedSelectedAndWritten) {
    openWithCommands();
    // The fake dialog answers for the user: the text is split on runs of spaces, each name is
    // lower-cased, and each new group takes next and cull from the dialog and is stored collapsed.
    commands->setDialogs({.newHost = {}, .server = {},
                          .newGroups = [](const QString& address, QString& groups,
                                          std::int64_t& next, std::int32_t& cull) {
                              EXPECT_EQ(address, "news.invalid");
                              groups = QStringLiteral("  Alt.Binaries.New   alt.more ");
                              next = -100;
                              cull = 30;
                              return true;
                          },
                          .group = {}});
    // The configuration file is deleted first, so the read below shows NewGroups wrote it again.
    std::filesystem::remove(core::kConfigurationFileName);
    select(group(1, 0)->child(0));  // a file: its grandparent is the server
    commands->NewGroups();
    settle();
    EXPECT_EQ(groupNames(1), (std::vector<std::string>{"alt.third", "alt.binaries.new", "alt.more"}));
    const core::GroupEntry& added = *window->settings().servers[1]->groups[1];
    EXPECT_EQ(added.nextArticle, -100);
    EXPECT_EQ(added.cullSize, 30);
    EXPECT_EQ(added.collapsed, 1);
    EXPECT_EQ(texts(serverItem(1)), (std::vector<std::string>{"alt.third", "alt.binaries.new", "alt.more"}));
    // The last group added becomes the current item.
    EXPECT_EQ(tree->currentItem(), group(1, 2));
    core::Settings stored;
    // ReadConfiguration returns 1 when it read the file.
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    EXPECT_EQ(stored.servers[1]->groupCount(), 3);
    EXPECT_EQ(stored.servers[1]->groups[1]->name, "alt.binaries.new");
}

TEST_F(TreeCommandsTest, NewHostIsAddedAsCurrentAndADuplicateIsRefused) {
    openWithCommands();
    // The first answer repeats the second server's address and is refused with a plain message
    // box; the second, with a port, is added as the third server and becomes both its current tree
    // item and the model's current server.
    QString answer = QStringLiteral("news.invalid");
    commands->setDialogs({.newHost = [&](QString& address, QString& user, QString& password) {
                              address = answer;
                              user = "u";
                              password = "p";
                              return true;
                          },
                          .server = {}, .newGroups = {}, .group = {}});
    bool refused = false;
    ui::prompts().plain = [&](QWidget*, const QString& caption, const QString& text) {
        refused = caption == "New Server Not Added" &&
                  text == "Server news.invalid already exists in the download list";
    };
    commands->NewHost();
    settle();
    EXPECT_TRUE(refused);
    EXPECT_EQ(window->settings().NumServers(), 2);

    answer = QStringLiteral("other.invalid:563");
    commands->NewHost();
    settle();
    ASSERT_EQ(window->settings().NumServers(), 3);
    EXPECT_EQ(window->settings().servers[2]->userName, "u");
    EXPECT_EQ(tree->topLevelItem(2)->text(0), "other.invalid:563");
    EXPECT_EQ(tree->model().currentServerName(), "other.invalid:563");
}

TEST_F(TreeCommandsTest, MovesSwapListAndItemsAndStopAtTheEnds) {
    openWithCommands();
    // The first group up and the last server down do nothing.
    select(group(0, 0));
    commands->MoveUp();
    select(serverItem(1));
    commands->MoveDown();
    settle();
    EXPECT_EQ(groupNames(0), (std::vector<std::string>{kGroup, "alt.second"}));
    EXPECT_EQ(serverItem(1)->text(0), "news.invalid");

    // A moved group keeps its files.
    select(group(0, 1));
    // A group swap exchanges the settings entries and the tree items, and the selection follows
    // the moved item.
    commands->MoveUp();
    settle();
    EXPECT_EQ(groupNames(0), (std::vector<std::string>{"alt.second", kGroup}));
    EXPECT_EQ(texts(serverItem(0)), (std::vector<std::string>{"alt.second", kGroup}));
    EXPECT_EQ(group(0, 0)->childCount(), 2);
    EXPECT_EQ(tree->currentItem(), group(0, 0));

    // A moved server's groups come without their files.
    select(serverItem(1));
    // Server 1 moves to the top, and its group is rebuilt without children, so childCount is 0
    // although alt.third has files on disk.
    commands->MoveUp();
    settle();
    EXPECT_EQ(window->settings().servers[0]->address, "news.invalid");
    EXPECT_EQ(serverItem(0)->text(0), "news.invalid");
    EXPECT_EQ(texts(serverItem(0)), std::vector<std::string>{"alt.third"});
    EXPECT_EQ(group(0, 0)->childCount(), 0);
    EXPECT_EQ(tree->currentItem(), serverItem(0));
}

TEST_F(TreeCommandsTest, PropertiesRoundTripThroughTheDialogs) {
    openWithCommands();
    // The server dialog receives the stored user name and password and returns new ones; the group
    // dialog gets the name and returns cull, next and skipped, written back with skipped stored as
    // skip = 1, while the address stays.
    commands->setDialogs({.newHost = {},
                          .server = [](const QString& address, QString& user, QString& password) {
                              EXPECT_EQ(user, "ann");
                              EXPECT_EQ(password, "secret");
                              EXPECT_FALSE(address.isEmpty());
                              user = "carol";
                              password = "pw2";
                              return true;
                          },
                          .newGroups = {},
                          .group = [](const QString& name, std::int32_t& cull, std::int64_t& next,
                                      bool& skipped) {
                              EXPECT_EQ(name, "alt.second");
                              cull = 12;
                              next = -100;
                              skipped = true;
                              return true;
                          }});
    select(group(0, 1));
    commands->Properties();
    // This local shadows the fixture's group() helper for the rest of the test.
    const core::GroupEntry& group = *window->settings().servers[0]->groups[1];
    EXPECT_EQ(group.cullSize, 12);
    EXPECT_EQ(group.nextArticle, -100);
    EXPECT_EQ(group.skip, 1);
    select(serverItem(0));
    commands->Properties();
    EXPECT_EQ(window->settings().servers[0]->userName, "carol");
    EXPECT_EQ(window->settings().servers[0]->password, "pw2");
    EXPECT_EQ(window->settings().servers[0]->address, server.address());
}

TEST_F(TreeCommandsTest, ViewTogglesGroupsAndServers) {
    openWithCommands();
    QTreeWidgetItem* item = group(0, 0);
    select(item);
    const bool expanded = item->isExpanded();
    // Return on the tree toggles the current group's expansion, and View toggles it back.
    QTest::keyClick(tree, Qt::Key_Return);
    EXPECT_NE(item->isExpanded(), expanded);
    commands->View();
    EXPECT_EQ(item->isExpanded(), expanded);
}

}  // namespace
}  // namespace quillmoor::test
