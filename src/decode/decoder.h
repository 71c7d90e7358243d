#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/article_text.h"
#include "decode/byte_block.h"
#include "decode/decode_history.h"
#include "decode/encoding_detection.h"
#include "decode/file_stat.h"
#include "decode/item.h"

namespace quillmoor::decode {

// Turns the text of one article into files in the output directory: detects the encoding,
// decodes uuencode, xxencode and yEnc itself, hands MIME messages to MimeMessage, names each file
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
    // Decodes a saved article read from `fd`, whose lines may end in a bare LF, with the same
    // results as decode() gives for its text with every LF turned into CR LF. The text is read
    // `readSize` bytes at a time and, where the article allows, decoded as it is read rather
    // than held whole. Returns -1 with errno set when reading failed (results so far stand).
    int decodeFile(int fd, std::size_t readSize = ArticleText::kReadSize);

    std::uint32_t getResultCount() const { return resultCount_; }
    const FileStat& getResultAt(std::uint32_t index) const { return *results_[index]; }
    const DecodeHistory& history() const { return history_; }

private:
    FileStat& slot(std::uint32_t index);
    void startResults();
    // Reads on until the encoding of the text from the view's start is known.
    EncodingKind detect(ArticleText& article);
    int decodeMime(char* text, std::size_t length);
    // A saved MIME article: its base64 body decoded as it is read when the head shows a plain
    // one-part message, else the whole article at once.
    int decodeSavedMime(ArticleText& article, std::size_t readSize);
    // None when the article turned out not to be such a message (nothing is left of the try).
    std::optional<int> streamBase64Body(ArticleText& article, std::size_t readSize);
    int decodeEncodedLines(ArticleText& article);
    std::size_t decodeUuFile(ArticleText& article, EncodingKind kind, int fd);
    // Decodes the yEnc file (all its parts that follow) and enters its checks in the slot.
    std::size_t decodeYencFile(ArticleText& article, int fd, FileStat& slot);
    // Names the output file for `fileName` (which becomes the name used) and enters both in
    // the slot; returns the path.
    std::string nameOutput(FileStat& slot, std::string& fileName);
    // Records a written file in the history, which may remove it again as a repost.
    void recordOutput(FileStat& slot, const Item& item, const std::string& path);
    // Names, writes and records one decoded file in the slot; false when it cannot be created.
    bool emitFile(FileStat& slot, std::string fileName, std::string_view bytes);

    std::string outputDirectory_;
    std::vector<std::unique_ptr<FileStat>> results_;
    std::uint32_t resultCount_ = 0;
    DecodeHistory history_;
    ByteBlock outputBuffer_;  // the write buffer of every file, kept from one to the next
};

}  // namespace quillmoor::decode
