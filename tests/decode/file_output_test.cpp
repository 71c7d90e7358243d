#include "decode/file_output.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"
#include "test_encoders.h"

namespace quillmoor::decode {
namespace {

TEST(FileOutput, WritesEveryPieceInOrderWhateverTheSizes) {
    quillmoor::test::TempDir work;
    const std::string data = test::randomBytes(300000, 9);
    // Pieces below, at and across the 64 KiB the writes are aligned to, and none at all.
    const std::vector<std::vector<std::size_t>> runs = {
        {}, {0}, {1}, {1 << 16}, {(1 << 16) - 1, 1}, {1, 0, 5000, 70000, 0, 3, 200000, 1 << 16}};
    for (const auto& sizes : runs) {
        const std::string path = work.file("out");
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string expected;
        {
            FileOutput output(fd);
            std::size_t at = 0;
            for (std::size_t size : sizes) {
                size = std::min(size, data.size() - at);
                // More room than is filled: only what is handed on is written.
                const std::span<unsigned char> room = output.room(size + 10);
                ASSERT_GE(room.size(), size + 10);
                std::memcpy(room.data(), data.data() + at, size);
                output.put(size);
                expected.append(data, at, size);
                at = (at + size) % (data.size() / 2);
            }
        }
        close(fd);
        EXPECT_EQ(quillmoor::test::readFile(path), expected) << sizes.size() << " pieces";
    }
}

}  // namespace
}  // namespace quillmoor::decode
