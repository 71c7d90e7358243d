#pragma once

#include <cstdint>

namespace quillmoor::engine {

// The most articles one group harvest takes on.
inline constexpr std::int32_t kMaxArticlesPerGroup = 5000;

struct ArticleRange {
    std::int32_t next = 0;     // the harvest position to store: the last article handled
    std::int32_t start = 0;    // the first article to fetch; the range ends at the group's last
    std::int64_t tooMany = 0;  // the pending count when it was over the cap, else 0
};

// Works out the range of new articles from a group's harvest position and the server's bounds.
// A negative position -n asks for the n newest articles.
ArticleRange computeArticleRange(std::int32_t nextArticle, std::int32_t first, std::int32_t last);

}  // namespace quillmoor::engine
