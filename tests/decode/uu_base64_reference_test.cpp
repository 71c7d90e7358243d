// The decoders' fast paths against plain reference decoders, over every line length and over
// text broken at arbitrary places.

#include <gtest/gtest.h>

#include "decode/base64_decoder.h"
#include "decode/uu_decoder.h"
#include "test_encoders.h"

namespace quillmoor::decode {
namespace {

// Decodes one uu line the slow, obvious way: count, then groups, missing characters as 0.
std::string referenceUuLine(const std::string& line) {
    // '!' to '_' map to 1 to 63. Every other character, space and '`' included, maps to 0.
    auto value = [](char c) -> unsigned {
        return c >= '!' && c <= '_' ? static_cast<unsigned>(c - 32) : 0u;
    };
    // The first character gives the byte count: 'M' (77) gives 45.
    const unsigned n = value(line[0]);
    std::string out;
    // Each group of four characters yields three bytes, and characters past the line's end count
    // as 0. With a count of 4, two groups give 6 bytes, and resize trims them to 4.
    for (std::size_t g = 0; out.size() < n; ++g) {
        unsigned v[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = 1 + g * 4 + k;
            v[k] = at < line.size() ? value(line[at]) : 0;
        }
        out += static_cast<char>((v[0] << 2 | v[1] >> 4) & 0xFF);
        out += static_cast<char>((v[1] << 4 | v[2] >> 2) & 0xFF);
        out += static_cast<char>((v[2] << 6 | v[3]) & 0xFF);
    }
    out.resize(n);
    return out;
}

TEST(UudecodeFastPath, MatchesTheReferenceForEveryLineLength) {
    for (std::size_t perLine = 1; perLine <= 63; ++perLine) {
        SCOPED_TRACE(perLine);
        // Five full lines plus a half line: with 10 bytes per line, 55 bytes give five lines of 10
        // and one of 5.
        const std::string data = test::randomBytes(perLine * 5 + perLine / 2, 100 + perLine);
        const std::string lines = test::uuLines(data, perLine);
        std::string expected;
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at);
            expected += referenceUuLine(lines.substr(at, end - at));
            at = end + 2;
        }
        // The encoder's lines are first checked against the reference, so a later failure points
        // at the decoder.
        ASSERT_EQ(expected, data);
        for (const char* ending : {"\r\n", "\n", "\r"}) {
            std::string text = "begin 644 x\r\n" + lines + "`\r\n";
            if (std::string_view(ending) != "\r\n") {
                for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) {
                    text.replace(at, 2, ending);
                }
            }
            std::string out;
            std::size_t cursor = 0;
            // uudecode() appends to out and returns the number of bytes decoded. The cursor must
            // end past the "`" line, having consumed the whole text.
            EXPECT_EQ(uudecode(text, cursor, UuAlphabet::kUu, out), data.size());
            EXPECT_EQ(out, data);
            EXPECT_EQ(cursor, text.size());
        }
    }
}

TEST(UudecodeFastPath, TextEndingInsideTheDataKeepsCompleteLines) {
    const std::string data = test::randomBytes(450, 7);
    const std::string text = "begin 644 x\r\n" + test::uuLines(data, 45);
    // 13 is the length of "begin 644 x\r\n", so every cut from the first data line to the end is
    // tried.
    for (std::size_t cut = 13; cut <= text.size(); ++cut) {
        const std::string part = text.substr(0, cut);
        std::string reference;
        std::size_t at = 13;
        while (at < part.size()) {
            std::size_t end = part.find_first_of("\r\n", at);
            const bool complete = end != std::string::npos;
            const std::string line = part.substr(at, complete ? end - at : std::string::npos);
            if (!line.empty() && line.size() != 1) {
                const unsigned n = static_cast<unsigned>(line[0] - 32);
                // A line counts only when its characters cover its stated count: n <= (length - 1)
                // * 3 / 4. A cut "M" line with 20 data characters covers 15 bytes, not 45, so it
                // is left out.
                if (n > 0 && n <= (line.size() - 1) * 3 / 4) {
                    reference += referenceUuLine(line);
                }
            }
            if (!complete) {
                break;
            }
            // Skips the run of CR and LF characters to the next line; npos ends the loop.
            at = part.find_first_not_of("\r\n", end);
        }
        std::string out;
        std::size_t cursor = 0;
        uudecode(part, cursor, UuAlphabet::kUu, out);
        ASSERT_EQ(out, reference) << "cut at " << cut;
    }
}

TEST(Base64FastPath, MatchesCleanDecodingWithNoiseAndAnyLineLength) {
    std::mt19937 random(5);
    for (int round = 0; round < 200; ++round) {
        const std::string data = test::randomBytes(random() % 300, round);
        // The second argument to base64 is a multiple of 4 between 4 and 80.
        std::string text = test::base64(data, 4 * (1 + random() % 20));
        // Characters outside the alphabet anywhere before the padding change nothing.
        const std::size_t noise = random() % 5;
        for (std::size_t i = 0; i < noise; ++i) {
            // Noise goes before the first "=" and never into the last two characters; with no "=",
            // find returns npos and the limit is size - 2. A limit of 0 leaves no room, so
            // insertion stops.
            const std::size_t limit = std::min(text.find('='), text.size() - 2);
            if (limit == 0) {
                break;
            }
            const std::size_t at = random() % limit;
            text.insert(at, 1, "\t *!\r\n"[random() % 6]);
        }
        SCOPED_TRACE(text);
        // Tab, space, "*", "!", CR and LF inserted before the padding must leave the decoded bytes
        // unchanged.
        EXPECT_EQ(decodeBase64(text).view(), data);
    }
}

}  // namespace
}  // namespace quillmoor::decode
