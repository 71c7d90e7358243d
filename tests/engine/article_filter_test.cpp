/*
 * Checks how LoadFilterFile appends a filter file's lines to an existing FilterList and what it
 * reports back. Each case writes the file into a temporary directory and loads it into a list that
 * already holds one entry. It then compares the list, the returned count and any flag, and the
 * change flag.
 */
#include "engine/article_filter.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quillmoor::engine {
namespace {

TEST(ArticleFilter, FileLinesBecomeStrings) {
    struct Case {
        const char* name;
        std::string file;
        FilterList expected;
    };
    // 1500 characters come out as a 1023-character piece plus a 477-character piece, as the case
    // below expects.
    const std::string longLine(1500, 'x');
    const Case cases[] = {
        {"short and empty lines are ignored", "ab\nabc\n\n", {"abc"}},
        {"CR LF and a CR in the middle", "abc\r\nxy\rzzzz\n", {"abc"}},
        {"spaces and # are kept as written", "  spaced  \n#hash\n", {"  spaced  ", "#hash"}},
        {"the last line without a break is lost", "first\nlast", {"first"}},
        {"a long line is read in pieces",
         longLine + "\n",
         {std::string(1023, 'x'), std::string(477, 'x')}},
        {"duplicates stay, case kept until matched", "FOO\nFOO\n", {"FOO", "FOO"}},
    };
    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::writeFile(dir.file("f.flt"), c.file);
        // The list starts with one entry so each case shows that loading appends rather than
        // replaces.
        FilterList list{"kept"};
        // Starts at 1 so the check at the end proves the load resets it to 0.
        std::atomic<int> changed{1};
        FilterLoad load = LoadFilterFile(dir.file("f.flt"), list, changed);
        FilterList expected{"kept"};
        expected.insert(expected.end(), c.expected.begin(), c.expected.end());
        EXPECT_EQ(list, expected);
        EXPECT_EQ(load.count, static_cast<int>(c.expected.size()));
        EXPECT_EQ(load.any, !c.expected.empty());
        EXPECT_EQ(changed, 0);
    }
}

// A file that cannot be opened adds nothing but still resets the change flag to 0.
TEST(ArticleFilter, MissingFileStoresNothingAndClearsTheChange) {
    FilterList list;
    std::atomic<int> changed{1};
    FilterLoad load = LoadFilterFile("/nonexistent/filter.flt", list, changed);
    EXPECT_FALSE(load.any);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(changed, 0);
    list.push_back("abc");
    ClearFilterList(list);
    EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace quillmoor::engine
