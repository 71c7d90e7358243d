#include "decode/uu_decoder.h"

#include <array>
#include <cstdint>
#include <memory>

#include "core/log.h"

namespace quillmoor::decode {

namespace {

// Bit set in a table entry for the two line-end characters, so one OR over a line's
// characters tells whether the line was shorter than its count promised.
constexpr std::uint16_t kLineEnd = 0x100;

constexpr std::size_t kChunk = 1u << 20;
constexpr std::size_t kLineSlack = 128;

constexpr std::array<std::uint16_t, 256> makeTable(UuAlphabet alphabet) {
    std::array<std::uint16_t, 256> table{};
    if (alphabet == UuAlphabet::kUu) {
        for (int c = '!'; c <= '_'; ++c) {
            table[c] = static_cast<std::uint16_t>(c - 32);
        }
    } else {
        table['+'] = 0;
        table['-'] = 1;
        for (int c = '0'; c <= '9'; ++c) {
            table[c] = static_cast<std::uint16_t>(c - '0' + 2);
        }
        for (int c = 'A'; c <= 'Z'; ++c) {
            table[c] = static_cast<std::uint16_t>(c - 'A' + 12);
        }
        for (int c = 'a'; c <= 'z'; ++c) {
            table[c] = static_cast<std::uint16_t>(c - 'a' + 38);
        }
    }
    table['\r'] = kLineEnd;
    table['\n'] = kLineEnd;
    return table;
}

constexpr auto kUuTable = makeTable(UuAlphabet::kUu);
constexpr auto kXxTable = makeTable(UuAlphabet::kXx);

inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

inline void putGroup(unsigned char* o, unsigned a, unsigned b, unsigned c, unsigned d) {
    o[0] = static_cast<unsigned char>(a << 2 | b >> 4);
    o[1] = static_cast<unsigned char>(b << 4 | c >> 2);
    o[2] = static_cast<unsigned char>(c << 6 | d);
}

class LineReader {
public:
    LineReader(std::string_view text, std::size_t& cursor) : text_(text), cursor_(cursor) {}

    // The next non-empty line; false at the end of the text.
    bool next(std::string_view& line) {
        const std::size_t n = text_.size();
        std::size_t s = cursor_;
        while (s < n && isLineEnd(text_[s])) {
            ++s;
        }
        if (s >= n) {
            cursor_ = n;
            return false;
        }
        std::size_t e = s;
        while (e < n && !isLineEnd(text_[e])) {
            ++e;
        }
        line = text_.substr(s, e - s);
        skipLineEnds(e);
        return true;
    }

    // Moves the cursor over a line that ends at `end` (checked by the caller).
    void skipLineEnds(std::size_t end) {
        while (end < text_.size() && isLineEnd(text_[end])) {
            ++end;
        }
        cursor_ = end;
    }

    std::size_t lineStart() const {
        std::size_t s = cursor_;
        while (s < text_.size() && isLineEnd(text_[s])) {
            ++s;
        }
        return s;
    }

private:
    std::string_view text_;
    std::size_t& cursor_;
};

}  // namespace

std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     std::string& out) {
    return uudecode(text, cursor, alphabet,
                    [&out](std::string_view bytes) { out.append(bytes.data(), bytes.size()); });
}

std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     const std::function<void(std::string_view)>& sink) {
    const auto& table = alphabet == UuAlphabet::kUu ? kUuTable : kXxTable;
    LineReader reader(text, cursor);
    std::string_view line;
    for (;;) {
        if (!reader.next(line)) {
            return 0;
        }
        if (line.substr(0, 6) == "begin ") {
            break;
        }
    }

    // A line gives at most 63 bytes (plus two of its last group): the chunk is handed on
    // before it could overflow, so the loops store whole groups without checks.
    // Left uninitialised: every byte handed on has been written first.
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[kChunk + kLineSlack]);
    unsigned char* const base = chunk.get();
    std::size_t written = 0;
    std::size_t total = 0;
    auto flushIfFull = [&] {
        if (written >= kChunk) {
            sink(std::string_view(reinterpret_cast<const char*>(base), written));
            total += written;
            written = 0;
        }
    };
    const char* p = text.data();
    const std::size_t n = text.size();

    for (;;) {
        const std::size_t s = reader.lineStart();
        if (s >= n) {
            cursor = n;
            break;
        }
        // Fast path: a line exactly as long as its count asks for, ended by a line end.
        const unsigned count = table[static_cast<unsigned char>(p[s])] & 0xFF;
        const std::size_t groups = (count + 2) / 3;
        const std::size_t want = 1 + groups * 4;
        if (count > 0 && s + want <= n && (s + want == n || isLineEnd(p[s + want])) && want > 1) {
            unsigned seen = 0;
            unsigned char* o = base + written;
            const char* q = p + s + 1;
            for (std::size_t g = 0; g < groups; ++g, q += 4, o += 3) {
                const unsigned a = table[static_cast<unsigned char>(q[0])];
                const unsigned b = table[static_cast<unsigned char>(q[1])];
                const unsigned c = table[static_cast<unsigned char>(q[2])];
                const unsigned d = table[static_cast<unsigned char>(q[3])];
                seen |= a | b | c | d;
                putGroup(o, a & 63, b & 63, c & 63, d & 63);
            }
            if (!(seen & kLineEnd)) {
                written += count;
                flushIfFull();
                reader.skipLineEnds(s + want);
                continue;
            }
            // A line end inside: the line is shorter than the count says; read it normally.
        }
        reader.next(line);
        if (line.size() == 1) {
            break;  // the closing line
        }
        const std::size_t capacity = ((line.size() - 1) * 3) / 4;
        const unsigned lineCount = table[static_cast<unsigned char>(line[0])] & 0xFF;
        if (lineCount == 0 || lineCount > capacity) {
            core::LogLine("Corrupt binary data, only %d octets, should be %d.",
                          static_cast<int>(capacity), static_cast<int>(lineCount));
            core::LogLine("Data: %.*s", static_cast<int>(line.size() - 1), line.data() + 1);
            continue;
        }
        // Characters missing at the end of the line count as 0.
        const std::size_t lineGroups = (lineCount + 2) / 3;
        unsigned char* o = base + written;
        for (std::size_t g = 0; g < lineGroups; ++g, o += 3) {
            unsigned v[4];
            for (std::size_t k = 0; k < 4; ++k) {
                const std::size_t at = 1 + g * 4 + k;
                v[k] = at < line.size() ? table[static_cast<unsigned char>(line[at])] & 63 : 0;
            }
            putGroup(o, v[0], v[1], v[2], v[3]);
        }
        written += lineCount;
        flushIfFull();
    }
    if (written > 0) {
        sink(std::string_view(reinterpret_cast<const char*>(base), written));
        total += written;
    }
    return total;
}

std::string decodeMimeUuencode(std::string_view body) {
    std::string out;
    const std::size_t begin = body.find("begin ");
    if (begin == std::string_view::npos) {
        return out;
    }
    std::size_t pos = body.find("\r\n", begin);
    if (pos == std::string_view::npos) {
        return out;
    }
    pos += 2;
    // Values of data characters: space and backquote 0, "!" to "_" 1 to 63, anything else 63.
    auto value = [](char ch) -> unsigned {
        const auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || c == '`') {
            return 0;
        }
        return c >= '!' && c <= '_' ? c - 32u : 63u;
    };
    for (std::size_t end; (end = body.find("\r\n", pos)) != std::string_view::npos; pos = end + 2) {
        const std::string_view line = body.substr(pos, end - pos);
        if (line.empty()) {
            continue;
        }
        const auto first = static_cast<unsigned char>(line[0]);
        if (first < '!' || first > '_') {
            continue;  // space and backquote count 0, anything else is no count at all
        }
        const std::size_t count = first - 32u;
        if (count > ((line.size() - 1) * 3) / 4) {
            continue;
        }
        const std::size_t groups = std::min((count + 2) / 3, (line.size() - 1) / 4);
        const std::size_t start = out.size();
        out.resize(start + groups * 3);
        auto* o = reinterpret_cast<unsigned char*>(out.data()) + start;
        for (std::size_t g = 0; g < groups; ++g, o += 3) {
            const std::size_t at = 1 + g * 4;
            putGroup(o, value(line[at]), value(line[at + 1]), value(line[at + 2]),
                     value(line[at + 3]));
        }
        out.resize(start + std::min(count, groups * 3));
    }
    return out;
}

}  // namespace quillmoor::decode
