/*
 * Reads an article header. isPartArticle takes a part counter such as "(3/10)" or "[3 of 10]" off
 * the end of a subject, keeps the rest as the post's key and pulls a file name from it. Header
 * keeps the raw text and a lowercased copy and computes the line count, subject, sender and part
 * data on first request. Sentinels of -2 and empty optionals mark answers not yet computed.
 * analyseParts fills all part fields at once, so every part getter calls it first.
 */
#include "decode/header.h"

#include "decode/text_util.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kFieldBuffer = 1024;

// Removes what follows the last digit, reads the last run of digits and cuts the text just
// before that run. Without any digit the number is 0 and only the first character stays.
int takeTrailingNumber(std::string& s) {
    std::size_t last = s.size();
    while (last > 0 && !isAsciiDigit(s[last - 1])) {
        --last;
    }
    if (last == 0) {
        s.resize(std::min<std::size_t>(s.size(), 1));
        return 0;
    }
    std::size_t first = last;
    while (first > 0 && isAsciiDigit(s[first - 1])) {
        --first;
    }
    const int number =
        static_cast<int>(parseLeadingInteger(std::string_view(s).substr(first, last - first)));
    s.resize(first);
    return number;
}

// Trailing whitespace goes; the first character always stays.
void trimTrailingSpace(std::string& s) {
    while (s.size() > 1 && isAsciiSpace(s.back())) {
        s.pop_back();
    }
}

// The file name is the quoted text around the last dot, else the run of non-space characters
// holding it; for "pic.jpg (" that is "pic.jpg".
std::string wordHoldingLastDot(const std::string& s) {
    const std::size_t dot = s.rfind('.');
    // Posters of today quote the name ("holiday.rar" yEnc); it may then hold spaces.
    const std::size_t open = s.rfind('"', dot);
    const std::size_t close = s.find('"', dot);
    if (open != std::string::npos && close != std::string::npos) {
        return s.substr(open + 1, close - open - 1);
    }
    std::size_t begin = dot;
    while (begin > 0 && !isAsciiSpace(s[begin - 1])) {
        --begin;
    }
    std::size_t end = dot;
    while (end < s.size() && !isAsciiSpace(s[end])) {
        ++end;
    }
    return s.substr(begin, end - begin);
}

}  // namespace

std::optional<PartSubject> isPartArticle(std::string_view subject) {
    std::string s = copyOrExit(subject, "Header::isPartArticle(char*)");
    PartSubject part;

    // The counter ends at the last ")" or "]" that follows a digit; what comes after it goes.
    for (std::size_t i = s.size(); i-- > 2;) {
        if ((s[i] == ')' || s[i] == ']') && isAsciiDigit(s[i - 1])) {
            s.resize(i + 1);
            break;
        }
    }
    part.partTotal = takeTrailingNumber(s);
    // What remains before the total must be longer than five characters; "a (1/" is rejected.
    if (s.size() <= 5) {
        return std::nullopt;
    }
    trimTrailingSpace(s);
    std::size_t at = s.size() - 1;
    // Walks back to the last space or digit; the character after it must be the separator, such as
    // "/" in "pic.jpg (3/" or the "of" in "name [3 of".
    while (!isAsciiSpace(s[at]) && !isAsciiDigit(s[at])) {
        if (at == 0) {
            return std::nullopt;
        }
        --at;
    }
    if (at == 0) {
        return std::nullopt;
    }
    const std::size_t separator = at + 1;
    const char c = s[separator];
    const bool of = separator + 1 < s.size() &&
                    ((lowerAscii(c) == 'o' && lowerAscii(s[separator + 1]) == 'f') ||
                     (lowerAscii(c) == 'f' && lowerAscii(s[separator + 1]) == 'o'));
    if (c != '/' && c != '\\' && c != '|' && !of) {
        return std::nullopt;
    }
    // Cutting at the separator leaves "pic.jpg (3", so the part number is 3 and the key becomes
    // "pic.jpg (".
    s.resize(separator);
    part.partNumber = takeTrailingNumber(s);
    if (s.empty()) {
        return std::nullopt;
    }
    trimTrailingSpace(s);
    part.partName = s.find('.') != std::string::npos ? wordHoldingLastDot(s) : s;
    part.partLine = std::move(s);
    return part;
}

Header::Header(std::string text) : text_(std::move(text)), lowered_(text_) {
    lowerAsciiInPlace(lowered_);
}

int Header::getLines() {
    // -2 marks "not read yet"; a header without "Lines:" or with nothing after it yields 0, and
    // that 0 is kept.
    if (lines_ == -2) {
        lines_ = 0;
        const std::size_t at = text_.find("Lines:");
        if (at != std::string::npos && at + 6 < text_.size()) {
            lines_ = static_cast<std::int32_t>(
                parseLeadingInteger(std::string_view(text_).substr(at + 6)));
        }
    }
    return lines_;
}

std::string Header::cleanedField(std::string_view label, std::size_t minimumLength) const {
    std::string value;
    const std::size_t at = text_.find(label);
    // The text from the label on must be longer than minimumLength, else the field counts as
    // absent and an empty value is returned.
    if (at == std::string::npos || text_.size() - at <= minimumLength) {
        return value;
    }
    // Both callers' labels end in ":", so this finds the label's own colon.
    std::size_t begin = text_.find(':', at) + 1;
    while (begin < text_.size() && text_[begin] == ' ') {
        ++begin;
    }
    std::size_t end = text_.find('\r', begin);
    if (end == std::string::npos) {
        end = text_.size();
    }
    // The buffer holds 1023 characters and a terminator: longer values are cut there.
    value = text_.substr(begin, std::min(end - begin, kFieldBuffer - 1));
    for (char& c : value) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and anything outside printable ASCII become "_", so the value holds
        // printable ASCII only.
        if (byte < 32 || byte > 126) {
            c = '_';
        }
    }
    return value;
}

const std::string& Header::getSubject() {
    if (!subject_) {
        // An absent subject is cached as an empty string and is not searched for again.
        subject_ = cleanedField("Subject:", 10);
    }
    return *subject_;
}

const std::string& Header::getFrom() {
    if (!from_) {
        from_ = cleanedField("From:", 7);
    }
    return *from_;
}

bool Header::containsText(std::string& filter) const {
    if (filter.empty() || filter.size() > text_.size()) {
        return false;
    }
    lowerAsciiInPlace(filter);
    return lowered_.find(filter) != std::string::npos;
}

void Header::analyseParts() {
    // After the first call partNumber_ is 0 or a parsed value, so the subject is parsed at most
    // once even when parsing fails.
    if (partNumber_ != -2) {
        return;
    }
    partNumber_ = 0;
    partTotal_ = 0;
    const std::size_t at = text_.find("Subject:");
    if (at == std::string::npos || text_.size() - at < 16) {
        return;
    }
    // The value starts after the label and exactly one more character; the line feed ends it.
    const std::size_t begin = at + 9;
    std::size_t end = text_.find('\n', begin);
    if (end == std::string::npos) {
        end = text_.size();
    }
    auto part = isPartArticle(std::string_view(text_).substr(begin, end - begin));
    if (!part) {
        return;
    }
    partNumber_ = part->partNumber;
    partTotal_ = part->partTotal;
    partName_ = std::move(part->partName);
    partLine_ = std::move(part->partLine);
    // 3/10 is multipart; 1/1 counts as a single post, and 11/10 or part 0 do not count.
    multiPart_ =
        partNumber_ >= 1 && partTotal_ >= partNumber_ && !(partNumber_ == 1 && partTotal_ == 1);
}

bool Header::isMultiPart() {
    analyseParts();
    return multiPart_;
}

int Header::getPartNumber() {
    analyseParts();
    return partNumber_;
}

int Header::getPartTotal() {
    analyseParts();
    return partTotal_;
}

const std::string& Header::getPartName() {
    analyseParts();
    return partName_;
}

const std::string& Header::getPartLine() {
    analyseParts();
    return partLine_;
}

}  // namespace quillmoor::decode
