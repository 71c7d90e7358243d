/*
 * Feeds malformed or oversized replies from the test server and checks that commands fail without
 * crashing. A malformed status or GROUP line fails only that one command and leaves the connection
 * live. A line or text block that runs past the reply limit ends the connection and logs the
 * reason.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "net/nntp_connection.h"
#include "server_fixture.h"

namespace quillmoor::net {
namespace {

using HostileServer = ServerTest;

TEST_F(HostileServer, GarbageGroupRepliesGiveNone) {
    // Each reply is unusable: empty, not numeric, NUL bytes, too few fields, a non-numeric count,
    // or a number out of range.
    const std::vector<std::string> replies = {
        "\r\n",
        "garbage\r\n",
        std::string("\0\0\0\0\r\n", 6),
        "211\r\n",
        "211 12 34\r\n",
        "211 x 1 2 alt.test\r\n",
        "211 99999999999999999999 1 2 alt.test\r\n",  // beyond 64 bits
        "211 1 1 99999999999999999999999999 alt.test\r\n",
        "99999999999999999999999999999 1 2 3\r\n",
    };
    auto connection = connected();
    for (const auto& reply : replies) {
        server.setReply("group alt.test", reply, 1);
        EXPECT_EQ(connection->selectGroup("alt.test.group"), std::nullopt) << reply;
        // A bad reply fails only this command, so the next pass of the loop reuses the same
        // connection.
        EXPECT_TRUE(connection->isLive());
    }
}

TEST_F(HostileServer, GarbageStatusLinesFailTheCommands) {
    auto connection = connected();
    for (const std::string& reply : {std::string("\0\0\0\r\n", 5), std::string("x\r\n")}) {
        server.setReply("body", reply, 1);
        EXPECT_EQ(connection->fetchBody(1, 1, nullptr), std::nullopt);
        server.setReply("xhdr", reply, 1);
        std::vector<HeaderCacheEntry> entries;
        EXPECT_EQ(connection->xhdrLines(entries, 1, 2), -1);
        server.setReply("list", reply, 1);
        std::vector<std::string> groups;
        // A failed listing reports zero groups, while a failed xhdrLines reports -1.
        EXPECT_EQ(connection->listGroups(groups, nullptr, nullptr), 0);
    }
    // NUL bytes inside a block are data like any other.
    server.setReply("body 3", std::string("222 ok\r\na\0b\r\n.\r\n", 16));
    EXPECT_EQ(connection->fetchBody(3, 1, nullptr), std::string("a\0b\r\n", 5));
    EXPECT_TRUE(connection->isLive());
}

TEST_F(HostileServer, EndlessLineEndsTheConnection) {
    // 300,000 bytes with no line end pass the 100,000-byte limit set below before any line
    // completes.
    server.setReply("body 1", "222 ok\r\n" + std::string(300'000, 'x'));
    auto connection = connected();
    connection->setReplyLimit(100'000);
    EXPECT_EQ(connection->fetchBody(1, 1, nullptr), std::nullopt);
    EXPECT_TRUE(connection->isTerminated());
    EXPECT_NE(log().find("Reply line from " + server.address() +
                         " longer than 100000 bytes, connection closed"),
              std::string::npos)
        << log();
}

TEST_F(HostileServer, EndlessBlockEndsTheConnection) {
    std::string block = "222 ok\r\n";
    // 5000 lines of 62 bytes each make 310,000 bytes. Every line is short, so it is the block's
    // total that passes the limit.
    for (int i = 0; i < 5000; ++i) {
        block += std::string(60, 'y') + "\r\n";
    }
    server.setReply("body 1", block);
    auto connection = connected();
    connection->setReplyLimit(100'000);
    EXPECT_EQ(connection->fetchBody(1, 1, nullptr), std::nullopt);
    EXPECT_TRUE(connection->isTerminated());
    EXPECT_NE(log().find("Text block from"), std::string::npos) << log();
}

}  // namespace
}  // namespace quillmoor::net
