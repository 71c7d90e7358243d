/*
 * Splits a MIME message into parts and decodes each one. parse gathers boundary markers, from
 * boundary= parameters or else from bare "--" lines, finds every offset where a marker occurs and
 * treats each span from one offset to the next as a part. Each part's head gives its transfer
 * encoding, content type and file name. Base64 and uuencode bodies are decoded, others are copied
 * as received, and a file name without a dot gets an extension. planBase64Body answers from a head
 * alone whether a single base64 body can be handled and under which name; readHead writes into the
 * text it reads.
 */
#include "decode/mime_message.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include "decode/base64_decoder.h"
#include "decode/file_naming.h"
#include "decode/text_util.h"
#include "decode/uu_decoder.h"

namespace quillmoor::decode {

namespace {

const std::string kEmpty;
constexpr std::string_view kCrLf = "\r\n";

bool contains(std::string_view text, std::string_view what) {
    return findText(text, what) != std::string_view::npos;
}

// A parameter value: up to the next double quote when it starts with one, else all of it.
std::string unquote(std::string_view value) {
    if (!value.empty() && value[0] == '"') {
        value.remove_prefix(1);
        value = value.substr(0, value.find('"'));
    }
    return std::string(value);
}

// The value of a field: the text after the label up to the next CR LF; none without either.
std::optional<std::string_view> fieldValue(std::string_view text, std::string_view label) {
    // Only the first occurrence of the label counts, and a value with no CR LF after it counts as
    // absent.
    const std::size_t at = findText(text, label);
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t begin = at + label.size();
    const std::size_t end = findText(text, kCrLf, begin);
    if (end == std::string_view::npos) {
        return std::nullopt;
    }
    return text.substr(begin, end - begin);
}

// Joins a field folded after ";" with its next line by turning that CR LF into two spaces.
void joinFoldedFields(char* text, std::size_t length) {
    const std::string_view view(text, length);
    std::size_t at = findText(view, "Content-");
    while (at != std::string_view::npos) {
        std::size_t end = findText(view, kCrLf, at);
        // Example: "Content-Type: image/jpeg;\r\n name=x.jpg" becomes one line with spaces in
        // place of the CR LF, so fieldValue then sees the name parameter. A run of folds is joined
        // because each new search starts at the overwritten spot.
        while (end != std::string_view::npos && end > 0 && text[end - 1] == ';') {
            text[end] = ' ';
            text[end + 1] = ' ';
            end = findText(view, kCrLf, end);
        }
        if (end == std::string_view::npos) {
            return;
        }
        // The 2 skips the CR LF that ended the field.
        at = findText(view, "Content-", end + 2);
    }
}

// Characters that would let an extension taken from a content type act as a path.
void cleanExtension(std::string& extension) {
    for (char& c : extension) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte == 127 || std::strchr("\"/:&;\\<>%,*=|?~", c)) {
            c = '_';
        }
    }
}

void copyInto(ByteBlock& block, std::string_view bytes) {
    block.resize(bytes.size());
    if (!bytes.empty()) {
        std::memcpy(block.data(), bytes.data(), bytes.size());
    }
}

std::string completeFileName(const MimeMessage::Part& part, TransferClass kind,
                             std::string_view receivedBody) {
    std::string name;
    if (part.fileName && !part.fileName->empty()) {
        name = *part.fileName;
        sanitizeFileName(name);
    }
    if (name.empty()) {
        name = "NoFileName";
    }
    // Any dot in the name counts as an extension, so the name is returned unchanged.
    if (name.find('.') != std::string::npos) {
        return name;
    }
    std::string extension;
    // "image/png" gives ".png" and "text/plain" gives ".txt".
    if (part.contentType && part.contentType->find('/') != std::string::npos) {
        const std::string subtype = part.contentType->substr(part.contentType->find('/') + 1);
        extension = subtype == "plain" ? ".txt" : "." + subtype;
    } else if (kind == TransferClass::kBase64) {
        static constexpr std::pair<std::string_view, std::string_view> kSignatures[] = {
            {"/9j", ".jpg"},  {"SUk", ".tiff"}, {"R0l", ".gif"},
            {"PGh", ".html"}, {"Qk0", ".bmp"},  {"UEs", ".zip"}};
        // Compares the first three characters of the body as received, before decoding; no match
        // leaves the name without an extension.
        for (const auto& [start, ext] : kSignatures) {
            if (receivedBody.substr(0, 3) == start) {
                extension = ext;
            }
        }
    } else if (kind == TransferClass::kUuencode) {
        // Encodings other than base64 and uuencode with no usable content type get no extension.
        extension = ".unk";
    }
    // The subtype comes from the message, so it is cleaned before joining the name; "x/a/b" gives
    // ".a_b".
    cleanExtension(extension);
    return name + extension;
}

}  // namespace

TransferClass classifyTransferEncoding(const std::optional<std::string>& value) {
    if (!value) {
        return TransferClass::kOther;
    }
    // The first matching test wins: "base64" reaches the "64" test because it holds no "binhex",
    // "uu" or "7", and "binary" falls through to the "bin" test.
    const std::string_view v = *value;
    if (contains(v, "binhex"))
        return TransferClass::kBinHex;
    if (contains(v, "uu"))
        return TransferClass::kUuencode;
    if (contains(v, "7"))
        return TransferClass::k7bit;
    if (contains(v, "64"))
        return TransferClass::kBase64;
    if (contains(v, "8"))
        return TransferClass::k8bit;
    if (contains(v, "quot") || contains(v, "QUOT"))
        return TransferClass::kQuotedPrintable;
    if (contains(v, "bin") || contains(v, "BIN"))
        return TransferClass::kBinary;
    return TransferClass::kOther;
}

void MimeMessage::collectMarkers(std::string_view text) {
    markers_.clear();
    bool anyBoundary = false;
    for (std::size_t at = findText(text, "boundary="); at != std::string_view::npos;
         at = findText(text, "boundary=", at + 1)) {
        anyBoundary = true;
        // 9 is the length of "boundary="; a quoted value ends at its closing quote, a bare one at
        // the CR LF, and each becomes "--" plus the value. A value without an end is dropped.
        const std::size_t begin = at + 9;
        std::size_t valueBegin = begin, end;
        if (begin < text.size() && text[begin] == '"') {
            valueBegin = begin + 1;
            end = text.find('"', valueBegin);
        } else {
            end = findText(text, kCrLf, begin);
        }
        if (end != std::string_view::npos) {
            markers_.push_back("--" + std::string(text.substr(valueBegin, end - valueBegin)));
        }
    }
    // Guessing from "--" lines is skipped once any boundary parameter was seen or the text
    // mentions uuencode.
    if (anyBoundary || contains(text, "uuencode")) {
        return;
    }
    // A multipart whose top header was lost: each "--" line with its closing form later on.
    std::size_t at = findText(text, "--");
    while (at != std::string_view::npos) {
        const std::size_t end = findText(text, kCrLf, at);
        if (end == std::string_view::npos) {
            return;
        }
        std::string marker(text.substr(at, end - at));
        // The marker is kept even without a closing form, but the search then stops; otherwise it
        // resumes after the marker and its two closing dashes.
        const std::size_t closing = findText(text, marker + "--", end);
        markers_.push_back(marker);
        if (closing == std::string_view::npos) {
            return;
        }
        at = findText(text, "--", closing + marker.size() + 2);
    }
}

std::vector<std::size_t> MimeMessage::markerOccurrences(std::string_view text) const {
    // Duplicate markers are searched once, and markers longer than the text are skipped.
    std::vector<std::string_view> distinct(markers_.begin(), markers_.end());
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());
    std::vector<std::size_t> places;
    for (std::string_view marker : distinct) {
        if (marker.empty() || marker.size() > text.size()) {
            continue;
        }
        const std::boyer_moore_horspool_searcher searcher(marker.begin(), marker.end());
        for (auto it = text.begin();;) {
            it = std::search(it, text.end(), searcher);
            if (it == text.end()) {
                break;
            }
            places.push_back(static_cast<std::size_t>(it - text.begin()));
            // Advancing by one finds overlapping matches too.
            ++it;
        }
    }
    // A closing line "--abc--" also matches "--abc" at the same offset; sorting and removing
    // duplicates keep one place, so it starts a last part that runs to the end.
    std::sort(places.begin(), places.end());
    places.erase(std::unique(places.begin(), places.end()), places.end());
    return places;
}

MimeMessage::Head MimeMessage::readHead(char* text, std::size_t length, bool afterBoundary) {
    // Writes into the caller's text: folded CR LFs become spaces, and the body later read from the
    // same text sees that change.
    joinFoldedFields(text, length);
    const std::string_view view(text, length);
    Head head;
    if (auto value = fieldValue(view, "Content-Transfer-Encoding: ")) {
        head.transferEncoding = std::string(*value);
    }
    if (auto value = fieldValue(view, "Content-Type: ")) {
        // The type is the value up to the first ";", unquoted; a filename= from
        // Content-Disposition below replaces a name= found here.
        head.contentType = unquote(value->substr(0, value->find(';')));
        if (const std::size_t name = value->find("name="); name != std::string_view::npos) {
            head.fileName = unquote(value->substr(name + 5));
        }
    }
    if (auto value = fieldValue(view, "Content-Disposition: ")) {
        if (const std::size_t name = value->find("filename="); name != std::string_view::npos) {
            head.fileName = unquote(value->substr(name + 9));
        }
    }

    std::size_t start = 0;
    // Behind a boundary the first line is the marker itself, so the body search starts after it.
    if (afterBoundary) {
        const std::size_t end = findText(view, kCrLf);
        start = end == std::string_view::npos ? length : end + 2;
    }
    const std::string_view rest = view.substr(start);
    // The body starts after the first blank line that follows a "Content-" field, and after any
    // further empty lines. For example "--b\r\nContent-Type: text/plain\r\n\r\nhi" gives bodyStart
    // 33, the "h". Without such a field or blank line, the body starts at `start`.
    if (const std::size_t field = findText(rest, "Content-"); field != std::string_view::npos) {
        if (std::size_t blank = findText(rest, "\r\n\r\n", field);
            blank != std::string_view::npos) {
            blank += 4;
            while (rest.substr(blank, 2) == kCrLf) {
                blank += 2;
            }
            start += blank;
            head.blankLineFound = true;
        }
    }
    head.bodyStart = start;
    return head;
}

MimeMessage::Part MimeMessage::analysePart(char* text, std::size_t length) const {
    // When markers exist, the text is taken to begin with a marker line.
    Head head = readHead(text, length, !markers_.empty());
    Part part;
    part.transferEncoding = std::move(head.transferEncoding);
    part.fileName = std::move(head.fileName);
    part.contentType = std::move(head.contentType);
    const std::string_view rest = std::string_view(text, length).substr(head.bodyStart);

    const TransferClass kind = classifyTransferEncoding(part.transferEncoding);
    // Without a transfer encoding field the body stays empty and the size 0; only the file name is
    // completed.
    if (part.transferEncoding) {
        if (kind == TransferClass::kBase64 || kind == TransferClass::kUuencode) {
            if (kind == TransferClass::kBase64) {
                part.body = decodeBase64(rest);
            } else {
                const std::string decoded = decodeMimeUuencode(rest);
                copyInto(part.body, decoded);
            }
            part.size = static_cast<std::int32_t>(part.body.size());
        } else {
            // 7bit, 8bit, binary, quoted-printable and unknown encodings are kept as received,
            // undecoded.
            part.size = static_cast<std::int32_t>(rest.size());
            copyInto(part.body, rest);
        }
    }
    part.fileName = completeFileName(part, kind, rest);
    return part;
}

std::optional<MimeMessage::BodyPlan> MimeMessage::planBase64Body(char* head, std::size_t length,
                                                                 bool complete) {
    const std::string_view view(head, length);
    // Boundary parameters or "--" lines anywhere would split the message into parts.
    if (contains(view, "boundary=") || contains(view, "--")) {
        return std::nullopt;
    }
    // Also joins folded lines inside `head`.
    Head fields = readHead(head, length, false);
    // The body's first characters must be in the head: they may be CR LF to pass over, or
    // the signature that names the file's type.
    if (!fields.blankLineFound || (!complete && fields.bodyStart + 3 > length)) {
        return std::nullopt;
    }
    const TransferClass kind = classifyTransferEncoding(fields.transferEncoding);
    if (!fields.transferEncoding || kind != TransferClass::kBase64) {
        return std::nullopt;
    }
    Part part;
    part.fileName = std::move(fields.fileName);
    part.contentType = std::move(fields.contentType);
    // The plan holds the completed name and the body's offset within `head`.
    return BodyPlan{completeFileName(part, kind, view.substr(fields.bodyStart)), fields.bodyStart};
}

int MimeMessage::parse(char* text, std::size_t length) {
    parts_.clear();
    const std::string_view view(text, length);
    collectMarkers(view);
    const std::vector<std::size_t> places =
        markers_.empty() ? std::vector<std::size_t>() : markerOccurrences(view);
    // With no markers, or markers that never occur, the whole text is one part. Otherwise each
    // part runs from one occurrence to the next and the last one to the end, so text before the
    // first occurrence belongs to no part.
    if (places.empty()) {
        parts_.push_back(analysePart(text, length));
        return 1;
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        const std::size_t end = i + 1 < places.size() ? places[i + 1] : length;
        parts_.push_back(analysePart(text + places[i], end - places[i]));
    }
    return getPartCount();
}

std::string_view MimeMessage::getPartData(int index) const {
    // `index` must be below the count that parse returned.
    return parts_[index].body.view();
}

const std::string& MimeMessage::getPartFileName(int index) const {
    const auto& name = parts_[index].fileName;
    return name ? *name : kEmpty;
}

TransferClass MimeMessage::getPartClass(int index) const {
    // The class is recomputed from the stored encoding text on every call.
    return classifyTransferEncoding(parts_[index].transferEncoding);
}

}  // namespace quillmoor::decode
