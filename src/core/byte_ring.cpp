/*
 * Keeps a queue of bytes in a circular vector: read_ marks the oldest byte and write_ the next
 * free slot, and storage holds one slot more than the capacity asked for, so read_ == write_ means
 * empty. write and read copy in at most two pieces around the end of storage, and grow doubles the
 * room and moves the queue to the start when more is needed. writableBlock and commit let a caller
 * receive straight into storage: it fills the returned span, then commits the bytes it used.
 */
#include "core/byte_ring.h"

#include <algorithm>
#include <cstring>

namespace quillmoor::core {

namespace {

// memcpy must not see a null pointer, even for zero bytes.
void copyBytes(char* to, const char* from, std::size_t length) {
    if (length > 0) {
        std::memcpy(to, from, length);
    }
}

}  // namespace

// A capacity of 0 is raised to 1, so storage has at least 2 slots.
ByteRing::ByteRing(std::size_t capacity) : storage_(std::max<std::size_t>(capacity, 1) + 1) {}

std::size_t ByteRing::size() const {
    // Wrapped case: with 5 slots, read_ 3 and write_ 1, the bytes at 3, 4 and 0 give 5 - 3 + 1 =
    // 3.
    return write_ >= read_ ? write_ - read_ : storage_.size() - read_ + write_;
}

void ByteRing::grow(std::size_t needed) {
    std::size_t newCapacity = capacity();
    // Doubles until the free room covers needed: capacity 4 holding 3 with needed 6 goes 4 (free
    // 1), 8 (free 5), 16 (free 13).
    while (newCapacity - size() < needed) {
        newCapacity *= 2;
    }
    if (newCapacity == capacity()) {
        return;
    }
    std::vector<char> bigger(newCapacity + 1);
    const std::size_t count = size();
    auto first = firstSpan();
    auto second = secondSpan();
    // The queue is copied in order to the start of the new storage.
    copyBytes(bigger.data(), first.data(), first.size());
    copyBytes(bigger.data() + first.size(), second.data(), second.size());
    storage_.swap(bigger);
    read_ = 0;
    write_ = count;
}

void ByteRing::write(const char* data, std::size_t length) {
    grow(length);
    const std::size_t total = storage_.size();
    // Bytes that do not fit before the end of storage wrap to index 0: with 8 slots, write_ 6 and
    // length 4, two go to 6 and 7, two to 0 and 1, and write_ becomes 2.
    const std::size_t head = std::min(length, total - write_);
    copyBytes(storage_.data() + write_, data, head);
    copyBytes(storage_.data(), data + head, length - head);
    write_ = (write_ + length) % total;
}

std::size_t ByteRing::read(char* out, std::size_t length) {
    // Asking for more than is queued reads only what is there; the count read is returned.
    length = std::min(length, size());
    auto first = firstSpan();
    const std::size_t head = std::min(length, first.size());
    copyBytes(out, first.data(), head);
    copyBytes(out + head, storage_.data(), length - head);
    discard(length);
    return length;
}

void ByteRing::discard(std::size_t length) {
    length = std::min(length, size());
    read_ = (read_ + length) % storage_.size();
    if (read_ == write_) {
        read_ = write_ = 0;  // keeps the next receive contiguous
    }
}

char ByteRing::at(std::size_t offset) const {
    // offset counts from the oldest byte.
    return storage_[(read_ + offset) % storage_.size()];
}

std::optional<std::size_t> ByteRing::find(char byte, std::size_t from) const {
    auto first = firstSpan();
    auto second = secondSpan();
    // Results are offsets from the oldest byte, as at takes them; a from at or beyond size finds
    // nothing.
    if (from < first.size()) {
        if (const void* hit = std::memchr(first.data() + from, byte, first.size() - from)) {
            return static_cast<std::size_t>(static_cast<const char*>(hit) - first.data());
        }
        from = first.size();
    }
    const std::size_t inSecond = from - first.size();
    if (inSecond < second.size()) {
        if (const void* hit =
                std::memchr(second.data() + inSecond, byte, second.size() - inSecond)) {
            return first.size() +
                   static_cast<std::size_t>(static_cast<const char*>(hit) - second.data());
        }
    }
    return std::nullopt;
}

std::span<char> ByteRing::writableBlock(std::size_t minimum) {
    grow(minimum);
    // Free room from write_ to the end of storage, less one slot when read_ is 0 so write_ cannot
    // wrap onto read_; when write_ is behind read_, the gap before read_ less one.
    std::size_t contiguous =
        write_ >= read_ ? storage_.size() - write_ - (read_ == 0 ? 1 : 0) : read_ - write_ - 1;
    if (contiguous < minimum) {
        // The free room is split at the end of storage: straighten the queue first.
        std::vector<char> straight(storage_.size());
        const std::size_t count = size();
        auto first = firstSpan();
        auto second = secondSpan();
        copyBytes(straight.data(), first.data(), first.size());
        copyBytes(straight.data() + first.size(), second.data(), second.size());
        storage_.swap(straight);
        read_ = 0;
        write_ = count;
        contiguous = storage_.size() - write_ - 1;
    }
    return {storage_.data() + write_, contiguous};
}

void ByteRing::commit(std::size_t length) {
    // commit only advances write_, so length must be at most the size of the span writableBlock
    // returned.
    write_ = (write_ + length) % storage_.size();
}

std::span<const char> ByteRing::firstSpan() const {
    // The bytes from read_ up to write_, or up to the end of storage when the queue wraps;
    // secondSpan holds the wrapped rest from index 0.
    const std::size_t end = write_ >= read_ ? write_ : storage_.size();
    return {storage_.data() + read_, end - read_};
}

std::span<const char> ByteRing::secondSpan() const {
    if (write_ >= read_) {
        return {};
    }
    return {storage_.data(), write_};
}

}  // namespace quillmoor::core
