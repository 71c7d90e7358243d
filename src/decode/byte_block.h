#pragma once

#include <cstddef>
#include <string_view>

namespace quillmoor::decode {

// A growable byte buffer for whole articles and decoded files, which run to tens of
// megabytes. Large blocks are mapped with transparent huge pages where the system allows:
// filling a fresh 50 MB buffer otherwise costs more in page faults than the decoding itself.
// The contents of grown space are unspecified until written.
class ByteBlock {
public:
    ByteBlock() = default;
    explicit ByteBlock(std::size_t capacity) { reserve(capacity); }
    ~ByteBlock();
    ByteBlock(ByteBlock&& other) noexcept;
    ByteBlock& operator=(ByteBlock&& other) noexcept;
    ByteBlock(const ByteBlock&) = delete;
    ByteBlock& operator=(const ByteBlock&) = delete;

    void reserve(std::size_t capacity);
    // Sets the size; the capacity grows when needed (new bytes unspecified).
    void resize(std::size_t size);

    char* data() { return data_; }
    const char* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    std::string_view view() const { return {data_, size_}; }

private:
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    bool mapped_ = false;
};

}  // namespace quillmoor::decode
