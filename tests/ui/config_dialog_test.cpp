/*
 * Drives the six-page configuration sheet against a settings copy. The tests check the captions
 * and tips each page shows, how each field's text maps to the stored settings, and when values are
 * written back. The SheetTest fixture supplies copy, run(), okButton(), prompts and the chooser
 * stubs; run() runs a body while the sheet is open and returns the sheet's result. OK writes only
 * the pages that were shown, so tests switch pages with setCurrentIndex before touching their
 * controls. SheetRoundTrip goes through the main window to check that OK reaches the live
 * settings, the saved configuration, the log and the download tree.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTabWidget>
#include <algorithm>
#include <map>
#include <set>

#include "core/log.h"
#include "sheet_support.h"
#include "ui/caption_label.h"
#include "ui/config_pages/download_page.h"
#include "ui/config_pages/filter_page.h"
#include "ui/config_pages/options_page.h"
#include "ui/config_pages/parts_page.h"
#include "ui/config_pages/post_process_page.h"
#include "ui/config_pages/priority_page.h"

namespace quillmoor::test {
namespace {

// Casts one page of the sheet to the class expected at that index. When the order is wrong, the
// failed expectation names the index and the caller gets nullptr.
template <typename Page>
Page* pageOf(const ui::CConfigDialog& sheet, int index) {
    auto* page = qobject_cast<Page*>(sheet.page(index));
    EXPECT_NE(page, nullptr) << "page " << index;
    return page;
}

// findChildren searches recursively. A set makes the comparison ignore both order and duplicates.
std::set<std::string> captionTexts(const QWidget* page) {
    std::set<std::string> texts;
    for (const ui::CCaptionLabel* label : page->findChildren<ui::CCaptionLabel*>()) {
        texts.insert(label->text().toStdString());
    }
    return texts;
}

TEST_F(SheetTest, SixPagesInOrderWithTheirCaptionLabelsAndTips) {
    ui::CConfigDialog sheet(copy);
    EXPECT_EQ(sheet.windowTitle(), "Quillmoor Properties");
    const std::vector<std::string> titles = {"Download", "Filtering",       "Parts",
                                             "Priority", "Post Processing", "Options"};
    // ASSERT, so that the loops over six pages below never index past the tab count.
    ASSERT_EQ(sheet.pages()->count(), 6);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(sheet.pages()->tabText(i).toStdString(), titles[static_cast<std::size_t>(i)]);
        EXPECT_EQ(sheet.pages()->widget(i), sheet.page(i));
    }
    EXPECT_EQ(sheet.pages()->currentIndex(), 0);

    // These are exact sets, so a caption added to or dropped from any page fails the comparison
    // for that page.
    const std::vector<std::set<std::string>> labels = {
        {"Output Path:", "Log File:", "Enable Logging:", "Max Download:", "MBytes",
         "Min Size Cull:", "kbytes"},
        {"Filter File:", "Filter Specifiers:", "Current Entry:", "Enable Filtering:"},
        {"Path to Store Parts:", "Days to Keep Unused Parts:",
         "Ignore Articles with more parts than:", "Enable Part Processing:", "days", "parts"},
        {"Maximum Possible Priority", "High Priority", "Normal Priority", "Low Priority",
         "Minimum Priority", "Idle Only", "Limit bandwidth to:", "bytes / second (average)"},
        {"Post Process Command:", "Enable Post Processing:"},
        {"Loop", "times before finishing", "Wait", "seconds between each loop",
         "Run in Un-Attended Mode", "Hide Window when Minimised",
         "View all files contained in the target download directories",
         "View only new files downloaded in the current session"},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(captionTexts(sheet.page(i)), labels[static_cast<std::size_t>(i)])
            << titles[static_cast<std::size_t>(i)];
    }
    // "Idle Only" alone has a colour of its own.
    for (const ui::CCaptionLabel* label : sheet.page(3)->findChildren<ui::CCaptionLabel*>()) {
        // The colour must match exactly when the text is Idle Only, so another Priority label
        // given that colour fails as well.
        const bool idle = label->text() == "Idle Only";
        EXPECT_EQ(label->colour() == QColor(100, 100, 134), idle) << label->text().toStdString();
    }

    auto* download = pageOf<ui::CDownloadPage>(sheet, 0);
    auto* filter = pageOf<ui::CFilterPage>(sheet, 1);
    auto* parts = pageOf<ui::CPartsPage>(sheet, 2);
    auto* post = pageOf<ui::CPostProcessPage>(sheet, 4);
    auto* options = pageOf<ui::COptionsPage>(sheet, 5);
    // Keyed by widget pointer, so each control's expected tip can be looked up directly in the
    // loop below.
    const std::map<const QWidget*, std::string> tips = {
        {download->outputBrowse(), "Browse for Download Output Directory"},
        {download->logBrowse(), "Browse for Download Log File Name"},
        {download->enableLogging(), "Enable Logging of Downloading and Decoding"},
        {filter->fileBrowse(), "Browse for Filter Definition File Name"},
        {filter->addButton(), "Add the Current String to the Filter List"},
        {filter->deleteButton(), "Delete the Currently Selected Filter String"},
        {filter->replaceButton(), "Replace the Currently Selected Filter String"},
        {filter->enableFiltering(), "Enable Filtering of Articles"},
        {parts->partsBrowse(), "Browse for Part Storage Directory"},
        {parts->enableParts(), "Enable Processing of Multipart Articles"},
        {post->commandBrowse(), "Browse for Post Processing Command"},
        {post->enablePostProcessing(), "Enable Post Processing Downloaded Articles"},
        {options->hideOnMin(), "Hide Window (In System Tray) when Minimised"},
        {options->unattended(), "Enable Cycle Downloading (Unattended Mode)"},
    };
    // Every other control of the pages has no tip.
    for (int i = 0; i < 6; ++i) {
        // Every QWidget under a page, nested ones included, must have an empty tip unless the map
        // lists it.
        for (const QWidget* control : sheet.page(i)->findChildren<QWidget*>()) {
            const auto tip = tips.find(control);
            EXPECT_EQ(control->toolTip().toStdString(), tip == tips.end() ? "" : tip->second)
                << titles[static_cast<std::size_t>(i)] << " " << control->metaObject()->className();
        }
    }
}

// Options, Parts and Filtering are given distinctive values that must come back untouched. Page 0
// counts as shown because the sheet opens on it, and page 3 is shown through setCurrentIndex.
TEST_F(SheetTest, OkWritesOnlyThePagesThatWereShown) {
    copy.NumLoops = 3;
    copy.InterLoopWait = 45;
    copy.HideOnMin = 1;
    copy.ViewAllFiles = 7;
    copy.UnAttendedMode = 1;
    copy.MaxPartAge = 9;
    copy.FilterFile = "never.flt";
    copy.MaxDownloadSize = 100;
    ui::CConfigDialog sheet(copy);
    const int result = run(sheet, [&] {
        // Download and Priority are visited; Filtering, Parts, Post Processing and Options are not.
        pageOf<ui::CDownloadPage>(sheet, 0)->maxDownload()->setText("250");
        sheet.pages()->setCurrentIndex(3);
        okButton(sheet)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // 250 proves that the shown Download page did write its field.
    EXPECT_EQ(copy.MaxDownloadSize, 250);
    EXPECT_EQ(copy.NumLoops, 3);
    EXPECT_EQ(copy.InterLoopWait, 45);
    EXPECT_EQ(copy.HideOnMin, 1);
    EXPECT_EQ(copy.ViewAllFiles, 7);
    EXPECT_EQ(copy.UnAttendedMode, 1);
    EXPECT_EQ(copy.MaxPartAge, 9);
    EXPECT_FALSE(fileExists(dir.file("never.flt")));  // the unshown filter page writes nothing
    EXPECT_TRUE(prompts.warnings.empty());
}

TEST_F(SheetTest, OptionsPageShowsAndStoresItsFiveSettings) {
    copy.NumLoops = 3;
    copy.InterLoopWait = 45;
    copy.HideOnMin = 1;
    copy.ViewAllFiles = 7;  // any non-zero value is the second choice
    copy.UnAttendedMode = 0;
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(5);
        auto* options = pageOf<ui::COptionsPage>(sheet, 5);
        EXPECT_TRUE(options->allFiles()->isChecked());
        EXPECT_FALSE(options->newFilesOnly()->isChecked());
        EXPECT_TRUE(options->hideOnMin()->isChecked());
        EXPECT_FALSE(options->unattended()->isChecked());
        EXPECT_EQ(options->loops()->text(), "3");
        EXPECT_EQ(options->wait()->text(), "45");
        options->unattended()->setChecked(true);
        options->hideOnMin()->setChecked(false);
        options->wait()->setText("600");
        okButton(sheet)->click();
    });
    // The loaded 7 comes back as 1, so the page stores which radio button is chosen, not the
    // number it loaded.
    EXPECT_EQ(copy.ViewAllFiles, 1);
    EXPECT_EQ(copy.HideOnMin, 0);
    EXPECT_EQ(copy.UnAttendedMode, 1);
    EXPECT_EQ(copy.NumLoops, 3);
    EXPECT_EQ(copy.InterLoopWait, 600);

    // A fresh sheet built from the updated copy; choosing new files only stores 0.
    ui::CConfigDialog again(copy);
    run(again, [&] {
        again.pages()->setCurrentIndex(5);
        pageOf<ui::COptionsPage>(again, 5)->newFilesOnly()->setChecked(true);
        okButton(again)->click();
    });
    EXPECT_EQ(copy.ViewAllFiles, 0);
}

TEST_F(SheetTest, DownloadAndPartsPagesExchangeTheirSettings) {
    copy.OutputDir = "/data/out/";
    copy.MaxDownloadSize = 70;
    copy.LineCullAmount = 5;
    copy.LoggingEnabled = 0;
    copy.LogFile = "harvest.log";
    copy.PartsDir = "/data/parts/";
    copy.MaxPartAge = 7;
    copy.MaxNumParts = 40;
    copy.PartsEnabled = 1;
    copy.PostProcessCommand = "unpack";
    copy.PostProcessEnabled = 0;
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        auto* download = pageOf<ui::CDownloadPage>(sheet, 0);
        EXPECT_EQ(download->outputPath()->text(), "/data/out/");
        EXPECT_EQ(download->maxDownload()->text(), "70");
        EXPECT_EQ(download->minSizeCull()->text(), "5");
        EXPECT_FALSE(download->enableLogging()->isChecked());
        EXPECT_EQ(download->logFile()->text(), "harvest.log");
        // The blanks around 12 are accepted: the stored value below is 12.
        download->minSizeCull()->setText(" 12 ");
        download->enableLogging()->setChecked(true);
        download->logFile()->setText("other.log");

        sheet.pages()->setCurrentIndex(2);
        auto* parts = pageOf<ui::CPartsPage>(sheet, 2);
        EXPECT_EQ(parts->partsPath()->text(), "/data/parts/");
        EXPECT_EQ(parts->maxPartAge()->text(), "7");
        EXPECT_EQ(parts->maxNumParts()->text(), "40");
        EXPECT_TRUE(parts->enableParts()->isChecked());
        // Set directly rather than typed, so the stored -1 shows that a signed value is read.
        parts->maxNumParts()->setText("-1");
        parts->enableParts()->setChecked(false);

        sheet.pages()->setCurrentIndex(4);
        auto* post = pageOf<ui::CPostProcessPage>(sheet, 4);
        EXPECT_EQ(post->command()->text(), "unpack");
        post->enablePostProcessing()->setChecked(true);
        okButton(sheet)->click();
    });
    EXPECT_EQ(copy.OutputDir, "/data/out/");
    EXPECT_EQ(copy.LineCullAmount, 12);
    EXPECT_EQ(copy.LoggingEnabled, 1);
    EXPECT_EQ(copy.LogFile, "other.log");
    EXPECT_EQ(copy.MaxNumParts, -1);
    EXPECT_EQ(copy.PartsEnabled, 0);
    EXPECT_EQ(copy.PostProcessCommand, "unpack");
    EXPECT_EQ(copy.PostProcessEnabled, 1);
}

// Pairs of stored priority and slider position. The values 2 down to -2 take positions 1 to 5, and
// -15 takes 6. Values outside the table, 3 and -3, land on position 4, the same as -1.
TEST(PriorityPage, SliderPositionsAndStoredPriorities) {
    const std::vector<std::pair<int, int>> table = {{2, 1},  {1, 2},   {0, 3}, {-1, 4},
                                                    {-2, 5}, {-15, 6}, {3, 4}, {-3, 4}};
    for (const auto& [priority, position] : table) {
        EXPECT_EQ(ui::CPriorityPage::positionFor(priority), position) << priority;
    }
    // priorityAt and positionFor round-trip for each position from 1 to 6, so a stored value
    // reopens the slider at the place it was chosen.
    for (int position = 1; position <= 6; ++position) {
        EXPECT_EQ(ui::CPriorityPage::positionFor(ui::CPriorityPage::priorityAt(position)),
                  position);
    }
}

TEST_F(SheetTest, PrioritySliderShowsTheStoredValueAndTheBottomStoresIdle) {
    copy.ThreadPriority = 1;
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(3);
        QSlider* slider = pageOf<ui::CPriorityPage>(sheet, 3)->slider();
        // A stored priority of 1 shows as position 2.
        EXPECT_EQ(slider->value(), 2);
        EXPECT_EQ(slider->minimum(), 1);
        EXPECT_EQ(slider->maximum(), 6);
        EXPECT_EQ(slider->pageStep(), 1);
        // Down to the bottom with the keyboard, as a user would.
        slider->setFocus();
        QTest::keyClick(slider, Qt::Key_End);
        EXPECT_EQ(slider->value(), 6);
        okButton(sheet)->click();
    });
    // Position 6, reached with End, stores -15.
    EXPECT_EQ(copy.ThreadPriority, -15);
}

TEST_F(SheetTest, BandwidthShowsOneDecimalAndTextThatIsNoNumberStoresZero) {
    // Text is read as a leading number: " 12k" stores 12, while text with no number at all, or
    // nothing, stores 0.
    const std::vector<std::pair<const char*, double>> typed = {
        {"abc", 0.0}, {"", 0.0}, {"1500.5", 1500.5}, {" 12k", 12.0}};
    for (const auto& [text, stored] : typed) {
        copy.BandWidthLimit = 2048;
        ui::CConfigDialog sheet(copy);
        run(sheet, [&] {
            sheet.pages()->setCurrentIndex(3);
            QLineEdit* bandwidth = pageOf<ui::CPriorityPage>(sheet, 3)->bandwidth();
            // The stored 2048 is shown with one decimal.
            EXPECT_EQ(bandwidth->text(), "2048.0");
            bandwidth->setText(text);
            okButton(sheet)->click();
        });
        EXPECT_DOUBLE_EQ(copy.BandWidthLimit, stored) << text;
    }
}

// Unlike bandwidth, the whole trimmed text must be an integer. A trailing letter, a blank after
// the sign, or a value past 2147483647 yields no value.
TEST(ConfigPage, ReadsIntegersAsAWholeFieldOnly) {
    const std::vector<std::pair<const char*, std::optional<int>>> table = {
        {"12", 12},         {" 7 ", 7},         {"-3", -3},
        {"+4", 4},          {"", {}},           {"abc", {}},
        {"1a", {}},         {"- 1", {}},        {"2147483647", 2147483647},
        {"2147483648", {}}, {"99999999999", {}}};
    for (const auto& [text, value] : table) {
        EXPECT_EQ(ui::CConfigPage::readInteger(text), value) << '"' << text << '"';
    }
}

TEST_F(SheetTest, IntegerFieldsTakeOnlyDigitsAsTyped) {
    ui::CConfigDialog sheet(copy);
    QLineEdit* field = pageOf<ui::CDownloadPage>(sheet, 0)->maxDownload();
    // Cleared first, because the field opens holding the stored MaxDownloadSize.
    field->clear();
    // Keys go through the field's input filter: the letter, the minus, the blank and the dot are
    // dropped, and only the digits remain.
    QTest::keyClicks(field, "1a2-3 .4");
    EXPECT_EQ(field->text(), "1234");
    QTest::keyClick(field, Qt::Key_Backspace);
    EXPECT_EQ(field->text(), "123");
}

TEST_F(SheetTest, AnEmptyIntegerFieldKeepsTheSheetOpenAndTakesTheFocus) {
    copy.MaxDownloadSize = 100;
    ui::CConfigDialog sheet(copy);
    const int result = run(sheet, [&] {
        QLineEdit* field = pageOf<ui::CDownloadPage>(sheet, 0)->maxDownload();
        field->clear();
        okButton(sheet)->click();
        // One warning per attempt: OK gives the first here, and the page change below gives the
        // second.
        ASSERT_EQ(prompts.warnings.size(), 1U);
        EXPECT_EQ(prompts.warnings[0].text, "Please enter an integer.");
        EXPECT_TRUE(sheet.isVisible());
        EXPECT_EQ(sheet.focusWidget(), field);
        EXPECT_EQ(copy.MaxDownloadSize, 100);

        // Nor can the page be left.
        sheet.pages()->setCurrentIndex(2);
        EXPECT_EQ(sheet.pages()->currentIndex(), 0);
        EXPECT_EQ(prompts.warnings.size(), 2U);
        // Page 2 was never entered, so OK would not write it.
        EXPECT_FALSE(sheet.page(2)->wasShown());

        field->setText("30");
        okButton(sheet)->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(copy.MaxDownloadSize, 30);
}

TEST_F(SheetTest, BrowseButtonsFillTheirFields) {
    copy.OutputDir = std::string(1500, 'o');
    copy.LogFile = "logs/harvest.log";
    copy.PostProcessCommand = "unpack";
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        auto* download = pageOf<ui::CDownloadPage>(sheet, 0);
        download->outputBrowse()->click();  // cancelled
        ASSERT_EQ(choosePathCalls.size(), 1U);
        EXPECT_EQ(choosePathCalls[0].size(), 1023);  // the path dialog takes at most 1023
        // The field keeps all 1500 characters, because only the value handed to the dialog is cut,
        // and a cancel changes nothing.
        EXPECT_EQ(download->outputPath()->text().size(), 1500);
        choosePathAnswer = "/srv/news/";
        download->outputBrowse()->click();
        EXPECT_EQ(download->outputPath()->text(), "/srv/news/");

        openFileAnswer = "/var/log/q.log";
        download->logBrowse()->click();
        ASSERT_EQ(openFileCalls.size(), 1U);
        // The log chooser starts from the field's current text.
        EXPECT_EQ(openFileCalls[0].start, "logs/harvest.log");
        EXPECT_EQ(openFileCalls[0].suffix, "log");
        EXPECT_EQ(openFileCalls[0].filters, "Log Files (*.log);;Text Files (*.txt);;All Files (*)");
        EXPECT_EQ(download->logFile()->text(), "/var/log/q.log");

        sheet.pages()->setCurrentIndex(2);
        auto* parts = pageOf<ui::CPartsPage>(sheet, 2);
        choosePathAnswer = "/srv/parts/";
        parts->partsBrowse()->click();
        EXPECT_EQ(parts->partsPath()->text(), "/srv/parts/");

        // The command line is shell text: a chosen program with blanks stays one word.
        sheet.pages()->setCurrentIndex(4);
        auto* post = pageOf<ui::CPostProcessPage>(sheet, 4);
        openFileAnswer = "/opt/My Tools/it's.sh";
        post->commandBrowse()->click();
        EXPECT_EQ(openFileCalls.back().start, "unpack");
        EXPECT_EQ(openFileCalls.back().suffix, "bat");
        // The whole path is single-quoted, and its apostrophe is written as '\'' so that the shell
        // reads the path back as one word.
        EXPECT_EQ(post->command()->text(), "'/opt/My Tools/it'\\''s.sh'");
        openFileAnswer = "/usr/local/bin/unpack-all";
        post->commandBrowse()->click();
        // A path with no blank or quote is put in unquoted.
        EXPECT_EQ(post->command()->text(), "/usr/local/bin/unpack-all");
        okButton(sheet)->click();
    });
    EXPECT_EQ(copy.OutputDir, "/srv/news/");
    EXPECT_EQ(copy.LogFile, "/var/log/q.log");
    EXPECT_EQ(copy.PartsDir, "/srv/parts/");
    EXPECT_EQ(copy.PostProcessCommand, "/usr/local/bin/unpack-all");
}

TEST_F(SheetTest, ThePositionIsKeptOnlyWhenTheCloseBoxClosesTheSheet) {
    // The window is moved by its frame; the profile keeps the corner of its inside.
    QPoint inside;
    {
        ui::CConfigDialog sheet(copy);
        run(sheet, [&] {
            sheet.move(123, 145);
            inside = sheet.geometry().topLeft();
            sheet.close();  // the close box
        });
    }
    // The profile stores the inside corner as (x,y).
    const QString stored = QStringLiteral("(%1,%2)").arg(inside.x()).arg(inside.y());
    EXPECT_EQ(storedSheetPosition(), stored);

    struct Ending {
        const char* name;
        std::function<void(ui::CConfigDialog&)> close;
    };
    const std::vector<Ending> endings = {
        {"OK", [](ui::CConfigDialog& sheet) { okButton(sheet)->click(); }},
        {"Cancel", [](ui::CConfigDialog& sheet) { sheet.reject(); }},
        {"Esc", [](ui::CConfigDialog& sheet) { QTest::keyClick(&sheet, Qt::Key_Escape); }},
    };
    // OK, Cancel and Esc each leave the stored position as the close box left it, even though
    // every one of these sheets is moved to 300,310 first.
    for (const Ending& ending : endings) {
        ui::CConfigDialog sheet(copy);
        run(sheet, [&] {
            // Opened where it was left, frame and all.
            EXPECT_EQ(sheet.geometry().topLeft(), inside) << ending.name;
            EXPECT_EQ(sheet.pos(), QPoint(123, 145)) << ending.name;
            sheet.move(300, 310);
            ending.close(sheet);
        });
        EXPECT_EQ(storedSheetPosition(), stored) << ending.name;
    }
}

TEST_F(SheetTest, AProfileValueWithoutTwoIntegersLeavesThePlacementToTheDesktop) {
    // Values that are not two integers in parentheses leave WA_Moved unset, so the window system
    // places the sheet. A negative coordinate, as below, is still used.
    for (const char* value : {"(12", "abc", "(5;6)"}) {
        sheetProfile()->setValue(QStringLiteral("Quillmoor/ConfigDlg"), QString::fromUtf8(value));
        ui::CConfigDialog sheet(copy);
        EXPECT_FALSE(sheet.testAttribute(Qt::WA_Moved)) << value;
    }
    sheetProfile()->setValue(QStringLiteral("Quillmoor/ConfigDlg"), QStringLiteral("(-20,40)"));
    ui::CConfigDialog sheet(copy);
    EXPECT_EQ(sheet.geometry().topLeft(), QPoint(-20, 40));
}

// The configuration round trip of the main window through the real sheet.
class SheetRoundTrip : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        // fileChoosers() is a global the tests may replace, so it is saved here and restored in
        // TearDown. TearDown also turns logging off, which the sheet can turn on.
        savedChoosers_ = ui::fileChoosers();
    }
    void TearDown() override {
        ui::fileChoosers() = savedChoosers_;
        core::SetLoggingEnabled(0);
        MainWindowTest::TearDown();
    }

    // Opens the sheet through "&Config", runs the body on it and presses OK.
    void configure(const std::function<void(ui::CConfigDialog&)>& body) {
        bool ran = false;
        // The body is queued before the click, because clicking configButton opens the sheet
        // modally and returns only after it closes. The zero-delay timer fires inside the sheet's
        // event loop, and ran reports whether the sheet opened at all.
        QTimer::singleShot(0, window.get(), [&] {
            auto* sheet = window->findChild<ui::CConfigDialog*>();
            ASSERT_NE(sheet, nullptr);
            ran = true;
            body(*sheet);
            sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
        });
        window->configButton()->click();
        EXPECT_TRUE(ran);
    }

    // Fills finished since the spy was made, once the tree has settled. (Waiting with
    // waitForFill would take the end of the fill without its signal.)
    int fillsSince(QSignalSpy& spy) {
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->downloadTree()->filling(); }, 10000));
        // A short wait after the tree stops filling lets a queued fillFinished reach the spy
        // before it is counted.
        QTest::qWait(50);
        return static_cast<int>(spy.count());
    }

private:
    ui::FileChoosers savedChoosers_;
};

TEST_F(SheetRoundTrip, OkAppliesTheSheetsEdits) {
    config.LogFile = "harvest.log";
    config.LoggingEnabled = 0;
    config.NumLoops = 4;
    open();
    // A file under the new output path for the group gives the refilled tree one known leaf to
    // show.
    std::filesystem::create_directories(dir.file("out2/") + kGroup);
    writeFile(dir.file("out2/") + kGroup + "/seen.bin", "x");
    QSignalSpy fills(window->downloadTree(), &ui::CDownloadTree::fillFinished);

    configure([&](ui::CConfigDialog& sheet) {
        auto* download = qobject_cast<ui::CDownloadPage*>(sheet.page(0));
        download->outputPath()->setText(QString::fromStdString(dir.file("out2")));
        download->enableLogging()->setChecked(true);
        sheet.pages()->setCurrentIndex(5);
        qobject_cast<ui::COptionsPage*>(sheet.page(5))->allFiles()->setChecked(true);
    });

    const core::Settings& live = window->settings();
    // The path typed without a slash is stored with a trailing slash.
    EXPECT_EQ(live.OutputDir, dir.file("out2") + "/");
    EXPECT_EQ(live.ViewAllFiles, 1);
    EXPECT_EQ(live.LoggingEnabled, 1);
    // NumLoops stays 4 although the Options page was shown, because that page wrote back the value
    // it had loaded.
    EXPECT_EQ(live.NumLoops, 4);
    EXPECT_EQ(window->runState().SettingsChanged, 1);
    core::Settings stored;
    // Reading the file back proves that OK also saved the configuration, with its one server
    // intact.
    ASSERT_EQ(core::ReadConfiguration(stored, core::kConfigurationFileName), 1);
    EXPECT_EQ(stored.OutputDir, dir.file("out2") + "/");
    EXPECT_EQ(stored.ViewAllFiles, 1);
    EXPECT_EQ(stored.NumServers(), 1);

    core::LogLine("after the sheet");
    // The sheet turned logging on, so LogLine now reaches harvest.log.
    EXPECT_NE(readFile("harvest.log").find("after the sheet"), std::string::npos);
    EXPECT_EQ(fillsSince(fills), 1);
    ui::CDownloadTree& tree = *window->downloadTree();
    ASSERT_EQ(tree.topLevelItemCount(), 1);
    ASSERT_EQ(tree.topLevelItem(0)->childCount(), 1);
    ASSERT_EQ(tree.topLevelItem(0)->child(0)->childCount(), 1);
    // Three levels down, the only leaf is the file placed in the new output path.
    EXPECT_EQ(tree.topLevelItem(0)->child(0)->child(0)->text(0), "seen.bin");
}

// Checks that the tree is refilled only when the output path or the file-viewing choice changes,
// while any applied change still sets SettingsChanged.
TEST_F(SheetRoundTrip, TheTreeIsFilledAgainOnlyForTheOutputPathOrTheFileViewing) {
    config.MaxPartAge = 7;
    open();
    QSignalSpy fills(window->downloadTree(), &ui::CDownloadTree::fillFinished);

    // Other settings, and logging switched off again.
    configure([&](ui::CConfigDialog& sheet) {
        sheet.pages()->setCurrentIndex(2);
        qobject_cast<ui::CPartsPage*>(sheet.page(2))->maxPartAge()->setText("3");
    });
    EXPECT_EQ(window->settings().MaxPartAge, 3);
    EXPECT_EQ(window->runState().SettingsChanged, 1);
    // A parts setting marks the settings as changed but causes no refill.
    EXPECT_EQ(fillsSince(fills), 0);

    // The output path confirmed as it stands is no change.
    window->runState().SettingsChanged = 0;
    configure([&](ui::CConfigDialog& sheet) {
        qobject_cast<ui::CDownloadPage*>(sheet.page(0))
            ->outputPath()
            ->setText(QString::fromStdString(dir.file("out") + "/"));
    });
    EXPECT_EQ(window->runState().SettingsChanged, 1);
    EXPECT_EQ(fillsSince(fills), 0);

    configure([&](ui::CConfigDialog& sheet) {
        sheet.pages()->setCurrentIndex(5);
        qobject_cast<ui::COptionsPage*>(sheet.page(5))->allFiles()->setChecked(true);
    });
    // Switching to viewing all files refills the tree exactly once.
    EXPECT_EQ(fillsSince(fills), 1);
}

}  // namespace
}  // namespace quillmoor::test
