/*
 * Tests the main window through MainWindowTest. The fixture gives a window built from config, a
 * test server that posts files, a prompt log and helpers such as open, text, idle and
 * waitUntilIdle. Runs are driven by StartOrStop and observed through runState, the status labels,
 * the download tree and the recorded prompts and tones. Tests cover the idle panels and caption
 * labels, refusing to start without an output directory, a full run, stopping, unattended mode,
 * the close question during a run, the icon animation while minimised, and the about box.
 */
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/about_dialog.h"
#include "ui/caption_label.h"
#include "ui/download_tree_view.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

using engine::StatusField;

TEST_F(MainWindowTest, OpensIdleWithThePanelsInitialTexts) {
    open();
    EXPECT_EQ(window->windowTitle().toStdString(), ui::CMainDialog::kCaption);
    EXPECT_TRUE(idle());
    EXPECT_EQ(window->startButton()->toolTip(), "Start Article Download");
    EXPECT_EQ(window->configButton()->toolTip(), "Configure Quillmoor");
    EXPECT_EQ(window->helpButton()->toolTip(), "View Quillmoor Help");
    // Counts start at "0", sizes and the rate with one decimal, and the subject as "none".
    EXPECT_EQ(text(StatusField::ServerExtractedCount), "0");
    EXPECT_EQ(text(StatusField::GroupRepostsSize), "0.0");
    EXPECT_EQ(text(StatusField::LinesValue), "0");
    EXPECT_EQ(text(StatusField::SubjectValue), "none");
    EXPECT_EQ(text(StatusField::ExtractionValue), "0");
    EXPECT_EQ(text(StatusField::RateValue), "0.0");
    // Panels 0 to 2 start without a title.
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(window->panel(i)->title().trimmed().isEmpty());
    }

    // Every row label and unit of the panels paints in the caption colour.
    std::vector<std::string> captions;
    // Every caption label must match the colour of the first one; the expected list is the two
    // sets of four panel rows with their units, then the article rows.
    for (const ui::CCaptionLabel* label : window->captionLabels()) {
        captions.push_back(label->text().toStdString());
        EXPECT_EQ(label->colour(), window->captionLabels().front()->colour());
    }
    const std::vector<std::string> expected = {
        "Extracted:", "Mbytes", "Culled:", "Mbytes", "Filtered:", "Mbytes", "Reposts:", "Mbytes",
        "Extracted:", "Mbytes", "Culled:", "Mbytes", "Filtered:", "Mbytes", "Reposts:", "Mbytes",
        "Lines:", "Subject:", "Extraction:", "%", "k/sec"};
    EXPECT_EQ(captions, expected);
}

TEST_F(MainWindowTest, StartWithoutAnExistingOutputDirectoryStartsNothing) {
    // An empty directory and a missing one get the same refusal; the window is reset after each
    // pass so open builds a fresh one.
    for (const std::string& outputDir : {std::string(), dir.file("missing") + "/"}) {
        SCOPED_TRACE(outputDir);
        config.OutputDir = outputDir;
        open();
        // Cleared after open so only the warning raised by the start is counted.
        prompts.warnings.clear();
        window->StartOrStop();
        ASSERT_EQ(prompts.warnings.size(), 1u);
        EXPECT_EQ(prompts.warnings[0].caption, "Starting Download");
        EXPECT_EQ(prompts.warnings[0].text, "The currently selected output directory does not exist!");
        EXPECT_EQ(window->runState().Running, 0);
        EXPECT_TRUE(idle());
        EXPECT_FALSE(window->animating());
        // The wait gives any wrongly started run time to connect, and the server must see no
        // connection.
        QTest::qWait(50);
        EXPECT_EQ(server.connectionsAccepted(), 0);
        window.reset();
    }
}

TEST_F(MainWindowTest, ARunFillsThePanelsAndListsTheFilesUnderTheirGroup) {
    // Three files of 150000 bytes each.
    postFiles(3, 150000);
    open();
    window->StartOrStop();
    EXPECT_EQ(window->startButton()->text(), "&Stop");
    EXPECT_EQ(window->startButton()->toolTip(), "Stop Article Download");
    EXPECT_TRUE(window->animating());
    ASSERT_TRUE(waitUntilIdle());

    EXPECT_EQ(text(StatusField::ServerExtractedCount), "3");
    EXPECT_EQ(text(StatusField::GroupExtractedCount), "0");  // the group panel is reset at the end
    // The size is shown with exactly one decimal.
    const QRegularExpression oneDecimal(QStringLiteral("^\\d+\\.\\d$"));
    EXPECT_TRUE(oneDecimal.match(text(StatusField::ServerExtractedSize)).hasMatch())
        << text(StatusField::ServerExtractedSize).toStdString();
    EXPECT_EQ(text(StatusField::ServerExtractedSize), "0.4");  // 3 x 150000 bytes
    EXPECT_EQ(window->panel(0)->title(), "Download Completed");
    EXPECT_EQ(window->windowTitle().toStdString(), ui::CMainDialog::kCaption);
    EXPECT_FALSE(window->animating());
    EXPECT_EQ(window->runState().Running, 0);
    ASSERT_FALSE(prompts.tones.empty());
    // The last recorded tone is the one played when the run completes.
    EXPECT_EQ(prompts.tones.back(), std::make_pair(700, 500));

    // Lets queued tree updates reach the view before it is read.
    QApplication::processEvents();
    ui::CDownloadTree& tree = *window->downloadTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    // Files sit under the group, which is the first child of the single top-level item.
    QTreeWidgetItem* group = tree.topLevelItem(0)->child(0);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->text(0).toStdString(), kGroup);
    std::vector<std::string> files;
    for (int i = 0; i < group->childCount(); ++i) {
        files.push_back(group->child(i)->text(0).toStdString());
        EXPECT_EQ(ui::CDownloadTree::kindOf(group->child(i)), core::ItemKind::File);
    }
    EXPECT_EQ(files, (std::vector<std::string>{"file1.bin", "file2.bin", "file3.bin"}));
    // The file itself was written under out/ in the group's directory.
    EXPECT_TRUE(fileExists(dir.file("out/") + kGroup + "/file2.bin"));
}

TEST_F(MainWindowTest, StopDisablesTheButtonUntilTheRunHasEnded) {
    postFiles(40, 20000);
    // Slow bodies keep the run going long enough to stop it midway.
    server.setSlowBodies(512, 20);
    open();
    window->StartOrStop();
    // Waits for extraction progress so the stop falls during a download.
    ASSERT_TRUE(QTest::qWaitFor([this] { return text(StatusField::ExtractionValue) != "0"; }, 20000));
    const std::size_t tonesBefore = prompts.tones.size();

    // A second StartOrStop requests a stop: the button is disabled and the animation ends at once
    // while the run winds down.
    window->StartOrStop();
    EXPECT_FALSE(window->startButton()->isEnabled());
    EXPECT_EQ(window->startButton()->toolTip(), "Article Download (Stopping)");
    EXPECT_EQ(window->runState().StopRequested, 1);
    EXPECT_FALSE(window->animating());
    // Pressing the disabled button does nothing.
    QTest::mouseClick(window->startButton(), Qt::LeftButton);
    EXPECT_EQ(window->runState().StopRequested, 1);

    ASSERT_TRUE(waitUntilIdle());
    EXPECT_EQ(window->startButton()->toolTip(), "Start Article Download");
    // Exactly one more tone is played when the stopped run ends.
    EXPECT_EQ(prompts.tones.size(), tonesBefore + 1);
    EXPECT_EQ(window->runState().StopRequested, 0);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, UnattendedModeClosesTheProgramWhenTheRunEndsByItself) {
    postFiles(2);
    config.UnAttendedMode = 1;
    open();
    // Unattended mode starts a run on open without StartOrStop, and the window closes when that
    // run ends.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 60000));
    // Close wrote the configuration with the group's new position.
    core::Settings stored;
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    // Two posted articles were taken, so the stored next position is 2.
    EXPECT_EQ(stored.servers[0]->groups[0]->nextArticle, 2);
    // No close question, since the run had already ended.
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(MainWindowTest, UnattendedRunEndedWithStopLeavesTheWindowOpen) {
    postFiles(40, 20000);
    server.setSlowBodies(512, 20);
    config.UnAttendedMode = 1;
    open();
    // Waits for the automatic start before waiting for progress.
    ASSERT_TRUE(QTest::qWaitFor([this] { return window->runState().Running == 1; }, 10000));
    ASSERT_TRUE(QTest::qWaitFor([this] { return text(StatusField::ExtractionValue) != "0"; }, 20000));
    // A run stopped by hand must not close the window even in unattended mode; the extra wait
    // gives a wrongful close time to happen.
    window->StartOrStop();
    ASSERT_TRUE(waitUntilIdle());
    QTest::qWait(100);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, CloseDuringARunAsksAndOnlyYesCloses) {
    postFiles(40, 20000);
    server.setSlowBodies(512, 20);
    open();
    window->StartOrStop();
    ASSERT_TRUE(QTest::qWaitFor([this] { return text(StatusField::ExtractionValue) != "0"; }, 20000));

    // No keeps both the window and the run.
    prompts.answerYes = false;
    window->close();
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(prompts.questions[0].caption, "Closing Quillmoor");
    EXPECT_EQ(prompts.questions[0].text,
              "Article Download is still in progress.\nDo you really want to close Quillmoor?");
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->runState().Running, 1);

    prompts.answerYes = true;
    // Yes hides the window and clears Running at once; the run's end is then awaited separately.
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->runState().Running, 0);
    EXPECT_TRUE(window->waitForRunEnd(std::chrono::seconds(20)));
    // Closing also wrote the profile file.
    EXPECT_TRUE(fileExists(profileFile()));
}

TEST_F(MainWindowTest, TheAnimationRunsInTheWindowIconOnlyWhileMinimised) {
    postFiles(40, 20000);
    server.setSlowBodies(512, 20);
    open();
    // cacheKey identifies the icon image, so a changed key means a different icon was set.
    const qint64 programIcon = window->windowIcon().cacheKey();
    window->StartOrStop();
    const int phase = window->animationPhase();
    // Three periods let the phase advance while the window is shown normally, yet the icon must
    // not change.
    QTest::qWait(ui::CMainDialog::kAnimationPeriodMs * 3);
    EXPECT_NE(window->animationPhase(), phase);
    EXPECT_EQ(window->windowIcon().cacheKey(), programIcon);  // not minimised: no frames

    window->showMinimized();
    // Minimised, the animation frames become the window icon; restoring brings the program icon
    // back, and it stays for two more periods.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowIcon().cacheKey() != programIcon; },
                                5000));
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->windowIcon().cacheKey() == programIcon; },
                                5000));
    QTest::qWait(ui::CMainDialog::kAnimationPeriodMs * 2);
    EXPECT_EQ(window->windowIcon().cacheKey(), programIcon);
    // Stops the run so the test does not end in the middle of a download.
    window->StartOrStop();
    ASSERT_TRUE(waitUntilIdle());
}

TEST_F(MainWindowTest, TheAboutBoxNamesTheProgramAndItsVersion) {
    open();
    // One label must read the program name with its version, and the box has exactly one button.
    ui::CAboutDialog about(window.get());
    EXPECT_EQ(about.windowTitle(), "About Quillmoor");
    std::vector<std::string> texts;
    for (const QLabel* label : about.findChildren<QLabel*>()) {
        texts.push_back(label->text().toStdString());
    }
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Quillmoor v1.31"), texts.end());
    EXPECT_EQ(about.findChildren<QPushButton*>().size(), 1u);
}

}  // namespace
}  // namespace quillmoor::test
