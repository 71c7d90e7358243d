/*
 * Tests the Settings record and its free functions for the server and group lists. It covers the
 * defaults of a new record; adding, moving, removing and finding entries by index or name; the
 * splitting of the address line and the limits on its parts; and CopySettings. The helpers build
 * owned entries and read list orders back as names, so each test can compare a whole order at
 * once.
 */
#include "core/settings.h"

#include <gtest/gtest.h>

namespace quillmoor::core {
namespace {

std::unique_ptr<ServerEntry> server(const std::string& address) {
    auto entry = std::make_unique<ServerEntry>();
    entry->address = address;
    return entry;
}

std::unique_ptr<GroupEntry> group(const std::string& name) {
    auto entry = std::make_unique<GroupEntry>();
    entry->name = name;
    return entry;
}

std::vector<std::string> addresses(const Settings& settings) {
    std::vector<std::string> result;
    for (const auto& entry : settings.servers) {
        result.push_back(entry->address);
    }
    return result;
}

std::vector<std::string> names(const ServerEntry& entry) {
    std::vector<std::string> result;
    for (const auto& g : entry.groups) {
        result.push_back(g->name);
    }
    return result;
}

TEST(Settings, NewRecordHasTheDefaults) {
    Settings s;
    EXPECT_EQ(s.LineCullAmount, 5);
    EXPECT_EQ(s.MaxPartAge, 7);
    EXPECT_EQ(s.HeaderCacheSize, 16);
    EXPECT_DOUBLE_EQ(s.BandWidthLimit, 1000.0);
    for (auto value :
         {s.MaxDownloadSize, s.MaxNumArticles, s.SmallIcons, s.ThreadPriority, s.FilteringEnabled,
          s.PartsEnabled, s.MaxNumParts, s.PostProcessEnabled, s.LoggingEnabled, s.ViewAllFiles,
          s.HideOnMin, s.UnAttendedMode, s.NumLoops, s.InterLoopWait}) {
        EXPECT_EQ(value, 0);
    }
    for (const auto* text : {&s.OutputDir, &s.PartsDir, &s.NetscapeDir, &s.FilterFile, &s.LogFile,
                             &s.PostProcessCommand}) {
        EXPECT_TRUE(text->empty());
    }
    EXPECT_EQ(s.NumServers(), 0);
    // An index past the end returns null rather than failing.
    EXPECT_EQ(s.serverAt(0), nullptr);

    GroupEntry g;
    // GroupEntry compares by value, so a default entry equals a fresh one.
    EXPECT_EQ(g, GroupEntry{});
    EXPECT_EQ(g.nextArticle, 0);
    EXPECT_EQ(g.skip, 0);
    EXPECT_EQ(g.collapsed, 0);
}

// AddServer refuses a null entry. Moves at either end, or with an index out of range, return false
// and leave the order alone. MoveServerUp(s, 2) swaps positions 1 and 2.
TEST(Settings, ServerListOperations) {
    Settings s;
    EXPECT_FALSE(AddServer(s, nullptr));
    for (const char* name : {"a", "b", "c"}) {
        EXPECT_TRUE(AddServer(s, server(name)));
    }
    EXPECT_EQ(s.NumServers(), 3);

    EXPECT_FALSE(MoveServerUp(s, 0));
    EXPECT_FALSE(MoveServerDown(s, 2));
    EXPECT_FALSE(MoveServerUp(s, 3));
    EXPECT_FALSE(MoveServerDown(s, -1));
    EXPECT_EQ(addresses(s), (std::vector<std::string>{"a", "b", "c"}));

    EXPECT_TRUE(MoveServerUp(s, 2));
    EXPECT_EQ(addresses(s), (std::vector<std::string>{"a", "c", "b"}));
    EXPECT_TRUE(MoveServerDown(s, 0));
    EXPECT_EQ(addresses(s), (std::vector<std::string>{"c", "a", "b"}));

    // A reference held by a run stays valid while the list changes around it.
    ServerEntry* held = s.serverAt(2);
    AddServer(s, server("d"));
    AddServer(s, server("e"));
    EXPECT_EQ(held->address, "b");

    // Removal by an index out of range returns false. Removing index 1 takes out "a" and closes
    // the gap.
    EXPECT_FALSE(RemoveServer(s, 5));
    EXPECT_FALSE(RemoveServer(s, -1));
    EXPECT_TRUE(RemoveServer(s, 1));
    EXPECT_EQ(addresses(s), (std::vector<std::string>{"c", "b", "d", "e"}));
    // findServer matches the address exactly, so case matters.
    EXPECT_EQ(s.findServer("d"), s.serverAt(2));
    EXPECT_EQ(s.findServer("D"), nullptr);

    ClearServers(s);
    EXPECT_EQ(s.NumServers(), 0);
}

TEST(Settings, RemovingTheMiddleOfThreeServersKeepsTheOrder) {
    Settings s;
    AddServer(s, server("first"));
    AddServer(s, server("middle"));
    AddServer(s, server("third"));
    ASSERT_TRUE(RemoveServer(s, 1));
    EXPECT_EQ(s.NumServers(), 2);
    EXPECT_EQ(addresses(s), (std::vector<std::string>{"first", "third"}));
}

// Group moves refuse the ends just as server moves do. After a second "two" is appended at index
// 2, FindGroup still returns index 1.
TEST(Settings, GroupListOperations) {
    ServerEntry entry;
    AddGroup(entry, group("one"));
    AddGroup(entry, group("two"));
    EXPECT_EQ(entry.groupCount(), 2);
    EXPECT_EQ(GroupAt(entry, 1)->name, "two");
    EXPECT_EQ(GroupAt(entry, 2), nullptr);
    EXPECT_EQ(GroupAt(entry, -1), nullptr);

    EXPECT_FALSE(MoveGroupUp(entry, 0));
    EXPECT_FALSE(MoveGroupDown(entry, 1));
    EXPECT_EQ(names(entry), (std::vector<std::string>{"one", "two"}));
    EXPECT_TRUE(MoveGroupDown(entry, 0));
    EXPECT_EQ(names(entry), (std::vector<std::string>{"two", "one"}));
    EXPECT_TRUE(MoveGroupUp(entry, 1));
    EXPECT_EQ(names(entry), (std::vector<std::string>{"one", "two"}));

    AddGroup(entry, group("two"));
    EXPECT_EQ(FindGroup(entry, "two"), GroupAt(entry, 1));  // the first of equal names

    EXPECT_FALSE(RemoveGroup(entry, 3));
    EXPECT_TRUE(RemoveGroup(entry, 0));
    EXPECT_EQ(names(entry), (std::vector<std::string>{"two", "two"}));
}

// Only the first two commas split the line, so the password keeps any later commas. The user name
// and password are cut to 31 characters and the address to 255. A missing part overwrites the old
// value with empty text. For example, h, 40 u's and 35 p's becomes h, 31 u's and 31 p's.
TEST(Settings, SetServerLineSplitsAtTheFirstTwoCommas) {
    struct Case {
        std::string line, address, user, password;
    };
    const std::string longUser(40, 'u');
    const Case cases[] = {
        {"news.example", "news.example", "", ""},
        {"news.example,joe", "news.example", "joe", ""},
        {"news.example,joe,secret", "news.example", "joe", "secret"},
        {"news.example,joe,se,cr,et", "news.example", "joe", "se,cr,et"},
        {"news.example,,", "news.example", "", ""},
        {"h," + longUser + "," + std::string(35, 'p'), "h", longUser.substr(0, 31),
         std::string(31, 'p')},
        {std::string(300, 'a'), std::string(255, 'a'), "", ""},
    };
    for (const auto& c : cases) {
        ServerEntry entry;
        entry.userName = "old";
        entry.password = "old";
        SetServerLine(entry, c.line);
        EXPECT_EQ(entry.address, c.address) << c.line;
        EXPECT_EQ(entry.userName, c.user) << c.line;
        EXPECT_EQ(entry.password, c.password) << c.line;
    }
}

// A null entry or null text returns false. A 40-character name is cut to 31, as in the line
// parser, and a comma in the password is kept.
TEST(Settings, CredentialSettersCutAndRefuseNone) {
    ServerEntry entry;
    EXPECT_FALSE(SetUserName(nullptr, "x"));
    EXPECT_FALSE(SetUserName(&entry, nullptr));
    EXPECT_FALSE(SetPassword(&entry, nullptr));
    EXPECT_TRUE(SetUserName(&entry, std::string(40, 'n').c_str()));
    EXPECT_TRUE(SetPassword(&entry, "p,w"));
    EXPECT_EQ(entry.userName, std::string(31, 'n'));
    EXPECT_EQ(entry.password, "p,w");
}

// CopySettings copies the scalar and text fields, but the target keeps its own server list, here
// the single entry "kept".
TEST(Settings, CopySettingsCopiesValuesButNotTheList) {
    Settings source;
    source.OutputDir = "/out/";
    source.PostProcessCommand = "echo";
    source.MaxNumParts = 9;
    source.InterLoopWait = 60;
    source.BandWidthLimit = 12.5;
    AddServer(source, server("source-only"));

    Settings target;
    AddServer(target, server("kept"));
    CopySettings(target, source);
    EXPECT_EQ(target.OutputDir, "/out/");
    EXPECT_EQ(target.PostProcessCommand, "echo");
    EXPECT_EQ(target.MaxNumParts, 9);
    EXPECT_EQ(target.InterLoopWait, 60);
    EXPECT_DOUBLE_EQ(target.BandWidthLimit, 12.5);
    EXPECT_EQ(target.NumServers(), 1);
    EXPECT_EQ(target.serverAt(0)->address, "kept");
}

}  // namespace
}  // namespace quillmoor::core
