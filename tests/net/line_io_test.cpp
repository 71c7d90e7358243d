/*
 * Exercises the connection's lowest layer against the test server: connecting and reading the
 * greeting, splitting host and port, sending text, receiving in chunks, assembling lines, reading
 * dot-terminated text blocks and measuring the receive rate. readLine uses only what is already
 * buffered, while awaitLine keeps receiving until a whole line is there. Once the server closes or
 * abort is called, the connection is terminated and sends fail until connect is called again. When
 * a traffic log is set, sent bytes go into it as a hex dump and the receive side notes its events.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "net/hex_dump.h"
#include "net/nntp_connection.h"
#include "server_fixture.h"
#include "support/fake_clock.h"
#include "support/temp_dir.h"

namespace quillmoor::net {
namespace {

using LineIo = ServerTest;

TEST_F(LineIo, GreetingCodesDecideTheResult) {
    const struct {
        std::string greeting;
        int result;
        std::string text;
    } cases[] = {
        {"200 news ready\r\n", 1, "news ready\r\n"},
        {"201 no posting\r\n", 1, "no posting\r\n"},
        {"502 go away\r\n", 1, "go away\r\n"},
        {"400 busy\r\n", 2, "busy\r\n"},
        {"hello\r\n", 1, "o\r\n"},
        {"20\r\n", 1, ""},
    };
    // connect gives 1 for every greeting here except 400, which gives 2 and writes the only log
    // line; even 502 and non-numeric greetings count as 1. The greeting text starts at the fifth
    // character, so "hello" leaves "o\r\n" and "20\r\n" leaves nothing.
    for (const auto& c : cases) {
        server.setGreeting(c.greeting);
        NntpConnection connection(server.address().c_str());
        EXPECT_EQ(connection.connect(), c.result) << c.greeting;
        EXPECT_EQ(connection.greetingText(), c.text) << c.greeting;
        EXPECT_TRUE(connection.isLive());
    }
    EXPECT_EQ(log(), "Server has answered, but is not ready...\n");
}

TEST_F(LineIo, GreetingTextIsCutTo511Characters) {
    server.setGreeting("200 " + std::string(600, 'g') + "\r\n");
    NntpConnection connection(server.address().c_str());
    ASSERT_EQ(connection.connect(), 1);
    // The cut to 511 characters also drops the line end that shorter greetings keep.
    EXPECT_EQ(connection.greetingText(), std::string(511, 'g'));
}

TEST_F(LineIo, ServerAddressMayCarryThePort) {
    NntpConnection byAddress(server.address().c_str());
    EXPECT_EQ(byAddress.port(), server.port());
    EXPECT_EQ(byAddress.serverName(), server.address());
    EXPECT_EQ(byAddress.connect(), 1);

    NntpConnection byArgument("127.0.0.1", server.port());
    EXPECT_EQ(byArgument.serverName(), "127.0.0.1");
    EXPECT_EQ(byArgument.connect(), 1);

    // With no port, or with port 0, the default 119 is used; a null address becomes localhost.
    EXPECT_EQ(NntpConnection("localhost").port(), 119);
    EXPECT_EQ(NntpConnection("localhost:0").port(), 119);
    EXPECT_EQ(NntpConnection(nullptr).serverName(), "localhost");
}

TEST_F(LineIo, NeverConnectedConnectionFailsAtOnce) {
    NntpConnection connection(server.address().c_str());
    EXPECT_FALSE(connection.isTerminated());
    // The connection was never made, so every call fails before anything is sent and the server's
    // transcript stays empty.
    EXPECT_FALSE(connection.sendText("list\r\n"));
    EXPECT_FALSE(connection.receiveChunk());
    EXPECT_EQ(connection.readLine(), std::nullopt);
    EXPECT_EQ(connection.awaitLine(), std::nullopt);
    EXPECT_EQ(connection.fetchHead(1), std::nullopt);
    EXPECT_EQ(connection.selectGroup("alt.test"), std::nullopt);
    std::vector<HeaderCacheEntry> entries;
    EXPECT_EQ(connection.xhdrLines(entries, 1, 2), -1);
    std::vector<std::string> groups;
    EXPECT_EQ(connection.listGroups(groups, nullptr, nullptr), 0);
    // Even on failure, the list ends with one empty string.
    EXPECT_EQ(groups, std::vector<std::string>{""});
    EXPECT_FALSE(connection.login("user", "secret"));
    EXPECT_EQ(server.transcript().size(), 0u);
}

TEST_F(LineIo, RefusedConnectionGivesZero) {
    NntpConnection connection("127.0.0.1:1");
    // A refused connection gives 0, the third result besides 1 (ready) and 2 (answered but not
    // ready).
    EXPECT_EQ(connection.connect(), 0);
    EXPECT_FALSE(connection.isLive());
}

TEST_F(LineIo, LineSplitOverReceivesIsAssembled) {
    server.addArticle("alt.test.group", 1, "Subject: s\n", "abcdefghij\nsecond line\n");
    // The body arrives in four-byte pieces, so each line needs several receives.
    server.setSlowBodies(4, 100);
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.test.group"));
    ASSERT_TRUE(connection->sendText("body 1\r\n"));
    ASSERT_EQ(connection->awaitLine().value().substr(0, 4), "222 ");

    // One receive brings only the first piece: no line yet, and the piece stays queued.
    EXPECT_EQ(connection->readLine(), std::nullopt);
    // awaitLine keeps receiving and joins the queued piece to the pieces that follow.
    EXPECT_EQ(connection->awaitLine(), "abcdefghij\r\n");
    EXPECT_EQ(connection->awaitLine(), "second line\r\n");
    EXPECT_EQ(connection->awaitLine(), ".\r\n");
}

TEST_F(LineIo, LineLongerThanOneReceiveArrivesWhole) {
    const std::string longLine(20000, 'x');
    server.addArticle("alt.test.group", 7, "Subject: long\n", "short\n" + longLine + "\nend\n");
    server.setSlowBodies(3000, 5);  // the long line comes in seven pieces
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.test.group"));
    // The result has CRLF line ends and leaves out the final dot line.
    EXPECT_EQ(connection->fetchBody(7, 3, nullptr), "short\r\n" + longLine + "\r\nend\r\n");
}

TEST_F(LineIo, TextBlockUnstuffsDotsAndEndsAtALoneDot) {
    // "..abc" loses its stuffed dot, and a lone dot ended by a bare line feed still ends the
    // block; "..." becomes "..".
    server.setReply("body 5", "222 5 <x> body\r\n..abc\r\n.\n");
    server.setReply("body 6", "222 6 <x> body\r\n...\r\nplain\r\n.\r\nafter\r\n");
    auto connection = connected();
    EXPECT_EQ(connection->fetchBody(5, 1, nullptr), ".abc\r\n");
    EXPECT_EQ(connection->fetchBody(6, 1, nullptr), "..\r\nplain\r\n");
    EXPECT_EQ(connection->awaitLine(), "after\r\n");  // the block stopped at its end line
}

TEST_F(LineIo, ServerClosingTerminatesAndIsLogged) {
    const std::string trafficLog = dir.file("txrxlog.log");
    server.dropAt("list", 0);
    auto connection = connected();
    connection->setTrafficLog(trafficLog.c_str());
    ASSERT_TRUE(connection->sendText("list\r\n"));
    // The server closes instead of answering list, so the receive fails and marks the connection
    // terminated.
    EXPECT_FALSE(connection->receiveChunk());
    EXPECT_TRUE(connection->isTerminated());
    EXPECT_FALSE(connection->isLive());
    EXPECT_FALSE(connection->sendText("list\r\n"));
    std::string sent = "tx():\n";
    writeHexDump(sent, "list\r\n", 6);
    // The log holds the sent bytes as a hex dump under tx(), then the termination note under rx().
    EXPECT_EQ(test::readFile(trafficLog), sent + "\nrx():\nConnection terminated\n\n");

    // The owner may connect the same object again.
    EXPECT_EQ(connection->connect(), 1);
    EXPECT_FALSE(connection->isTerminated());
}

TEST_F(LineIo, AbortFromAnotherThreadEndsABlockedReceive) {
    server.addArticle("alt.test.group", 1, "Subject: s\n", std::string(1000, 'b') + "\n");
    // Slow delivery keeps the fetch waiting. The 20-second bound below shows that the abort, not
    // the end of the body, made it return.
    server.setSlowBodies(10, 60000);
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.test.group"));

    const auto started = std::chrono::steady_clock::now();
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        connection->abort();
    });
    EXPECT_EQ(connection->fetchBody(1, 1, nullptr), std::nullopt);
    killer.join();
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
    EXPECT_TRUE(connection->isTerminated());
}

TEST_F(LineIo, ReceiveRateCountsBytesSinceTheMark) {
    test::FakeClock clock;
    server.addArticle("alt.test.group", 1, "Subject: s\n", std::string(4094, 'r') + "\n");
    server.setSlowBodies(1000, 20);  // the status line arrives before most of the body
    auto connection = connected(clock);
    ASSERT_TRUE(connection->selectGroup("alt.test.group"));
    EXPECT_EQ(connection->receiveRate(), 0u);
    ASSERT_TRUE(connection->fetchBody(1, 1, nullptr));  // marks the rate after the status
    EXPECT_EQ(connection->receiveRate(), 0u);           // no whole second has passed
    clock.advance(2000);
    const auto atTwoSeconds = connection->receiveRate();
    // The body line is 4096 bytes with its CRLF, and the end line adds 3, for 4099 in all. Up to
    // one 1000-byte piece may arrive before the mark, giving the lower bound of 3099. Both bounds
    // are divided by the two seconds.
    EXPECT_GE(atTwoSeconds, 3099u / 2);
    EXPECT_LE(atTwoSeconds, 4099u / 2);  // body, its line end and the end line at most
    clock.advance(2000);
    // The rate is bytes since the mark over the whole seconds elapsed, so the same bytes over four
    // seconds give half the rate.
    EXPECT_EQ(connection->receiveRate(), atTwoSeconds / 2);
    connection->markRate();
    // markRate restarts both the byte count and the time it is measured from.
    EXPECT_EQ(connection->receiveRate(), 0u);
}

}  // namespace
}  // namespace quillmoor::net
