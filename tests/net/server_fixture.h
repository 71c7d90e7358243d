#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "net/nntp_connection.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"

namespace quillmoor::net {

// A started test news server, a log file in a fresh directory, and connections to the server.
class ServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    std::unique_ptr<NntpConnection> connected(core::Clock& clock = core::systemClock()) {
        auto connection = std::make_unique<NntpConnection>(server.address().c_str(), 0, clock);
        EXPECT_EQ(connection->connect(), 1);
        return connection;
    }
    std::string log() const {
        return test::fileExists(dir.file("harvest.log")) ? test::readFile(dir.file("harvest.log"))
                                                         : std::string();
    }

    test::TempDir dir;
    test::LogCapture logging{dir.file("harvest.log")};
    test::TestNewsServer server;
};

}  // namespace quillmoor::net
