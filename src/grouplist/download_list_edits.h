#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/settings.h"

namespace quillmoor::grouplist {

// The rules by which servers and groups enter the download list, shared by the dialogs, the
// tree's commands and the headless front end. The caller holds the record's guard.

// The non-empty words of the text, split at blanks.
std::vector<std::string> splitAtBlanks(std::string_view text);

// The first word of `groupsText` that the server with exactly this address already has as a
// group, compared exactly as typed; none when there is no such server or no such word.
std::optional<std::string> findIncludedGroup(const core::Settings& settings,
                                             const std::string& address,
                                             const std::string& groupsText);
// "%s is already included for %s"
std::string alreadyIncludedMessage(const std::string& group, const std::string& address);

enum class NewServerResult { Added, AlreadyListed, NoAddress };

// New Host: an address already in the list is refused; otherwise a server takes the text up
// to its first "," as address and the user name and password (at most 31 characters each),
// and is appended.
NewServerResult addNewServer(core::Settings& settings, const std::string& address,
                             const std::string& userName, const std::string& password);
// "Server %s already exists in the download list"
std::string serverExistsMessage(const std::string& address);

// New Group(s): each word, lower-cased, becomes the group line "word,next,cull,Collapsed,
// Include" as the configuration reader parses it, appended to the server. Returns the names
// of the groups added.
std::vector<std::string> addNewGroups(core::ServerEntry& server, const std::string& groupsText,
                                      std::int64_t nextArticle, std::int32_t cullSize);

}  // namespace quillmoor::grouplist
