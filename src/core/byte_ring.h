#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace quillmoor::core {

// A growable circular byte queue. Storage holds capacity + 1 bytes: the queue is empty when
// the read and write indices meet and full when the write index is one behind the read index.
// When a write does not fit, the capacity doubles and the bytes move, in order, to the start
// of the new storage; the queue never shrinks. Not thread-safe.
class ByteRing {
public:
    static constexpr std::size_t kInitialCapacity = 262144;

    explicit ByteRing(std::size_t capacity = kInitialCapacity);

    std::size_t capacity() const { return storage_.size() - 1; }
    std::size_t size() const;
    bool empty() const { return read_ == write_; }
    std::size_t freeSpace() const { return capacity() - size(); }

    void write(const char* data, std::size_t length);
    // Removes up to `length` bytes into `out`; returns how many were taken.
    std::size_t read(char* out, std::size_t length);
    void discard(std::size_t length);
    void clear() { read_ = write_ = 0; }

    // The byte at the given offset from the front; the offset must be below size().
    char at(std::size_t offset) const;
    // Offset from the front of the first occurrence of the byte, starting at `from`.
    std::optional<std::size_t> find(char byte, std::size_t from = 0) const;

    // Room for at least `minimum` bytes as one contiguous block at the write end, so that a
    // socket can receive straight into the queue; commit() then adds what was filled.
    std::span<char> writableBlock(std::size_t minimum);
    void commit(std::size_t length);

    // The queued bytes as at most two contiguous spans, in order.
    std::span<const char> firstSpan() const;
    std::span<const char> secondSpan() const;

private:
    void grow(std::size_t needed);

    std::vector<char> storage_;
    std::size_t read_ = 0;
    std::size_t write_ = 0;
};

}  // namespace quillmoor::core
