#pragma once

#include <cstddef>
#include <string_view>

#include "decode/byte_block.h"

namespace quillmoor::decode {

// Decodes MIME base64 text the tolerant way news articles need: every character outside the
// alphabet is skipped, "=" ends the data. A group cut short by the end of the text is dropped,
// except that the last value of a group may be missing.
ByteBlock decodeBase64(std::string_view text);

// The same over text that arrives in pieces. Each call decodes what it can be sure of and
// says how much text it is done with; the caller hands the rest in again with what follows.
struct Base64Step {
    std::size_t consumed = 0;  // characters done with
    std::size_t produced = 0;  // bytes written to `out`
    bool ended = false;        // the data ended: nothing after this is decoded
};
// `out` must hold base64StepCapacity(text.size()) bytes. `last`: no text follows.
Base64Step decodeBase64Step(std::string_view text, bool last, unsigned char* out);
constexpr std::size_t base64StepCapacity(std::size_t length) {
    return length / 4 * 3 + 80;
}

}  // namespace quillmoor::decode
