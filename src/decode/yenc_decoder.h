#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "decode/file_output.h"
#include "decode/vector_decode.h"

namespace quillmoor::decode {

// The parameters of a "=ybegin", "=ypart" or "=yend" line that the decoder uses.
struct YencLine {
    std::optional<std::uint64_t> part, total, size, begin, end;
    std::optional<std::uint32_t> crc32, pcrc32;
    std::optional<std::string> name;  // the rest of a =ybegin line after "name=", as it stands
    bool partOnLine = false;          // a "=ypart" stands on the =ybegin line after the name
};

// Reads the parameters of one keyword line (without its line end).
YencLine parseYencLine(std::string_view line);

// The name on the first =ybegin line of the text, cleaned; none when the line has no name.
// Over the start of a text (`complete` false): false when the answer may lie beyond it.
bool findYencFileNameIn(std::string_view text, bool complete, std::optional<std::string>& name);

// What the checks of one decoded file found.
struct YencOutcome {
    std::uint64_t size = 0;  // the length of the file
    std::uint32_t crcErrors = 0;
    std::uint32_t sizeErrors = 0;
    std::uint32_t missingParts = 0;
};

// Decodes one yEnc file, single- or multi-part, from text that may arrive in pieces, into a
// file opened for writing. A multi-part file takes every following =ybegin section of the
// same name, each part written at the offset its =ypart gives, so parts in any order make one
// file and a missing part leaves a gap. Sizes and CRCs are checked against what the keyword
// lines announce; mismatches and missing parts are logged and counted, and the file is kept
// all the same (it may be repaired from recovery data).
class YencStreamDecoder {
public:
    // `name` is the file's name for the log.
    // `buffer` (may be null): the output buffer to use, as FileOutput takes it.
    YencStreamDecoder(int fd, std::string name, VectorLevel level = yencVectorLevel(),
                      ByteBlock* buffer = nullptr);
    YencStreamDecoder(const YencStreamDecoder&) = delete;
    YencStreamDecoder& operator=(const YencStreamDecoder&) = delete;

    // As UuStreamDecoder::feed(): returns how much of the text it is done with; the rest comes
    // again with what follows. After the file, that is the start of whatever follows it.
    std::size_t feed(std::string_view text, bool last);
    bool done() const { return state_ == State::kDone; }
    // Writes what is held, runs the checks of the whole file and logs what they find.
    YencOutcome finish();

private:
    enum class State { kSeekBegin, kAfterBegin, kData, kAfterEnd, kDone };
    struct Part {
        std::uint64_t begin = 0;
        std::uint64_t size = 0;
        std::uint32_t crc = 0;
        std::uint64_t number = 0;
    };

    std::size_t seekBegin(std::string_view text, bool last);
    std::size_t afterBegin(std::string_view text, bool last);
    std::size_t decodeData(std::string_view text, bool last);
    std::size_t afterEnd(std::string_view text, bool last);
    void startSection(const YencLine& line);
    void startData();
    void closeSection(const YencLine* end);
    bool belongsHere(const YencLine& line) const;
    void settleCrc();
    void takeRoom();
    void flush();
    void flushIfFull();
    void moveTo(std::uint64_t offset);

    const int fd_;
    const std::string name_;
    const VectorLevel level_;
    State state_ = State::kSeekBegin;

    ByteBlock* const buffer_;
    std::optional<FileOutput> output_;
    unsigned char* chunk_ = nullptr;
    std::size_t limit_ = 0;
    std::size_t written_ = 0;
    std::size_t crcFrom_ = 0;
    std::uint64_t chunkOffset_ = 0;  // where chunk_[0] goes in the file
    bool lineStart_ = true;

    // The file, from its first =ybegin.
    std::string rawName_;
    bool multiPart_ = false;
    std::optional<std::uint64_t> total_, fileSize_;
    std::optional<std::uint32_t> fileCrc_;
    std::vector<Part> parts_;
    bool sawPart_ = false;

    // The section being read.
    YencLine begin_;
    std::optional<YencLine> partLine_;
    Part current_;
    bool open_ = false;

    YencOutcome outcome_;
};

}  // namespace quillmoor::decode
