#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::net {

// The result of selecting a group: the names as asked for (lowercased, trailing blanks
// removed) and the article range the server reported.
struct GroupInfo {
    std::string serverName;
    std::string groupName;
    std::int64_t count = 0;
    std::int64_t first = 0;
    std::int64_t last = 0;
};

// Builds the record; a server name under 4 characters or a group name under 5 gives a record
// without names and with zero numbers.
GroupInfo makeGroupInfo(const std::string& serverName, const std::string& groupName,
                        std::int64_t count, std::int64_t first, std::int64_t last);

}  // namespace quillmoor::net
