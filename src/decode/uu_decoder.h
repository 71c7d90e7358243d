#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "decode/byte_output.h"
#include "decode/vector_decode.h"

namespace quillmoor::decode {

enum class UuAlphabet { kUu, kXx };

// Decodes one uuencoded (or xxencoded) file from text that may arrive in pieces: the file
// starts at the first line beginning with "begin " and ends at its one-character closing line
// or the end of the text. Lines end at any CR or LF; runs of them count as one, so bare LF, CR
// LF and blank lines read alike. Lines whose count does not fit their length are logged as
// corrupt and skipped; characters missing at the end of a line count as 0. The bytes go to the
// output in pieces of a quarter megabyte, so a large file never sits in memory whole.
class UuStreamDecoder {
public:
    UuStreamDecoder(UuAlphabet alphabet, ByteOutput& output);
    UuStreamDecoder(const UuStreamDecoder&) = delete;
    UuStreamDecoder& operator=(const UuStreamDecoder&) = delete;

    // Reads the lines of `text` that are complete: followed by their line ends and one more
    // character, or by the end of the article when `last` says no text follows. Returns how
    // much of the text it is done with; the caller hands the rest in again with what follows.
    // After the closing line, that is the position just past the line ends that follow it.
    std::size_t feed(std::string_view text, bool last);
    // The closing line was read, or the text handed in as the last ran out.
    bool done() const { return done_; }
    // Hands on what is still held; returns the number of bytes decoded in all.
    std::size_t finish();

private:
    std::size_t seekBegin(std::string_view text, bool last);
    std::size_t decodeLines(std::string_view text, bool last);
    void decodeSlowLine(std::string_view line);
    void takeRoom();
    void flushIfFull();

    const std::uint16_t* table_;
    VectorLevel vector_;
    ByteOutput& output_;
    unsigned char* chunk_ = nullptr;
    std::size_t limit_ = 0;  // the chunk is handed on once it holds this much
    std::size_t written_ = 0;
    std::size_t total_ = 0;
    bool begun_ = false;
    bool done_ = false;
};

// The whole-text form: decodes from the first begin line at or after the cursor and leaves the
// cursor just after the last line read, so a following file can be found from there. Returns
// the number of bytes decoded.
std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     const std::function<void(std::string_view)>& sink);
// The same, appending the bytes to `out`.
std::size_t uudecode(std::string_view text, std::size_t& cursor, UuAlphabet alphabet,
                     std::string& out);

// Decodes the body of an x-uuencode MIME part: the CR LF ended lines after the begin line
// whose count fits their length. Other lines are passed over silently.
std::string decodeMimeUuencode(std::string_view body);

}  // namespace quillmoor::decode
