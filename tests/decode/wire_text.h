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

// Turns every LF not already after a CR into CR LF, as the decoder reads a saved article.
inline std::string asOnWire(const std::string& text) {
    std::string out;
    char previous = '\0';
    for (char c : text) {
        if (c == '\n' && previous != '\r') {
            out += '\r';
        }
        out += c;
        previous = c;
    }
    return out;
}

}  // namespace quillmoor::decode::test
