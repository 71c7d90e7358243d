/*
 * Detects the encoding of an article from its first lines and finds the file name that a uu begin
 * line or a MIME header gives. detectEncoding and detectSavedEncoding share one line scan,
 * detectOverLines, and differ only in where a line ends; the saved form can also answer that it
 * needs more text. The name finders cut the name from the text and pass it through
 * sanitizeFileName, turning an empty result into none.
 */
#include "decode/encoding_detection.h"

#include <cstring>

#include "decode/file_naming.h"
#include "decode/line_scan.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kMaxDetectionLines = 100;

// Characters of the uu alphabet that the xx alphabet does not use.
bool hasUuOnlyCharacter(std::string_view line) {
    for (char c : line) {
        // strchr matches the terminating NUL when c is '\0', which the second test rules out.
        if (std::strchr("`!\"#$%&'()*,.;<=>?[]^", c) && c != '\0') {
            return true;
        }
    }
    return false;
}

bool hasSmallLetter(std::string_view line) {
    for (char c : line) {
        if (c >= 'a' && c <= 'z') {
            return true;
        }
    }
    return false;
}

std::optional<std::string> cleaned(std::string_view name) {
    if (name.empty()) {
        return std::nullopt;
    }
    std::string result(name);
    sanitizeFileName(result);
    if (result.empty()) {
        return std::nullopt;  // nothing usable is left to name a file by
    }
    return result;
}

}  // namespace

namespace {

// Reads the first lines as the two public forms split them; none when `complete` is false and
// the lines given end before a decision.
template <typename LineEndFrom>
std::optional<EncodingKind> detectOverLines(std::string_view text, bool complete,
                                            LineEndFrom lineEndFrom) {
    bool beginSeen = false;
    std::size_t pos = 0;
    // Each line taken counts toward the 100; past them the answer is no encoding.
    for (std::size_t examined = 0; examined < kMaxDetectionLines; ++examined) {
        if (pos >= text.size()) {
            return complete ? std::optional(EncodingKind::kNone) : std::nullopt;
        }
        std::size_t end = lineEndFrom(pos);
        if (end == std::string_view::npos) {
            if (!complete) {
                return std::nullopt;
            }
            end = text.size();
        }
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // A whole run of line-end characters is skipped at once, so CR LF pairs and blank lines
        // make no extra lines.
        while (pos < text.size() && isLineEnd(text[pos])) {
            ++pos;
        }
        if (line.empty()) {
            continue;
        }
        if (line.starts_with("=ybegin ")) {
            return EncodingKind::kYenc;
        }
        // Any line over five characters holding "begin " anywhere opens the data; later such lines
        // keep it open.
        if (line.size() > 5 && line.find("begin ") != std::string_view::npos) {
            beginSeen = true;
        } else if (beginSeen) {
            // The uu test runs first, so a line with both kinds of character means uuencode; a
            // line with neither decides nothing.
            if (hasUuOnlyCharacter(line)) {
                return EncodingKind::kUuencode;
            }
            if (hasSmallLetter(line)) {
                return EncodingKind::kXxencode;
            }
        } else if (line.find("Content-Transfer-Encoding") != std::string_view::npos) {
            return EncodingKind::kMime;
        }
    }
    return EncodingKind::kNone;
}

}  // namespace

EncodingKind detectEncoding(std::string_view text, bool mayHoldCr) {
    // A line reaches to the next carriage return anywhere ahead, or to the next line feed
    // when no carriage return is left.
    std::size_t nextCr = mayHoldCr ? text.find('\r') : std::string_view::npos;
    // With complete true every return of detectOverLines holds a value.
    return *detectOverLines(text, true, [&](std::size_t pos) {
        // The cached carriage return is searched again only once the scan has passed it. In
        // "a\r\nb\nc\r\n" the first line ends at 1, the next starts at 3 and runs to the CR at 6,
        // so "b\nc" is one line.
        if (nextCr != std::string_view::npos && nextCr < pos) {
            nextCr = text.find('\r', pos);
        }
        return nextCr != std::string_view::npos ? nextCr : text.find('\n', pos);
    });
}

std::optional<EncodingKind> detectSavedEncoding(std::string_view text, bool complete) {
    return detectOverLines(text, complete,
                           [&](std::size_t pos) { return text.find_first_of("\r\n", pos); });
}

bool findUuFileNameIn(std::string_view text, bool complete, std::optional<std::string>& name) {
    name.reset();
    // The first "begin " anywhere is used; the mode field runs to the next space, and the name is
    // the rest of that line after the spaces: "begin 644 my file.bin" gives "my file.bin".
    const std::size_t begin = text.find("begin ");
    if (begin == std::string_view::npos) {
        return complete;
    }
    std::size_t at = text.find(' ', begin + 6);
    if (at == std::string_view::npos) {
        return complete;
    }
    while (at < text.size() && text[at] == ' ') {
        ++at;
    }
    std::size_t end = at;
    while (end < text.size() && !isLineEnd(text[end])) {
        ++end;
    }
    // A name running to the end of an incomplete text may go on beyond it.
    if (end == text.size() && !complete) {
        return false;
    }
    name = cleaned(text.substr(at, end - at));
    return true;
}

std::optional<std::string> findUuFileName(std::string_view text) {
    std::optional<std::string> name;
    findUuFileNameIn(text, true, name);
    return name;
}

std::optional<std::string> findMimeStyleFileName(std::string_view text) {
    static constexpr std::string_view kPatterns[] = {
        " filename=\"", " name=\"", " FILENAME=\"", " NAME=\"",
        " filename=",   " name=",   " NAME=",       " FILENAME="};
    std::size_t match = std::string_view::npos;
    // The first pattern in the list that occurs anywhere wins, not the earliest occurrence: a
    // name=" earlier in the text still loses to a later filename=".
    for (std::string_view pattern : kPatterns) {
        match = text.find(pattern);
        if (match != std::string_view::npos) {
            break;
        }
    }
    if (match == std::string_view::npos) {
        return std::nullopt;
    }
    if (const std::size_t quote = text.find('"', match); quote != std::string_view::npos) {
        const std::size_t close = text.find('"', quote + 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        return cleaned(text.substr(quote + 1, close - quote - 1));
    }
    const std::size_t equals = text.find('=', match);
    // An unquoted value ends at the first carriage return after the equals sign, or at the first
    // line feed when no carriage return follows.
    std::size_t end = text.find('\r', equals);
    if (end == std::string_view::npos) {
        end = text.find('\n', equals);
    }
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return cleaned(text.substr(equals + 1, end - equals - 1));
}

}  // namespace quillmoor::decode
