/*
 * Checks the hex dump layout. Each row holds sixteen bytes as four groups of four hex pairs. The
 * same bytes follow as text starting at column 54, padded to sixteen characters, with unprintable
 * bytes shown as dots.
 */
#include "net/hex_dump.h"

#include <gtest/gtest.h>

#include <string>

namespace quillmoor::net {
namespace {

std::string dump(const std::string& bytes) {
    std::string out;
    writeHexDump(out, bytes.data(), bytes.size());
    return out;
}

TEST(HexDump, HeadCommandIsOneRowByteForByte) {
    EXPECT_EQ(dump("head 1234\r\n"),
              "68 65 61 64  20 31 32 33  34 0d 0a                    head 1234..     \n");
}

TEST(HexDump, RowsFollowTheLengthInSixteens) {
    EXPECT_EQ(dump(""), "");

    const std::string sixteen = "0123456789abcdef";
    EXPECT_EQ(dump(sixteen),
              "30 31 32 33  34 35 36 37  38 39 61 62  63 64 65 66    0123456789abcdef\n");

    const std::string seventeen = dump(sixteen + "\xe9");
    const std::size_t firstEnd = seventeen.find('\n');
    // Fifty hex characters plus four spaces put the text at column 54, and sixteen characters of
    // text end the row at 70.
    ASSERT_EQ(firstEnd, 70u);
    const std::string second = seventeen.substr(firstEnd + 1);
    // A short last row pads its hex area with spaces so that its text still starts at column 54.
    EXPECT_EQ(second, "e9" + std::string(50, ' ') + "  ." + std::string(15, ' ') + "\n");
    EXPECT_EQ(second.size(), 71u);
}

TEST(HexDump, UnprintableBytesShowAsDots) {
    const std::string bytes("\x00\x1f\x20\x7e\x7f\xff", 6);
    const std::string row = dump(bytes);
    // 0x20 and 0x7e print as themselves, while the bytes below 0x20 and from 0x7f up become dots.
    EXPECT_EQ(row.substr(0, 18), "00 1f 20 7e  7f ff");
    EXPECT_EQ(row.substr(54, 6), ".. ~..");
}

}  // namespace
}  // namespace quillmoor::net
