#include "decode/base64_decoder.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "decode/vector_decode.h"

namespace quillmoor::decode {

namespace {

constexpr std::uint8_t kSkip = 0x80;
constexpr std::uint8_t kPad = 0x40;

constexpr std::array<std::uint8_t, 256> makeTable() {
    std::array<std::uint8_t, 256> table{};
    for (auto& v : table) {
        v = kSkip;
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    table['='] = kPad;
    return table;
}

constexpr auto kTable = makeTable();

inline std::uint8_t valueOf(char c) {
    return kTable[static_cast<unsigned char>(c)];
}

}  // namespace

// Where the end of the text decides what happens (a group needs a character after it; a group
// the text cuts short is dropped), a call that is not the last stops before the group and
// leaves it for the next call: the decoding from any group start depends only on the text from
// there on.
Base64Step decodeBase64Step(std::string_view text, bool last, unsigned char* out) {
    const char* p = text.data();
    const std::size_t n = text.size();
    unsigned char* o = out;
    std::size_t pos = 0;
    const VectorLevel vector = vectorLevel();

    // Finds the next alphabet character or "=" from `from`; n when the text ends first.
    auto search = [&](std::size_t from) {
        while (from < n && (valueOf(p[from]) & kSkip)) {
            ++from;
        }
        return from;
    };
    auto valueAt = [&](std::size_t at) -> unsigned {
        return at < n && valueOf(p[at]) < 64 ? valueOf(p[at]) : 0;
    };
    auto step = [&](std::size_t consumed, bool ended) {
        return Base64Step{consumed, static_cast<std::size_t>(o - out), ended};
    };

    for (;;) {
        if (pos >= n) {
            return step(n, last);
        }
        if (p[pos] == '=') {
            return step(pos, true);
        }
        // Fast path: four alphabet characters in a row with at least one character after them
        // give a full group and the next group starts right behind them; whole runs of them at
        // once where the processor can.
        if (vector != VectorLevel::kScalar && pos + 33 <= n) {
            std::size_t produced;
            pos += decodeBase64Run(vector, p + pos, n - pos, o, produced);
            o += produced;
        }
        while (pos + 4 < n) {
            const unsigned a = valueOf(p[pos]), b = valueOf(p[pos + 1]), c = valueOf(p[pos + 2]),
                           d = valueOf(p[pos + 3]);
            if ((a | b | c | d) & (kSkip | kPad)) {
                break;
            }
            const unsigned group = a << 18 | b << 12 | c << 6 | d;
            o[0] = static_cast<unsigned char>(group >> 16);
            o[1] = static_cast<unsigned char>(group >> 8);
            o[2] = static_cast<unsigned char>(group);
            o += 3;
            pos += 4;
        }
        if (p[pos] == '=') {
            return step(pos, true);
        }
        const std::size_t e1 = search(pos);
        // Skipped characters before an alphabet character change nothing: the group starts
        // there, fast path or not.
        if (e1 < n && e1 > pos && valueOf(p[e1]) < 64) {
            pos = e1;
            continue;
        }
        if (e1 + 1 >= n) {
            // Before "=" or the end a skipped character does matter, but one is as good as
            // a run of them.
            return step(last ? n : e1 > pos ? std::min(e1, n) - 1 : pos, last);
        }
        const std::size_t e2 = search(e1 + 1);
        if (e2 + 1 >= n) {
            return step(last ? n : pos, last);
        }
        const std::size_t e3 = search(e2 + 1);
        if (e3 + 1 >= n) {
            return step(last ? n : pos, last);
        }
        const std::size_t e4 = search(e3 + 1);
        const bool atEnd = e4 >= n || e4 + 1 >= n;
        if (atEnd && !last) {
            return step(pos, false);
        }
        const unsigned group =
            valueAt(e1) << 18 | valueAt(e2) << 12 | valueAt(e3) << 6 | valueAt(e4);
        int bytes = 3;
        if (p[e3] == '=') {
            bytes = 1;
        } else if (e4 < n && p[e4] == '=') {
            bytes = 2;
        }
        o[0] = static_cast<unsigned char>(group >> 16);
        if (bytes > 1) {
            o[1] = static_cast<unsigned char>(group >> 8);
        }
        if (bytes > 2) {
            o[2] = static_cast<unsigned char>(group);
        }
        o += bytes;
        if (atEnd) {
            return step(n, true);
        }
        pos = e4 + 1;
    }
}

ByteBlock decodeBase64(std::string_view text) {
    ByteBlock out(base64StepCapacity(text.size()));
    const Base64Step done =
        decodeBase64Step(text, true, reinterpret_cast<unsigned char*>(out.data()));
    out.resize(done.produced);
    return out;
}

}  // namespace quillmoor::decode
