/*
 * Reads numbers and line ends out of server reply text with bounded, overflow-checked loops
 * instead of the C conversion functions.
 */
#include "net/reply_parse.h"

#include <limits>

namespace quillmoor::net {

namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

}  // namespace

std::int64_t leadingNumber(std::string_view text) {
    std::size_t at = 0;
    // Only spaces are skipped here, unlike takeNumber, which skips all white space.
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    std::int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const int digit = text[at] - '0';
        // The check comes before the multiply: for example, twenty nines make leadingNumber return
        // the largest int64, while takeNumber gives nothing.
        if (value > (kMax - digit) / 10) {
            return kMax;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::int64_t> takeNumber(std::string_view& text) {
    std::size_t at = 0;
    while (at < text.size() && isSpace(text[at])) {
        ++at;
    }
    bool negative = false;
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) {
        negative = text[at] == '-';
        ++at;
    }
    if (at >= text.size() || !isDigit(text[at])) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        const int digit = text[at] - '0';
        // On overflow the text is left unmoved, since remove_prefix only runs after the loop.
        if (value > (kMax - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    text.remove_prefix(at);
    return negative ? -value : value;
}

std::string_view withoutLineEnd(std::string_view line) {
    // A line ending in CR LF is cut at the CR.
    const std::size_t end = line.find_first_of("\r\n");
    return end == std::string_view::npos ? line : line.substr(0, end);
}

}  // namespace quillmoor::net
