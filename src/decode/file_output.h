#pragma once

#include <cstddef>
#include <span>

#include "decode/byte_block.h"
#include "decode/byte_output.h"

namespace quillmoor::decode {

// Writes decoded bytes to a file from one buffer used over again, in spans whose offset and
// length are multiples of 64 KiB: the page cache then takes the file in large folios, and
// unaligned writes of the same amount cost a quarter more. What is left over of each piece
// beyond the last boundary stays at the front of the buffer until more comes, and goes at the
// end. Write errors are not reported, as with the plain writes.
//
// A caller that writes file after file hands in one `buffer` for all of them: a fresh buffer
// for every file costs more in page faults than the decoding itself.
class FileOutput : public ByteOutput {
public:
    explicit FileOutput(int fd, ByteBlock* buffer = nullptr)
        : fd_(fd), buffer_(buffer ? *buffer : own_) {}
    // Writes what was held back.
    ~FileOutput() override;
    FileOutput(const FileOutput&) = delete;
    FileOutput& operator=(const FileOutput&) = delete;

    std::span<unsigned char> room(std::size_t size) override;
    void put(std::size_t size) override;

private:
    const int fd_;
    ByteBlock own_;
    ByteBlock& buffer_;
    std::size_t kept_ = 0;
};

}  // namespace quillmoor::decode
