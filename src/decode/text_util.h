#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmoor::decode {

// Small byte-level helpers shared by the header, MIME and decoder code. Everything here works
// on ASCII only: letter case and whitespace follow the C locale, whatever the process locale is.

inline bool isAsciiDigit(char c) {
    return c >= '0' && c <= '9';
}
inline bool isAsciiSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
inline char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

void lowerAsciiInPlace(std::string& text);

// Position of `what` in `text` at or after `from`, or npos. Faster than string_view::find on
// long texts in which the needle's first character is common (base64 bodies).
std::size_t findText(std::string_view text, std::string_view what, std::size_t from = 0);

// Reads a decimal number as the C library's atoi does (leading whitespace, optional sign,
// digits up to the first non-digit), saturating instead of overflowing.
long long parseLeadingInteger(std::string_view text, long long limit = 2147483647);

// Ends the process with status 2 after naming what could not be allocated; used where a
// buffer the caller cannot do without fails to allocate.
[[noreturn]] void allocationFailed(const char* where, std::size_t bytes, const char* suffix = "");

// A copy of the text; on allocation failure ends the process through allocationFailed.
std::string copyOrExit(std::string_view text, const char* where, const char* suffix = "");

}  // namespace quillmoor::decode
