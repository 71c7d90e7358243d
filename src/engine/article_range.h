#pragma once

#include <cstdint>

namespace quillmoor::engine {

// The most articles one group harvest takes on.
inline constexpr std::int32_t kMaxArticlesPerGroup = 5000;

struct ArticleRange {
    std::int64_t next = 0;     // the harvest position to store: the last article handled
    std::int64_t start = 0;    // the first article to fetch; the range ends at the group's last
    std::int64_t tooMany = 0;  // the pending count when it was over the cap, else 0
};

// Article numbers are taken as far as this bound, so that no sum or difference of two of them
// can overflow whatever a server reports.
inline constexpr std::int64_t kLargestArticleNumber = std::int64_t{1} << 62;

// The number held within [-kLargestArticleNumber, kLargestArticleNumber].
std::int64_t boundedArticleNumber(std::int64_t number);

// Works out the range of new articles from a group's harvest position and the server's bounds.
// A negative position -n asks for the n newest articles.
ArticleRange computeArticleRange(std::int64_t nextArticle, std::int64_t first, std::int64_t last);

}  // namespace quillmoor::engine
