#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::decode {

// The result of parsing a subject as one part of a multipart post.
struct PartSubject {
    std::string partLine;  // the subject with the part counter removed: the post's key
    std::string partName;  // the file name taken from the subject
    int partNumber = 0;
    int partTotal = 0;
};

// Parses the subject value of a part article ('name (3/10)', 'name [3 of 10]', ...);
// none when the subject carries no usable part counter.
std::optional<PartSubject> isPartArticle(std::string_view subject);

// One article's header text with the answers the harvest worker and the part store ask of it.
// Each answer is computed on first request and kept. Searches find a label anywhere in the
// text, not only at a line start. Belongs to the thread that created it.
class Header {
public:
    explicit Header(std::string text);

    int getLines();
    const std::string& getSubject();
    const std::string& getFrom();
    // Lowers the A-Z letters of the filter in place (as the caller sees afterwards) unless the
    // filter is empty or longer than the header, then searches the lowered header.
    bool containsText(std::string& filter) const;
    bool isMultiPart();
    int getPartNumber();
    int getPartTotal();
    const std::string& getPartName();
    const std::string& getPartLine();
    const std::string& getText() const { return text_; }

private:
    std::string cleanedField(std::string_view label, std::size_t minimumLength) const;
    void analyseParts();

    std::string text_;
    std::string lowered_;
    std::int32_t lines_ = -2;
    std::optional<std::string> subject_;
    std::optional<std::string> from_;
    std::string partName_;
    std::string partLine_;
    std::int32_t partNumber_ = -2;
    std::int32_t partTotal_ = -2;
    bool multiPart_ = false;
};

}  // namespace quillmoor::decode
