#include <cstddef>
#include <cstdint>
#include <string>

#include "decode/header.h"

// Every answer of a Header over arbitrary header text; the first byte picks a filter length.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    quillmoor::decode::Header header(text);
    header.getLines();
    header.getSubject();
    header.getFrom();
    if (header.isMultiPart() && header.getPartNumber() < 1) {
        __builtin_trap();  // a multipart answer always has a part number of at least 1
    }
    header.getPartTotal();
    header.getPartName();
    header.getPartLine();
    std::string filter = text.substr(0, size > 0 ? data[0] % 16 : 0);
    header.containsText(filter);
    quillmoor::decode::isPartArticle(text);
    return 0;
}
