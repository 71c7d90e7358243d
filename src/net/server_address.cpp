#include "net/server_address.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <optional>

namespace quillmoor::net {

namespace {

constexpr std::string_view kTlsScheme = "nntps://";

bool startsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               // The prefix is lower case, so only the text's letters are folded.
               return a == std::tolower(static_cast<unsigned char>(b));
           });
}

// 0 to 65535 in at most five digits; none otherwise.
std::optional<int> portNumber(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : digits) {
        value = value * 10 + (c - '0');
    }
    // Five digits still allow 99999, so for example "70000" is refused here.
    if (value > 65535) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

ServerAddress parseServerAddress(std::string_view text) {
    ServerAddress address;
    if (!startsWithNoCase(text, kTlsScheme)) {
        address.host = std::string(text);
        const std::size_t colon = text.rfind(':');
        // Only a text with exactly one colon is split, so an unbracketed IPv6 literal such as
        // "::1" stays whole.
        if (colon == std::string_view::npos || text.find(':') != colon) {
            return address;
        }
        if (const auto port = portNumber(text.substr(colon + 1))) {
            address.host = std::string(text.substr(0, colon));
            // For example, "host:8119" gives host "host" and port 8119, while "host:0" gives host
            // "host" with port 119.
            if (*port > 0) {
                address.port = *port;
            }
        }
        return address;
    }

    address.tls = true;
    address.port = ServerAddress::kTlsPort;
    std::string_view rest = text.substr(kTlsScheme.size());
    if (!rest.empty() && rest.back() == '/') {  // "nntps://host/" is still just the host
        rest.remove_suffix(1);
    }
    const std::size_t colon = rest.find(':');
    address.host = std::string(rest.substr(0, colon));
    if (colon != std::string_view::npos) {
        const auto port = portNumber(rest.substr(colon + 1));
        if (!port) {
            address.valid = false;
        } else if (*port > 0) {
            address.port = *port;
        }
    }
    // Brackets count as bad characters, so a bracketed IPv6 literal makes the address invalid.
    if (address.host.empty() || address.host.find_first_of("/?#@[] ") != std::string::npos) {
        address.valid = false;
    }
    return address;
}

bool isIpLiteral(const std::string& host) {
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, host.c_str(), buffer) == 1 ||
           ::inet_pton(AF_INET6, host.c_str(), buffer) == 1;
}

}  // namespace quillmoor::net
