#include "decode/background_writer.h"

#include <string_view>

#include "decode/file_naming.h"

namespace quillmoor::decode {

BackgroundWriter::BackgroundWriter(int fd, std::size_t buffers)
    : fd_(fd), buffers_(std::max<std::size_t>(buffers, 2)) {
    for (std::size_t i = buffers_.size(); i-- > 0;) {
        free_.push_back(i);
    }
    thread_ = std::thread([this] { run(); });
}

BackgroundWriter::~BackgroundWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::span<unsigned char> BackgroundWriter::room(std::size_t size) {
    if (!holding_) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !free_.empty(); });
        current_ = free_.back();
        free_.pop_back();
        holding_ = true;
    }
    ByteBlock& buffer = buffers_[current_];
    if (buffer.size() < size) {
        buffer.resize(size);
    }
    return {reinterpret_cast<unsigned char*>(buffer.data()), buffer.size()};
}

void BackgroundWriter::put(std::size_t size) {
    if (!holding_) {
        return;
    }
    holding_ = false;
    {
        std::lock_guard lock(mutex_);
        if (size > 0) {
            queue_.push_back({current_, size});
        } else {
            free_.push_back(current_);
        }
    }
    changed_.notify_all();
}

void BackgroundWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, with everything written
        }
        const Filled next = queue_.front();
        queue_.pop_front();
        lock.unlock();
        writeAll(fd_, std::string_view(buffers_[next.buffer].data(), next.size));
        lock.lock();
        free_.push_back(next.buffer);
        changed_.notify_all();
    }
}

}  // namespace quillmoor::decode
