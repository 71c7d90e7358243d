/*
 * Looks up and edits the settings record's server and group lists, which own their entries through
 * unique_ptr, parses a server line and copies configuration values. Index-based operations check
 * bounds and report an out-of-range index by returning false or null without touching the list.
 * Only snapshotValues takes the record's guard; every other function here leaves locking to its
 * caller.
 */
#include "core/settings.h"

#include <utility>

namespace quillmoor::core {

namespace {

template <typename T>
bool swapAt(std::vector<std::unique_ptr<T>>& list, int first, int second) {
    const int count = static_cast<int>(list.size());
    // Both positions must be in range; a move past either end returns false and leaves the list as
    // it is, e.g. MoveServerDown on the last of 3 servers asks for index 3.
    if (first < 0 || second < 0 || first >= count || second >= count) {
        return false;
    }
    std::swap(list[first], list[second]);
    return true;
}

template <typename T>
bool removeAt(std::vector<std::unique_ptr<T>>& list, int index) {
    if (index < 0 || index >= static_cast<int>(list.size())) {
        return false;
    }
    // Erasing destroys the owned entry, so any pointer still held to it becomes invalid.
    list.erase(list.begin() + index);
    return true;
}

}  // namespace

ServerEntry* Settings::serverAt(int index) const {
    if (index < 0 || index >= NumServers()) {
        return nullptr;
    }
    // A borrowed pointer; the list keeps ownership.
    return servers[index].get();
}

ServerEntry* Settings::findServer(std::string_view address) const {
    for (const auto& server : servers) {
        if (server->address == address) {
            return server.get();
        }
    }
    return nullptr;
}

bool AddServer(Settings& settings, std::unique_ptr<ServerEntry> server) {
    if (!server) {
        return false;
    }
    settings.servers.push_back(std::move(server));
    return true;
}

bool RemoveServer(Settings& settings, int index) {
    return removeAt(settings.servers, index);
}

bool MoveServerUp(Settings& settings, int index) {
    // Index 0 returns false before any swap is tried: the first entry cannot go higher.
    return index >= 1 && swapAt(settings.servers, index, index - 1);
}

bool MoveServerDown(Settings& settings, int index) {
    return swapAt(settings.servers, index, index + 1);
}

void ClearServers(Settings& settings) {
    settings.servers.clear();
}

void AddGroup(ServerEntry& server, std::unique_ptr<GroupEntry> group) {
    // A null group is ignored silently, whereas AddServer reports a null server by returning
    // false.
    if (group) {
        server.groups.push_back(std::move(group));
    }
}

GroupEntry* GroupAt(const ServerEntry& server, int index) {
    if (index < 0 || index >= server.groupCount()) {
        return nullptr;
    }
    return server.groups[index].get();
}

GroupEntry* FindGroup(const ServerEntry& server, std::string_view name) {
    for (const auto& group : server.groups) {
        if (group->name == name) {
            return group.get();
        }
    }
    return nullptr;
}

bool RemoveGroup(ServerEntry& server, int index) {
    return removeAt(server.groups, index);
}

bool MoveGroupUp(ServerEntry& server, int index) {
    return index >= 1 && swapAt(server.groups, index, index - 1);
}

bool MoveGroupDown(ServerEntry& server, int index) {
    return swapAt(server.groups, index, index + 1);
}

void SetServerLine(ServerEntry& server, std::string_view line) {
    std::string_view address = line;
    std::string_view user;
    std::string_view password;
    // "host,bob,pa,ss" gives address "host", user "bob" and password "pa,ss", since only the first
    // two commas split; "host" alone leaves user and password empty.
    if (auto first = line.find(','); first != std::string_view::npos) {
        address = line.substr(0, first);
        std::string_view rest = line.substr(first + 1);
        user = rest;
        if (auto second = rest.find(','); second != std::string_view::npos) {
            user = rest.substr(0, second);
            password = rest.substr(second + 1);
        }
    }
    // Each part is cut to its capacity: 255 characters for the address, 31 for user and password.
    server.address = cut(address, kMaxNameLength);
    server.userName = cut(user, kMaxCredentialLength);
    server.password = cut(password, kMaxCredentialLength);
}

bool SetUserName(ServerEntry* server, const char* text) {
    if (!server || !text) {
        return false;
    }
    server->userName = cut(text, kMaxCredentialLength);
    return true;
}

bool SetPassword(ServerEntry* server, const char* text) {
    if (!server || !text) {
        return false;
    }
    server->password = cut(text, kMaxCredentialLength);
    return true;
}

void CopySettings(Settings& target, const Settings& source) {
    // Assigning through the base class copies only the SettingsValues part, so the target's
    // servers and guard stay as they were; no lock is taken here.
    static_cast<SettingsValues&>(target) = static_cast<const SettingsValues&>(source);
}

SettingsValues snapshotValues(const Settings& settings) {
    std::shared_lock lock(settings.guard);
    // The return converts the record to a SettingsValues copy while the shared lock is still held;
    // the lock is released only after the copy is made.
    return settings;
}

}  // namespace quillmoor::core
