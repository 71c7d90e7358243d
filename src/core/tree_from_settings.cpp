/*
 * Builds the download tree from the settings' server list. populateTree reads the list directly
 * and adds groups under each new server item; fillTree first copies addresses, group names,
 * expansion states, OutputDir and ViewAllFiles under a shared lock, then clears the tree and
 * rebuilds it from that copy.
 */
#include "core/tree_from_settings.h"

#include <shared_mutex>
#include <string>
#include <vector>

#include "core/group_directory.h"

namespace quillmoor::core {

void populateTree(DownloadTree& tree, const Settings& settings) {
    // The list is read without the record's guard, so it must not change while this runs.
    for (const auto& server : settings.servers) {
        const ItemId serverItem = tree.addServer(server->address, false);
        for (const auto& group : server->groups) {
            // By item, not by address: a second server of the same address gets its own groups.
            tree.addGroupUnder(serverItem, group->name);
        }
    }
}

namespace {

struct ServerView {
    std::string address;
    std::vector<std::pair<std::string, bool>> groups;  // name, expanded
};

}  // namespace

void fillTree(DownloadTree& tree, const Settings& settings,
              const std::function<void(ItemId)>& expand) {
    std::vector<ServerView> servers;
    std::string outputDir;
    bool viewAllFiles = false;
    {
        std::shared_lock lock(settings.guard);
        outputDir = settings.OutputDir;
        viewAllFiles = settings.ViewAllFiles != 0;
        for (const auto& server : settings.servers) {
            ServerView view{server->address, {}};
            for (const auto& group : server->groups) {
                // Any collapsed value other than 1 counts as expanded.
                view.groups.emplace_back(group->name, group->collapsed != 1);
            }
            servers.push_back(std::move(view));
        }
    }

    tree.clear();
    for (const ServerView& server : servers) {
        const ItemId serverItem = tree.addServer(server.address, false);
        for (const auto& [name, expanded] : server.groups) {
            // The group is added by server address, not under serverItem.
            const ItemId groupItem = tree.addGroup(server.address, name);
            if (viewAllFiles) {
                for (const std::string& file : ListFiles(GroupDirectory(outputDir, name))) {
                    tree.addFile(groupItem, file);
                }
            }
            // Id 0 names no item, so expand is not called for a group that was not added.
            if (expanded && groupItem != 0) {
                expand(groupItem);
            }
        }
        // Each server is expanded after its groups, whatever state it was stored with.
        expand(serverItem);
    }
}

}  // namespace quillmoor::core
