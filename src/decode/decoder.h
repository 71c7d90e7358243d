#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "decode/decode_history.h"
#include "decode/file_stat.h"

namespace quillmoor::decode {

// Turns the text of one article into files in the output directory: detects the encoding,
// decodes uuencode and xxencode itself, hands MIME messages to MimeMessage, names each file
// uniquely, tests it for being a repost and records it in the history. One Decoder lives for a
// run; the controller's thread creates and destroys it, and between those points only the
// running group worker calls it, one call at a time.
class Decoder {
public:
    enum Code { kOk = 0, kIndeterminable = 1, kNoFileName = 2 };

    // Loads the history from `historyFile` ("decodes" in the working directory by default).
    explicit Decoder(std::string historyFile = DecodeHistory::kDefaultFile);

    // The directory for the decoded files; none means the working directory (".").
    void setOutputDirectory(const char* path);
    const std::string& outputDirectory() const { return outputDirectory_; }

    // Decodes one article; none means no text. The text may be changed (folded MIME fields
    // are joined in it). Fills the results; returns one of the codes above.
    // `mayHoldCr` false: the caller knows the text has no carriage return at all, which spares
    // a search through the whole text.
    int decode(char* text, std::size_t length, bool mayHoldCr = true);
    int decode(std::string* text) {
        return text ? decode(text->data(), text->size()) : decode(nullptr, 0);
    }

    std::uint32_t getResultCount() const { return resultCount_; }
    const FileStat& getResultAt(std::uint32_t index) const { return *results_[index]; }
    const DecodeHistory& history() const { return history_; }

private:
    FileStat& slot(std::uint32_t index);
    int decodeMime(char* text, std::size_t length);
    // `crEnd`: one past the last carriage return of the text, 0 without any.
    int decodeEncodedLines(std::string_view text, std::size_t crEnd);
    // Names, writes and records one decoded file in the slot; false when it cannot be created.
    bool emitFile(FileStat& slot, std::string fileName, std::string_view bytes);

    std::string outputDirectory_;
    std::vector<std::unique_ptr<FileStat>> results_;
    std::uint32_t resultCount_ = 0;
    DecodeHistory history_;
};

}  // namespace quillmoor::decode
