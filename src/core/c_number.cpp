/*
 * Parses decimal text the way the C library's atol, atof and "%ld" do, without regard to the
 * process locale. Both integer readers share skipSpaceAndSign, parseCLong narrows the 64-bit
 * result to 32 bits, and parseCDouble hands the digits to std::from_chars.
 */
#include "core/c_number.h"

#include <charconv>

namespace quillmoor::core {

bool isCSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

namespace {

// Skips leading white space and a sign; returns where the digits begin.
std::size_t skipSpaceAndSign(std::string_view text, bool& negative) {
    std::size_t i = 0;
    while (i < text.size() && isCSpace(text[i])) {
        ++i;
    }
    negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    return i;
}

}  // namespace

double parseCDouble(std::string_view text) {
    bool negative = false;
    const std::size_t i = skipSpaceAndSign(text, negative);
    double value = 0.0;
    // from_chars accepts neither leading white space nor a '+', so both are stripped first; when
    // nothing matches, value stays 0.
    std::from_chars(text.data() + i, text.data() + text.size(), value);
    return negative ? -value : value;
}

std::int64_t parseCLong64(std::string_view text, std::size_t* consumed) {
    bool negative = false;
    std::size_t i = skipSpaceAndSign(text, negative);
    const std::size_t digitsStart = i;
    std::uint64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint64_t>(text[i] - '0');
    }
    // Example: " -12abc" skips to index 2, reads "12" and stops at 'a', so consumed is 4 and the
    // result is -12; "  -x" finds no digit and gives 0 with consumed 0.
    if (consumed) {
        *consumed = i == digitsStart ? 0 : i;
    }
    // Negating in unsigned arithmetic wraps modulo 2^64 instead of overflowing a signed value.
    return static_cast<std::int64_t>(negative ? 0u - value : value);
}

std::int32_t parseCLong(std::string_view text, std::size_t* consumed) {
    // Wrapping modulo 2^64 and then 2^32 is the same as wrapping modulo 2^32.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(parseCLong64(text, consumed)));
}

}  // namespace quillmoor::core
