/*
 * Builds a history entry holding its own copy of the name.
 */
#include "decode/item.h"

#include "decode/text_util.h"

namespace quillmoor::decode {

Item::Item(std::uint32_t size, std::string_view name)
    : size(size), name(copyOrExit(name, "Item::Item(unsigned long,char*)")) {}

}  // namespace quillmoor::decode
