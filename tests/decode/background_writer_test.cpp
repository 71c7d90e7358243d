/*
 * Checks that BackgroundWriter, given a file descriptor and a buffer count, writes each committed
 * piece to the file in the order it was handed over. Each piece is copied into the span from
 * room() and committed with put(). The writer's scope closes before close(fd), and the file is
 * then compared with the concatenation of the committed pieces.
 */
#include "decode/background_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>

#include "support/temp_dir.h"
#include "test_encoders.h"

namespace quillmoor::decode {
namespace {

TEST(BackgroundWriter, WritesEveryPieceInOrderWhateverTheSizes) {
    quillmoor::test::TempDir work;
    const std::string data = test::randomBytes(300000, 9);
    // Zero-length pieces and pieces above 64 KiB are mixed. The offset wraps at half of data and
    // each size is clamped to what remains, so every memcpy reads inside data.
    const std::size_t sizes[] = {1, 0, 5000, 70000, 0, 3, 200000, 1 << 16};
    for (std::size_t buffers : {2, 3, 5}) {
        const std::string path = work.file("out" + std::to_string(buffers));
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::string expected;
        {
            // Scoped so that the writer is destroyed before the descriptor is closed and the file
            // is read back.
            BackgroundWriter writer(fd, buffers);
            std::size_t at = 0;
            for (int round = 0; round < 3; ++round) {
                for (std::size_t size : sizes) {
                    size = std::min(size, data.size() - at);
                    // More room than is filled: only what is handed on is written.
                    const std::span<unsigned char> room = writer.room(size + 10);
                    ASSERT_GE(room.size(), size + 10);
                    std::memcpy(room.data(), data.data() + at, size);
                    writer.put(size);
                    expected.append(data, at, size);
                    at = (at + size) % (data.size() / 2);
                }
            }
        }
        close(fd);
        EXPECT_EQ(quillmoor::test::readFile(path), expected) << buffers << " buffers";
    }
}

}  // namespace
}  // namespace quillmoor::decode
