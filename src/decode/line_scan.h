#pragma once

#include <cstddef>

namespace quillmoor::decode {

// Line ends in the decoders' texts: a CR or an LF, alone or in runs, as saved articles and the
// wire have them.
inline bool isLineEnd(char c) {
    return c == '\r' || c == '\n';
}

// The first CR or LF at or after `from`; `n` when there is none.
inline std::size_t lineEndFrom(const char* p, std::size_t from, std::size_t n) {
    while (from < n && !isLineEnd(p[from])) {
        ++from;
    }
    return from;
}

// The first character at or after `from` that is no line end; `n` when there is none.
inline std::size_t skipLineEnds(const char* p, std::size_t from, std::size_t n) {
    while (from < n && isLineEnd(p[from])) {
        ++from;
    }
    return from;
}

}  // namespace quillmoor::decode
