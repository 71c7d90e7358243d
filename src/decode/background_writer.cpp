#include "decode/background_writer.h"

#include <sys/uio.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>

#include "decode/file_naming.h"

namespace quillmoor::decode {

namespace {

// Writes whose offset and length are multiples of this let the page cache take the file in
// large folios; unaligned writes of the same amount cost a quarter more.
constexpr std::size_t kAlignment = 1u << 16;

// Writes both pieces, one after the other.
void writeBoth(int fd, std::string_view first, std::string_view second) {
    iovec pieces[2] = {{const_cast<char*>(first.data()), first.size()},
                       {const_cast<char*>(second.data()), second.size()}};
    iovec* next = pieces;
    int count = 2;
    while (count > 0) {
        const ssize_t written = writev(fd, next, count);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        auto left = static_cast<std::size_t>(written);
        while (count > 0 && left >= next->iov_len) {
            left -= next->iov_len;
            ++next;
            --count;
        }
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

}  // namespace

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

// Everything is written in aligned spans but the very end: what is left over of a buffer is
// kept back and goes first into the next write.
void BackgroundWriter::run() {
    const std::unique_ptr<char[]> kept(new char[kAlignment]);
    std::size_t keptSize = 0;
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            break;  // stopping, with everything handed on written but what was kept
        }
        const Filled next = queue_.front();
        queue_.pop_front();
        lock.unlock();
        const char* bytes = buffers_[next.buffer].data();
        const std::size_t total = keptSize + next.size;
        const std::size_t aligned = total / kAlignment * kAlignment;
        if (aligned == 0) {
            std::memcpy(kept.get() + keptSize, bytes, next.size);
            keptSize = total;
        } else {
            const std::size_t taken = aligned - keptSize;
            writeBoth(fd_, std::string_view(kept.get(), keptSize), std::string_view(bytes, taken));
            keptSize = next.size - taken;
            std::memcpy(kept.get(), bytes + taken, keptSize);
        }
        lock.lock();
        free_.push_back(next.buffer);
        changed_.notify_all();
    }
    lock.unlock();
    writeAll(fd_, std::string_view(kept.get(), keptSize));
}

}  // namespace quillmoor::decode
