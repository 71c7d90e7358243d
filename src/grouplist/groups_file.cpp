/*
 * Maps a server address to its groups file, and reads and writes that file. readStoredGroups takes
 * the date from the first line and merges the stored names into a SortedNameList. formatGroupsFile
 * walks the same kind of list, which sorts itself and drops duplicates as it is read, and
 * writeGroupsFile hands the resulting text to an atomic write. formatRefreshLine writes the first
 * line, so the text it puts after "/" is what readStoredGroups later returns as the date.
 */
#include "grouplist/groups_file.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "core/atomic_file.h"
#include "core/c_number.h"

namespace quillmoor::grouplist {

namespace {

// The first line is cut to this many bytes before its line end is stripped and the date is looked
// for.
constexpr std::size_t kFirstLineLength = 79;
constexpr std::size_t kNameLineLength = 4095;

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The text before its first carriage return or line feed.
std::string withoutLineEnd(std::string line) {
    // Cuts at the first carriage return, then at the first line feed; find gives npos when there
    // is none, and min then keeps the whole string.
    line.resize(std::min(line.find('\r'), line.size()));
    line.resize(std::min(line.find('\n'), line.size()));
    return line;
}

}  // namespace

std::string groupsFilePath(const std::string& directory, const std::string& server) {
    // "nntps://host:563" names a file, not a path: its slashes become underscores.
    std::string name = server;
    std::replace(name.begin(), name.end(), '/', '_');
    if (directory.empty()) {
        return name;
    }
    // Adds a separator only when the directory lacks one, so "dir" and "dir/" both give "dir/"
    // followed by the name.
    return directory.back() == '/' ? directory + name : directory + '/' + name;
}

std::optional<std::string> readStoredGroups(const std::string& path, SortedNameList& names) {
    std::ifstream file(path, std::ios::binary);
    std::string line;
    if (!file || !std::getline(file, line)) {
        return std::nullopt;
    }
    line = withoutLineEnd(line.substr(0, kFirstLineLength));
    const std::size_t slash = line.find('/');
    // A date must start with a digit right after the first slash; a line with no slash, or one
    // ending in "/", gives no date and no names are read.
    if (slash == std::string::npos || slash + 1 >= line.size() || !isDigit(line[slash + 1])) {
        return std::nullopt;
    }
    std::string date = line.substr(slash + 1);

    // A file with a date but no count line still gives its date, with no names merged.
    if (!std::getline(file, line)) {
        return date;
    }
    const std::int32_t count = core::parseCLong(line);
    // Stops after count lines or at end of file, whichever comes first; a count of zero or below
    // reads no names.
    for (std::int32_t i = 0; i < count && std::getline(file, line); ++i) {
        std::string name = withoutLineEnd(line.substr(0, kNameLineLength));
        // Names are stored in lower case, so equal names that differ only in case collapse to one
        // when the list settles.
        lowercaseInPlace(name);
        names.insert(std::move(name));
    }
    return date;
}

std::string formatRefreshLine(std::time_t when) {
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm local{};
    localtime_r(&when, &local);
    char text[80];
    // For 27 March 1999 at 09:18:25 this gives "Mar 27 1999/990327 091825": the two-digit year,
    // month and day after the slash, then the time.
    std::snprintf(text, sizeof text, "%s %02d %04d/%02d%02d%02d %02d%02d%02d",
                  kMonths[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900,
                  local.tm_year % 100, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                  local.tm_sec);
    return text;
}

std::string formatGroupsFile(const SortedNameList& names, std::time_t when) {
    // 64 bytes cover the two header lines, and each name adds its length plus a line feed.
    // Iterating the list settles it first, so only names left after duplicates are removed are
    // counted.
    std::size_t size = 64;
    for (const auto& name : names) {
        size += name.size() + 1;
    }
    std::string text;
    text.reserve(size);
    text += formatRefreshLine(when);
    text += '\n';
    text += std::to_string(names.size());
    text += '\n';
    for (const auto& name : names) {
        // Appends up to the first blank; find returns npos when there is none, and append then
        // takes the whole name.
        text.append(name, 0, name.find(' '));
        text += '\n';
    }
    return text;
}

bool writeGroupsFile(const std::string& path, const SortedNameList& names, std::time_t when) {
    return core::writeFileAtomically(path, formatGroupsFile(names, when));
}

}  // namespace quillmoor::grouplist
