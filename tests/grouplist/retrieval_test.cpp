/*
 * Runs GroupListRetrieval end to end against a TestNewsServer and checks the commands sent, the
 * groups file written and the sequence of view calls. A stored file whose first line holds a valid
 * date makes the retrieval ask for the groups created since then and merge them with the stored
 * names. Otherwise it fetches the whole list. The tests also cover aborts, dropped and refused
 * connections, write failures and the progress shown while sorting.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <thread>

#include "retrieval_fixture.h"

namespace quillmoor::grouplist {
namespace {

using Lines = std::vector<std::string>;

// Matches a refresh line such as Mar 27 1999/990327 091825: month abbreviation, two-digit day and
// year, then the six-digit date and six-digit time.
const std::regex kRefreshLine(R"([A-Z][a-z]{2} \d{2} \d{4}/\d{6} \d{6})");

TEST_F(RetrievalTest, NoGroupsFileFetchesTheWholeListSortedLowercasedAndOnce) {
    server.setListLines({"Comp.Lang.C 10 1 y", "alt.test 5 1 y", "ALT.TEST 7 2 y", "alt.c++ 1 1 y",
                         "alt.binaries.x 3 1 m", "alt.tab\t1\t1\ty"});
    // Of six lines, three names are kept: alt.test and ALT.TEST merge after lowercasing, and
    // neither alt.c++ nor the tab-separated line reaches the file.
    EXPECT_EQ(retrieve(), RetrievalOutcome::Written);

    // With no stored file, the whole list is requested.
    EXPECT_EQ(server.transcript(), Lines{"list"});
    EXPECT_TRUE(std::regex_match(firstLine(), kRefreshLine)) << firstLine();
    EXPECT_EQ(storedLines(), (Lines{"3", "alt.binaries.x", "alt.test", "comp.lang.c"}));
    EXPECT_EQ(view.of("status"), (Lines{"Connecting...", "Fetching Groups...", "Sorting Groups...",
                                        "Writing File...", "Done", "Complete.."}));
    EXPECT_EQ(view.of("stopTimer").size(), 1u);
    EXPECT_EQ(view.of("close").size(), 1u);
    EXPECT_EQ(view.calls().back(), "close:");
    // The timer's sources: the count and the latest line as stored.
    EXPECT_EQ(state.received(), 4);
    EXPECT_EQ(state.latestLine(), "alt.binaries.x 3 1 m");
}

TEST_F(RetrievalTest, StoredDateAsksForNewGroupsAndMergesThemWithTheStoredNames) {
    storeGroupsFile("Mar 27 1999/990327 091825\n3\nalt.old\nmisc.kept\nzz.top\n");
    server.setNewGroupsLines({"Alt.New 1 1 y", "alt.old 3 1 y", "a.b.c 2 1 y"});
    EXPECT_EQ(retrieve(), RetrievalOutcome::Written);

    // The date after the slash is sent as the newgroups argument.
    EXPECT_EQ(server.transcript(), Lines{"newgroups 990327 091825"});
    // Alt.New is lowercased and alt.old is kept once, giving five names.
    EXPECT_EQ(storedLines(), (Lines{"5", "a.b.c", "alt.new", "alt.old", "misc.kept", "zz.top"}));
    // The refresh line is rewritten with the current time.
    EXPECT_NE(firstLine(), "Mar 27 1999/990327 091825");
    // The second status shows an update rather than a full fetch.
    EXPECT_EQ(view.of("status")[1], "Updating Groups...");
}

TEST_F(RetrievalTest, StoredNamesAreReadAsTheyStandUpToTheEndOfTheFile) {
    // A count beyond the names, CR LF line ends and capitals in a hand-edited file.
    storeGroupsFile("Mar 27 1999/990327 091825\r\n10\r\nAlt.Edited\r\nalt.b\r\n");
    server.setNewGroupsLines({"alt.a 1 1 y"});
    EXPECT_EQ(retrieve(), RetrievalOutcome::Written);
    EXPECT_EQ(server.transcript(), Lines{"newgroups 990327 091825"});
    // The stored count of 10 is ignored, and the edited name is lowercased when merged.
    EXPECT_EQ(storedLines(), (Lines{"3", "alt.a", "alt.b", "alt.edited"}));
}

TEST_F(RetrievalTest, FirstLineWithoutADateFetchesEverythingAndDropsTheStoredNames) {
    for (const std::string first :
         {"Mar 27 1999", "Mar 27 1999/x90327 091825", "Mar 27 1999/", ""}) {
        SCOPED_TRACE(first);
        // The server is shared across iterations, so its transcript is cleared each time.
        server.clearTranscript();
        storeGroupsFile(first + "\n1\nalt.stored.only\n");
        server.setListLines({"alt.listed 1 1 y"});
        EXPECT_EQ(retrieve(), RetrievalOutcome::Written);
        EXPECT_EQ(server.transcript(), Lines{"list"});
        // The stored name is gone: with no usable date, the file is rebuilt from the list alone.
        EXPECT_EQ(storedLines(), (Lines{"1", "alt.listed"}));
    }
}

TEST_F(RetrievalTest, NoGroupsReceivedLeavesTheFileAsItWas) {
    const std::string stored = "Mar 27 1999/990327 091825\n1\nalt.old\n";
    storeGroupsFile(stored);
    server.setNewGroupsLines({});
    EXPECT_EQ(retrieve(), RetrievalOutcome::NothingNew);
    // An empty reply leaves the file byte for byte as it was, refresh date included.
    EXPECT_EQ(test::readFile(groupsFile()), stored);
    EXPECT_EQ(view.of("status").back(), "Complete..");

    // A refusal of the command is no groups either.
    server.setReply("newgroups", "502 not permitted\r\n");
    // A 502 reply counts as nothing new rather than as a failure.
    EXPECT_EQ(retrieve(), RetrievalOutcome::NothingNew);
    EXPECT_EQ(test::readFile(groupsFile()), stored);
}

TEST_F(RetrievalTest, AbortWhileTheListArrivesWritesNothingAndTouchesTheViewNoMore) {
    // There is no date on the first line, so the list command is used, and its reply is held after
    // 4000 bytes.
    const std::string stored = "no date here\n1\nalt.old\n";
    storeGroupsFile(stored);
    Lines lines;
    for (int i = 0; i < 2000; ++i) {
        lines.push_back("alt.group" + std::to_string(i) + " 1 1 y");
    }
    server.setListLines(lines);
    server.holdListAfter(4000);

    RetrievalOutcome outcome = RetrievalOutcome::Written;
    std::thread retrieval([&] { outcome = retrieve(); });
    // The abort waits until the server is holding and some lines have been counted, so it lands
    // mid-list.
    ASSERT_TRUE(test::waitFor([&] { return server.listHeld() && state.received() > 0; }));
    state.abort();
    // The number of view calls at the abort; none may be added after it.
    const std::size_t callsAtAbort = view.calls().size();
    server.releaseList();
    // The join orders the thread's write of outcome before the checks below.
    retrieval.join();

    EXPECT_EQ(outcome, RetrievalOutcome::Aborted);
    EXPECT_EQ(test::readFile(groupsFile()), stored);
    EXPECT_EQ(view.calls().size(), callsAtAbort);
    // The last status is still the fetching one, so neither sorting nor writing was shown.
    EXPECT_EQ(view.of("status").back(), "Fetching Groups...");
}

TEST_F(RetrievalTest, ConnectionLostDuringTheListWritesNothing) {
    const std::string stored = "Mar 27 1999/990327 091825\n1\nalt.old\n";
    storeGroupsFile(stored);
    server.setNewGroupsLines({"alt.one 1 1 y", "alt.two 1 1 y", "alt.three 1 1 y"});
    // The status line and part of the block, then the server hangs up.
    server.dropAt("newgroups", 60);
    // A reply cut short counts as ConnectionLost, and the stored file stays unchanged.
    EXPECT_EQ(retrieve(), RetrievalOutcome::ConnectionLost);
    EXPECT_EQ(test::readFile(groupsFile()), stored);
    // Even then the view ends with Complete.. and is closed once.
    EXPECT_EQ(view.of("status").back(), "Complete..");
    EXPECT_EQ(view.of("close").size(), 1u);
}

TEST_F(RetrievalTest, UnreachableServerIsReportedAndTheFileIsLeftAlone) {
    // A port that was just free: nothing listens there.
    test::TestNewsServer gone;
    ASSERT_TRUE(gone.start());
    const std::string address = gone.address();
    gone.stop();

    EXPECT_EQ(retrieveFrom(address), RetrievalOutcome::NoConnection);
    // Nothing follows the no-connection report: no further status and no close.
    EXPECT_EQ(view.calls(), (Lines{"status:Connecting...", "noConnection:" + address}));
    EXPECT_FALSE(test::fileExists(groupsFilePath(dir.path(), address)));
}

TEST_F(RetrievalTest, SortingShowsEachPercentOnceWithTheNameInWork) {
    Lines lines;
    for (int i = 0; i < 250; ++i) {
        lines.push_back("alt.g" + std::to_string(1000 + i) + " 1 1 y");
    }
    server.setListLines(lines);
    EXPECT_EQ(retrieve(), RetrievalOutcome::Written);

    const Lines soFar = view.of("soFar");
    // 0 % ... 100 %, each once, then "0" for the writing and a blank at the end.
    ASSERT_EQ(soFar.size(), 103u);
    EXPECT_EQ(soFar.front(), "0 %");
    EXPECT_EQ(soFar[1], "1 %");
    EXPECT_EQ(soFar[100], "100 %");
    EXPECT_EQ(soFar[101], "0");
    EXPECT_EQ(soFar[102], " ");
    // Percent is (index + 1) * 100 / 250 in integer division, so index 0 gives 0 with alt.g1000
    // and index 249 gives 100 with alt.g1249. One entry is shown per new percent, 101 of them, and
    // then one more.
    const Lines lastGroup = view.of("lastGroup");
    ASSERT_EQ(lastGroup.size(), 102u);
    EXPECT_EQ(lastGroup[0], "alt.g1000");
    EXPECT_EQ(lastGroup[1], "alt.g1002");  // (2 + 1) * 100 / 250 is the first 1
    EXPECT_EQ(lastGroup[100], "alt.g1249");
}

TEST_F(RetrievalTest, FileThatCannotBeWrittenIsReported) {
    // A directory where the file should be: the replacement cannot take its place.
    ASSERT_EQ(std::system(("mkdir '" + groupsFile() + "'").c_str()), 0);
    server.setListLines({"alt.a 1 1 y"});
    EXPECT_EQ(retrieve(), RetrievalOutcome::WriteFailed);
    // The failure is shown as one warning, and the status still ends as Complete..
    EXPECT_EQ(view.of("warning"), Lines{"Unable to record group list"});
    EXPECT_EQ(view.of("status").back(), "Complete..");
}

TEST_F(RetrievalTest, ServerThatListsInOrderGivesTheSameFile) {
    Lines shuffled = test::TestNewsServer::shuffledGroupLines(3000, 7);
    server.setListLines(shuffled);
    ASSERT_EQ(retrieve(), RetrievalOutcome::Written);
    const Lines fromShuffled = storedLines();

    std::sort(shuffled.begin(), shuffled.end());
    server.setListLines(shuffled);
    // Removing the first file keeps the second run on the list command, since a stored date would
    // switch it to newgroups.
    std::remove(groupsFile().c_str());
    ASSERT_EQ(retrieve(), RetrievalOutcome::Written);
    EXPECT_EQ(storedLines(), fromShuffled);
    // There are 3000 distinct names, in byte order after the count line.
    EXPECT_EQ(fromShuffled.front(), "3000");
    EXPECT_TRUE(std::is_sorted(fromShuffled.begin() + 1, fromShuffled.end()));
}

}  // namespace
}  // namespace quillmoor::grouplist
