#pragma once

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>

#include "decode/byte_block.h"

namespace quillmoor::decode {

// Where a decoder puts the bytes it makes: it asks for room, decodes into it and hands the
// filled part on, so that the bytes are written once, straight where they go.
class ByteOutput {
public:
    virtual ~ByteOutput() = default;
    // A buffer of at least `size` bytes to decode into; its contents are unspecified.
    virtual std::span<unsigned char> room(std::size_t size) = 0;
    // Hands on the first `size` bytes of the buffer last given by room().
    virtual void put(std::size_t size) = 0;
};

// Hands the bytes to a function, from one buffer used over again.
class FunctionOutput : public ByteOutput {
public:
    explicit FunctionOutput(std::function<void(std::string_view)> sink) : sink_(std::move(sink)) {}

    std::span<unsigned char> room(std::size_t size) override {
        buffer_.resize(size);
        return {reinterpret_cast<unsigned char*>(buffer_.data()), size};
    }
    void put(std::size_t size) override {
        if (size > 0) {
            sink_(std::string_view(buffer_.data(), size));
        }
    }

private:
    std::function<void(std::string_view)> sink_;
    ByteBlock buffer_;
};

}  // namespace quillmoor::decode
