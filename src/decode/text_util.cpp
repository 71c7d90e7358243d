/*
 * Byte-level text helpers: a substring search tuned for long encoded bodies, a saturating parser
 * in the manner of atoi, and a process exit on failed allocation. findText chooses one of three
 * search methods from the needle's characters. copyOrExit sends a failed string allocation to
 * allocationFailed, which prints to standard output and ends the process.
 */
#include "decode/text_util.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>

namespace quillmoor::decode {

void lowerAsciiInPlace(std::string& text) {
    for (char& c : text) {
        c = lowerAscii(c);
    }
}

std::size_t findText(std::string_view text, std::string_view what, std::size_t from) {
    // A start past the end finds nothing, and an empty needle is found at the start itself, even
    // at the very end of the text.
    if (from > text.size()) {
        return std::string_view::npos;
    }
    if (what.empty()) {
        return from;
    }
    if (what.size() > text.size() - from) {
        return std::string_view::npos;
    }
    // Needles such as "Content-" or "boundary=" hold a character that never occurs in base64
    // or uuencoded lines: scanning for that one with memchr passes over encoded bodies at
    // memory speed.
    std::size_t rare = what.size();
    // The first non-alphanumeric character of the needle becomes the one scanned for; for
    // "boundary=" that is "=" at index 8.
    for (std::size_t i = 0; i < what.size(); ++i) {
        const char c = what[i];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) {
            rare = i;
            break;
        }
    }
    if (rare == what.size()) {
        if (what.size() < 4) {
            return text.find(what, from);
        }
        const std::boyer_moore_horspool_searcher searcher(what.begin(), what.end());
        const auto hit = std::search(text.begin() + from, text.end(), searcher);
        return hit == text.end() ? std::string_view::npos
                                 : static_cast<std::size_t>(hit - text.begin());
    }
    const char* const base = text.data();
    const char* const end = base + text.size();
    const char* p = base + from + rare;
    // The last place the rare character can sit with the rest of the needle still inside the text,
    // so memcmp never reads past the end; for "boundary=" it is the final byte.
    const char* const lastCandidate = end - (what.size() - rare);
    while (p < end && p <= lastCandidate) {
        p = static_cast<const char*>(std::memchr(p, what[rare], lastCandidate - p + 1));
        if (!p) {
            break;
        }
        if (std::memcmp(p - rare, what.data(), what.size()) == 0) {
            return static_cast<std::size_t>(p - rare - base);
        }
        ++p;
    }
    return std::string_view::npos;
}

long long parseLeadingInteger(std::string_view text, long long limit) {
    std::size_t i = 0;
    while (i < text.size() && isAsciiSpace(text[i])) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && isAsciiDigit(text[i]); ++i) {
        // Digits after the value reaches the limit are consumed but not added: with the default
        // limit, "99999999999" stops growing at 9999999999 and is clamped to 2147483647, while "-"
        // alone gives 0.
        if (value < limit) {
            value = value * 10 + (text[i] - '0');
        }
    }
    if (value > limit) {
        value = limit;
    }
    return negative ? -value : value;
}

void allocationFailed(const char* where, std::size_t bytes, const char* suffix) {
    std::printf("%s - new[%d] failed%s\n", where, static_cast<int>(bytes), suffix);
    std::fflush(stdout);
    std::exit(2);
}

std::string copyOrExit(std::string_view text, const char* where, const char* suffix) {
    try {
        return std::string(text);
    } catch (const std::bad_alloc&) {
        // The reported size counts one byte beyond the text.
        allocationFailed(where, text.size() + 1, suffix);
    }
}

}  // namespace quillmoor::decode
