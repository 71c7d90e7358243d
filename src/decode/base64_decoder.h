#pragma once

#include <string_view>

#include "decode/byte_block.h"

namespace quillmoor::decode {

// Decodes MIME base64 text the tolerant way news articles need: every character outside the
// alphabet is skipped, "=" ends the data. A group cut short by the end of the text is dropped,
// except that the last value of a group may be missing.
ByteBlock decodeBase64(std::string_view text);

}  // namespace quillmoor::decode
