/*
 * Formats bytes for the traffic log as rows of hex and printable characters, and appends finished
 * records to the log file.
 */
#include "net/hex_dump.h"

#include <cstdio>

namespace quillmoor::net {

namespace {

constexpr std::size_t kRowBytes = 16;
constexpr char kHexDigits[] = "0123456789abcdef";

}  // namespace

void writeHexDump(std::string& out, const char* data, std::size_t length) {
    for (std::size_t row = 0; row < length; row += kRowBytes) {
        for (std::size_t column = 0; column < kRowBytes; ++column) {
            const std::size_t index = row + column;
            if (index < length) {
                const auto byte = static_cast<unsigned char>(data[index]);
                out += kHexDigits[byte >> 4];
                out += kHexDigits[byte & 0x0f];
                out += ' ';
            } else {
                // The last row is padded with three blanks per missing byte so the character
                // column lines up: 16 * 3 hex characters plus 4 group blanks, then 2 blanks and 16
                // characters, give 70.
                out += "   ";
            }
            if (column % 4 == 3) {
                out += ' ';
            }
        }
        out += "  ";
        for (std::size_t column = 0; column < kRowBytes; ++column) {
            const std::size_t index = row + column;
            if (index >= length) {
                out += ' ';
                continue;
            }
            const auto byte = static_cast<unsigned char>(data[index]);
            // Bytes outside printable ASCII 0x20 to 0x7e show as '.'.
            out += (byte >= 0x20 && byte <= 0x7e) ? static_cast<char>(byte) : '.';
        }
        out += '\n';
    }
}

void appendTrafficRecord(const std::string& fileName, const std::string& record) {
    // "a" writes at the end of the file; "e" is the glibc flag for close-on-exec, so child
    // processes do not inherit the descriptor.
    std::FILE* file = std::fopen(fileName.c_str(), "ae");
    if (!file) {
        return;
    }
    std::fwrite(record.data(), 1, record.size(), file);
    std::fclose(file);
}

}  // namespace quillmoor::net
