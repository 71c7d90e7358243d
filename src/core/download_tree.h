#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/settings.h"

namespace quillmoor::core {

enum class ItemKind : int { File = 67, Group = 68, Server = 69, None = 70 };

// Items are named by ids that stay valid for the life of the tree; an id of a removed item
// simply finds nothing. 0 is no item.
using ItemId = std::uint64_t;

struct ItemInfo {
    ItemId id = 0;
    ItemKind kind = ItemKind::None;
    std::string text;
    ItemId parent = 0;
    int index = 0;  // position among the parent's children
    int childCount = 0;
};

struct TreeChange {
    enum class Type { Added, Removed, Renamed, Moved, Cleared };
    Type type;
    ItemInfo item;        // the item as it is after the change (as it was, for Removed)
    bool select = false;  // the view should select the item (a group added by its name)
};

// The download tree: servers at the root, their groups below, files below the groups, and the
// harvest cursor (current server and group, held by name). One lock guards items and cursor,
// since the run's threads, the tree fill and the window's commands use them at once. Views
// subscribe to changes; a listener is called on the changing thread with the lock held, so it
// must not call back into the tree (the GUI queues each change to its own thread).
class DownloadTree {
public:
    using Listener = std::function<void(const TreeChange&)>;

    DownloadTree();
    ~DownloadTree();
    DownloadTree(const DownloadTree&) = delete;
    DownloadTree& operator=(const DownloadTree&) = delete;

    int subscribe(Listener listener);
    void unsubscribe(int token);

    // Item operations.
    ItemId addServer(std::string_view address, bool makeCurrent);
    ItemId addGroup(std::string_view serverAddress, std::string_view groupName);
    ItemId addGroupUnder(ItemId serverItem, std::string_view groupName);
    ItemId addFile(ItemId groupItem, std::string_view fileName);
    bool removeItem(ItemId id);
    bool renameItem(ItemId id, std::string_view text);
    bool moveItemUp(ItemId id);
    bool moveItemDown(ItemId id);
    void clear();

    std::optional<ItemInfo> item(ItemId id) const;
    std::vector<ItemInfo> children(ItemId parent) const;  // parent 0: the root items
    ItemId findServerItem(std::string_view address) const;
    ItemId findGroupItem(std::string_view address, std::string_view groupName) const;

    // The harvest cursor.
    void FirstServer();
    void FirstGroup();
    std::optional<std::string> NextServer();
    std::optional<std::string> NextGroup();
    ServerEntry* CurrentServerEntry(const Settings& settings) const;
    GroupEntry* CurrentGroupEntry(const Settings& settings) const;
    bool AddFileToCurrentGroup(std::string_view fileName);
    bool IsCurrentServerItem(ItemId id) const;
    bool IsCurrentGroupItem(ItemId id) const;
    std::string currentServerName() const;
    std::string currentGroupName() const;

private:
    struct Node;

    Node* find(ItemId id) const;
    Node* currentServerNode() const;
    Node* currentGroupNode() const;
    ItemInfo infoOf(const Node& node) const;
    ItemId append(Node& parent, ItemKind kind, std::string_view text, bool select);
    void notify(const TreeChange& change) const;
    bool moveBy(ItemId id, int step);
    void firstGroupLocked();
    void forget(const Node& node);

    mutable std::mutex mutex_;
    std::unique_ptr<Node> root_;
    std::unordered_map<ItemId, Node*> index_;
    ItemId nextId_ = 1;
    std::string serverName_;
    std::string groupName_;
    std::vector<std::pair<int, Listener>> listeners_;
    int nextToken_ = 1;
};

}  // namespace quillmoor::core
