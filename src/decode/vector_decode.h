#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::decode {

// SSSE3 versions of the inner loops of the uu and base64 decoders. The scalar loops stay the
// reference and serve processors without SSSE3; callers ask vectorDecodeAvailable() once.
bool vectorDecodeAvailable();

// Decodes `groups` (1 to 24) groups of four uu characters at `in` into 3 bytes each at `out`.
// Reads the characters in blocks of 16 (up to 15 past the last group) and writes up to 4
// bytes past the last group. Characters outside " " to "`" count as 0, as in the scalar table.
// Returns whether a CR or LF lies among the groups' characters, in which case the bytes
// written mean nothing.
bool decodeUuGroups(const char* in, unsigned groups, unsigned char* out);

// Decodes blocks of 16 base64 alphabet characters at `in` into 12 bytes each at `out`, up to
// `blocks` blocks, stopping before the first block holding any other character. Writes up to
// 4 bytes past the last block decoded. Returns the number of blocks decoded.
std::size_t decodeBase64Blocks(const char* in, std::size_t blocks, unsigned char* out);

}  // namespace quillmoor::decode
