#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quillmoor::decode {

// One entry of the decoded-file history: a file's size and its cleaned name as found in the
// article, before any numbering.
struct Item {
    Item(std::uint32_t size, std::string_view name);

    std::uint32_t size;
    std::string name;
};

}  // namespace quillmoor::decode
