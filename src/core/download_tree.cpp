/*
 * Keeps the download list as a tree of server, group and file nodes under a root node, guarded by
 * one mutex. Each added node takes an id from nextId_ and is entered in index_, so lookups by id
 * are direct, while lookups by text scan the children and take the first match. Each change
 * notifies the subscribed listeners while the lock is still held. A cursor made of a server name
 * and a group name, moved by FirstServer, FirstGroup, NextServer and NextGroup, marks the current
 * server and group and is resolved to nodes anew on every use.
 */
#include "core/download_tree.h"

#include <algorithm>
#include <shared_mutex>
#include <unordered_map>

namespace quillmoor::core {

struct DownloadTree::Node {
    ItemId id = 0;
    ItemKind kind = ItemKind::None;
    std::string text;
    Node* parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;

    int indexInParent() const {
        // Only valid for a node with a parent; the position comes from a linear scan of the
        // siblings.
        const auto& siblings = parent->children;
        for (std::size_t i = 0; i < siblings.size(); ++i) {
            if (siblings[i].get() == this) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
};

namespace {

template <typename NodeT>
NodeT* firstChildNamed(const NodeT& parent, std::string_view text) {
    // An empty name never matches, so a cleared cursor resolves to no node; among equal names the
    // first child wins.
    if (text.empty()) {
        return nullptr;
    }
    for (const auto& child : parent.children) {
        if (child->text == text) {
            return child.get();
        }
    }
    return nullptr;
}

}  // namespace

DownloadTree::DownloadTree() : root_(std::make_unique<Node>()) {}

DownloadTree::~DownloadTree() = default;

int DownloadTree::subscribe(Listener listener) {
    std::lock_guard lock(mutex_);
    listeners_.emplace_back(nextToken_, std::move(listener));
    return nextToken_++;
}

void DownloadTree::unsubscribe(int token) {
    std::lock_guard lock(mutex_);
    std::erase_if(listeners_, [token](const auto& entry) { return entry.first == token; });
}

void DownloadTree::notify(const TreeChange& change) const {
    for (const auto& [token, listener] : listeners_) {
        listener(change);
    }
}

DownloadTree::Node* DownloadTree::find(ItemId id) const {
    // Id 0 is the root's, and the root is never entered in index_, so it cannot be reached,
    // renamed or removed by id.
    if (id == 0) {
        return nullptr;
    }
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : it->second;
}

void DownloadTree::forget(const Node& node) {
    // Every id in the subtree must leave index_ before the nodes are destroyed, or later lookups
    // would return pointers to freed nodes.
    index_.erase(node.id);
    for (const auto& child : node.children) {
        forget(*child);
    }
}

ItemInfo DownloadTree::infoOf(const Node& node) const {
    ItemInfo info;
    info.id = node.id;
    info.kind = node.kind;
    info.text = node.text;
    info.parent = node.parent ? node.parent->id : 0;
    // The root's children report their position among the servers; the root itself reports 0.
    info.index = node.parent ? node.indexInParent() : 0;
    info.childCount = static_cast<int>(node.children.size());
    return info;
}

ItemId DownloadTree::append(Node& parent, ItemKind kind, std::string_view text, bool select) {
    auto node = std::make_unique<Node>();
    node->id = nextId_++;
    node->kind = kind;
    node->text = std::string(text);
    node->parent = &parent;
    Node& added = *node;
    // The node is indexed and attached before listeners hear of it, so the reported index is its
    // last position among its siblings.
    index_.emplace(added.id, &added);
    parent.children.push_back(std::move(node));
    notify({TreeChange::Type::Added, infoOf(added), select});
    return added.id;
}

ItemId DownloadTree::addServer(std::string_view address, bool makeCurrent) {
    std::lock_guard lock(mutex_);
    ItemId id = append(*root_, ItemKind::Server, address, false);
    if (makeCurrent) {
        // Only the server name is set; the group name keeps its value until a cursor call changes
        // it.
        serverName_ = std::string(address);
    }
    return id;
}

ItemId DownloadTree::addGroup(std::string_view serverAddress, std::string_view groupName) {
    std::lock_guard lock(mutex_);
    // Unlike addGroupUnder, the server is found by its text and listeners are asked to select the
    // new group.
    Node* server = firstChildNamed(*root_, serverAddress);
    if (!server) {
        return 0;
    }
    return append(*server, ItemKind::Group, groupName, true);
}

ItemId DownloadTree::addGroupUnder(ItemId serverItem, std::string_view groupName) {
    std::lock_guard lock(mutex_);
    Node* server = find(serverItem);
    if (!server || server->kind != ItemKind::Server) {
        return 0;
    }
    return append(*server, ItemKind::Group, groupName, false);
}

ItemId DownloadTree::addFile(ItemId groupItem, std::string_view fileName) {
    std::lock_guard lock(mutex_);
    Node* group = find(groupItem);
    if (!group || group->kind != ItemKind::Group) {
        return 0;
    }
    return append(*group, ItemKind::File, fileName, false);
}

bool DownloadTree::removeItem(ItemId id) {
    std::lock_guard lock(mutex_);
    Node* node = find(id);
    if (!node || !node->parent) {
        return false;
    }
    // The info, including the index used for erasing, is taken while the node still exists;
    // listeners receive it after the removal.
    ItemInfo info = infoOf(*node);
    auto& siblings = node->parent->children;
    forget(*node);
    siblings.erase(siblings.begin() + info.index);
    notify({TreeChange::Type::Removed, info, false});
    return true;
}

bool DownloadTree::renameItem(ItemId id, std::string_view text) {
    std::lock_guard lock(mutex_);
    Node* node = find(id);
    if (!node || !node->parent) {
        return false;
    }
    node->text = std::string(text);
    notify({TreeChange::Type::Renamed, infoOf(*node), false});
    return true;
}

bool DownloadTree::moveBy(ItemId id, int step) {
    std::lock_guard lock(mutex_);
    Node* node = find(id);
    if (!node || !node->parent) {
        return false;
    }
    auto& siblings = node->parent->children;
    const int from = node->indexInParent();
    // Example: an item at index 0 with step -1 gives -1 and the move is refused; otherwise it
    // swaps with its neighbour and listeners get its new index.
    const int to = from + step;
    if (to < 0 || to >= static_cast<int>(siblings.size())) {
        return false;
    }
    std::swap(siblings[from], siblings[to]);
    notify({TreeChange::Type::Moved, infoOf(*node), false});
    return true;
}

bool DownloadTree::moveItemUp(ItemId id) {
    return moveBy(id, -1);
}

bool DownloadTree::moveItemDown(ItemId id) {
    return moveBy(id, 1);
}

void DownloadTree::clear() {
    std::lock_guard lock(mutex_);
    // The cursor names are kept, but with no nodes left they resolve to nothing until items with
    // those names are added again.
    root_->children.clear();
    index_.clear();
    notify({TreeChange::Type::Cleared, {}, false});
}

std::optional<ItemInfo> DownloadTree::item(ItemId id) const {
    std::lock_guard lock(mutex_);
    Node* node = find(id);
    if (!node || !node->parent) {
        return std::nullopt;
    }
    return infoOf(*node);
}

std::vector<ItemInfo> DownloadTree::children(ItemId parent) const {
    std::lock_guard lock(mutex_);
    // Parent 0 lists the root's children, the servers.
    const Node* node = parent == 0 ? root_.get() : find(parent);
    std::vector<ItemInfo> result;
    if (node) {
        for (const auto& child : node->children) {
            result.push_back(infoOf(*child));
        }
    }
    return result;
}

ItemId DownloadTree::findServerItem(std::string_view address) const {
    std::lock_guard lock(mutex_);
    Node* server = firstChildNamed(*root_, address);
    return server ? server->id : 0;
}

ItemId DownloadTree::findGroupItem(std::string_view address, std::string_view groupName) const {
    std::lock_guard lock(mutex_);
    Node* server = firstChildNamed(*root_, address);
    Node* group = server ? firstChildNamed(*server, groupName) : nullptr;
    return group ? group->id : 0;
}

DownloadTree::Node* DownloadTree::currentServerNode() const {
    return firstChildNamed(*root_, serverName_);
}

DownloadTree::Node* DownloadTree::currentGroupNode() const {
    Node* server = currentServerNode();
    return server ? firstChildNamed(*server, groupName_) : nullptr;
}

void DownloadTree::FirstServer() {
    std::lock_guard lock(mutex_);
    serverName_ = root_->children.empty() ? std::string() : root_->children.front()->text;
    firstGroupLocked();
}

void DownloadTree::FirstGroup() {
    std::lock_guard lock(mutex_);
    firstGroupLocked();
}

void DownloadTree::firstGroupLocked() {
    Node* server = currentServerNode();
    if (!server) {
        // Falls back to the first root item once; if that cannot be found by its own text
        // either, the cursor is cleared.
        serverName_ = root_->children.empty() ? std::string() : root_->children.front()->text;
        server = currentServerNode();
    }
    // Example: a first server with empty text is not found by firstChildNamed, so both names are
    // cleared.
    if (!server) {
        serverName_.clear();
        groupName_.clear();
        return;
    }
    // The group name becomes the first child's text, or empty when the server has no groups.
    groupName_ = server->children.empty() ? std::string() : server->children.front()->text;
}

std::optional<std::string> DownloadTree::NextServer() {
    std::lock_guard lock(mutex_);
    Node* server = currentServerNode();
    const int index = server ? server->indexInParent() : -1;
    // The next server is chosen by position after the named node; at the end, or when the current
    // name resolves to nothing, both names are cleared.
    if (index < 0 || index + 1 >= static_cast<int>(root_->children.size())) {
        serverName_.clear();
        groupName_.clear();
        return std::nullopt;
    }
    // The group name is not reset here; FirstGroup picks the new server's first group.
    serverName_ = root_->children[index + 1]->text;
    return serverName_;
}

std::optional<std::string> DownloadTree::NextGroup() {
    std::lock_guard lock(mutex_);
    Node* group = currentGroupNode();
    const int index = group ? group->indexInParent() : -1;
    // The index test comes first, so group->parent is read only when a group was found.
    if (index < 0 || index + 1 >= static_cast<int>(group->parent->children.size())) {
        groupName_.clear();
        return std::nullopt;
    }
    groupName_ = group->parent->children[index + 1]->text;
    return groupName_;
}

// The download list is read under its guard, taken before the tree's own lock as every
// thread that holds both takes them.
ServerEntry* DownloadTree::CurrentServerEntry(const Settings& settings) const {
    std::shared_lock listLock(settings.guard);
    std::lock_guard lock(mutex_);
    // The node is checked in the tree first, then the matching entry is looked up by name in the
    // settings list.
    return currentServerNode() ? settings.findServer(serverName_) : nullptr;
}

GroupEntry* DownloadTree::CurrentGroupEntry(const Settings& settings) const {
    std::shared_lock listLock(settings.guard);
    std::lock_guard lock(mutex_);
    if (!currentGroupNode()) {
        return nullptr;
    }
    ServerEntry* server = settings.findServer(serverName_);
    return server ? FindGroup(*server, groupName_) : nullptr;
}

bool DownloadTree::AddFileToCurrentGroup(std::string_view fileName) {
    std::lock_guard lock(mutex_);
    Node* group = currentGroupNode();
    if (!group) {
        return false;
    }
    // Unlike addFile, the group comes from the cursor, and the new item's id is not returned.
    append(*group, ItemKind::File, fileName, false);
    return true;
}

bool DownloadTree::IsCurrentServerItem(ItemId id) const {
    std::lock_guard lock(mutex_);
    Node* server = currentServerNode();
    return server && server->id == id;
}

bool DownloadTree::IsCurrentGroupItem(ItemId id) const {
    std::lock_guard lock(mutex_);
    Node* group = currentGroupNode();
    return group && group->id == id;
}

std::string DownloadTree::currentServerName() const {
    std::lock_guard lock(mutex_);
    return serverName_;
}

std::string DownloadTree::currentGroupName() const {
    std::lock_guard lock(mutex_);
    return groupName_;
}

}  // namespace quillmoor::core
