/*
 * Tests the connection's bandwidth wait. It divides the bytes moved since connecting by the whole
 * seconds elapsed, and if that average is over the limit it sleeps until the average would equal
 * the limit. A fake clock lets each test set the elapsed time and the byte total directly and
 * measure the sleep without really waiting. The shared bandwidthWaitActive flag is raised during
 * the sleep and lowered after it. GROUP and HEAD wait before they are sent, but login does not.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/nntp_connection.h"
#include "net/transport_flags.h"
#include "server_fixture.h"

namespace quillmoor::net {
namespace {

// A clock whose sleeps return at once and note whether the watchdog flag was up meanwhile.
class WatchedClock final : public core::Clock {
public:
    std::int64_t nowMs() override { return now_; }
    void sleepMs(std::int64_t milliseconds) override {
        // Reads the flag while the limiter is inside its wait, which is how the tests see it
        // raised.
        flagDuringSleep = bandwidthWaitActive.load();
        now_ += milliseconds;
        slept_ += milliseconds;
    }
    void advance(std::int64_t milliseconds) { now_ += milliseconds; }
    std::int64_t totalSlept() const { return slept_; }
    // Stays -1 until the first sleep, so a test can tell whether any sleep happened.
    int flagDuringSleep = -1;

private:
    std::int64_t now_ = 5'000'000;
    std::int64_t slept_ = 0;
};

class BandwidthLimiter : public ServerTest {
protected:
    // A connection that has moved `bytes` within `elapsedMs` of connecting.
    std::unique_ptr<NntpConnection> after(std::int64_t elapsedMs, std::uint64_t bytes,
                                          double limit) {
        auto connection = connected(clock);
        connection->setBandwidthLimit(limit);
        connection->setTotalBytesForTest(bytes);
        // The clock moves after the connection is made, so the elapsed time counts from
        // connecting.
        clock.advance(elapsedMs);
        return connection;
    }
    WatchedClock clock;
};

TEST_F(BandwidthLimiter, SleepsUntilTheAverageFallsToTheLimit) {
    // 15,000 bytes over 10 s average 1500 b/s. Reaching 1000 b/s needs 15 s in all, hence 5000 ms
    // of sleep.
    auto connection = after(10'000, 15'000, 1000.0);
    connection->waitForBandwidth();
    EXPECT_EQ(clock.totalSlept(), 5000);
    EXPECT_EQ(clock.flagDuringSleep, 1);
    EXPECT_EQ(bandwidthWaitActive.load(), 0);
    EXPECT_EQ(log(),
              "Actual bandwidth == 1500.00 b/s, should be 1000.00 b/s\n"
              "Sleeping for 5000 milliseconds\n");
}

TEST_F(BandwidthLimiter, NoWaitWithinLimitOrFirstSecondOrWhenOff) {
    const struct {
        std::int64_t elapsedMs;
        std::uint64_t bytes;
        double limit;
    } cases[] = {
        {999, 15'000, 1000.0},     // elapsed 0 whole seconds
        {10'000, 10'000, 1000.0},  // exactly at the limit
        {10'000, 15'000, 0.0},     // limit off
        {10'000, 15'000, -5.0},
    };
    // 999 ms is zero whole seconds, so no average is taken; a limit of zero or below turns
    // limiting off.
    for (const auto& c : cases) {
        auto connection = after(c.elapsedMs, c.bytes, c.limit);
        connection->waitForBandwidth();
        EXPECT_EQ(clock.totalSlept(), 0) << c.elapsedMs << " " << c.bytes << " " << c.limit;
    }
    EXPECT_EQ(log(), "");
}

TEST_F(BandwidthLimiter, FractionalLimitIsNotRounded) {
    auto connection = after(10'000, 30, 1.5);
    connection->waitForBandwidth();
    EXPECT_EQ(clock.totalSlept(), 10'000);  // 30 / 1.5 = 20 seconds in all
    // The space before 1.50 shows the limit is printed right-aligned in a fixed width.
    EXPECT_NE(log().find("should be  1.50 b/s"), std::string::npos) << log();
}

TEST_F(BandwidthLimiter, CountersPassFourGigabytes) {
    // 5,000,000,000 bytes is more than 32 bits can hold. At 4e9 b/s those bytes need 1.25 s, which
    // is 250 ms beyond the elapsed second.
    auto connection = after(1'000, 5'000'000'000ull, 4'000'000'000.0);
    connection->waitForBandwidth();
    EXPECT_EQ(clock.totalSlept(), 250);
}

TEST_F(BandwidthLimiter, CommandsWaitBeforeSending) {
    server.addSimpleArticle("alt.binaries.test", 1, "s", "b\n");
    auto connection = after(10'000, 15'000, 1000.0);
    // The connection starts 5000 ms over its budget, so GROUP sleeps before it is sent.
    ASSERT_TRUE(connection->selectGroup("alt.binaries.test"));
    EXPECT_EQ(clock.totalSlept(), 5000);
    // The average is back at the limit; the bytes of GROUP push it just over again.
    connection->fetchHead(1);
    const auto slept = clock.totalSlept();
    EXPECT_GT(slept, 5000);
    EXPECT_TRUE(connection->login("user", "pw"));  // login never waits
    EXPECT_EQ(clock.totalSlept(), slept);
}

}  // namespace
}  // namespace quillmoor::net
