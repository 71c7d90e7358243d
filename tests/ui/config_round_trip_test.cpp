/*
 * Tests the main window's Configure path. A callback installed with setPropertySheet receives an
 * editable copy of the settings; returning true applies the copy to the live settings and the
 * configuration file, and returning false discards it. The fixture supplies window, config, dir
 * and server along with their helpers, and open() runs before the window is used. The checks cover
 * trailing slashes added to directories, logging and the tree refilling after a change, cancel
 * still writing the file, run positions surviving an open sheet, and the sheet's caption and
 * buttons.
 */
#include "core/log.h"
#include "ui/config_dialog.h"
#include "ui/download_tree_view.h"
#include "window_fixture.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QTimer>

namespace quillmoor::test {
namespace {

TEST_F(MainWindowTest, ConfigOkAppliesTheEditedCopy) {
    // Set before open() so that the logging the copy switches on later writes to harvest.log.
    config.LogFile = "harvest.log";
    open();
    // One file in one group under the new output directory gives the tree refill a known shape:
    // one top item, one child and one grandchild.
    std::filesystem::create_directories(dir.file("out2/") + kGroup);
    writeFile(dir.file("out2/") + kGroup + "/seen.bin", "x");
    std::string edited;
    window->setPropertySheet([&](core::Settings& copy) {
        // The sheet edits a copy read back from the file the round trip has just written.
        edited = copy.OutputDir;
        EXPECT_EQ(copy.NumServers(), 1);
        copy.OutputDir = dir.file("out2");
        copy.PartsDir = "parts";
        copy.LoggingEnabled = 1;
        copy.ViewAllFiles = 1;
        copy.MaxNumArticles = 9;
        return true;
    });
    window->Configure();
    // The copy shows the output directory as read back from the file, with a slash appended.
    EXPECT_EQ(edited, dir.file("out") + "/");

    const core::Settings& live = window->settings();
    EXPECT_EQ(live.OutputDir, dir.file("out2") + "/");
    EXPECT_EQ(live.PartsDir, "parts/");
    // An empty directory stays empty; only non-empty directories gain a trailing slash.
    EXPECT_EQ(live.NetscapeDir, "");
    EXPECT_EQ(live.MaxNumArticles, 9);
    // Accepting sets SettingsChanged to 1; the cancel test below expects 0.
    EXPECT_EQ(window->runState().SettingsChanged, 1);

    core::Settings stored;
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    EXPECT_EQ(stored.OutputDir, dir.file("out2") + "/");
    EXPECT_EQ(stored.MaxNumArticles, 9);
    ASSERT_EQ(stored.NumServers(), 1);

    // Logging follows the copy, and the tree is filled again for the new output directory.
    core::LogLine("after the sheet");
    EXPECT_NE(readFile("harvest.log").find("after the sheet"), std::string::npos);
    // Logging is a global switch, so it is turned off again once the line has been found.
    core::SetLoggingEnabled(0);
    ui::CDownloadTree& tree = *window->downloadTree();
    // The refill runs asynchronously, so the test polls for up to 10 seconds until the tree has
    // the expected shape.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return tree.topLevelItemCount() == 1 && tree.topLevelItem(0)->childCount() == 1 &&
                     tree.topLevelItem(0)->child(0)->childCount() == 1; },
        10000));
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->child(0)->text(0), "seen.bin");
}

// "out" typed without its slash normalises to the current "out/", so nothing has changed and
// fillFinished must never fire.
TEST_F(MainWindowTest, TheSameOutputDirectoryWithoutItsSlashFillsNothingAgain) {
    open();
    int fills = 0;
    QObject::connect(window->downloadTree(), &ui::CDownloadTree::fillFinished, [&] { ++fills; });
    window->setPropertySheet([&](core::Settings& copy) {
        copy.OutputDir = dir.file("out");  // as typed, without the "/"
        return true;
    });
    window->Configure();
    // Leaves time for a fill that should not happen to show up.
    QTest::qWait(200);
    EXPECT_EQ(window->settings().OutputDir, dir.file("out") + "/");
    EXPECT_EQ(fills, 0);
    EXPECT_FALSE(window->downloadTree()->filling());
}

TEST_F(MainWindowTest, ConfigCancelChangesNothingButRewritesTheFile) {
    open();
    // Removing the file first means the successful read below can only come from the file that
    // Configure writes again.
    std::filesystem::remove(core::kConfigurationFileName);
    window->setPropertySheet([](core::Settings& copy) {
        copy.MaxNumArticles = 5;
        return false;
    });
    window->Configure();
    // The 5 set in the discarded copy never reaches the live settings or the file.
    EXPECT_EQ(window->settings().MaxNumArticles, 0);
    EXPECT_EQ(window->runState().SettingsChanged, 0);
    core::Settings stored;
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    EXPECT_EQ(stored.MaxNumArticles, 0);
}

TEST_F(MainWindowTest, ConfigDuringARunKeepsThePositionsTheRunHasMade) {
    // Thirty posts with slowed bodies keep the run going for as long as the sheet is open.
    postFiles(30, 20000);
    server.setSlowBodies(1024, 10);
    open();
    window->StartOrStop();
    std::int32_t seenInSheet = -1;
    window->setPropertySheet([&](core::Settings& copy) {
        seenInSheet = copy.servers[0]->groups[0]->nextArticle;
        // The run goes on while the sheet is open.
        EXPECT_TRUE(QTest::qWaitFor([&] { return livePosition() > seenInSheet + 2; }, 30000));
        copy.MaxPartAge = 3;
        return true;
    });
    window->Configure();
    core::Settings stored;
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    EXPECT_EQ(stored.MaxPartAge, 3);
    // The stored position is past the one the copy held, so the run's progress overrides the stale
    // copy, while MaxPartAge still comes from the copy.
    EXPECT_GT(stored.servers[0]->groups[0]->nextArticle, seenInSheet + 2);
    // The second call stops the run started above.
    window->StartOrStop();
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(MainWindowTest, ThePropertySheetIsCaptionedAndHasOkAndCancelOnly) {
    open();
    core::Settings copy;
    ui::CConfigDialog sheet(copy, window.get());
    EXPECT_EQ(sheet.windowTitle(), "Quillmoor Properties");
    // The zero-delay timer fires once exec's event loop is running, so the sheet closes as
    // Rejected without any input.
    QTimer::singleShot(0, &sheet, [&sheet] { sheet.reject(); });
    EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    const auto boxes = sheet.findChildren<QDialogButtonBox*>();
    ASSERT_EQ(boxes.size(), 1);
    const auto buttons = boxes.front()->buttons();
    std::vector<std::string> texts;
    for (const QAbstractButton* button : buttons) {
        // The '&' mnemonic markers are removed, and the texts are sorted below so the order of the
        // buttons does not matter.
        texts.push_back(button->text().remove('&').toStdString());
    }
    std::sort(texts.begin(), texts.end());
    EXPECT_EQ(texts, (std::vector<std::string>{"Cancel", "OK"}));
}

}  // namespace
}  // namespace quillmoor::test
