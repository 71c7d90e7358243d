/*
 * Tests ByteRing, a growable circular byte buffer, against its expected behaviour: the default and
 * doubling capacity, growth while the data wraps around the end of storage, and a long random run
 * checked step by step against a std::deque. The contents helper reads the ring through its two
 * spans, so every comparison covers wrapped data as well.
 */
#include "core/byte_ring.h"

#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

namespace quillmoor::core {
namespace {

// Appends firstSpan then secondSpan, which these tests treat as the ring's bytes in read order.
std::string contents(const ByteRing& ring) {
    std::string result;
    for (auto span : {ring.firstSpan(), ring.secondSpan()}) {
        result.append(span.data(), span.size());
    }
    return result;
}

TEST(ByteRing, StartsAt256KAndDoublesOnlyWhenFull) {
    ByteRing ring;
    EXPECT_EQ(ring.capacity(), 262144u);
    EXPECT_TRUE(ring.empty());

    ByteRing small(8);
    small.write("abcdefgh", 8);  // exactly full: no growth yet
    EXPECT_EQ(small.capacity(), 8u);
    EXPECT_EQ(small.freeSpace(), 0u);
    small.write("i", 1);
    EXPECT_EQ(small.capacity(), 16u);
    EXPECT_EQ(contents(small), "abcdefghi");
    small.write(std::string(40, 'z').data(), 40);  // 49 bytes: 16 -> 32 -> 64
    EXPECT_EQ(small.capacity(), 64u);
}

TEST(ByteRing, GrowingWhileWrappedKeepsTheOrder) {
    ByteRing ring(8);
    ring.write("abcdef", 6);
    // After reading 4 of the 6 bytes, "ef" is left near the end of the 8-byte storage, so the next
    // write has to wrap.
    char out[4];
    ASSERT_EQ(ring.read(out, 4), 4u);
    ring.write("ghijkl", 6);  // wraps around the end of storage
    EXPECT_FALSE(ring.secondSpan().empty());
    // 8 bytes are held and 4 more make 12, more than 8, so the ring grows before writing.
    ring.write("mnop", 4);  // does not fit: grows and straightens
    EXPECT_EQ(contents(ring), "efghijklmnop");
    // Positions count from the oldest byte: e is 0, so k is 6; a search that starts at 1 passes
    // the only e.
    EXPECT_EQ(ring.find('k'), std::optional<std::size_t>(6));
    EXPECT_EQ(ring.find('e', 1), std::nullopt);
    EXPECT_EQ(ring.at(11), 'p');
}

// Random writes, reads, finds and direct receives against a plain deque.
TEST(ByteRing, MatchesAReferenceQueue) {
    // A fixed seed makes a failing step happen again on every run.
    std::mt19937 random(12345);
    ByteRing ring(16);
    std::deque<char> model;
    for (int step = 0; step < 20000; ++step) {
        const int action = static_cast<int>(random() % 4);
        const std::size_t length = random() % 40;
        if (action == 0) {
            std::string data;
            for (std::size_t i = 0; i < length; ++i) {
                data += static_cast<char>('a' + random() % 26);
            }
            ring.write(data.data(), data.size());
            model.insert(model.end(), data.begin(), data.end());
        } else if (action == 1) {
            std::string out(length, '\0');
            std::size_t got = ring.read(out.data(), length);
            ASSERT_EQ(got, std::min(length, model.size()));
            ASSERT_EQ(out.substr(0, got), std::string(model.begin(), model.begin() + got));
            model.erase(model.begin(), model.begin() + got);
        } else if (action == 2) {
            // It asks for length + 1 bytes but commits only length, so the model must not count
            // the extra byte that was never filled.
            auto block = ring.writableBlock(length + 1);
            ASSERT_GE(block.size(), length + 1);
            for (std::size_t i = 0; i < length; ++i) {
                block[i] = static_cast<char>('A' + i % 26);
                model.push_back(block[i]);
            }
            ring.commit(length);
        } else {
            const char wanted = static_cast<char>('a' + random() % 26);
            auto it = std::find(model.begin(), model.end(), wanted);
            auto found = ring.find(wanted);
            if (it == model.end()) {
                ASSERT_FALSE(found.has_value());
            } else {
                ASSERT_EQ(found, std::optional<std::size_t>(it - model.begin()));
            }
        }
        // Checking the size after every step points a failure at the action that caused it.
        ASSERT_EQ(ring.size(), model.size());
    }
    EXPECT_EQ(contents(ring), std::string(model.begin(), model.end()));
}

}  // namespace
}  // namespace quillmoor::core
