#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "decode/byte_block.h"
#include "decode/byte_output.h"

namespace quillmoor::decode {

// Writes to a file on a thread of its own, so that copying the bytes into the file runs beside
// the decoding of the next ones. A few buffers go round between the two: the decoder fills
// one while the thread writes the others. The file is written in spans aligned to 64 KiB,
// which the page cache takes faster. Write errors are not reported, as with the plain writes.
class BackgroundWriter : public ByteOutput {
public:
    explicit BackgroundWriter(int fd, std::size_t buffers = 3);
    // Waits until everything handed on is written.
    ~BackgroundWriter() override;
    BackgroundWriter(const BackgroundWriter&) = delete;
    BackgroundWriter& operator=(const BackgroundWriter&) = delete;

    std::span<unsigned char> room(std::size_t size) override;
    void put(std::size_t size) override;

private:
    struct Filled {
        std::size_t buffer;
        std::size_t size;
    };
    void run();

    const int fd_;
    std::vector<ByteBlock> buffers_;
    std::size_t current_ = 0;
    bool holding_ = false;  // the decoder has buffer current_
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Filled> queue_;
    std::vector<std::size_t> free_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace quillmoor::decode
