/*
 * Tests loadGroupsFile with a recording LoaderView. It checks which group names reach the view, in
 * what order the view is called, and what the heading shows. A request carries the file path, a
 * case-sensitive substring filter and the set of names already included. A stop flag set before
 * loading suppresses every call.
 */
#include <gtest/gtest.h>

#include "grouplist/group_file_loader.h"
#include "support/temp_dir.h"

namespace quillmoor::grouplist {
namespace {

using Lines = std::vector<std::string>;

// Records each view call by name in calls, plus its arguments, so tests can check both content and
// order.
struct RecordingLoaderView final : LoaderView {
    void showHeading(const std::string& refreshedText, const std::string& groupsText) override {
        refreshed = refreshedText;
        groups = groupsText;
        calls.push_back("heading");
    }
    void showProgress() override { calls.push_back("progress"); }
    // Batches arrive with or without a percentage. Only non-empty percentages are kept, so
    // percents lists the progress steps alone.
    void addNames(std::vector<std::string> batch, const std::string& percent) override {
        names.insert(names.end(), batch.begin(), batch.end());
        if (!percent.empty()) {
            percents.push_back(percent);
        }
        calls.push_back("names");
    }
    void finish(bool listRead) override {
        read = listRead;
        calls.push_back("finish");
    }

    std::string refreshed;
    std::string groups;
    Lines names;
    Lines percents;
    Lines calls;
    bool read = false;
};

// load returns a fresh view per call, so one test can load the same file several times with
// different filters.
class LoaderTest : public ::testing::Test {
protected:
    RecordingLoaderView load(const std::string& filter = "",
                             std::unordered_set<std::string> included = {}) {
        RecordingLoaderView view;
        loadGroupsFile({dir.file("server"), filter, std::move(included)}, stop, view);
        return view;
    }
    void store(const std::string& text) { test::writeFile(dir.file("server"), text); }

    test::TempDir dir;
    std::atomic<int> stop{0};
};

// Line one holds the refresh date before the '/', line two the group count, then one name per
// line.
constexpr const char* kThreeGroups =
    "Mar 27 1999/990327 091825\n3\nalt.binaries.test\nalt.test\ncomp.binaries.misc\n";

// alt.test is in the included set, so only the other two names are offered. The heading and finish
// bracket the calls.
TEST_F(LoaderTest, GroupsAlreadyInTheDownloadListAreNotOffered) {
    store(kThreeGroups);
    // The dialog hands the download list's names in lower case; the file's are lower case.
    const auto view = load("", {"alt.test"});
    EXPECT_EQ(view.names, (Lines{"alt.binaries.test", "comp.binaries.misc"}));
    EXPECT_EQ(view.refreshed, "Mar 27 1999");
    EXPECT_EQ(view.groups, "3");
    EXPECT_TRUE(view.read);
    EXPECT_EQ(view.calls.front(), "heading");
    EXPECT_EQ(view.calls.back(), "finish");
}

// The filter is a case-sensitive substring: "bin" matches two names and "BIN" matches none.
// Included names stay hidden even when they match the filter.
TEST_F(LoaderTest, FilterOffersOnlyNamesThatContainItExactly) {
    store(kThreeGroups);
    EXPECT_EQ(load("bin").names, (Lines{"alt.binaries.test", "comp.binaries.misc"}));
    EXPECT_EQ(load("BIN").names, Lines{});
    EXPECT_EQ(load("").names.size(), 3u);
    EXPECT_EQ(load("comp", {"comp.binaries.misc"}).names, Lines{});
}

// With no file, the view gets only finish(false): no heading and no names.
TEST_F(LoaderTest, MissingFileOffersNothingAndLeavesTheHeading) {
    const auto view = load();
    EXPECT_EQ(view.calls, Lines{"finish"});
    EXPECT_FALSE(view.read);
}

// A count of 0 offers the single kNoGroupList entry instead of an empty list.
TEST_F(LoaderTest, EmptyListSaysThatNoneWasDownloaded) {
    store("Mar 27 1999/990327 091825\n0\n");
    const auto view = load();
    EXPECT_EQ(view.names, Lines{kNoGroupList});
    EXPECT_EQ(view.groups, "0");
}

// A first line without a date leaves refreshed empty. The trailing "\r" of "alt.x\r\n" is dropped
// from the name.
TEST_F(LoaderTest, FirstLineWithoutADateLeavesRefreshedEmpty) {
    store("garbage\n1\nalt.x\r\n");
    const auto view = load();
    EXPECT_EQ(view.refreshed, "");
    EXPECT_EQ(view.names, Lines{"alt.x"});
}

// With 1000 names a percentage follows every 50th: index 50 gives 50*100/1000 = 5%, up to 950
// giving 95%. That makes 19 values, with none at 0 or at the end.
TEST_F(LoaderTest, PercentageFollowsEveryFiftiethNameThatPassesTheFilter) {
    std::string text = "Mar 27 1999/990327 091825\n1000\n";
    for (int i = 0; i < 1000; ++i) {
        text += "alt.g" + std::to_string(1000 + i) + "\n";
    }
    store(text);
    const auto view = load();
    ASSERT_EQ(view.names.size(), 1000u);
    EXPECT_EQ(view.names.front(), "alt.g1000");
    EXPECT_EQ(view.names.back(), "alt.g1999");
    Lines expected;
    for (int index = 50; index < 1000; index += 50) {
        expected.push_back(std::to_string(index * 100 / 1000) + "%");
    }
    EXPECT_EQ(view.percents, expected);
}

// With stop already set, the loader returns before calling the view at all, not even finish.
TEST_F(LoaderTest, StopFlagEndsTheLoaderWithoutAWord) {
    store(kThreeGroups);
    stop = 1;
    EXPECT_EQ(load().calls, Lines{});
}

}  // namespace
}  // namespace quillmoor::grouplist
