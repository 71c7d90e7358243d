#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quillmoor::net {

// Helpers that read numbers out of server replies without trusting them: garbage, missing or
// huge numbers give a defined answer, never undefined behaviour.

// The decimal number at the start of the text after leading blanks; 0 when there are no
// digits. Saturates instead of overflowing.
std::int64_t leadingNumber(std::string_view text);

// Reads a signed decimal number after optional white space, as "%ld" would, and moves the
// text past it. Nothing (and the text unchanged) when there is no number or it does not fit.
std::optional<std::int64_t> takeNumber(std::string_view& text);

// The text cut at its first carriage return and at its first line feed.
std::string_view withoutLineEnd(std::string_view line);

}  // namespace quillmoor::net
