#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::decode {

// AVX2 versions of the inner loops of the uu and base64 decoders. The scalar loops stay the
// reference and serve processors without AVX2; callers ask vectorDecodeAvailable() once.
bool vectorDecodeAvailable();

// Decodes uu lines of the usual full length, "M" and 60 characters giving 45 bytes, one after
// another from the start of `in`: each must be followed by a run of one to three CR or LF and
// hold none itself. Stops before the first line of another form, after `maxLines` lines, or
// where fewer than 65 characters are left to read. Returns the characters read, up to the
// start of the line after the last one decoded; `lines` tells how many were. Writes up to 7
// bytes past the bytes decoded. Characters outside " " to "`" count as 0, as in the scalar
// table.
std::size_t decodeUuFullLines(const char* in, std::size_t available, std::size_t maxLines,
                              unsigned char* out, std::size_t& lines);

// Decodes the longest run of whole groups of four base64 alphabet characters from the start of
// `in`, each with at least one character after it, reading 32 characters at a time and never
// past `available`. Returns the characters decoded (a multiple of four), which gave three
// bytes per group at `out`; writes up to 28 bytes past them.
std::size_t decodeBase64Run(const char* in, std::size_t available, unsigned char* out);

}  // namespace quillmoor::decode
