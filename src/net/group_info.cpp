/*
 * Builds GroupInfo records from a selected group's names and numbers, normalising both names
 * first.
 */
#include "net/group_info.h"

namespace quillmoor::net {

namespace {

// Only trailing blanks are removed and only ASCII A to Z is lowered: " Alt.Test " becomes "
// alt.test".
std::string normalised(const std::string& name) {
    std::string result = name;
    while (!result.empty() && result.back() == ' ') {
        result.pop_back();
    }
    for (char& c : result) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return result;
}

}  // namespace

GroupInfo makeGroupInfo(const std::string& serverName, const std::string& groupName,
                        std::int64_t count, std::int64_t first, std::int64_t last) {
    GroupInfo info;
    // Either name too short yields the default record, with empty names and zero numbers.
    if (serverName.size() < 4 || groupName.size() < 5) {
        return info;
    }
    info.serverName = normalised(serverName);
    info.groupName = normalised(groupName);
    info.count = count;
    info.first = first;
    info.last = last;
    return info;
}

}  // namespace quillmoor::net
