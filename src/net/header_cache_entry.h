#pragma once

#include <cstdint>
#include <string>

namespace quillmoor::net {

// One entry of an XHDR reply: the article number (0 = empty) and, depending on the request,
// its line count or its subject (at most 1023 characters).
struct HeaderCacheEntry {
    std::int64_t article = 0;
    std::int32_t lines = 0;
    std::string subject;
};

}  // namespace quillmoor::net
