#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillmoor::core {

// Capacities of the record's texts, in characters.
inline constexpr std::size_t kMaxNameLength = 255;
inline constexpr std::size_t kMaxCredentialLength = 31;
inline constexpr std::size_t kMaxPathLength = 2047;

// One newsgroup of a server. A new entry is all zero: included and expanded.
struct GroupEntry {
    std::string name;
    std::int64_t nextArticle = 0;  // last article handled; -n asks for the n newest
    std::int32_t cullSize = 0;     // minimum "Lines:" of a single-part article; 0 = none
    int skip = 0;
    int collapsed = 0;

    bool operator==(const GroupEntry&) const = default;
};

// One news server with its ordered groups. Entries are held by pointer so that a run's
// threads may keep a reference to the current server and group while the list grows.
struct ServerEntry {
    std::vector<std::unique_ptr<GroupEntry>> groups;
    std::string address;
    std::string userName;
    std::string password;  // plain in memory; protected in the configuration file

    int groupCount() const { return static_cast<int>(groups.size()); }
};

// The configuration values in file order.
struct SettingsValues {
    std::string OutputDir;
    std::string PartsDir;
    std::string NetscapeDir;
    std::string FilterFile;
    std::string LogFile;
    std::string PostProcessCommand;

    std::int32_t MaxDownloadSize = 0;
    std::int32_t MaxNumArticles = 0;
    std::int32_t MaxPartAge = 7;
    std::int32_t LineCullAmount = 5;
    std::int32_t SmallIcons = 0;
    std::int32_t HeaderCacheSize = 16;
    std::int32_t ThreadPriority = 0;
    std::int32_t FilteringEnabled = 0;
    std::int32_t PartsEnabled = 0;
    std::int32_t MaxNumParts = 0;
    std::int32_t PostProcessEnabled = 0;
    std::int32_t LoggingEnabled = 0;
    std::int32_t ViewAllFiles = 0;
    std::int32_t HideOnMin = 0;
    std::int32_t UnAttendedMode = 0;
    std::int32_t NumLoops = 0;
    std::int32_t InterLoopWait = 0;
    double BandWidthLimit = 1000.0;
};

// The settings record: the configuration values, then the download list.
// The list operations are not thread-safe. When a run's threads share the record with the
// window, `guard` keeps them apart: the window holds it exclusively while it changes values
// or the list and shared while it reads them; a run reads values through snapshotValues and
// moves a harvest position under it exclusively.
struct Settings : SettingsValues {
    std::vector<std::unique_ptr<ServerEntry>> servers;
    mutable std::shared_mutex guard;

    Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The list's length; kept derived so that it can never disagree with the list.
    int NumServers() const { return static_cast<int>(servers.size()); }

    ServerEntry* serverAt(int index) const;
    // The first server whose address equals the text exactly, or none.
    ServerEntry* findServer(std::string_view address) const;
};

bool AddServer(Settings& settings, std::unique_ptr<ServerEntry> server);
bool RemoveServer(Settings& settings, int index);
bool MoveServerUp(Settings& settings, int index);
bool MoveServerDown(Settings& settings, int index);
void ClearServers(Settings& settings);

void AddGroup(ServerEntry& server, std::unique_ptr<GroupEntry> group);
GroupEntry* GroupAt(const ServerEntry& server, int index);
// The first group of the server whose name equals the text exactly, or none.
GroupEntry* FindGroup(const ServerEntry& server, std::string_view name);
bool RemoveGroup(ServerEntry& server, int index);
bool MoveGroupUp(ServerEntry& server, int index);
bool MoveGroupDown(ServerEntry& server, int index);

// Splits "address,user,password" at its first two commas; missing parts become empty.
void SetServerLine(ServerEntry& server, std::string_view line);
bool SetUserName(ServerEntry* server, const char* text);
bool SetPassword(ServerEntry* server, const char* text);

// Copies the configuration values (not the download list) from source into target.
void CopySettings(Settings& target, const Settings& source);

// A consistent copy of the values, taken under the record's guard.
SettingsValues snapshotValues(const Settings& settings);

// The first `limit` characters of the text.
inline std::string cut(std::string_view text, std::size_t limit) {
    return std::string(text.substr(0, limit));
}

}  // namespace quillmoor::core
