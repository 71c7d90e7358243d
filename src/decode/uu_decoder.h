#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quillmoor::decode {

enum class UuAlphabet { kUu, kXx };

// Decodes the uuencoded (or xxencoded) file that starts at the first line beginning with
// "begin " at or after the cursor, up to its one-character closing line or the end of the
// text, and appends the bytes to `out`. The cursor ends just after the last line read, so a
// following file can be found from there. Lines whose count does not fit their length are
// logged as corrupt and skipped. The bytes go to the sink in pieces of about a megabyte, so a
// large file never sits in memory whole. Returns the number of bytes decoded.
std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     const std::function<void(std::string_view)>& sink);
// The same, appending the bytes to `out`.
std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     std::string& out);

// Decodes the body of an x-uuencode MIME part: the CR LF ended lines after the begin line
// whose count fits their length. Other lines are passed over silently.
std::string decodeMimeUuencode(std::string_view body);

}  // namespace quillmoor::decode
