/*
 * Drives CGroupsOnServerDialog against a local TestNewsServer: the dialog fetches the group list,
 * writes the groups file into the fixture's directory and closes itself, while its status, count
 * and last-group labels report progress. The server can hold its reply after a given byte count
 * and release it later, which lets a test act while the fetch is under way. Each such test then
 * waits until the connection has closed before checking the file. Prompts shown by the dialog are
 * collected by the fixture and compared at the end.
 */
#include <cstdio>

#include "dialog_fixture.h"
#include "grouplist/ui/groups_on_server_dialog.h"
#include "support/test_news_server.h"

namespace quillmoor::grouplist::ui {
namespace {

using Texts = std::vector<std::string>;

class GroupsOnServerDialogTest : public DialogTest {
protected:
    // A news server is started for each test on top of the common dialog fixture, and a failed
    // start ends the test here.
    void SetUp() override {
        DialogTest::SetUp();
        ASSERT_TRUE(news.start());
    }
    // The file the dialog writes for this server, under the fixture's directory.
    std::string groupsFile() const { return groupsFilePath(dir.path(), news.address()); }
    // Lines of equal length, so that a byte count gives a line count.
    static std::vector<std::string> numberedLines(int count) {
        std::vector<std::string> lines;
        for (int i = 0; i < count; ++i) {
            char line[32];
            // %04d keeps the numbers at four digits, so every line is 19 characters, or 21 bytes
            // with CR LF, for counts up to 10000.
            std::snprintf(line, sizeof line, "alt.group%04d 1 1 y", i);
            lines.emplace_back(line);
        }
        return lines;
    }
    // The status line and `lines` of numberedLines.
    static std::size_t bytesFor(int lines) {
        // The status line is 32 bytes, so bytesFor(120) is 32 + 120 * 21 = 2552, the point just
        // after the 120th line.
        return std::string("215 List of newsgroups follows\r\n").size() +
               static_cast<std::size_t>(lines) * std::string("alt.group0000 1 1 y\r\n").size();
    }

    test::TestNewsServer news;
};

TEST_F(GroupsOnServerDialogTest, FetchesTheListWritesTheFileAndClosesItself) {
    news.setListLines({"alt.b 1 1 y", "Alt.A 1 1 y"});
    CGroupsOnServerDialog dialog(QString::fromStdString(news.address()), dir.path());
    EXPECT_EQ(dialog.windowTitle().toStdString(), news.address());
    EXPECT_EQ(dialog.statusText(), "Initialising...");

    // The dialog closes itself when done, and exec reports that as Rejected even on success.
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    const std::string text = test::readFile(groupsFile());
    // Skips the refresh line, whose date varies, and checks the count and the lowercased, sorted
    // names.
    EXPECT_EQ(text.substr(text.find('\n') + 1), "2\nalt.a\nalt.b\n");
    EXPECT_EQ(dialog.statusText(), "Complete..");
    EXPECT_EQ(dialog.soFarText(), " ");
    EXPECT_EQ(dialog.lastGroupText(), " ");
    EXPECT_EQ(prompts.warnings, Texts{});
}

TEST_F(GroupsOnServerDialogTest, CaptionNamesTheServerOrItsAbsence) {
    CGroupsOnServerDialog dialog(QString(), dir.path());
    EXPECT_EQ(dialog.windowTitle(), "(no server)");
}

TEST_F(GroupsOnServerDialogTest, TimerShowsTheCountAndTheLatestGroupWhileTheListArrives) {
    news.setListLines(numberedLines(500));
    // The server stops after exactly 120 whole lines, so the count settles at 120 and the last
    // group is alt.group0119, numbering from zero.
    news.holdListAfter(bytesFor(120));
    CGroupsOnServerDialog dialog(QString::fromStdString(news.address()), dir.path());
    onNextModal<CGroupsOnServerDialog>([](CGroupsOnServerDialog* shown) {
        // The timer runs every 1.5 seconds.
        EXPECT_TRUE(settle([shown] { return shown->soFarText() == "120"; }));
        EXPECT_EQ(shown->lastGroupText(), "alt.group0119");
        EXPECT_EQ(shown->statusText(), "Fetching Groups...");
        buttonCalled(shown, "&Abort")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // Releasing the list lets the fetching thread finish, and waiting for the connection to close
    // makes the missing-file check meaningful.
    news.releaseList();
    ASSERT_TRUE(settle([this] { return news.openConnections() == 0; }));
    EXPECT_FALSE(test::fileExists(groupsFile()));
}

TEST_F(GroupsOnServerDialogTest, AbortClosesAtOnceAndTheFileStaysAsItWas) {
    const std::string stored = "Mar 27 1999/990327 091825\n1\nalt.old\n";
    test::writeFile(groupsFile(), stored);
    // A stored date makes the dialog ask for new groups, so the lines are served as the newgroups
    // reply and held after 2000 bytes.
    news.setNewGroupsLines(numberedLines(500));
    news.holdListAfter(2000);
    CGroupsOnServerDialog dialog(QString::fromStdString(news.address()), dir.path());
    onNextModal<CGroupsOnServerDialog>([this](CGroupsOnServerDialog* shown) {
        ASSERT_TRUE(settle([this] { return news.listHeld(); }));
        buttonCalled(shown, "&Abort")->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // After the abort the button stays disabled.
    EXPECT_FALSE(buttonCalled(&dialog, "&Abort")->isEnabled());

    // The thread, still in its receive, reads on, sees the flag and ends without writing.
    news.releaseList();
    ASSERT_TRUE(settle([this] { return news.openConnections() == 0; }));
    EXPECT_EQ(test::readFile(groupsFile()), stored);
    EXPECT_EQ(news.transcript(), Texts{"newgroups 990327 091825"});
}

TEST_F(GroupsOnServerDialogTest, UnreachableServerIsReportedAndTheDialogCloses) {
    const std::string address = news.address();
    // Stopping the server leaves an address on which nothing listens.
    news.stop();
    CGroupsOnServerDialog dialog(QString::fromStdString(address), dir.path());
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_EQ(prompts.stops, Texts{"Could not connect to server " + address + "."});
    EXPECT_EQ(prompts.beeps, 1);
    // The failure brings a stop prompt with one beep as well as a warning, and the status ends as
    // No Connection.
    EXPECT_EQ(prompts.warnings, Texts{"Failed to connect to " + address});
    EXPECT_EQ(dialog.statusText(), "No Connection");
}

TEST_F(GroupsOnServerDialogTest, EnterClosesWithOk) {
    // Holding at zero bytes keeps the fetch waiting, so Enter arrives while it runs.
    news.holdListAfter(0);
    CGroupsOnServerDialog dialog(QString::fromStdString(news.address()), dir.path());
    onNextModal<CGroupsOnServerDialog>([this](CGroupsOnServerDialog* shown) {
        ASSERT_TRUE(settle([this] { return news.listHeld(); }));
        QTest::keyClick(shown, Qt::Key_Enter);
    });
    // Enter ends the dialog with Accepted, and once the list is released no file is written.
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    news.releaseList();
    ASSERT_TRUE(settle([this] { return news.openConnections() == 0; }));
    EXPECT_FALSE(test::fileExists(groupsFile()));
}

}  // namespace
}  // namespace quillmoor::grouplist::ui
