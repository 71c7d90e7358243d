#pragma once

#include <string>

namespace quillmoor::decode::test {

// Turns "\n" line ends into the "\r\n" that articles have on the wire.
inline std::string wire(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') {
            out += '\r';
        }
        out += c;
    }
    return out;
}

}  // namespace quillmoor::decode::test
