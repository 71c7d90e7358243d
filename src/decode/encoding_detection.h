#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::decode {

enum class EncodingKind { kUuencode = 0, kXxencode = 1, kMime = 2, kNone = 3 };

// Decides how the text is encoded by looking at its first 100 lines: a line with
// "Content-Transfer-Encoding" before any begin line means MIME; after a begin line, the first
// line with a character of the uu alphabet that xxencode lacks means uuencode, and one with a
// small letter means xxencode. A caller that knows the text holds no carriage return says so
// with `mayHoldCr` false, which spares a search through all of it.
EncodingKind detectEncoding(std::string_view text, bool mayHoldCr = true);

// The name on the first begin line: the text after the mode field, cleaned. None when there is
// no begin, no mode field or nothing after it.
std::optional<std::string> findUuFileName(std::string_view text);

// The first of the name= or filename= parameters (in a fixed order of preference), cleaned.
std::optional<std::string> findMimeStyleFileName(std::string_view text);

}  // namespace quillmoor::decode
