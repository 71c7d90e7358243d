#include "core/tree_from_settings.h"

namespace quillmoor::core {

void populateTree(DownloadTree& tree, const Settings& settings) {
    for (const auto& server : settings.servers) {
        const ItemId serverItem = tree.addServer(server->address, false);
        for (const auto& group : server->groups) {
            // By item, not by address: a second server of the same address gets its own groups.
            tree.addGroupUnder(serverItem, group->name);
        }
    }
}

}  // namespace quillmoor::core
