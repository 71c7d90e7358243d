/*
 * Keyboard and placement tests for the main dialog, run through the MainWindowTest fixture. The
 * fixture's open() builds the window and window.reset() destroys it. Placement tests write raw
 * keys into the user-scope INI profile, reopen the window and compare its geometry. Key tests
 * count the dialog's request signals and fixture warnings to show which keystrokes act and which
 * are swallowed.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>

#include "ui/download_tree_view.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// Stores each key/value pair in the same profile group the dialog reads and writes. The QSettings
// object flushes when it goes out of scope, so the values are on disk before the next open().
void writePlacement(const std::vector<std::pair<const char*, int>>& keys) {
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quillmoor"),
                      QStringLiteral("quillmoor"));
    profile.beginGroup(QStringLiteral("Version 0.01a"));
    for (const auto& [key, value] : keys) {
        profile.setValue(QString::fromUtf8(key), value);
    }
}

TEST_F(MainWindowTest, EscAndEnterNeitherCloseTheWindowNorPressAButton) {
    // The directory does not exist, so any Start press from Return or Enter would leave an entry
    // in prompts.warnings, which the test requires to stay empty.
    config.OutputDir = dir.file("missing") + "/";  // a pressed Start would warn
    open();
    int views = 0;
    QObject::connect(window.get(), &ui::CMainDialog::viewItemRequested, [&views] { ++views; });
    // The same three keys are sent to four focus targets so that no widget, the buttons included,
    // can act as a default or cancel button.
    for (QWidget* target : std::vector<QWidget*>{window.get(), window->startButton(),
                                                  window->configButton(),
                                                  window->downloadTree()}) {
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
        QTest::keyClick(target, Qt::Key_Return);
        QTest::keyClick(target, Qt::Key_Enter, Qt::KeypadModifier);
    }
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_TRUE(idle());
    // Four targets times two Enter keys (Return and keypad Enter) gives 8; Escape adds nothing.
    EXPECT_EQ(views, 8);  // Enter views the selected item, wherever the focus is
}

TEST_F(MainWindowTest, NormalKeyTableSendsTheTreeCommands) {
    open();
    std::vector<std::string> commands;
    QObject::connect(window.get(), &ui::CMainDialog::deleteItemRequested,
                     [&] { commands.push_back("delete"); });
    QObject::connect(window.get(), &ui::CMainDialog::moveItemUpRequested,
                     [&] { commands.push_back("up"); });
    QObject::connect(window.get(), &ui::CMainDialog::moveItemDownRequested,
                     [&] { commands.push_back("down"); });
    QWidget* tree = window->downloadTree();
    tree->setFocus();
    QTest::keyClick(tree, Qt::Key_Delete);
    // Shift with Up or Down is the move command, while the unshifted arrow on the next line must
    // emit nothing.
    QTest::keyClick(tree, Qt::Key_Up, Qt::ShiftModifier);
    QTest::keyClick(tree, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(tree, Qt::Key_Down);  // plain arrows still move the selection
    // F1 is not in the table, so the expected list ends after the three commands.
    QTest::keyClick(tree, Qt::Key_F1);
    EXPECT_EQ(commands, (std::vector<std::string>{"delete", "up", "down"}));
}

TEST_F(MainWindowTest, WhileALabelIsEditedEscAndEnterDoNothingAndOtherKeysReachTheEditBox) {
    open();
    ui::CDownloadTree& tree = *window->downloadTree();
    QTreeWidgetItem* server = tree.topLevelItem(0);
    ASSERT_NE(server, nullptr);
    // The item is made editable first, since the tree only opens an editor for items that carry
    // this flag.
    server->setFlags(server->flags() | Qt::ItemIsEditable);
    tree.setCurrentItem(server);
    tree.editItem(server);
    ASSERT_TRUE(window->labelEditing());
    auto* editor = tree.findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    int deletes = 0;
    QObject::connect(window.get(), &ui::CMainDialog::deleteItemRequested, [&] { ++deletes; });

    // Typing over the selected label leaves "news" with the cursor at its end, so Delete removes
    // no character and must not reach the tree as a delete command.
    editor->selectAll();
    QTest::keyClicks(editor, "news");
    QTest::keyClick(editor, Qt::Key_Delete);
    QTest::keyClick(editor, Qt::Key_Escape);
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_TRUE(window->labelEditing());
    EXPECT_EQ(editor->text(), "news");
    EXPECT_EQ(deletes, 0);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, TrafficLogCommandSetsTheNameOnceAndNeverClearsIt) {
    open();
    EXPECT_EQ(net::TrafficLogName(), "");
    QTest::keyClick(window.get(), Qt::Key_F12, Qt::ControlModifier | Qt::AltModifier);
    EXPECT_EQ(net::TrafficLogName(), "txrxlog.log");
    // Setting a name by hand shows the command only fills an empty name. Clearing it afterwards
    // shows the default comes back, whichever modifier pair and focus widget is used.
    net::SetTrafficLogName("other.log");  // a name already set is kept
    QTest::keyClick(window->startButton(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(net::TrafficLogName(), "other.log");
    net::SetTrafficLogName("");
    QTest::keyClick(window->startButton(), Qt::Key_F12, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(net::TrafficLogName(), "txrxlog.log");
}

TEST_F(MainWindowTest, PlacementIsRestoredClampedOrLeftAtTheDefault) {
    open();
    // The default size and screen metrics are taken from a window opened with no saved placement,
    // before it is destroyed so each case opens afresh.
    const QSize defaultSize = window->size();
    const QRect screen = window->screen()->geometry();
    const int icon = window->style()->pixelMetric(QStyle::PM_LargeIconSize);
    window.reset();

    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> keys;
        bool applied;
        QPoint topLeft;
    };
    // The stored size is larger than the default, so a rejected placement is seen as an unchanged
    // default size.
    const int width = defaultSize.width() + 40;
    const int height = defaultSize.height() + 20;
    const std::vector<Case> cases = {
        {"all six keys", {{"flags", 0}, {"showCmd", 1}, {"x1", 30}, {"y1", 40},
                          {"x2", 30 + width}, {"y2", 40 + height}}, true, {30, 40}},
        {"some keys missing", {{"flags", 0}, {"x1", 30}, {"y1", 40}}, false, {}},
        {"a key of -1", {{"flags", 0}, {"showCmd", 1}, {"x1", -1}, {"y1", 40},
                         {"x2", 30 + width}, {"y2", 40 + height}}, false, {}},
        {"left edge far off the screen", {{"flags", 0}, {"showCmd", 1}, {"x1", 5000}, {"y1", 4000},
                                          {"x2", 5000 + width}, {"y2", 4000 + height}},
         true, {screen.width() - icon, screen.height() - icon}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removing the profile file keeps keys from an earlier case from filling in a case's
        // missing keys.
        std::filesystem::remove(profileFile());
        writePlacement(c.keys);
        open();
        if (c.applied) {
            EXPECT_EQ(window->geometry().topLeft(), c.topLeft);
        } else {
            EXPECT_EQ(window->size(), defaultSize);
        }
        window.reset();
    }
}

TEST_F(MainWindowTest, ClosePlacesTheWindowInTheProfile) {
    open();
    window->setGeometry(60, 70, window->width() + 10, window->height() + 10);
    const QRect placed = window->geometry();
    window->close();
    QSettings profile(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("quillmoor"),
                      QStringLiteral("quillmoor"));
    profile.beginGroup(QStringLiteral("Version 0.01a"));
    EXPECT_EQ(profile.value("showCmd").toInt(), 1);
    EXPECT_EQ(profile.value("x1").toInt(), placed.left());
    EXPECT_EQ(profile.value("y1").toInt(), placed.top());
    // x2 and y2 are stored as left plus width and top plus height, one past QRect::right() and
    // bottom().
    EXPECT_EQ(profile.value("x2").toInt(), placed.left() + placed.width());
    EXPECT_EQ(profile.value("y2").toInt(), placed.top() + placed.height());

    window.reset();
    open();  // and the next start puts it back
    EXPECT_EQ(window->geometry(), placed);
}

TEST_F(MainWindowTest, TheTreeStaysFifteenPixelsInsideWhenTheWindowIsResized) {
    open();
    ui::CDownloadTree& tree = *window->downloadTree();
    const QPoint corner = tree.pos();
    for (const QSize& size : {QSize(900, 600), QSize(700, 450)}) {
        window->resize(size);
        // Processing events lets the resize and the relayout finish before the geometry is read.
        QApplication::processEvents();
        const QRect outer = window->frameGeometry();
        const QRect placed(tree.mapToGlobal(QPoint(0, 0)), tree.size());
        EXPECT_EQ(tree.pos(), corner);
        // The gap is measured from the outer frame, window decorations included, to the tree's
        // right edge in global coordinates. Both sizes must give 15.
        EXPECT_EQ(outer.x() + outer.width() - (placed.x() + placed.width()), 15);
        EXPECT_EQ(outer.y() + outer.height() - (placed.y() + placed.height()), 15);
    }
}

}  // namespace
}  // namespace quillmoor::test
