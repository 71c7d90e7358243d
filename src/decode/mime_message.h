#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/byte_block.h"

namespace quillmoor::decode {

enum class TransferClass {
    kBinHex,
    kUuencode,
    k7bit,
    kBase64,
    k8bit,
    kQuotedPrintable,
    kBinary,
    kOther
};

// Classifies a Content-Transfer-Encoding value (letter case significant, first rule wins).
TransferClass classifyTransferEncoding(const std::optional<std::string>& value);

// One article split along its MIME boundaries, each part's fields read, base64 and x-uuencode
// bodies decoded, and each part's file name completed. Tolerant of what news articles do: a
// lost top header (the "--" lines are taken as boundaries), folded fields, stray characters in
// base64 text. Lives for one decode call on the worker's thread.
class MimeMessage {
public:
    struct Part {
        std::int32_t size = 0;
        std::optional<std::string> transferEncoding;
        ByteBlock body;  // empty when absent
        std::optional<std::string> fileName;
        std::optional<std::string> contentType;
    };

    // Joins folded fields in the text for good; returns the part count (at least 1).
    int parse(char* text, std::size_t length);

    // For a message read a piece at a time: `head` is its start (all of it when `complete`),
    // on the wire's CR LF line ends. When the message is one base64 part as far as the head
    // shows, the part's completed file name and where its body starts in the head; parse()
    // then decodes the rest of the message as that body alone, provided that nothing from
    // the body start on holds a "-" or "boundary=" (the caller's to check). None when the
    // head does not show that much. Joins folded fields in the head.
    struct BodyPlan {
        std::string fileName;
        std::size_t bodyStart = 0;
    };
    static std::optional<BodyPlan> planBase64Body(char* head, std::size_t length, bool complete);
    int parse(std::string& text) { return parse(text.data(), text.size()); }

    int getPartCount() const { return static_cast<int>(parts_.size()); }
    std::int32_t getPartSize(int index) const { return parts_[index].size; }
    std::string_view getPartData(int index) const;
    const std::string& getPartFileName(int index) const;
    TransferClass getPartClass(int index) const;
    const std::vector<std::string>& boundaryMarkers() const { return markers_; }

private:
    // What a part's fields say and where its body starts.
    struct Head {
        std::optional<std::string> transferEncoding;
        std::optional<std::string> fileName;
        std::optional<std::string> contentType;
        std::size_t bodyStart = 0;
        bool blankLineFound = false;
    };
    static Head readHead(char* text, std::size_t length, bool afterBoundary);

    void collectMarkers(std::string_view text);
    std::vector<std::size_t> markerOccurrences(std::string_view text) const;
    Part analysePart(char* text, std::size_t length) const;

    std::vector<std::string> markers_;
    std::vector<Part> parts_;
};

}  // namespace quillmoor::decode
