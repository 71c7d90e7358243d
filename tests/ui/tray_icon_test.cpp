/*
 * Tests for the tray icon, driven against a plain exposed widget whose run state and tray
 * availability the test sets through the running and trayAvailable fields, which CTrayIcon reads
 * through the two callbacks passed to it. The tests cover the menu's entries and when Stop
 * Download is enabled, the signal each entry emits, how add and remove gate tips and pictures, the
 * hide-on-minimise rule, and what mouse activations do on a shown or hidden window. PromptLog
 * replaces the prompt handlers for each test, and the saved ones are put back afterwards.
 */
#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>

#include "ui/pictures.h"
#include "ui/tray_icon.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// A stand-in for the main window, with the run state and the tray's availability in the
// test's hands.
class TrayIconTest : public ::testing::Test {
protected:
    // The callbacks capture this, so the icon reads running and trayAvailable at the moment it
    // asks, and a test can flip them between activations.
    void SetUp() override {
        savedPrompts_ = ui::prompts();
        prompts.install();
        window.resize(200, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        tray = std::make_unique<ui::CTrayIcon>(
            &window, [this] { return running; }, [this] { return trayAvailable; });
    }
    void TearDown() override {
        // The icon goes first, while the window and fields its callbacks read still exist; any
        // popup a test left open is then closed so it cannot carry into the next test.
        tray.reset();
        if (QMenu* open = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            open->close();
        }
        ui::prompts() = savedPrompts_;
    }

    void minimise() {
        window.setWindowState(Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());
    }

    QWidget window;
    // Read through the SetUp callbacks: running decides whether Stop Download is enabled when the
    // menu opens, and trayAvailable is what available() reports.
    bool running = false;
    bool trayAvailable = true;
    PromptLog prompts;
    std::unique_ptr<ui::CTrayIcon> tray;

private:
    ui::Prompts savedPrompts_;
};

// The entries are fixed, but Stop Download's enabled state is read again at each Context
// activation, as the false, true, false sequence shows.
TEST_F(TrayIconTest, TheMenuHoldsItsFourEntriesAndStopDownloadOnlyDuringARun) {
    std::vector<std::string> texts;
    for (const QAction* action : tray->menu()->actions()) {
        texts.push_back(action->isSeparator() ? "-" : action->text().toStdString());
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"&Restore", "&Close", "&Stop Download", "-",
                                               "&About Quillmoor"}));
    EXPECT_EQ(tray->menu()->defaultAction(), tray->restoreAction());

    tray->add();
    // The window is minimised first, because on a shown window a Context activation only sounds a
    // tone and opens no menu.
    minimise();
    tray->activate(QSystemTrayIcon::Context);
    EXPECT_TRUE(tray->menu()->isVisible());
    EXPECT_FALSE(tray->stopDownloadAction()->isEnabled());
    tray->menu()->close();

    running = true;
    tray->activate(QSystemTrayIcon::Context);
    EXPECT_TRUE(tray->stopDownloadAction()->isEnabled());
    tray->menu()->close();

    running = false;
    tray->activate(QSystemTrayIcon::Context);
    EXPECT_FALSE(tray->stopDownloadAction()->isEnabled());
    tray->menu()->close();
}

// running is true so Stop Download is enabled and its trigger emits; each of the four entries must
// emit its signal exactly once.
TEST_F(TrayIconTest, MenuEntriesAskTheWindowForTheirCommands) {
    QSignalSpy restore(tray.get(), &ui::CTrayIcon::restoreRequested);
    QSignalSpy close(tray.get(), &ui::CTrayIcon::closeRequested);
    QSignalSpy stop(tray.get(), &ui::CTrayIcon::stopDownloadRequested);
    QSignalSpy about(tray.get(), &ui::CTrayIcon::aboutRequested);
    running = true;
    minimise();
    tray->activate(QSystemTrayIcon::Context);
    tray->restoreAction()->trigger();
    tray->closeAction()->trigger();
    tray->stopDownloadAction()->trigger();
    tray->aboutAction()->trigger();
    tray->menu()->close();
    EXPECT_EQ(restore.count(), 1);
    EXPECT_EQ(close.count(), 1);
    EXPECT_EQ(stop.count(), 1);
    EXPECT_EQ(about.count(), 1);
}

TEST_F(TrayIconTest, AddAndRemoveTakeEffectAtOnce) {
    EXPECT_FALSE(tray->isAdded());
    tray->add();
    EXPECT_TRUE(tray->isAdded());
    EXPECT_EQ(tray->tip(), "Quillmoor v0.01a");
    EXPECT_EQ(tray->picture().pixmap(16).toImage(), ui::programPixmap(16).toImage());

    tray->setTip("Quillmoor: " + QString(80, 'g'));
    // Trimming keeps the start: "Quillmoor: " plus 80 letters is 91 characters, cut to
    // kMaxTipLength.
    EXPECT_EQ(tray->tip().size(), ui::CTrayIcon::kMaxTipLength);
    EXPECT_TRUE(tray->tip().startsWith("Quillmoor: ggg"));
    tray->setPicture(ui::animationFrame(3));
    EXPECT_EQ(tray->picture().pixmap(16).toImage(), ui::animationFrame(3).toImage());
    tray->showProgramPicture();
    EXPECT_EQ(tray->picture().pixmap(16).toImage(), ui::programPixmap(16).toImage());

    tray->remove();
    EXPECT_FALSE(tray->isAdded());
    // Without the icon, tips and pictures change nothing.
    tray->setTip("Quillmoor v1.31");
    EXPECT_NE(tray->tip(), "Quillmoor v1.31");

    // Added again, it starts from the program icon and the first tip.
    tray->add();
    EXPECT_TRUE(tray->isAdded());
    EXPECT_EQ(tray->tip(), "Quillmoor v0.01a");
}

TEST_F(TrayIconTest, MinimisingHidesTheWindowOnlyWhenThereIsATray) {
    // Rows are {hide-on-minimise setting, tray available, expected}; only when both are true does
    // the window hide, and the setting is modelled by adding or removing the icon.
    const std::vector<std::tuple<bool, bool, bool>> table = {
        {true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& [hideOnMin, available, hides] : table) {
        EXPECT_EQ(ui::hideWhenMinimised(hideOnMin, available), hides);
        trayAvailable = available;
        if (hideOnMin) {
            tray->add();
        } else {
            tray->remove();
        }
        EXPECT_EQ(tray->available(), available);
        EXPECT_EQ(tray->hidesWindowWhenMinimised(), hides) << hideOnMin << available;
    }
}

TEST_F(TrayIconTest, OnAShownWindowTheMouseOnlyBringsItForward) {
    tray->add();
    QSignalSpy restore(tray.get(), &ui::CTrayIcon::restoreRequested);
    tray->activate(QSystemTrayIcon::Trigger);  // a single click does nothing
    tray->activate(QSystemTrayIcon::MiddleClick);
    EXPECT_TRUE(prompts.tones.empty());

    tray->activate(QSystemTrayIcon::DoubleClick);
    tray->activate(QSystemTrayIcon::Context);
    EXPECT_EQ(prompts.tones, (std::vector<std::pair<int, int>>{{500, 100}, {500, 100}}));
    EXPECT_EQ(restore.count(), 0);
    EXPECT_FALSE(tray->menu()->isVisible());

    // Minimised (and hidden, as the window does), a double click asks for Restore.
    minimise();
    window.hide();
    // Once hidden, a double click emits restoreRequested and sounds no tone, so the count stays at
    // two.
    tray->activate(QSystemTrayIcon::DoubleClick);
    EXPECT_EQ(restore.count(), 1);
    EXPECT_EQ(prompts.tones.size(), 2U);
}

}  // namespace
}  // namespace quillmoor::test
