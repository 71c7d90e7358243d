#include "decode/uu_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "core/log.h"
#include "decode/line_scan.h"
#include "decode/vector_decode.h"

namespace quillmoor::decode {

namespace {

// Bit set in a table entry for the two line-end characters, so one OR over a line's
// characters tells whether the line was shorter than its count promised.
constexpr std::uint16_t kLineEnd = 0x100;

constexpr std::size_t kChunk = 1u << 18;
// What an "M" line gives: the count most encoders put on every line but the last.
constexpr std::size_t kFullLineBytes = 45;
// Room behind the chunk for one line of the longest count and for the vector stores.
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


inline void putGroup(unsigned char* o, unsigned a, unsigned b, unsigned c, unsigned d) {
    o[0] = static_cast<unsigned char>(a << 2 | b >> 4);
    o[1] = static_cast<unsigned char>(b << 4 | c >> 2);
    o[2] = static_cast<unsigned char>(c << 6 | d);
}

}  // namespace

UuStreamDecoder::UuStreamDecoder(UuAlphabet alphabet, ByteOutput& output)
    : table_(alphabet == UuAlphabet::kUu ? kUuTable.data() : kXxTable.data()),
      vector_(alphabet == UuAlphabet::kUu ? vectorLevel() : VectorLevel::kScalar),
      output_(output) {}

std::size_t UuStreamDecoder::feed(std::string_view text, bool last) {
    if (done_) {
        return 0;
    }
    std::size_t at = 0;
    if (!begun_) {
        at = seekBegin(text, last);
        if (!begun_) {
            return at;
        }
        if (!chunk_) {
            takeRoom();
        }
    }
    return at + decodeLines(text.substr(at), last);
}

std::size_t UuStreamDecoder::seekBegin(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (std::size_t s = 0;;) {
        s = skipLineEnds(p, s, n);
        if (s >= n) {
            done_ = last;
            return n;
        }
        const std::size_t e = lineEndFrom(p, s, n);
        if (e == n && !last) {
            return s;
        }
        if (e - s >= 6 && std::memcmp(p + s, "begin ", 6) == 0) {
            begun_ = true;
            return e;
        }
        s = e;
    }
}

std::size_t UuStreamDecoder::decodeLines(std::string_view text, bool last) {
    const char* p = text.data();
    const std::size_t n = text.size();
    for (std::size_t s = 0;;) {
        s = skipLineEnds(p, s, n);
        if (s >= n) {
            done_ = last;
            return n;
        }
        // Fast paths: a line exactly as long as its count asks for, ended by a line end; runs
        // of full-length lines at once where the processor can.
        if (vector_ != VectorLevel::kScalar && p[s] == 'M') {
            std::size_t lines;
            const std::size_t room = (limit_ - std::min(limit_, written_)) / kFullLineBytes + 1;
            const std::size_t read =
                decodeUuFullLines(vector_, p + s, n - s, room, chunk_ + written_, lines);
            if (lines > 0) {
                written_ += lines * kFullLineBytes;
                flushIfFull();
                s += read;
                continue;
            }
        }
        const unsigned count = table_[static_cast<unsigned char>(p[s])] & 0xFF;
        const std::size_t groups = (count + 2) / 3;
        const std::size_t after = s + 1 + groups * 4;
        if (count > 0 && (after < n ? isLineEnd(p[after]) : after == n && last)) {
            unsigned char* o = chunk_ + written_;
            unsigned seen = 0;
            const char* q = p + s + 1;
            for (std::size_t g = 0; g < groups; ++g, q += 4, o += 3) {
                const unsigned a = table_[static_cast<unsigned char>(q[0])];
                const unsigned b = table_[static_cast<unsigned char>(q[1])];
                const unsigned c = table_[static_cast<unsigned char>(q[2])];
                const unsigned d = table_[static_cast<unsigned char>(q[3])];
                seen |= a | b | c | d;
                putGroup(o, a & 63, b & 63, c & 63, d & 63);
            }
            if (!(seen & kLineEnd)) {
                written_ += count;
                flushIfFull();
                s = after;
                continue;
            }
            // A line end inside: the line is shorter than the count says; read it normally.
        }
        const std::size_t e = lineEndFrom(p, s, n);
        if (e == n && !last) {
            return s;
        }
        if (e - s == 1) {
            // The closing line; the caller goes on after the line ends that follow it.
            const std::size_t next = skipLineEnds(p, e, n);
            if (next == n && !last) {
                return s;
            }
            done_ = true;
            return next;
        }
        decodeSlowLine(text.substr(s, e - s));
        s = e;
    }
}

void UuStreamDecoder::decodeSlowLine(std::string_view line) {
    const std::size_t capacity = ((line.size() - 1) * 3) / 4;
    const unsigned lineCount = table_[static_cast<unsigned char>(line[0])] & 0xFF;
    if (lineCount == 0 || lineCount > capacity) {
        core::LogLine("Corrupt binary data, only %d octets, should be %d.",
                      static_cast<int>(capacity), static_cast<int>(lineCount));
        core::LogLine("Data: %.*s", static_cast<int>(line.size() - 1), line.data() + 1);
        return;
    }
    // Characters missing at the end of the line count as 0.
    const std::size_t lineGroups = (lineCount + 2) / 3;
    unsigned char* o = chunk_ + written_;
    for (std::size_t g = 0; g < lineGroups; ++g, o += 3) {
        unsigned v[4];
        for (std::size_t k = 0; k < 4; ++k) {
            const std::size_t at = 1 + g * 4 + k;
            v[k] = at < line.size() ? table_[static_cast<unsigned char>(line[at])] & 63 : 0;
        }
        putGroup(o, v[0], v[1], v[2], v[3]);
    }
    written_ += lineCount;
    flushIfFull();
}

// A line gives at most 63 bytes (plus two of its last group), and the vector stores reach a
// little further: the chunk is handed on before it could overflow, so the loops store whole
// groups without checks.
void UuStreamDecoder::takeRoom() {
    const std::span<unsigned char> room = output_.room(kChunk + kLineSlack);
    chunk_ = room.data();
    limit_ = room.size() - kLineSlack;
}

void UuStreamDecoder::flushIfFull() {
    if (written_ >= limit_) {
        output_.put(written_);
        total_ += written_;
        written_ = 0;
        takeRoom();
    }
}

std::size_t UuStreamDecoder::finish() {
    if (chunk_) {
        output_.put(written_);
        total_ += written_;
        written_ = 0;
        chunk_ = nullptr;
    }
    return total_;
}

std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     std::string& out) {
    return uudecode(text, cursor, alphabet,
                    [&out](std::string_view bytes) { out.append(bytes.data(), bytes.size()); });
}

std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     const std::function<void(std::string_view)>& sink) {
    FunctionOutput output(sink);
    UuStreamDecoder decoder(alphabet, output);
    cursor += decoder.feed(text.substr(cursor), true);
    return decoder.finish();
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
