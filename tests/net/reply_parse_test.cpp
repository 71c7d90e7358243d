/*
 * Checks the small parsers used on server replies: a leading-number reader that clamps, a
 * scanf-like number reader that consumes what it reads, and a line-end cutter.
 */
#include "net/reply_parse.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::net {
namespace {

TEST(ReplyParse, LeadingNumberNeverOverflows) {
    const struct {
        std::string text;
        std::int64_t expected;
    } cases[] = {
        {"200 ready", 200},
        {"   400", 400},
        {"abc", 0},
        {"", 0},
        {std::string("\0\0 200", 6), 0},
        {"99999999999999999999999999 x", INT64_MAX},
    };
    // Leading spaces are skipped, and anything else in front gives 0. A number too large for 64
    // bits is clamped to INT64_MAX.
    for (const auto& c : cases) {
        EXPECT_EQ(leadingNumber(c.text), c.expected) << c.text;
    }
}

TEST(ReplyParse, TakeNumberReadsLikeScanfOrRefuses) {
    std::string_view text = " 211 -5 +7 x";
    EXPECT_EQ(takeNumber(text), 211);
    EXPECT_EQ(takeNumber(text), -5);
    EXPECT_EQ(takeNumber(text), 7);
    // A failed read consumes nothing, so the text still starts at " x".
    EXPECT_EQ(takeNumber(text), std::nullopt);
    EXPECT_EQ(text, " x");

    std::string_view huge = "123456789012345678901234567890";
    EXPECT_EQ(takeNumber(huge), std::nullopt);
    std::string_view sign = "- 5";
    // A sign must be directly followed by a digit, and an out-of-range number is refused rather
    // than clamped.
    EXPECT_EQ(takeNumber(sign), std::nullopt);
}

TEST(ReplyParse, LineEndIsCutAtTheFirstCarriageReturnOrLineFeed) {
    EXPECT_EQ(withoutLineEnd("abc\r\n"), "abc");
    EXPECT_EQ(withoutLineEnd("ab\ncd\r"), "ab");
    EXPECT_EQ(withoutLineEnd("plain"), "plain");
}

}  // namespace
}  // namespace quillmoor::net
