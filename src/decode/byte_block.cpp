/*
 * Owns one buffer taken either from malloc or from an anonymous mapping, and records which in
 * mapped_ so that release() frees it the matching way; reserve() moves the contents into fresh
 * memory and resize() grows through it.
 */
#include "decode/byte_block.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <utility>

#include "decode/text_util.h"

namespace quillmoor::decode {

namespace {

constexpr std::size_t kMapThreshold = 4u << 20;
constexpr std::size_t kHugePage = 2u << 20;

}  // namespace

ByteBlock::~ByteBlock() {
    release();
}

ByteBlock::ByteBlock(ByteBlock&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)),
      mapped_(std::exchange(other.mapped_, false)) {}

ByteBlock& ByteBlock::operator=(ByteBlock&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
        mapped_ = std::exchange(other.mapped_, false);
    }
    return *this;
}

void ByteBlock::release() {
    if (mapped_) {
        // munmap gets the rounded length that reserve() stored as the capacity.
        munmap(data_, capacity_);
    } else {
        std::free(data_);
    }
    data_ = nullptr;
    size_ = capacity_ = 0;
    mapped_ = false;
}

void ByteBlock::reserve(std::size_t capacity) {
    if (capacity <= capacity_) {
        return;
    }
    char* fresh = nullptr;
    bool mapped = false;
    std::size_t rounded = capacity;
    // From 4 MiB up the capacity is rounded up to whole 2 MiB pages, so 5 MiB becomes 6 MiB; if
    // the mapping fails, malloc takes the exact size instead.
    if (capacity >= kMapThreshold) {
        rounded = (capacity + kHugePage - 1) / kHugePage * kHugePage;
        void* memory =
            mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) {
            madvise(memory, rounded, MADV_HUGEPAGE);
            fresh = static_cast<char*>(memory);
            mapped = true;
        }
    }
    if (!fresh) {
        rounded = capacity;
        fresh = static_cast<char*>(std::malloc(rounded));
        if (!fresh) {
            allocationFailed("ByteBlock::reserve(size_t)", capacity);
        }
    }
    // The old bytes are copied before release() frees them, and the size is saved because
    // release() zeroes it.
    if (size_ > 0) {
        std::memcpy(fresh, data_, size_);
    }
    const std::size_t size = size_;
    release();
    data_ = fresh;
    size_ = size;
    capacity_ = rounded;
    mapped_ = mapped;
}

void ByteBlock::resize(std::size_t size) {
    if (size > capacity_) {
        // Doubling keeps repeated growth cheap: from capacity 100, resize(150) reserves 200.
        reserve(std::max(size, capacity_ * 2));
    }
    size_ = size;
}

}  // namespace quillmoor::decode
