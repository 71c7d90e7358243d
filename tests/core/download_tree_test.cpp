/*
 * Tests DownloadTree, a tree of server, group and file items that also keeps a cursor on a current
 * server and group. CurrentServerEntry and CurrentGroupEntry resolve the cursor against the
 * Settings lists by name, so an item renamed away from its list entry gives null. The fixture
 * builds the same servers and groups in both the tree and the settings. The tests cover walking
 * order, edits under the cursor, duplicate names, files under the current group, change listeners,
 * and a thread walking the cursor while another edits the tree.
 */
#include "core/download_tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace quillmoor::core {
namespace {

// Two servers of three groups each, in the tree and in the download list.
class Cursor : public ::testing::Test {
protected:
    // Group names are prefixed with their address, so each visited name shows which server it came
    // from.
    void SetUp() override {
        for (const char* address : {"alpha", "beta"}) {
            add(address);
            for (const char* group : {"g1", "g2", "g3"}) {
                addGroup(address, std::string(address) + "." + group);
            }
        }
    }

    // Passes false as the last argument to addServer. EmptyTreeAndMakeCurrent shows that true
    // makes the new server current.
    void add(const std::string& address) {
        auto entry = std::make_unique<ServerEntry>();
        entry->address = address;
        AddServer(settings, std::move(entry));
        tree.addServer(address, false);
    }

    // findServer is dereferenced without a check, so the server must be added first.
    void addGroup(const std::string& address, const std::string& name) {
        auto entry = std::make_unique<GroupEntry>();
        entry->name = name;
        AddGroup(*settings.findServer(address), std::move(entry));
        tree.addGroup(address, name);
    }

    Settings settings;
    DownloadTree tree;
};

// The do/while visits the first server before asking for the next. The inner loop runs only if
// FirstGroup found a group, and goes on while NextGroup returns a name.
TEST_F(Cursor, WalksServersAndGroupsInOrder) {
    std::vector<std::string> visited;
    tree.FirstServer();
    do {
        ServerEntry* server = tree.CurrentServerEntry(settings);
        ASSERT_NE(server, nullptr);
        tree.FirstGroup();
        for (bool more = !tree.currentGroupName().empty(); more;
             more = tree.NextGroup().has_value()) {
            GroupEntry* group = tree.CurrentGroupEntry(settings);
            ASSERT_NE(group, nullptr);
            visited.push_back(server->address + "/" + group->name);
        }
    } while (tree.NextServer());
    EXPECT_EQ(visited,
              (std::vector<std::string>{"alpha/alpha.g1", "alpha/alpha.g2", "alpha/alpha.g3",
                                        "beta/beta.g1", "beta/beta.g2", "beta/beta.g3"}));
    // Past the last server both names are empty.
    EXPECT_EQ(tree.currentServerName(), "");
    EXPECT_EQ(tree.currentGroupName(), "");
    EXPECT_EQ(tree.CurrentServerEntry(settings), nullptr);
}

// The first check shows that FirstServer also puts the group cursor on that server's first group.
TEST_F(Cursor, RenamingAndMovingChangeWhatTheCursorFinds) {
    tree.FirstServer();
    ASSERT_EQ(tree.currentGroupName(), "alpha.g1");
    ItemId g1 = tree.findGroupItem("alpha", "alpha.g1");
    ItemId g2 = tree.findGroupItem("alpha", "alpha.g2");

    // Moving the current group down: the next group is now the one that followed it.
    ASSERT_TRUE(tree.moveItemDown(g1));
    EXPECT_EQ(tree.NextGroup(), std::optional<std::string>("alpha.g3"));
    ASSERT_TRUE(tree.moveItemUp(g1));

    // Renaming the current group loses it: no entry and no next group.
    tree.FirstGroup();
    // After the rename, the item no longer counts as current and the settings lookup finds
    // nothing. NextGroup then returns nullopt and leaves the group name empty.
    ASSERT_TRUE(tree.renameItem(g1, "alpha.renamed"));
    EXPECT_FALSE(tree.IsCurrentGroupItem(g1));
    EXPECT_EQ(tree.CurrentGroupEntry(settings), nullptr);
    EXPECT_EQ(tree.NextGroup(), std::nullopt);
    EXPECT_EQ(tree.currentGroupName(), "");

    // Renaming the current server loses it; FirstGroup falls back to the first root item.
    tree.FirstGroup();
    EXPECT_EQ(tree.currentGroupName(), "alpha.renamed");
    EXPECT_TRUE(tree.renameItem(g2, "alpha.g2"));  // no change of text, still found
    ItemId alpha = tree.findServerItem("alpha");
    ASSERT_TRUE(tree.renameItem(alpha, "gamma"));
    EXPECT_FALSE(tree.IsCurrentServerItem(alpha));
    EXPECT_EQ(tree.CurrentServerEntry(settings), nullptr);
    // FirstGroup resolves to the renamed alpha item again, but the settings still hold no server
    // named gamma.
    tree.FirstGroup();
    EXPECT_EQ(tree.currentServerName(), "gamma");
    EXPECT_TRUE(tree.IsCurrentServerItem(alpha));
    EXPECT_EQ(tree.CurrentServerEntry(settings), nullptr);  // no list entry named gamma

    // Moving servers changes the order NextServer follows.
    ItemId beta = tree.findServerItem("beta");
    // beta moves above gamma, so FirstServer now starts at beta, and NextServer gives gamma and
    // then nullopt.
    ASSERT_TRUE(tree.moveItemUp(beta));
    tree.FirstServer();
    EXPECT_EQ(tree.currentServerName(), "beta");
    EXPECT_EQ(tree.currentGroupName(), "beta.g1");
    EXPECT_EQ(tree.NextServer(), std::optional<std::string>("gamma"));
    EXPECT_EQ(tree.NextServer(), std::nullopt);
}

// A second alpha becomes the third root item. Adding a group by address attaches it to the first
// match, giving that item four children and the new one none. The cursor and the settings lookups
// also resolve to the first alpha.
TEST_F(Cursor, DuplicateAddressesFindTheFirst) {
    add("alpha");
    addGroup("alpha", "alpha.g1");  // lands under the first item called alpha
    // children(0) returns the root items, so id 0 stands for the root.
    auto roots = tree.children(0);
    ASSERT_EQ(roots.size(), 3u);
    EXPECT_EQ(roots[2].childCount, 0);
    EXPECT_EQ(roots[0].childCount, 4);

    tree.FirstServer();
    EXPECT_EQ(tree.CurrentServerEntry(settings), settings.serverAt(0));
    EXPECT_TRUE(tree.IsCurrentServerItem(roots[0].id));
    EXPECT_FALSE(tree.IsCurrentServerItem(roots[2].id));
    EXPECT_EQ(tree.CurrentGroupEntry(settings), GroupAt(*settings.serverAt(0), 0));
}

// FirstServer then NextGroup puts the cursor on alpha.g2, so the file lands there. addFile returns
// 0 when the parent is a server item. AddFileToCurrentGroup returns false once the cursor has run
// past the last server.
TEST_F(Cursor, FilesGoUnderTheCurrentGroup) {
    tree.FirstServer();
    tree.NextGroup();
    EXPECT_TRUE(tree.AddFileToCurrentGroup("picture.jpg"));
    ItemId g2 = tree.findGroupItem("alpha", "alpha.g2");
    auto files = tree.children(g2);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(files[0].kind, ItemKind::File);
    EXPECT_EQ(files[0].text, "picture.jpg");
    EXPECT_EQ(tree.addFile(tree.findServerItem("beta"), "x"), 0u);  // not a group

    tree.NextServer();
    tree.NextServer();  // past the end
    EXPECT_FALSE(tree.AddFileToCurrentGroup("lost.jpg"));
}

// On an empty tree the cursor calls return empty names or nullopt, and addGroup under an unknown
// server returns 0.
TEST(DownloadTree, EmptyTreeAndMakeCurrent) {
    Settings settings;
    DownloadTree tree;
    tree.FirstServer();
    EXPECT_EQ(tree.currentServerName(), "");
    EXPECT_EQ(tree.CurrentServerEntry(settings), nullptr);
    EXPECT_EQ(tree.NextServer(), std::nullopt);
    EXPECT_EQ(tree.NextGroup(), std::nullopt);
    EXPECT_EQ(tree.addGroup("nobody", "g"), 0u);

    tree.addServer("first", false);
    tree.addServer("second", true);
    EXPECT_EQ(tree.currentServerName(), "second");
    // second has no groups, so the server stays current and the group name is empty.
    tree.FirstGroup();  // a server without groups
    EXPECT_EQ(tree.currentServerName(), "second");
    EXPECT_EQ(tree.currentGroupName(), "");

    // A first item with an empty text clears the cursor.
    DownloadTree blank;
    blank.addServer("", false);
    blank.FirstServer();
    EXPECT_EQ(blank.currentServerName(), "");
    // Even though the cursor is cleared, the blank item is still in the tree.
    EXPECT_EQ(blank.children(0).size(), 1u);
}

// Each change is recorded as type, item text and index within the parent, plus "selected" when the
// change asks for it. The expected list shows that groups are added with selection while the
// server and the file are not. The move reports g's new index, 1, and the rename keeps it.
// Removing the server gives a single removal, not one per child.
TEST(DownloadTree, ListenersSeeEveryChange) {
    DownloadTree tree;
    std::vector<std::string> seen;
    int token = tree.subscribe([&seen](const TreeChange& change) {
        const char* names[] = {"added", "removed", "renamed", "moved", "cleared"};
        seen.push_back(std::string(names[static_cast<int>(change.type)]) + " " + change.item.text +
                       " " + std::to_string(change.item.index) +
                       (change.select ? " selected" : ""));
    });
    ItemId server = tree.addServer("s", false);
    ItemId group = tree.addGroup("s", "g");
    tree.addGroup("s", "h");
    tree.addFile(group, "f");
    tree.moveItemDown(group);
    tree.renameItem(group, "g2");
    EXPECT_EQ(tree.item(group)->parent, server);
    tree.removeItem(server);
    // After the server is removed, its group's id no longer resolves.
    EXPECT_FALSE(tree.item(group).has_value());
    // Once unsubscribed, the listener misses the last add.
    tree.unsubscribe(token);
    tree.addServer("unseen", false);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"added s 0", "added g 0 selected", "added h 1 selected",
                                        "added f 0", "moved g 1", "renamed g2 1", "removed s 0"}));
}

// The run's threads walk the cursor and add files while the window's thread edits the tree.
TEST(DownloadTree, CursorAndCommandsRunAtOnce) {
    // Three servers of five groups each are built in the tree only. The settings stay empty, so
    // CurrentGroupEntry only exercises the lookup.
    DownloadTree tree;
    Settings settings;
    for (int s = 0; s < 3; ++s) {
        tree.addServer("s" + std::to_string(s), false);
        for (int g = 0; g < 5; ++g) {
            tree.addGroup("s" + std::to_string(s), "g" + std::to_string(g));
        }
    }
    std::atomic<bool> stop{false};
    std::thread run([&] {
        int files = 0;
        // The stop flag ends the walk early if the edits finish first.
        for (int pass = 0; pass < 100 && !stop; ++pass) {
            tree.FirstServer();
            do {
                tree.FirstGroup();
                do {
                    tree.AddFileToCurrentGroup("f" + std::to_string(files++));
                    tree.CurrentGroupEntry(settings);
                } while (tree.NextGroup());
            } while (tree.NextServer());
        }
    });
    for (int i = 0; i < 2000; ++i) {
        ItemId server = tree.findServerItem("s" + std::to_string(i % 3));
        auto groups = tree.children(server);
        if (!groups.empty()) {
            // i modulo the group count spreads the moves over every group position in turn.
            tree.moveItemDown(groups[i % groups.size()].id);
            // groups was read before the move, so its first element may no longer be first; any
            // file under it will do.
            auto files = tree.children(groups[0].id);
            if (!files.empty()) {
                tree.removeItem(files.front().id);
            }
        }
    }
    stop = true;
    run.join();
    // Only files were removed, so each server must still have exactly five groups, none lost or
    // duplicated.
    EXPECT_EQ(tree.children(0).size(), 3u);
    for (const auto& server : tree.children(0)) {
        EXPECT_EQ(server.childCount, 5);
    }
}

}  // namespace
}  // namespace quillmoor::core
