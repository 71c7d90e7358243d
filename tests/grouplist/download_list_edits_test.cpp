/*
 * Tests the download-list edit helpers against a Settings holding one server, news.example.com,
 * with one group, alt.test. It covers exact-match lookup of included groups, normalising and
 * appending new groups, and refusing or trimming new servers.
 */
#include <gtest/gtest.h>

#include "core/settings.h"
#include "grouplist/download_list_edits.h"

namespace quillmoor::grouplist {
namespace {

using Lines = std::vector<std::string>;

// Every test starts from one server whose only group is alt.test.
class DownloadListEdits : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(addNewServer(settings, "news.example.com", "", ""), NewServerResult::Added);
        server = settings.findServer("news.example.com");
        addNewGroups(*server, "alt.test", 0, 25);
    }

    core::Settings settings;
    core::ServerEntry* server = nullptr;
};

// Matching is exact and case-sensitive for both address and group. The typed text may hold several
// whitespace-separated names, and any one of them that is included is returned.
TEST_F(DownloadListEdits, IncludedGroupIsFoundExactlyAsTyped) {
    struct Case {
        std::string address;
        std::string text;
        std::optional<std::string> found;
    };
    const Case cases[] = {
        {"news.example.com", "alt.test", "alt.test"},
        {"news.example.com", "  alt.new   alt.test ", "alt.test"},
        {"news.example.com", "Alt.Test", std::nullopt},
        {"news.example.com", "alt.new", std::nullopt},
        {"news.example.com", "", std::nullopt},
        {"NEWS.example.com", "alt.test", std::nullopt},
        {"other.example.com", "alt.test", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address + " / " + c.text);
        EXPECT_EQ(findIncludedGroup(settings, c.address, c.text), c.found);
    }
    EXPECT_EQ(alreadyIncludedMessage("alt.test", "news.example.com"),
              "alt.test is already included for news.example.com");
}

// Names are split on whitespace, lower-cased and appended after alt.test, at indices 1 and 2.
// nextArticle and cullSize come from the arguments. Every new group starts collapsed and not
// skipped.
TEST_F(DownloadListEdits, NewGroupsAreLowercasedCollapsedAndIncluded) {
    EXPECT_EQ(addNewGroups(*server, " Alt.Binaries.New  comp.x ", -100, 40),
              (Lines{"alt.binaries.new", "comp.x"}));
    ASSERT_EQ(server->groupCount(), 3);
    const core::GroupEntry& added = *server->groups[1];
    EXPECT_EQ(added.name, "alt.binaries.new");
    EXPECT_EQ(added.nextArticle, -100);
    EXPECT_EQ(added.cullSize, 40);
    EXPECT_EQ(added.collapsed, 1);
    EXPECT_EQ(added.skip, 0);
    EXPECT_EQ(server->groups[2]->name, "comp.x");
}

// A 300-character name is cut to core::kMaxNameLength.
TEST_F(DownloadListEdits, NewGroupNameIsCutLikeAConfigurationLine) {
    addNewGroups(*server, std::string(300, 'a'), 0, 0);
    EXPECT_EQ(server->groups.back()->name.size(), core::kMaxNameLength);
}

// A listed address or an empty one is refused, and neither adds a server.
TEST_F(DownloadListEdits, NewServerIsRefusedWhenItsAddressIsListed) {
    EXPECT_EQ(addNewServer(settings, "news.example.com", "u", "p"), NewServerResult::AlreadyListed);
    EXPECT_EQ(addNewServer(settings, "", "u", "p"), NewServerResult::NoAddress);
    EXPECT_EQ(settings.NumServers(), 1);
    EXPECT_EQ(serverExistsMessage("news.example.com"),
              "Server news.example.com already exists in the download list");

    // The address is cut at the first comma and the 40-character user name is cut to
    // kMaxCredentialLength. The password is kept as given, and the server starts with no groups.
    EXPECT_EQ(addNewServer(settings, "other.example.com,ignored", std::string(40, 'u'), "secret"),
              NewServerResult::Added);
    const core::ServerEntry* added = settings.serverAt(1);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->address, "other.example.com");
    EXPECT_EQ(added->userName, std::string(core::kMaxCredentialLength, 'u'));
    EXPECT_EQ(added->password, "secret");
    EXPECT_EQ(added->groupCount(), 0);
}

}  // namespace
}  // namespace quillmoor::grouplist
