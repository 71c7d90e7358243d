/*
 * Tests CSelectGroupsDialog, which loads a server's stored groups file and offers its names less
 * those already in the download list. It also filters the offer and moves chosen names between the
 * server list and the selected list. Loading can finish after the dialog is shown, so each action
 * that reloads is followed by a wait until loading() is false. Refresh runs CGroupsOnServerDialog
 * to fetch the list from a TestNewsServer, then reloads from the file it wrote.
 */
#include <QGroupBox>
#include <QLabel>
#include <algorithm>
#include <regex>

#include "dialog_fixture.h"
#include "grouplist/ui/groups_on_server_dialog.h"
#include "grouplist/ui/select_groups_dialog.h"
#include "support/test_news_server.h"

namespace quillmoor::grouplist::ui {
namespace {

// A stored file with a refresh line, a count of 3 and three names, two of which contain binaries.
constexpr const char* kThreeGroups =
    "Mar 27 1999/990327 091825\n3\nalt.binaries.test\nalt.test\ncomp.binaries.misc\n";

class SelectGroupsDialogTest : public DialogTest {
protected:
    // Waits for loading to finish, using EXPECT rather than ASSERT because the helper returns a
    // value.
    std::unique_ptr<CSelectGroupsDialog> openDialog(const std::string& address = kServer) {
        auto dialog = std::make_unique<CSelectGroupsDialog>(
            settings, QString::fromStdString(address), dir.path());
        dialog->show();
        EXPECT_TRUE(settle([&dialog] { return !dialog->loading(); }));
        return dialog;
    }
    // Makes the selection exactly the listed names, clearing any others.
    static void select(CSelectGroupsDialog* dialog, const char* list, const QStringList& names) {
        auto* widget = child<QListWidget>(dialog, list);
        for (int row = 0; row < widget->count(); ++row) {
            widget->item(row)->setSelected(names.contains(widget->item(row)->text()));
        }
    }
    static QString labelText(CSelectGroupsDialog* dialog, const char* name) {
        return child<QLabel>(dialog, name)->text();
    }
};

TEST_F(SelectGroupsDialogTest, OffersTheStoredNamesLessThoseInTheDownloadListInAnyCase) {
    addGroupAsIs("Alt.Test");
    storeGroupsFile(kThreeGroups);
    auto dialog = openDialog();
    // Alt.Test in the download list removes alt.test from the offer, so this match ignores case.
    EXPECT_EQ(dialog->offeredNames(), (QStringList{"alt.binaries.test", "comp.binaries.misc"}));
    // The label shows the part of the refresh line before the slash, and the count comes from the
    // count line.
    EXPECT_EQ(labelText(dialog.get(), "refreshed"), "Mar 27 1999");
    EXPECT_EQ(labelText(dialog.get(), "groupCount"), "3");
    EXPECT_EQ(dialog->findChild<QGroupBox*>()->title(), kServer);
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "refreshButton")->isEnabled());
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "filterButton")->isEnabled());
    EXPECT_FALSE(child<QLabel>(dialog.get(), "loadingText")->isVisible());
}

TEST_F(SelectGroupsDialogTest, FilterOffersOnlyNamesHoldingItsText) {
    storeGroupsFile(kThreeGroups);
    auto dialog = openDialog();
    auto* filter = child<QLineEdit>(dialog.get(), "filter");
    auto* apply = child<QPushButton>(dialog.get(), "filterButton");
    // The filter is a substring test that keeps case: Bin matches nothing, and an empty filter
    // offers every name.
    const std::pair<QString, QStringList> cases[] = {
        {"bin", {"alt.binaries.test", "comp.binaries.misc"}},
        {"test", {"alt.binaries.test", "alt.test"}},
        {"Bin", {}},
        {"", {"alt.binaries.test", "alt.test", "comp.binaries.misc"}},
    };
    for (const auto& [text, offered] : cases) {
        SCOPED_TRACE(text.toStdString());
        filter->setText(text);
        apply->click();
        // Applying a filter reloads the offer, so the test waits before reading it.
        ASSERT_TRUE(settle([&dialog] { return !dialog->loading(); }));
        EXPECT_EQ(dialog->offeredNames(), offered);
    }
}

TEST_F(SelectGroupsDialogTest, ChosenNamesComeBackSortedAndJoinedBySingleBlanks) {
    storeGroupsFile(kThreeGroups);
    auto dialog = openDialog();
    select(dialog.get(), "serverList", {"comp.binaries.misc", "alt.test", "alt.binaries.test"});
    child<QPushButton>(dialog.get(), "addButton")->click();
    // Chosen names come back sorted, whatever the order of selection.
    EXPECT_EQ(dialog->selectedNames(),
              (QStringList{"alt.binaries.test", "alt.test", "comp.binaries.misc"}));
    EXPECT_EQ(dialog->offeredNames(), QStringList{});

    // "<<" hands a name back to the end of the server list.
    select(dialog.get(), "selectedList", {"alt.binaries.test"});
    child<QPushButton>(dialog.get(), "removeButton")->click();
    // A removed name goes to the end of the server list, which was empty here.
    EXPECT_EQ(dialog->offeredNames(), QStringList{"alt.binaries.test"});

    child<QPushButton>(dialog.get(), "okButton")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    // Only the two names still selected remain, joined by one blank.
    EXPECT_EQ(dialog->groupsText(), "alt.test comp.binaries.misc");
}

TEST_F(SelectGroupsDialogTest, LargeListArrivesWholeAndInFileOrder) {
    std::string text = "Mar 27 1999/990327 091825\n20000\n";
    for (int i = 0; i < 20000; ++i) {
        text += "alt.group" + std::to_string(100000 + i) + "\n";
    }
    storeGroupsFile(text);
    // The first and last names are already in the download list, leaving 19998 to offer.
    addGroups("alt.group119999 alt.group100000");
    auto dialog = openDialog();
    const QStringList offered = dialog->offeredNames();
    // The order follows the file, which here is already sorted.
    ASSERT_EQ(offered.size(), 19998);
    EXPECT_EQ(offered.front(), "alt.group100001");
    EXPECT_EQ(offered.back(), "alt.group119998");
    EXPECT_TRUE(std::is_sorted(offered.begin(), offered.end()));
}

TEST_F(SelectGroupsDialogTest, WithoutAGroupsFileNothingIsOfferedAndRefreshWaits) {
    auto dialog = openDialog();
    EXPECT_EQ(dialog->offeredNames(), QStringList{});
    // Without a file the labels read (never) and (none).
    EXPECT_EQ(labelText(dialog.get(), "refreshed"), "(never)");
    EXPECT_EQ(labelText(dialog.get(), "groupCount"), "(none)");
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "refreshButton")->isEnabled());
}

TEST_F(SelectGroupsDialogTest, EmptyListShowsAPlaceholderThatCannotBeChosen) {
    storeGroupsFile("Mar 27 1999/990327 091825\n0\n");
    auto dialog = openDialog();
    // A count of 0 gives one placeholder row in place of names.
    EXPECT_EQ(dialog->offeredNames(), QStringList{"(No Group List Downloaded)"});
    child<QListWidget>(dialog.get(), "serverList")->selectAll();
    child<QPushButton>(dialog.get(), "addButton")->click();
    // Selecting and adding the placeholder moves nothing.
    EXPECT_EQ(dialog->selectedNames(), QStringList{});
}

TEST_F(SelectGroupsDialogTest, RefreshFetchesTheListFromTheServerAndShowsIt) {
    test::TestNewsServer news;
    ASSERT_TRUE(news.start());
    news.setListLines({"Comp.Binaries.Misc 5 1 y", "alt.test 9 1 y", "alt.binaries.test 3 1 y"});
    addNewServer(settings, news.address(), "", "");
    addGroups("alt.unrelated");
    // alt.test, entered here for this server, is the name missing from the offer after the
    // refresh.
    addNewGroups(*settings.findServer(news.address()), "alt.test", 0, 25);

    auto dialog = openDialog(news.address());
    auto* filter = child<QLineEdit>(dialog.get(), "filter");
    filter->setText("left over");
    child<QPushButton>(dialog.get(), "refreshButton")->click();  // runs "Groups on Server"
    ASSERT_TRUE(settle([&dialog] { return !dialog->loading(); }));

    EXPECT_EQ(news.transcript(), std::vector<std::string>{"list"});
    // The fetched names arrive lowercased, and alt.test is not offered.
    EXPECT_EQ(dialog->offeredNames(), (QStringList{"alt.binaries.test", "comp.binaries.misc"}));
    EXPECT_EQ(labelText(dialog.get(), "groupCount"), "3");
    // Only the shape of the display date is checked, since it holds the current date.
    EXPECT_TRUE(std::regex_match(labelText(dialog.get(), "refreshed").toStdString(),
                                 std::regex(R"([A-Z][a-z]{2} \d{1,2} \d{4})")));
    // The refresh clears the filter text left from before.
    EXPECT_EQ(filter->text(), "");
}

TEST_F(SelectGroupsDialogTest, RefreshEndedWithEnterLeavesTheListAndOnlyRefreshAvailable) {
    test::TestNewsServer news;
    ASSERT_TRUE(news.start());
    // The list is held from the first byte, so Return can end the progress dialog before anything
    // arrives.
    news.holdListAfter(0);
    addNewServer(settings, news.address(), "", "");
    test::writeFile(groupsFilePath(dir.path(), news.address()), kThreeGroups);

    auto dialog = openDialog(news.address());
    onNextModal<CGroupsOnServerDialog>([&news](CGroupsOnServerDialog* progress) {
        ASSERT_TRUE(settle([&news] { return news.listHeld(); }));
        QTest::keyClick(progress, Qt::Key_Return);
    });
    // The progress dialog runs modally inside this click, so the checks below see the state after
    // it ended.
    child<QPushButton>(dialog.get(), "refreshButton")->click();
    news.releaseList();

    // Nothing was reloaded: the three stored names remain, filtering is off and only Refresh is
    // enabled.
    EXPECT_FALSE(dialog->loading());
    EXPECT_TRUE(child<QPushButton>(dialog.get(), "refreshButton")->isEnabled());
    EXPECT_FALSE(child<QPushButton>(dialog.get(), "filterButton")->isEnabled());
    EXPECT_EQ(dialog->offeredNames().size(), 3);
    ASSERT_TRUE(settle([&news] { return news.openConnections() == 0; }));
    // Once the connection closes the file still holds the stored text, so the cut-short fetch
    // wrote nothing.
    EXPECT_EQ(test::readFile(groupsFilePath(dir.path(), news.address())), kThreeGroups);
}

}  // namespace
}  // namespace quillmoor::grouplist::ui
