/*
 * Checks the name list and the groups file format together. SortedNameList collects names into
 * byte order without duplicates. formatGroupsFile and writeGroupsFile put a refresh line, a count
 * and the names into text. readStoredGroups reads such text back into a list and returns the date
 * half of the first line. groupsFilePath decides where the file lives for a server address, and
 * two local helpers build the names and times the tests feed in.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <random>

#include "grouplist/groups_file.h"
#include "grouplist/sorted_name_list.h"
#include "support/temp_dir.h"

namespace quillmoor::grouplist {
namespace {

using Lines = std::vector<std::string>;

// Copies the names in iteration order, so comparing the result with a Lines value checks both the
// content and the order.
Lines listed(const SortedNameList& names) {
    return Lines(names.begin(), names.end());
}

// timegm reads the fields as UTC, unlike mktime, so the same calendar values give the same time_t
// in any zone; months are 1-based and years full here, e.g. utc(1999, 3, ...) sets tm_year 99 and
// tm_mon 2.
std::time_t utc(int year, int month, int day, int hour, int minute, int second) {
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return timegm(&time);
}

TEST(SortedNameList, OrdersByBytesAndKeepsEachNameOnce) {
    SortedNameList names;
    for (const char* name :
         {"comp.lang", "alt.z", "comp.lang", "alt.\xe9t\xe9", "alt.Z", "zz", "zz"}) {
        names.insert(name);
    }
    // A high byte sorts after every ASCII one, capitals before small letters.
    EXPECT_EQ(listed(names), (Lines{"alt.Z", "alt.z", "alt.\xe9t\xe9", "comp.lang", "zz"}));
    EXPECT_EQ(names.size(), 5u);

    // Names added after the list was read are merged in, still each once.
    names.insert("alt.z");
    names.insert("b");
    names.insert("zzz");
    EXPECT_EQ(listed(names),
              (Lines{"alt.Z", "alt.z", "alt.\xe9t\xe9", "b", "comp.lang", "zz", "zzz"}));
}

TEST(SortedNameList, AnyInsertionOrderGivesTheSortedDistinctNames) {
    std::mt19937 random(1234);
    Lines input;
    // 5000 draws from 3000 values make duplicates certain, so the expected list must also be
    // deduplicated.
    for (int i = 0; i < 5000; ++i) {
        input.push_back("g." + std::to_string(random() % 3000));
    }
    Lines expected = input;
    std::sort(expected.begin(), expected.end());
    expected.erase(std::unique(expected.begin(), expected.end()), expected.end());

    // In no order, in order, and a sorted run (as the stored file gives it) followed by names
    // in no order (as the server sends them).
    for (const std::size_t sortedHead : {std::size_t{0}, input.size(), input.size() / 2}) {
        Lines order = input;
        std::sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(sortedHead));
        SortedNameList names;
        for (auto& name : order) {
            names.insert(name);
        }
        // Whatever the insertion order, the list must equal the sort-and-unique result of the same
        // input.
        EXPECT_EQ(listed(names), expected);
    }
}

TEST(GroupsFile, FirstLineHoldsTheDisplayDateAndTheNewgroupsDate) {
    // The tests run with TZ=UTC, so local time is UTC.
    EXPECT_EQ(formatRefreshLine(utc(1999, 3, 27, 9, 18, 25)), "Mar 27 1999/990327 091825");
    // Single-digit days and seconds are padded with a zero, so 5 becomes 05 and 7 becomes 07.
    EXPECT_EQ(formatRefreshLine(utc(2003, 12, 5, 23, 0, 7)), "Dec 05 2003/031205 230007");
}

TEST(GroupsFile, WrittenFileHasTheCountAndEveryNameUpToItsFirstBlank) {
    SortedNameList names;
    names.insert("alt.b");
    // Only the name up to the first blank is written, so this entry appears as alt.a, still sorted
    // before alt.b, and the count is 2.
    names.insert("alt.a trailing words");
    EXPECT_EQ(formatGroupsFile(names, utc(1999, 3, 27, 9, 18, 25)),
              "Mar 27 1999/990327 091825\n2\nalt.a\nalt.b\n");

    test::TempDir dir;
    const std::string path = groupsFilePath(dir.path(), "news.example.com");
    // The file is named after the server address and joined to the directory by one slash.
    EXPECT_EQ(path, dir.path() + "/news.example.com");
    ASSERT_TRUE(writeGroupsFile(path, names, utc(1999, 3, 27, 9, 18, 25)));
    SortedNameList read;
    // Only the date after the slash comes back, and the names go into read.
    EXPECT_EQ(readStoredGroups(path, read), "990327 091825");
    EXPECT_EQ(listed(read), (Lines{"alt.a", "alt.b"}));
}

TEST(GroupsFile, StoredFileIsReadOnlyWithADate) {
    test::TempDir dir;
    const std::string path = dir.file("server");
    SortedNameList names;
    EXPECT_EQ(readStoredGroups(path, names), std::nullopt);  // no file

    struct Case {
        std::string text;
        std::optional<std::string> date;
        Lines names;
    };
    // Each case gives the file text, the date expected back and the names expected. Names are
    // lowercased and sorted, and CR LF counts as a line end. A count larger than the names still
    // yields the names present, while a negative count yields none. A first line alone gives the
    // date with no names. A first line without a slash, or with a blank in place of the date,
    // gives neither date nor names.
    const Case cases[] = {
        {"Mar 27 1999/990327 091825\n2\nB.two\na.one\n", "990327 091825", {"a.one", "b.two"}},
        {"Mar 27 1999/990327 091825\r\n1\r\nalt.x\r\n", "990327 091825", {"alt.x"}},
        {"Mar 27 1999/990327 091825\n5\nalt.x\n", "990327 091825", {"alt.x"}},
        {"Mar 27 1999/990327 091825\n-3\nalt.x\n", "990327 091825", {}},
        {"Mar 27 1999/990327 091825", "990327 091825", {}},
        {"Mar 27 1999 990327 091825\n1\nalt.x\n", std::nullopt, {}},
        {"Mar 27 1999/ 990327\n1\nalt.x\n", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The same path is rewritten for each case, and a fresh list is used so that earlier cases
        // leave no names behind.
        test::writeFile(path, c.text);
        SortedNameList read;
        EXPECT_EQ(readStoredGroups(path, read), c.date);
        EXPECT_EQ(listed(read), c.names);
    }
}

TEST(GroupsFile, CurrentDirectoryServesWhenNoneIsGiven) {
    // An empty directory gives a bare file name, and a directory already ending in a slash gets no
    // second one.
    EXPECT_EQ(groupsFilePath("", "news.example.com"), "news.example.com");
    EXPECT_EQ(groupsFilePath("/work/", "news.example.com"), "/work/news.example.com");
}

TEST(GroupsFile, TlsAddressNamesAFileNotAPath) {
    // Each slash of the address becomes an underscore while colons stay, so the file sits directly
    // in the directory; an address without a scheme is used unchanged.
    EXPECT_EQ(groupsFilePath("/work", "nntps://news.example.com:563"),
              "/work/nntps:__news.example.com:563");
    EXPECT_EQ(groupsFilePath("", "nntps://news.example.com"), "nntps:__news.example.com");
    EXPECT_EQ(groupsFilePath("", "news.example.com:119"), "news.example.com:119");
}

}  // namespace
}  // namespace quillmoor::grouplist
