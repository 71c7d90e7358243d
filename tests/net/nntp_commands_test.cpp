/*
 * Checks each NNTP command against a scripted test server whose transcript records every command
 * line it receives. Login sends AUTHINFO USER then PASS and keeps the credentials, so that a 480
 * status can lead to one re-login and one resend of the command. GROUP gives the article range,
 * and HEAD and BODY return unstuffed text blocks, BODY with progress callbacks. LIST and NEWGROUPS
 * collect the group lines that pass a name filter and end the list with an empty string. Input
 * that contains a line break is refused before anything is sent.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "net/hex_dump.h"
#include "net/nntp_connection.h"
#include "server_fixture.h"

namespace quillmoor::net {
namespace {

using Commands = ServerTest;
using Transcript = std::vector<std::string>;

std::string numberedLines(int count) {
    std::string body;
    for (int i = 1; i <= count; ++i) {
        body += "line " + std::to_string(i) + "\n";
    }
    return body;
}

TEST_F(Commands, LoginSendsUserThenPassword) {
    server.requireLogin("alice", "s3cret");
    auto connection = connected();
    EXPECT_TRUE(connection->login("alice", "s3cret"));
    // A wrong password sends both lines again and fails on the server's answer, which is why the
    // transcript holds four lines.
    EXPECT_FALSE(connection->login("alice", "wrong"));
    EXPECT_EQ(server.transcript(), (Transcript{"authinfo user alice", "authinfo pass s3cret",
                                               "authinfo user alice", "authinfo pass wrong"}));
}

TEST_F(Commands, LoginFailsWithoutTrafficOnEmptyOrMultiLineCredentials) {
    auto connection = connected();
    EXPECT_FALSE(connection->login("alice", ""));
    EXPECT_FALSE(connection->login("", "secret"));
    // An empty or null user or password, or a line break in the password, refuses the login before
    // any command is sent.
    EXPECT_FALSE(connection->login(nullptr, nullptr));
    EXPECT_FALSE(connection->login("alice", "x\r\nlist"));
    EXPECT_FALSE(connection->relogin());  // nothing usable was stored
    EXPECT_TRUE(server.transcript().empty());
}

TEST_F(Commands, LoginAnsweredOtherThan381IsRefused) {
    server.setReply("authinfo user", "281 welcome without password\r\n");
    auto connection = connected();
    EXPECT_FALSE(connection->login("alice", "secret"));
    // The user step must be answered with 381; any other status stops there, and the password is
    // never sent.
    EXPECT_EQ(server.transcript(), Transcript{"authinfo user alice"});
}

TEST_F(Commands, PasswordIsMaskedInTheTrafficLog) {
    const std::string trafficLog = dir.file("txrxlog.log");
    auto connection = connected();
    connection->setTrafficLog(trafficLog.c_str());
    ASSERT_TRUE(connection->login("al", "pw"));
    const std::string text = test::readFile(trafficLog);
    std::string masked;
    // "authinfo pass **\r\n" is 18 bytes: the two-letter password is logged as two stars, while
    // the user line is logged as sent.
    writeHexDump(masked, "authinfo pass **\r\n", 18);
    EXPECT_NE(text.find("tx():\n" + masked + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("pw"), std::string::npos);
    EXPECT_NE(text.find("authinfo user al"), std::string::npos);
}

TEST_F(Commands, Status480LogsInAgainAndSendsOnce) {
    server.requireLogin("alice", "secret");
    server.addSimpleArticle("alt.binaries.test", 10, "subject", "body line\n");
    auto connection = connected();
    ASSERT_TRUE(connection->login("alice", "secret"));
    // The server answers the next command with 480 once, which sends the connection down the
    // re-login path.
    server.demandAuthentication(1);
    server.clearTranscript();

    const auto group = connection->selectGroup("alt.binaries.test");
    ASSERT_TRUE(group);
    EXPECT_EQ(group->first, 10);
    EXPECT_EQ(server.transcript(), (Transcript{"group alt.binaries.test", "authinfo user alice",
                                               "authinfo pass secret", "group alt.binaries.test"}));

    // A second 480 is not retried again: the second status decides.
    server.demandAuthentication(2);
    server.clearTranscript();
    // The body fails because the resent command also got 480.
    EXPECT_EQ(connection->fetchBody(10, 1, nullptr), std::nullopt);
    EXPECT_EQ(server.transcript(),
              (Transcript{"body 10", "authinfo user alice", "authinfo pass secret", "body 10"}));
}

TEST_F(Commands, SelectGroupReadsTheRangeAndNormalisesNames) {
    server.setReply("group Alt.Binaries.Big", "211 1000 5001 6000 alt.binaries.big\r\n");
    server.setReply("group misc", "211 10 1 10 misc\r\n");
    server.setReply("group alt.busy", "400 not now\r\n");
    auto connection = connected();

    // The trailing spaces are dropped before sending, since the server's key has none; the result
    // carries the lowercase name.
    const auto big = connection->selectGroup("Alt.Binaries.Big  ");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->groupName, "alt.binaries.big");
    EXPECT_EQ(big->serverName, server.address());
    EXPECT_EQ(big->count, 1000);
    EXPECT_EQ(big->first, 5001);
    EXPECT_EQ(big->last, 6000);

    const auto misc = connection->selectGroup("misc");
    ASSERT_TRUE(misc);
    EXPECT_EQ(misc->groupName, "");
    EXPECT_EQ(misc->first, 0);
    EXPECT_EQ(misc->last, 0);

    EXPECT_EQ(connection->selectGroup("alt.nosuch.group"), std::nullopt);  // 411
    EXPECT_EQ(log(), "");
    EXPECT_EQ(connection->selectGroup("alt.busy"), std::nullopt);
    // Only the 400 status writes a log line; the 411 above failed silently.
    EXPECT_EQ(log(), "Server has answered, but is not ready...\n");
    EXPECT_EQ(connection->selectGroup("alt.bad\r\nquit"), std::nullopt);
    // The name containing CRLF is refused without being sent, so the last command the server saw
    // is still the alt.busy one.
    EXPECT_EQ(server.transcript().back(), "group alt.busy");
}

TEST_F(Commands, HeadAndBodyReturnTheUnstuffedText) {
    server.addArticle("alt.binaries.test", 3, "Subject: hello\nLines: 2\n", "..dot\nbody\n");
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));
    EXPECT_EQ(connection->fetchHead(3), "Subject: hello\r\nLines: 2\r\n");
    // The second argument is the expected line count, which progress percentages are computed
    // from.
    EXPECT_EQ(connection->fetchBody(3, 2, nullptr), "..dot\r\nbody\r\n");
    EXPECT_EQ(connection->fetchHead(4), std::nullopt);  // 423
    EXPECT_EQ(connection->fetchBody(0, 2, nullptr), std::nullopt);
    EXPECT_EQ(server.transcript().back(), "head 4");  // article 0 is never asked for

    server.setReply("body 9", "222 9 <e> body\r\n.\r\n");
    EXPECT_EQ(connection->fetchBody(9, 0, nullptr), std::nullopt);  // an empty block
}

TEST_F(Commands, ServerClosingMidBlockGivesNoText) {
    server.addSimpleArticle("alt.binaries.test", 1, "subject", numberedLines(50));
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));
    // The server closes partway through the head block; a partial block gives no text and
    // terminates the connection.
    server.dropAt("head 1", 60);
    EXPECT_EQ(connection->fetchHead(1), std::nullopt);
    EXPECT_TRUE(connection->isTerminated());

    // The same object reconnects, and it must select the group again before the next fetch.
    ASSERT_EQ(connection->connect(), 1);
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));
    server.dropAt("body 1", 200);
    EXPECT_EQ(connection->fetchBody(1, 50, nullptr), std::nullopt);
    EXPECT_TRUE(connection->isTerminated());
}

TEST_F(Commands, BodyProgressIsReportedEveryHundredLines) {
    server.addSimpleArticle("alt.binaries.test", 1, "subject",
                            numberedLines(249) + ".\n");  // sent as ".."
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));

    std::vector<std::pair<int, int>> calls;  // percent, lines
    // With 200 lines expected, progress is reported at the start and after each hundred lines: 0
    // lines gives 0%, 100 gives 50% and 200 gives 100%. The 250 lines never reach 300, so there is
    // no fourth call.
    const auto body = connection->fetchBody(1, 200, [&](float rate, int percent, int lines) {
        EXPECT_GE(rate, 0.0f);
        calls.emplace_back(percent, lines);
        return 1;
    });
    ASSERT_TRUE(body);
    EXPECT_EQ(calls, (std::vector<std::pair<int, int>>{{0, 0}, {50, 100}, {100, 200}}));
    EXPECT_EQ(body->substr(body->size() - 13), "line 249\r\n.\r\n");
}

TEST_F(Commands, BodyProgressCallbackCanAbort) {
    server.addSimpleArticle("alt.binaries.test", 1, "subject", numberedLines(250));
    auto connection = connected();
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));
    int calls = 0;
    EXPECT_EQ(connection->fetchBody(1, 0,
                                    [&](float, int percent, int lines) {
                                        EXPECT_EQ(percent, 100);  // no expected count
                                        ++calls;
                                        // With no expected count, percent stays 100. The call at 0
                                        // lines continues and the call at 100 returns 0 to abort,
                                        // so the fetch yields nothing after two calls.
                                        return lines < 100 ? 1 : 0;
                                    }),
              std::nullopt);
    EXPECT_EQ(calls, 2);
}

TEST_F(Commands, ListKeepsOnlyPlainGroupLines) {
    server.setListLines({
        "alt.binaries.pictures 0000012345 0000000001 y",
        "alt.c++ 10 1 y",
        "alt.tabs\t10\t1\ty",
        "a.b",
        "comp.lang_x-y 2 1 m",
    });
    // Only the first and last lines pass: "+" and tabs are not accepted, and the bare "a.b" line
    // is dropped.
    auto connection = connected();
    std::vector<std::string> groups;
    std::atomic<int> progress{0};
    Transcript observed;
    const auto observer = [&](const std::string& line) {
        // progress is raised before the observer sees each kept line, so it runs one ahead of the
        // lines observed so far.
        EXPECT_EQ(progress.load(), static_cast<int>(observed.size()) + 1);
        observed.push_back(line);
    };
    EXPECT_EQ(connection->listGroups(groups, &progress, nullptr, nullptr, observer), 2);
    // The kept lines are stored whole, followed by the empty string that ends the list.
    EXPECT_EQ(groups, (Transcript{"alt.binaries.pictures 0000012345 0000000001 y",
                                  "comp.lang_x-y 2 1 m", ""}));
    EXPECT_EQ(observed,
              (Transcript{"alt.binaries.pictures 0000012345 0000000001 y", "comp.lang_x-y 2 1 m"}));
    EXPECT_EQ(progress.load(), 2);
    EXPECT_EQ(server.transcript(), Transcript{"list"});
}

TEST_F(Commands, NewGroupsAsksSinceTheDate) {
    server.setNewGroupsLines({"alt.new.group 5 1 y"});
    auto connection = connected();
    std::vector<std::string> groups;
    EXPECT_EQ(connection->listGroups(groups, nullptr, "240131 235959"), 1);
    EXPECT_EQ(groups, (Transcript{"alt.new.group 5 1 y", ""}));
    // The date string goes out verbatim after "newgroups".
    EXPECT_EQ(server.transcript(), Transcript{"newgroups 240131 235959"});

    // Another 2xx status: the block is read to its end and gives no groups.
    server.setReply("newgroups", "215 wrong status\r\nx.y.z 1 1 y\r\n.\r\n", 1);
    EXPECT_EQ(connection->listGroups(groups, nullptr, "240131 235959"), 0);
    EXPECT_EQ(groups, Transcript{""});
    server.setReply("newgroups", "500 no\r\n", 1);
    EXPECT_EQ(connection->listGroups(groups, nullptr, "240131 235959"), 0);
    server.setListLines({"alt.one 1 1 y"});
    // This LIST succeeding shows that the earlier block was read to its end, leaving no stale
    // lines ahead of this reply.
    EXPECT_EQ(connection->listGroups(groups, nullptr, nullptr), 1);
}

TEST_F(Commands, ListStopsWhenTheAbortFlagIsSet) {
    std::vector<std::string> lines;
    for (int i = 0; i < 500; ++i) {
        lines.push_back("alt.group" + std::to_string(i) + " 1 1 y");
    }
    server.setListLines(lines);
    auto connection = connected();
    std::vector<std::string> groups;
    std::atomic<int> abortFlag{1};
    // An abort flag that is already set stops the listing before any group is kept.
    EXPECT_EQ(connection->listGroups(groups, nullptr, nullptr, &abortFlag), 0);
}

}  // namespace
}  // namespace quillmoor::net
