#include "engine/article_range.h"

#include <gtest/gtest.h>

#include <limits>

namespace quillmoor::engine {
namespace {

TEST(ArticleRange, FromHarvestPositionAndServerBounds) {
    struct Case {
        std::int64_t next, first, last;
        std::int64_t storedNext, start;
        std::int64_t tooMany;
    };
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kHuge = std::numeric_limits<std::int64_t>::max();
    constexpr std::int64_t kBound = kLargestArticleNumber;
    const Case cases[] = {
        {-50, 1000, 2000, 1950, 1951, 0},        // the 50 newest
        {0, 1000, 2000, 999, 1000, 0},           // from the first article
        {0, 10000, 20000, 15000, 15001, 10001},  // capped at 5000
        {2000, 1000, 2000, 2000, 2001, 0},       // nothing new
        {2500, 1000, 2000, 2000, 2001, 0},       // a position past the end is clamped
        {-5000, 1000, 2000, 999, 1000, 0},       // more than the group holds
        {1500, 1000, 2000, 1500, 1501, 0},
        {-10, 1, 5, 0, 1, 0},  // still negative after adding last
        {0, kMax - 10, kMax, kMax - 11, kMax - 10, 0},
        // Beyond 32 bits, as today's servers number them.
        {4999999999, 4999999998, 5000000002, 4999999999, 5000000000, 0},
        {-3, 4999999998, 5000000002, 4999999999, 5000000000, 0},
        {0, 4999999998, 5000000002, 4999999997, 4999999998, 0},
        {kMax, kMax - 1, kMax + 1, kMax, kMax + 1, 0},
        // Whatever a server claims, nothing overflows.
        {0, 1, kHuge, kBound - 5000, kBound - 4999, kBound},
        {-kHuge, -kHuge, -kHuge, -kBound, -kBound + 1, 0},
        {kHuge, 1, 10, 10, 11, 0},
    };
    for (const auto& c : cases) {
        ArticleRange range = computeArticleRange(c.next, c.first, c.last);
        EXPECT_EQ(range.next, c.storedNext) << c.next << " " << c.first << "-" << c.last;
        EXPECT_EQ(range.start, c.start) << c.next << " " << c.first << "-" << c.last;
        EXPECT_EQ(range.tooMany, c.tooMany) << c.next << " " << c.first << "-" << c.last;
    }
}

}  // namespace
}  // namespace quillmoor::engine
