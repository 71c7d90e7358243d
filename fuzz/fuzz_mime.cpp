/*
 * Feeds arbitrary bytes to MimeMessage::parse and traps when it breaks a promise: at least one
 * part, the input string still its original length, each part's data matching any nonzero size it
 * reports, and every part named without a slash.
 */
#include <cstddef>
#include <cstdint>
#include <string>

#include "decode/mime_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    quillmoor::decode::MimeMessage message;
    const int parts = message.parse(text);
    if (parts < 1 || text.size() != size) {
        __builtin_trap();
    }
    for (int i = 0; i < parts; ++i) {
        const auto bytes = message.getPartData(i);
        // A size of 0 is allowed to differ from the data's length.
        if (message.getPartSize(i) != 0 &&
            static_cast<std::size_t>(message.getPartSize(i)) != bytes.size()) {
            __builtin_trap();
        }
        if (message.getPartFileName(i).empty() ||
            message.getPartFileName(i).find('/') != std::string::npos) {
            __builtin_trap();  // every part is named, and never with a path
        }
    }
    return 0;
}
