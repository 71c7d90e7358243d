#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "decode/byte_block.h"

namespace quillmoor::decode {

// The text of one article as the Decoder reads it, front to back: either all of it in memory
// as it came off the wire, or a saved article read from a file a piece at a time. The view is
// the part held and not yet dropped; more() reads on behind it. A saved article's lines may
// end in a bare LF; the readers that take it this way treat any CR or LF as a line end, which
// is what they would make of it with every LF turned into CR LF.
class ArticleText {
public:
    static constexpr std::size_t kReadSize = 1u << 17;

    // All the text, in memory; `mayHoldCr` false when the caller knows it has no CR at all.
    ArticleText(char* text, std::size_t length, bool mayHoldCr);
    // Reads from `fd` (not closed here), `readSize` bytes at a time.
    ArticleText(int fd, std::size_t readSize);

    bool fromFile() const { return fd_ >= 0; }
    std::string_view view() const { return {data_ + begin_, end_ - begin_}; }
    // The view reaches the end of the article.
    bool complete() const { return complete_; }
    // Where the view starts in the article.
    std::uint64_t offset() const { return offset_; }
    // Whether a CR may lie at or after the start of the view (memory only; see detectEncoding).
    bool mayHoldCrAhead() const { return offset_ < crEnd_; }
    // Reads more behind the view (once); false when the article has ended.
    bool more();
    void drop(std::size_t count);
    // Reads all that is left: the view then holds the rest of the article.
    void readAll();

    // The rest of the article in the form it has on the wire, where every LF is part of a
    // CR LF: for a saved article, a converted copy; the text may be changed by its user.
    std::span<char> restAsOnWire();
    // Whether rewind() can start again: a saved article in a file that can seek.
    bool canRewind() const { return start_ >= 0; }
    // Starts again from the first byte of a saved article; false when it cannot.
    bool rewind();
    // The errno of a failed read; 0 when none failed.
    int error() const { return error_; }

private:
    char* data_ = nullptr;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
    std::uint64_t offset_ = 0;
    std::size_t crEnd_ = 0;
    bool complete_ = false;
    int fd_ = -1;
    std::int64_t start_ = -1;
    int error_ = 0;
    std::size_t readSize_ = 0;
    ByteBlock buffer_;
    ByteBlock wire_;
};

// Appends `text` to `out` with every LF not already after a CR turned into CR LF. `previous`
// is the character before the text, and becomes its last one.
void appendAsOnWire(ByteBlock& out, std::string_view text, char& previous);

}  // namespace quillmoor::decode
