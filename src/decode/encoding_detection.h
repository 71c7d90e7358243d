#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::decode {

enum class EncodingKind { kUuencode = 0, kXxencode = 1, kMime = 2, kNone = 3, kYenc = 4 };

// Decides how the text is encoded by looking at its first 100 lines: a line that begins with
// "=ybegin " means yEnc (before the other tests, as it holds "begin "); a line with
// "Content-Transfer-Encoding" before any begin line means MIME; after a begin line, the first
// line with a character of the uu alphabet that xxencode lacks means uuencode, and one with a
// small letter means xxencode. A caller that knows the text holds no carriage return says so
// with `mayHoldCr` false, which spares a search through all of it.
EncodingKind detectEncoding(std::string_view text, bool mayHoldCr = true);

// The same for a saved article, whose lines may end in a bare LF: a line ends at any CR or LF,
// which is what detectEncoding() makes of the article with every LF turned into CR LF. `text`
// may be the start of the article only (`complete` false); then none means that the decision
// lies beyond it.
std::optional<EncodingKind> detectSavedEncoding(std::string_view text, bool complete);

// The name on the first begin line: the text after the mode field, cleaned. None when there is
// no begin, no mode field or nothing after it.
std::optional<std::string> findUuFileName(std::string_view text);
// The same over the start of a text (`complete` false): false when the answer may lie beyond
// it, else true with the answer in `name`.
bool findUuFileNameIn(std::string_view text, bool complete, std::optional<std::string>& name);

// The first of the name= or filename= parameters (in a fixed order of preference), cleaned.
std::optional<std::string> findMimeStyleFileName(std::string_view text);

}  // namespace quillmoor::decode
