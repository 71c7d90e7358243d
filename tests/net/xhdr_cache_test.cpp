/*
 * Tests how NntpConnection answers fetchHeader from a range cache filled by two XHDR requests,
 * first "lines" and then "subject", and how it falls back to HEAD. The ServerTest fixture supplies
 * a started test server. inGroup selects the group and clears the transcript, so each test sees
 * only the commands it caused. The transcript shows which fetches reach the server and which are
 * answered from cache. xhdrLines and xhdrSubject are also called directly to test row parsing,
 * cut-off blocks and status codes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "net/nntp_connection.h"
#include "server_fixture.h"

namespace quillmoor::net {
namespace {

using Transcript = std::vector<std::string>;

class XhdrCache : public ServerTest {
protected:
    // Articles 100 to 120 of one group, without the numbers given.
    void addArticles(const std::vector<std::uint32_t>& missing = {}) {
        // Article n carries "Lines: 2n", for example 105 has Lines: 210. A header paired with
        // another article's number therefore fails the comparison.
        for (std::uint32_t n = 100; n <= 120; ++n) {
            if (std::find(missing.begin(), missing.end(), n) == missing.end()) {
                server.addArticle(kGroup, n,
                                  "Subject: post " + std::to_string(n) +
                                      "\nLines: " + std::to_string(n * 2) + "\n",
                                  "body\n");
            }
        }
    }
    // Cached answers list Lines before Subject, the reverse of the stored order. This text
    // therefore matches a cache answer and not a HEAD reply.
    static std::string header(std::uint32_t n) {
        return "Lines: " + std::to_string(n * 2) + "\r\nSubject: post " + std::to_string(n) +
               "\r\n";
    }
    // Clearing the transcript after selectGroup leaves only the commands issued by the test
    // itself.
    std::unique_ptr<NntpConnection> inGroup() {
        auto connection = connected();
        EXPECT_TRUE(connection->selectGroup(kGroup));
        server.clearTranscript();
        return connection;
    }
    static constexpr const char* kGroup = "alt.binaries.test";
};

// With the default size, one miss at 100 requests the sixteen numbers 100 to 115 with both
// headers.
TEST_F(XhdrCache, OneRangeAnswersSixteenArticlesWithoutTraffic) {
    addArticles({107});
    auto connection = inGroup();
    EXPECT_EQ(connection->fetchHeader(100), header(100));
    EXPECT_EQ(server.transcript(), (Transcript{"xhdr lines 100-115", "xhdr subject 100-115"}));

    for (std::uint32_t n = 101; n <= 115; ++n) {
        if (n == 107) {
            EXPECT_EQ(connection->fetchHeader(n), std::nullopt);  // never 108's header
        } else {
            EXPECT_EQ(connection->fetchHeader(n), header(n));
        }
    }
    // Still two commands, so 101 to 115, the missing 107 included, were all answered from the
    // cache.
    EXPECT_EQ(server.transcript().size(), 2u);

    EXPECT_EQ(connection->fetchHeader(116), header(116));
    // The next range starts at the missed number: 116 + 15 = 131.
    EXPECT_EQ(server.transcript().back(), "xhdr subject 116-131");
}

// Servers of today number articles far beyond 32 bits; ranges and the cache must follow.
TEST_F(XhdrCache, ArticleNumbersBeyondThirtyTwoBits) {
    // 4999999998 is larger than 2^32 = 4294967296, so 32-bit article numbers would wrap here.
    constexpr std::int64_t kFirst = 4999999998;
    for (std::int64_t n = kFirst; n < kFirst + 20; ++n) {
        server.addArticle(kGroup, static_cast<std::uint64_t>(n),
                          "Subject: post " + std::to_string(n) + "\nLines: 7\n", "body\n");
    }
    auto connection = connected();
    const auto group = connection->selectGroup(kGroup);
    ASSERT_TRUE(group);
    EXPECT_EQ(group->first, kFirst);
    EXPECT_EQ(group->last, kFirst + 19);
    server.clearTranscript();

    EXPECT_EQ(connection->fetchHeader(kFirst + 3),
              "Lines: 7\r\nSubject: post " + std::to_string(kFirst + 3) + "\r\n");
    // The range starts at the requested number: kFirst + 3 = 5000000001, and adding 15 gives
    // 5000000016.
    EXPECT_EQ(server.transcript(), (Transcript{"xhdr lines 5000000001-5000000016",
                                               "xhdr subject 5000000001-5000000016"}));
    EXPECT_EQ(connection->fetchHeader(kFirst + 18),
              "Lines: 7\r\nSubject: post " + std::to_string(kFirst + 18) + "\r\n");
    EXPECT_EQ(server.transcript().size(), 2u);  // answered from the cache
    // kFirst + 19 = 5000000017, and the body command carries it in full.
    EXPECT_EQ(connection->fetchBody(kFirst + 19, 1, nullptr), "body\r\n");
    EXPECT_EQ(server.transcript().back(), "body 5000000017");
}

// The missing 100 yields nullopt. 101 is answered from the same range, hence only the two XHDR
// commands.
TEST_F(XhdrCache, MissingFirstArticleIsNotAnsweredWithTheNext) {
    addArticles({100});
    auto connection = inGroup();
    EXPECT_EQ(connection->fetchHeader(100), std::nullopt);
    EXPECT_EQ(connection->fetchHeader(101), header(101));
    EXPECT_EQ(server.transcript().size(), 2u);
}

// Selecting the group again drops the cached range, so 101 asks anew with a range that starts at
// 101.
TEST_F(XhdrCache, SelectingAGroupForgetsTheRange) {
    addArticles();
    auto connection = inGroup();
    ASSERT_EQ(connection->fetchHeader(100), header(100));
    ASSERT_TRUE(connection->selectGroup(kGroup));
    EXPECT_EQ(connection->fetchHeader(101), header(101));
    EXPECT_EQ(server.transcript().back(), "xhdr subject 101-116");
}

// For either a 500 or a 502 refusal, fetchHeader sends HEAD for the same article within the same
// call. The header still comes back, in HEAD's stored order, and xhdrUsable turns false.
TEST_F(XhdrCache, RefusedXhdrSwitchesToHeadWithinTheSameCall) {
    for (const char* refusal : {"500 what?\r\n", "502 not for you\r\n"}) {
        server.disableXhdr(refusal);
        addArticles();
        auto connection = inGroup();
        EXPECT_TRUE(connection->xhdrUsable());
        EXPECT_EQ(connection->fetchHeader(100), "Subject: post 100\r\nLines: 200\r\n");
        EXPECT_FALSE(connection->xhdrUsable());
        EXPECT_EQ(server.transcript(), (Transcript{"xhdr lines 100-115", "head 100"}));

        // Unusable for good, reconnects included.
        ASSERT_EQ(connection->connect(), 1);
        ASSERT_TRUE(connection->selectGroup(kGroup));
        EXPECT_TRUE(connection->fetchHeader(101));
        EXPECT_EQ(server.transcript().back(), "head 101");
    }
}

TEST_F(XhdrCache, FailedSubjectRequestNeverPairsOldSubjects) {
    addArticles();
    auto connection = inGroup();
    ASSERT_EQ(connection->fetchHeader(100), header(100));
    // Only the subject request for the range at 116 is refused; its lines request goes through.
    server.setReply("xhdr subject 116", "403 temporarily unavailable\r\n", 1);
    EXPECT_EQ(connection->fetchHeader(116), std::nullopt);
    // The range was dropped: the next article asks again instead of using half a cache.
    EXPECT_EQ(connection->fetchHeader(117), header(117));
    EXPECT_EQ(server.transcript().back(), "xhdr subject 117-132");
}

TEST_F(XhdrCache, RepliesListingDifferentArticlesPairByNumber) {
    // The lines rows name 100 and 101, but the subject rows name only 101. Rows are matched by
    // article number, not position, so 100 has no pair and gets nullopt while 101 gets both
    // fields.
    server.setReply("xhdr lines", "221 lines\r\n100 10\r\n101 11\r\n.\r\n", 1);
    server.setReply("xhdr subject", "221 subject\r\n101 only one\r\n.\r\n", 1);
    auto connection = connected();
    EXPECT_EQ(connection->fetchXhdrHeader(100), std::nullopt);
    EXPECT_EQ(connection->fetchXhdrHeader(101), "Lines: 11\r\nSubject: only one\r\n");
}

// Sizes below 2, negatives included, still yield a two-article range (100-101), and each article
// still gets its own header.
TEST_F(XhdrCache, SmallCacheSizesStillGiveEachArticleItsOwnHeader) {
    addArticles();
    for (int size : {-3, 0, 1}) {
        auto connection = inGroup();
        connection->setHeaderCacheSize(size);
        EXPECT_EQ(connection->fetchHeader(100), header(100));
        EXPECT_EQ(server.transcript().front(), "xhdr lines 100-101");
        EXPECT_EQ(connection->fetchHeader(101), header(101));
        EXPECT_EQ(connection->fetchHeader(102), header(102));
    }
}

TEST_F(XhdrCache, XhdrEntriesAreParsedAndSkipped) {
    // Of these rows, "7" (no value) and "ab" (no number) are skipped, leaving five entries: 5, 6,
    // 8, 99999999999999 and 9. "(none)" counts as 0 lines, and negative values are kept.
    server.setReply("xhdr lines",
                    "221 lines\r\n"
                    "5 (none)\r\n"
                    "6 42\r\n"
                    "7\r\n"
                    "8  \r\n"
                    "ab\r\n"
                    "99999999999999 3\r\n"
                    "9 -4\r\n"
                    ".\r\n",
                    1);
    auto connection = connected();
    std::vector<HeaderCacheEntry> entries;
    // The return value is the number of entries kept.
    ASSERT_EQ(connection->xhdrLines(entries, 5, 9), 5);
    EXPECT_EQ(entries[0].article, 5);
    EXPECT_EQ(entries[0].lines, 0);
    EXPECT_EQ(entries[1].lines, 42);
    EXPECT_EQ(entries[2].article, 8);
    EXPECT_EQ(entries[3].article, 99999999999999);
    EXPECT_EQ(entries[3].lines, 3);
    EXPECT_EQ(entries[4].lines, -4);

    // A 2000-character subject is cut to 1023 characters.
    server.setReply("xhdr subject", "221 s\r\n1 " + std::string(2000, 's') + "\r\n.\r\n");
    ASSERT_EQ(connection->xhdrSubject(entries, 1, 1), 1);
    EXPECT_EQ(entries[0].subject.size(), 1023u);

    // A 221 with an empty block and a 224 status both return -1, and neither marks XHDR unusable.
    server.setReply("xhdr lines 20", "221 none\r\n.\r\n");
    EXPECT_EQ(connection->xhdrLines(entries, 20, 30), -1);
    server.setReply("xhdr lines 21", "224 other 2xx\r\n1 1\r\n.\r\n");
    EXPECT_EQ(connection->xhdrLines(entries, 21, 30), -1);
    EXPECT_TRUE(connection->xhdrUsable());
}

TEST_F(XhdrCache, ServerClosingMidBlockKeepsTheEntriesSoFar) {
    addArticles();
    auto connection = inGroup();
    const std::string start = "221 lines fields follow\r\n100 200\r\n101 202\r\n102 204\r\n";
    // The session drops 3 bytes into the fourth row, so only three complete rows arrive. Those are
    // kept and counted, and the connection is marked terminated.
    server.dropAt("xhdr lines", start.size() + 3);
    std::vector<HeaderCacheEntry> entries;
    EXPECT_EQ(connection->xhdrLines(entries, 100, 115), 3);
    EXPECT_EQ(entries[2].article, 102);
    EXPECT_EQ(entries[2].lines, 204);
    EXPECT_TRUE(connection->isTerminated());

    ASSERT_EQ(connection->connect(), 1);
    ASSERT_TRUE(connection->selectGroup(kGroup));
    // A drop after 10 bytes falls inside the status line, so no block starts and the result is -1.
    server.dropAt("xhdr lines", 10);
    EXPECT_EQ(connection->xhdrLines(entries, 100, 115), -1);
}

// A one-time 480 makes the connection log in with the saved user and password. It then repeats the
// lines request before moving on to the subject request.
TEST_F(XhdrCache, Status480InXhdrLogsInAgain) {
    addArticles();
    auto connection = inGroup();
    ASSERT_TRUE(connection->login("bob", "pw"));
    server.clearTranscript();
    server.demandAuthentication(1);
    EXPECT_EQ(connection->fetchHeader(100), header(100));
    EXPECT_EQ(server.transcript(),
              (Transcript{"xhdr lines 100-115", "authinfo user bob", "authinfo pass pw",
                          "xhdr lines 100-115", "xhdr subject 100-115"}));
}

}  // namespace
}  // namespace quillmoor::net
