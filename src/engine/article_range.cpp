/*
 * Clamps article numbers to ±2^62 so their sums cannot overflow. It then turns a harvest position
 * and the server's first and last numbers into the next range to fetch, capped at
 * kMaxArticlesPerGroup.
 */
#include "engine/article_range.h"

#include <algorithm>

namespace quillmoor::engine {

std::int64_t boundedArticleNumber(std::int64_t number) {
    return std::clamp(number, -kLargestArticleNumber, kLargestArticleNumber);
}

ArticleRange computeArticleRange(std::int64_t nextArticle, std::int64_t first, std::int64_t last) {
    first = boundedArticleNumber(first);
    last = boundedArticleNumber(last);
    std::int64_t n = boundedArticleNumber(nextArticle);
    // A negative position counts back from last. With -100 and last 1000, n is 900 and start is
    // 901, so the 100 newest articles are fetched.
    if (n < 0) {
        n += last;
    }
    if (n < 0) {
        n = 0;
    }
    if (n > last) {
        n = last;
    }
    // A position below the group's first is set to first-1, so start is exactly first.
    if (n < first) {
        n = first - 1;
    }
    ArticleRange range;
    // With n 0 and last 10000, tooMany is 10000, n becomes 5000 and start is 5001.
    if (last - n > kMaxArticlesPerGroup) {
        range.tooMany = last - n;
        n = last - kMaxArticlesPerGroup;
    }
    range.next = n;
    range.start = n + 1;
    return range;
}

}  // namespace quillmoor::engine
