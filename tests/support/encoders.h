#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

// Straightforward encoders for building test articles of any line length, and the seeded
// random originals they carry. Shared by the tests, the sample server and the benchmarks.
namespace quillmoor::test {

inline char uuChar(unsigned v, bool xx) {
    static const char* kXx = "+-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    return xx ? kXx[v & 63] : (v & 63) == 0 ? '`' : static_cast<char>(32 + (v & 63));
}

// The data lines only, each ended by "\r\n".
inline std::string uuLines(const std::string& data, std::size_t perLine, bool xx = false) {
    std::string out;
    for (std::size_t at = 0; at < data.size(); at += perLine) {
        const std::size_t n = std::min(perLine, data.size() - at);
        out += uuChar(static_cast<unsigned>(n), xx);
        for (std::size_t g = 0; g < n; g += 3) {
            unsigned char b[3] = {0, 0, 0};
            for (std::size_t k = 0; k < 3 && g + k < n; ++k) {
                b[k] = static_cast<unsigned char>(data[at + g + k]);
            }
            out += uuChar(b[0] >> 2, xx);
            out += uuChar((b[0] << 4 | b[1] >> 4) & 63, xx);
            out += uuChar((b[1] << 2 | b[2] >> 6) & 63, xx);
            out += uuChar(b[2] & 63, xx);
        }
        out += "\r\n";
    }
    return out;
}

inline std::string uuFile(const std::string& name, const std::string& data, bool xx = false,
                          std::size_t perLine = 45) {
    return "begin 644 " + name + "\r\n" + uuLines(data, perLine, xx) + (xx ? "+" : "`") +
           "\r\nend\r\n";
}

inline std::string base64(const std::string& data, std::size_t perLine = 76) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
        }
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += n > 1 ? kAlphabet[v >> 6 & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        column += 4;
        if (column >= perLine) {
            out += "\r\n";
            column = 0;
        }
    }
    return out + "\r\n";
}

// yEnc data lines of `lineLength` characters (an escape may make one a character longer),
// escaping what the usual encoders escape: NUL, LF, CR, "=", a tab or space at either end of a
// line and a "." at its start. Each line is ended by "\r\n".
inline std::string yencLines(const std::string& data, std::size_t lineLength = 128) {
    std::string out;
    std::size_t column = 0;
    for (std::size_t i = 0; i < data.size(); ++i) {
        const auto c = static_cast<unsigned char>(static_cast<unsigned char>(data[i]) + 42);
        const bool lineEnd = column + 1 >= lineLength || i + 1 == data.size();
        const bool edge = (column == 0 || lineEnd) && (c == '\t' || c == ' ');
        if (c == 0 || c == '\n' || c == '\r' || c == '=' || edge || (column == 0 && c == '.')) {
            out += '=';
            out += static_cast<char>(c + 64);
            column += 2;
        } else {
            out += static_cast<char>(c);
            ++column;
        }
        if (column >= lineLength || i + 1 == data.size()) {
            out += "\r\n";
            column = 0;
        }
    }
    return out;
}

inline std::uint32_t crc32Reference(const std::string& data) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (unsigned char b : data) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) {
            crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
        }
    }
    return ~crc;
}

inline std::string hex8(std::uint32_t value) {
    static const char* kHex = "0123456789abcdef";
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4) {
        out[static_cast<std::size_t>(i)] = kHex[value & 15];
    }
    return out;
}

// A single-part yEnc file.
inline std::string yencFile(const std::string& name, const std::string& data,
                            std::size_t lineLength = 128) {
    return "=ybegin line=" + std::to_string(lineLength) + " size=" + std::to_string(data.size()) +
           " name=" + name + "\r\n" + yencLines(data, lineLength) +
           "=yend size=" + std::to_string(data.size()) + " crc32=" + hex8(crc32Reference(data)) +
           "\r\n";
}

// Part `number` (from 1) of `data` cut into `total` parts of `partSize` bytes (the last may
// be shorter), as its own article body.
inline std::string yencPart(const std::string& name, const std::string& data, std::size_t number,
                            std::size_t total, std::size_t partSize) {
    const std::size_t begin = (number - 1) * partSize;
    const std::string piece = data.substr(begin, partSize);
    return "=ybegin part=" + std::to_string(number) + " total=" + std::to_string(total) +
           " line=128 size=" + std::to_string(data.size()) + " name=" + name + "\r\n" +
           "=ypart begin=" + std::to_string(begin + 1) +
           " end=" + std::to_string(begin + piece.size()) + "\r\n" + yencLines(piece) +
           "=yend size=" + std::to_string(piece.size()) + " part=" + std::to_string(number) +
           " pcrc32=" + hex8(crc32Reference(piece)) +
           (number == total ? " crc32=" + hex8(crc32Reference(data)) : std::string()) + "\r\n";
}

inline std::string randomBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(random() & 0xFF);
    }
    return out;
}

inline int countLines(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

}  // namespace quillmoor::test
