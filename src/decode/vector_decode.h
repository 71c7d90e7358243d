#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::decode {

// Vector versions of the inner loops of the uu and base64 decoders, in AVX2 and in AVX-512
// (with VBMI). The scalar loops stay the reference and serve processors without either.
// In rising order. kSsse3 serves the yEnc kernel only, for processors without AVX2.
enum class VectorLevel { kScalar, kSsse3, kAvx2, kAvx512 };

// The best level this processor runs.
VectorLevel vectorLevel();

// Decodes uu lines of the usual full length, "M" and 60 characters giving 45 bytes, one after
// another from the start of `in`: each must be followed by a run of one to three CR or LF and
// hold none itself. Stops before the first line of another form, after `maxLines` lines, or
// where fewer than 65 characters are left to read. Returns the characters read, up to the
// start of the line after the last one decoded; `lines` tells how many were. Writes up to 19
// bytes past the bytes decoded. Characters outside " " to "`" count as 0, as in the scalar
// table. `level` must not be kScalar.
std::size_t decodeUuFullLines(VectorLevel level, const char* in, std::size_t available,
                              std::size_t maxLines, unsigned char* out, std::size_t& lines);

// Decodes whole groups of four base64 alphabet characters from the start of `in`, each with at
// least one character after it, passing over runs of CR and LF between groups where an
// alphabet character follows them: the scalar rules decode the same. Stops at anything else,
// at least as far on as reading block after block (of 32 or 64 characters, while one more lies
// beyond) would, never reading past `available`. Returns the characters read; `produced`
// tells the bytes decoded at `out`, which needs room for available / 4 * 3 + 64 bytes.
// `level` must not be kScalar.
std::size_t decodeBase64Run(VectorLevel level, const char* in, std::size_t available,
                            unsigned char* out, std::size_t& produced);

// The best level for the yEnc kernel, whose AVX-512 form also needs VBMI2 (byte compress).
VectorLevel yencVectorLevel();

// Decodes yEnc data from the start of `in`, where no escape is pending; `lineStart` says
// whether in[0] begins a line. Takes blocks (64 characters, 32 in AVX2) while one more
// character lies beyond the block (16 in SSSE3); CR and LF are dropped, "=" escapes the next character, an
// "=" before a line end is dropped. Stops at the first line that begins with "=y" and at the
// first "==" (rare; the scalar rules read them), and never just after an escaping "=".
// Returns the characters read; `produced` tells the bytes decoded at `out`, which needs room
// for as many bytes as characters are read, plus 64. `level` must not be kScalar.
std::size_t decodeYencRun(VectorLevel level, const char* in, std::size_t available, bool lineStart,
                          unsigned char* out, std::size_t& produced);

}  // namespace quillmoor::decode
