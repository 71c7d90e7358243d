#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quillmoor::core {

// Reads a decimal integer the way the C library's atol and "%ld" read one: leading white space,
// an optional sign, then digits up to the first other character. Values beyond 32 bits wrap
// instead of being undefined. `consumed`, when given, receives the characters used, 0 when no
// digit was found.
std::int32_t parseCLong(std::string_view text, std::size_t* consumed = nullptr);
// The same for 64-bit numbers such as article numbers: values beyond 64 bits wrap.
std::int64_t parseCLong64(std::string_view text, std::size_t* consumed = nullptr);

// Reads a decimal number the way atof does (white space, a sign, digits, a point, an
// exponent; 0 when there is none), whatever the process locale.
double parseCDouble(std::string_view text);

bool isCSpace(char c);

}  // namespace quillmoor::core
