#pragma once

#include <ctime>
#include <optional>
#include <string>

#include "grouplist/sorted_name_list.h"

namespace quillmoor::grouplist {

// A server's groups file: a first line with the time of writing, "Mar 27 1999/990327 091825",
// whose part after "/" is the date for NEWGROUPS; a line with the count; then the names, one a
// line, lower case, sorted by bytes, each once.

// The file named like the server, in `directory` (the current directory when it is empty);
// each "/" of the address (as in "nntps://host") is written "_".
std::string groupsFilePath(const std::string& directory, const std::string& server);

// Reads the stored file at the start of a retrieval. Returns its NEWGROUPS date; only a file
// with a date has its names merged into `names`. No file, or a first line without a date
// after "/", gives none.
std::optional<std::string> readStoredGroups(const std::string& path, SortedNameList& names);

// The first line for the local time `when`, without its line end. Month names are the
// English ones whatever the locale, so that every reader of the file can parse them.
std::string formatRefreshLine(std::time_t when);

// The whole file; each name is written up to its first blank.
std::string formatGroupsFile(const SortedNameList& names, std::time_t when);

// Replaces the file atomically; false when it could not be written (the old one stays).
bool writeGroupsFile(const std::string& path, const SortedNameList& names, std::time_t when);

}  // namespace quillmoor::grouplist
