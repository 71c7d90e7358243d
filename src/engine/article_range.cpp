#include "engine/article_range.h"

namespace quillmoor::engine {

ArticleRange computeArticleRange(std::int32_t nextArticle, std::int32_t first, std::int32_t last) {
    // 64-bit arithmetic: a position near the 32-bit limit must not wrap into a huge range.
    std::int64_t n = nextArticle;
    if (n < 0) {
        n += last;
    }
    if (n < 0) {
        n = 0;
    }
    if (n > last) {
        n = last;
    }
    if (n < first) {
        n = static_cast<std::int64_t>(first) - 1;
    }
    ArticleRange range;
    if (last - n > kMaxArticlesPerGroup) {
        range.tooMany = last - n;
        n = static_cast<std::int64_t>(last) - kMaxArticlesPerGroup;
    }
    range.next = static_cast<std::int32_t>(n);
    range.start = static_cast<std::int32_t>(n + 1);
    return range;
}

}  // namespace quillmoor::engine
