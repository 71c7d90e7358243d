/*
 * Buffers decoded bytes so that room() hands out space after the held-back tail and put() writes
 * every whole 64 KiB block, keeping the remainder at the front for the next piece or the
 * destructor.
 */
#include "decode/file_output.h"

#include <cstring>
#include <string_view>

#include "decode/file_naming.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kAlignment = 1u << 16;

}  // namespace

FileOutput::~FileOutput() {
    writeAll(fd_, std::string_view(buffer_.data(), kept_));
}

std::span<unsigned char> FileOutput::room(std::size_t size) {
    if (buffer_.size() < kept_ + size) {
        // Room for what may be held back, so that the buffer is allocated once.
        buffer_.reserve(kAlignment + size);
        buffer_.resize(kept_ + size);
    }
    return {reinterpret_cast<unsigned char*>(buffer_.data()) + kept_, buffer_.size() - kept_};
}

void FileOutput::put(std::size_t size) {
    const std::size_t total = kept_ + size;
    // Rounds down to a block boundary: with 10 KiB kept and 100 KiB put, the 110 KiB total writes
    // 64 KiB and keeps 46 KiB.
    const std::size_t aligned = total / kAlignment * kAlignment;
    if (aligned > 0) {
        writeAll(fd_, std::string_view(buffer_.data(), aligned));
        std::memmove(buffer_.data(), buffer_.data() + aligned, total - aligned);
    }
    kept_ = total - aligned;
}

}  // namespace quillmoor::decode
