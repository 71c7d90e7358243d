/*
 * Exercises PartStore, which keeps the parts of a multi-part post as files under '<dir>/parts'
 * plus an 'index' file, and returns the joined article once parts 1 to the last are all held. Each
 * storePart call does four things: it writes the part under a name taken from the clock, rewrites
 * the index, logs its steps and removes entries older than the given number of days. The fixture
 * hands the store a clock that returns the fixture's own 'now', so tests move time by adding
 * seconds. It also captures the log to a file, which takeLog reads and empties between steps.
 */
#include "decode/part_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quillmoor::decode {
namespace {

namespace fs = std::filesystem;

class PartStoreTest : public ::testing::Test {
protected:
    // The third field is the line with ' (n/total)' appended, which the log quotes; the fourth is
    // the bare line, which the index stores under each part.
    PartInfo part(int number, int total, const std::string& line = "picture.jpg") {
        return {number, total,
                line + " (" + std::to_string(number) + "/" + std::to_string(total) + ")", line};
    }

    // Sorted, so comparisons do not depend on directory order. The index file is listed among the
    // part files.
    std::vector<std::string> partFiles() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(partsDir + "parts")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string index() const { return test::readFile(partsDir + "parts/index"); }

    // Takes the log written so far.
    std::string takeLog() {
        std::string text = test::readFile(log);
        test::writeFile(log, "");
        return text;
    }

    test::TempDir dir;
    std::string partsDir = dir.path() + "/";
    std::string log = dir.file("test.log");
    test::LogCapture logging{log};
    // Seconds; the store reads this through the lambda on every call.
    std::int64_t now = 1700000000;
    PartStore store{[this] { return now; }};
};

// Parts arrive in the order 2, 1, 3 and come back in number order with '\r\n.\r\n' appended. The
// log gives each part's own length (5, 5, 7), and 22 = 17 + the 5 bytes appended. After the join,
// only an empty index is left.
TEST_F(PartStoreTest, PartsInAnyOrderJoinInPartOrder) {
    EXPECT_FALSE(store.storePart(part(2, 3), "two\r\n", partsDir, 7));
    EXPECT_EQ(takeLog(),
              "   Part 2 of 3 \"picture.jpg (2/3)\"\n   Incomplete post, 1 part so far\n");
    now += 5;
    EXPECT_FALSE(store.storePart(part(1, 3), "one\r\n", partsDir, 7));
    EXPECT_NE(takeLog().find("   Incomplete post, 2 parts so far\n"), std::string::npos);
    now += 5;
    auto joined = store.storePart(part(3, 3), "three\r\n", partsDir, 7);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "one\r\ntwo\r\nthree\r\n\r\n.\r\n");
    const std::string logged = takeLog();
    EXPECT_NE(logged.find("   Found all parts\n   Concatenating 3 parts\n"
                          "   Adding 5 bytes from part 1\n   Adding 5 bytes from part 2\n"
                          "   Adding 7 bytes from part 3\n   Multipart article is 22 bytes\n"),
              std::string::npos)
        << logged;
    EXPECT_EQ(partFiles(), std::vector<std::string>{"index"});
    EXPECT_EQ(index(), "");
}

// The repeated part 1 is dropped and its file removed. The one file left is named from the first
// second, and the join uses that first copy.
TEST_F(PartStoreTest, SecondCopyOfAPartIsRemoved) {
    store.storePart(part(1, 2), "first copy", partsDir, 7);
    now += 1;
    store.storePart(part(1, 2), "second copy", partsDir, 7);
    EXPECT_NE(takeLog().find("   Hmmm... we've seen this part before (removing)\n"
                             "   Incomplete post, 1 part so far\n"),
              std::string::npos);
    EXPECT_EQ(partFiles(), (std::vector<std::string>{"1700000000000", "index"}));
    now += 1;
    auto joined = store.storePart(part(2, 2), "+second part", partsDir, 7);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "first copy+second part\r\n.\r\n");
}

// A file name is the second times 1000 plus a count of the names already made in that second, and
// the count starts at 000 again in the next second.
TEST_F(PartStoreTest, NamesWithinOneSecondCountUp) {
    store.storePart(part(1, 9, "a"), "x", partsDir, 7);
    store.storePart(part(1, 9, "b"), "y", partsDir, 7);
    EXPECT_EQ(partFiles(), (std::vector<std::string>{"1700000000000", "1700000000001", "index"}));
    now += 1;
    store.storePart(part(1, 9, "c"), "z", partsDir, 7);
    EXPECT_EQ(partFiles().at(2), "1700000001000");
}

// Each index entry takes two lines: time, part number, total and 'x' with the file name, then the
// post's line. Storing part 2 of 'post a' moves all of that post's entries after 'post b' and
// gives them the current time.
TEST_F(PartStoreTest, IndexKeepsOtherPostsAndMovesThisPostToTheEnd) {
    store.storePart(part(1, 3, "post a"), "a1", partsDir, 7);
    now += 10;
    store.storePart(part(1, 3, "post b"), "b1", partsDir, 7);
    now += 10;
    store.storePart(part(2, 3, "post a"), "a2", partsDir, 7);
    EXPECT_EQ(index(),
              "1700000010 1 3 x1700000010000\npost b\n"
              "1700000020 1 3 x1700000000000\npost a\n"
              "1700000020 2 3 x1700000020000\npost a\n");
}

// A store for any post removes entries more than the maximum age in days older than now, files
// included. Here 3 days plus one second puts the old part past a limit of 3. The new file is named
// (1700000000 + 259201) * 1000.
TEST_F(PartStoreTest, OldPartsExpireDuringAnyJoin) {
    store.storePart(part(1, 2, "old post"), "old", partsDir, 3);
    now += 3 * 86400 + 1;
    takeLog();
    store.storePart(part(1, 2, "new post"), "new", partsDir, 3);
    EXPECT_NE(takeLog().find("   Removing old Parts... (" + partsDir + "parts/1700000000000)"),
              std::string::npos);
    EXPECT_EQ(partFiles(), (std::vector<std::string>{"1700259201000", "index"}));

    // A maximum age of 0 removes every entry from an earlier second.
    now += 1;
    store.storePart(part(1, 2, "newest"), "n", partsDir, 0);
    EXPECT_EQ(partFiles(), (std::vector<std::string>{"1700259202000", "index"}));
}

// The line that does not parse is gone from the rewritten index. The part in file ...500 joins the
// new part 2, and the entries with total 700 and number 0 stay.
TEST_F(PartStoreTest, DamagedIndexLinesAndUnplaceableParts) {
    fs::create_directories(partsDir + "parts");
    test::writeFile(partsDir + "parts/index",
                    "garbage without numbers\n"
                    "1700000000 1 2 x1700000000500\npost\n"
                    "1700000000 600 700 x1700000000501\npost\n"
                    "1700000000 0 2 x1700000000502\npost\n");
    test::writeFile(partsDir + "parts/1700000000500", "first;");
    auto joined = store.storePart(part(2, 2, "post"), "second", partsDir, 7);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "first;second\r\n.\r\n");
    // Parts that have no place in a post wait in the index until they expire.
    EXPECT_EQ(index(),
              "1700000000 600 700 x1700000000501\npost\n"
              "1700000000 0 2 x1700000000502\npost\n");
}

TEST_F(PartStoreTest, PartsWithDifferentTotalsDoNotJoinWithAGap) {
    store.storePart(part(3, 3, "mixed"), "p3", partsDir, 7);
    now += 1;
    // Two parts held and this one announces 2, but part 2 is missing: wait, lose nothing.
    EXPECT_FALSE(store.storePart(part(1, 2, "mixed"), "p1", partsDir, 7));
    EXPECT_EQ(partFiles().size(), 3u);
    now += 1;
    // The join takes parts 1 to 3 in number order, whatever total each part announced.
    auto joined = store.storePart(part(2, 3, "mixed"), "p2", partsDir, 7);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "p1p2p3\r\n.\r\n");
}

// A part still listed in the index whose file has gone is logged and left out. The join goes on
// with the parts that remain.
TEST_F(PartStoreTest, MissingPartFileIsReportedAndSkipped) {
    store.storePart(part(1, 2), "one", partsDir, 7);
    fs::remove(partsDir + "parts/1700000000000");
    now += 1;
    takeLog();
    auto joined = store.storePart(part(2, 2), "two", partsDir, 7);
    ASSERT_TRUE(joined);
    EXPECT_EQ(*joined, "two\r\n.\r\n");
    EXPECT_NE(takeLog().find("   Part 1 (" + partsDir +
                             "parts/1700000000000) is missing from the parts directory"),
              std::string::npos);
}

}  // namespace
}  // namespace quillmoor::decode
