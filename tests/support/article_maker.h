/*
 * Builds material for test posts: seeded random bytes, a uuencoded body carrying them, and a
 * newline count. mt19937 gives the same bytes for the same seed, so a test can rebuild the
 * original and compare it with what was decoded.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

namespace quillmoor::test {

// Seeded random bytes, the originals of test posts.
inline std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string data(size, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(random() & 0xff);
    }
    return data;
}

// A uuencoded body ("begin 644 name" ... "end"), lines ending in "\n".
inline std::string uuencode(const std::string& name, const std::string& data) {
    // A zero six-bit value is written as a backquote rather than a space. The same rule gives the
    // zero-length end line.
    auto code = [](unsigned value) { return static_cast<char>(value ? 32 + value : '`'); };
    std::string text = "begin 644 " + name + "\n";
    for (std::size_t start = 0; start < data.size(); start += 45) {
        // Each line covers at most 45 bytes, so 100 bytes make lines of 45, 45 and 10. The length
        // character for 45 is 32 + 45 = 77.
        const std::size_t length = std::min<std::size_t>(45, data.size() - start);
        text += code(static_cast<unsigned>(length));
        for (std::size_t i = 0; i < length; i += 3) {
            unsigned char b[3] = {0, 0, 0};
            // A short final group is padded with zero bytes, so it still yields four characters.
            for (std::size_t k = 0; k < 3 && i + k < length; ++k) {
                b[k] = static_cast<unsigned char>(data[start + i + k]);
            }
            text += code(b[0] >> 2);
            text += code(((b[0] & 3) << 4) | (b[1] >> 4));
            text += code(((b[1] & 15) << 2) | (b[2] >> 6));
            text += code(b[2] & 63);
        }
        text += '\n';
    }
    return text + "`\nend\n";
}

inline int countLines(const std::string& text) {
    int lines = 0;
    for (char c : text) {
        lines += c == '\n';
    }
    return lines;
}

}  // namespace quillmoor::test
