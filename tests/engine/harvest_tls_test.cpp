// A harvest from an nntps:// server, and one whose certificate does not fit.
#include <gtest/gtest.h>

#include "engine/harvest_fixture.h"
#include "net/transport_flags.h"
#include "support/test_certificates.h"
#include "support/tls_front.h"

namespace quillmoor::test {
namespace {

// All tests share one set of trusted test certificates.
class HarvestOverTls : public Harvest {
protected:
    const TestCertificates& certificates = trustedTestCertificates();
};

// TlsFront puts TLS in front of the plain test server. The traffic log must still show readable
// commands and replies.
TEST_F(HarvestOverTls, FilesArriveAndTheTrafficLogHoldsPlainLines) {
    TlsFront front(certificates.loopback);
    ASSERT_TRUE(front.start(server.port()));
    net::SetTrafficLogName("txrxlog.log");
    addGroup(addServer(front.address()), kGroup);
    postFile(1, "one.bin", "one.bin", randomBytes(3000, 1));
    postFile(2, "two.bin", "two.bin", randomBytes(5000, 2));
    run();
    // The log name is cleared straight after the run so no other test writes to the traffic log.
    net::SetTrafficLogName("");

    EXPECT_EQ(outFile("one.bin"), randomBytes(3000, 1));
    EXPECT_EQ(outFile("two.bin"), randomBytes(5000, 2));
    EXPECT_EQ(settings.servers.front()->groups.front()->nextArticle, 2);
    EXPECT_TRUE(host.warnings().empty());
    const std::string traffic = readFile(dir.file("txrxlog.log"));
    EXPECT_NE(traffic.find("group alt.binari"), std::string::npos);
    EXPECT_NE(traffic.find("  211 "), std::string::npos);
}

// A server whose certificate names another host is listed before the plain server. The run must
// give up on it and still fetch from the plain one.
TEST_F(HarvestOverTls, RefusedCertificateIsLoggedWarnedAndTheRunMovesOn) {
    TlsFront wrong(certificates.otherHost);
    ASSERT_TRUE(wrong.start(server.port()));
    const std::string address = wrong.address();
    addGroup(addServer(address), kGroup);
    standardGroup();  // the plain server after it
    postFile(1, "after.bin", "after.bin", randomBytes(100, 1));
    run();

    const std::string reason = "certificate verify failed: IP address mismatch";
    // The handshake failure is logged 15 times, then one connection failure, while the user sees
    // exactly one warning.
    EXPECT_EQ(loggedTimes(address + " (TLS handshake failed: " + reason + ")"), 15);
    EXPECT_EQ(loggedTimes(address + " (connection failed)"), 1);
    EXPECT_EQ(host.warnings(),
              std::vector<std::string>{"TLS connection to " + address + " refused: " + reason});
    // No handshake ever completes with the wrong certificate.
    EXPECT_EQ(wrong.handshakesCompleted(), 0);
    EXPECT_TRUE(outExists("after.bin"));  // fetched from the plain server only
    EXPECT_EQ(host.finished(), 1);
}

}  // namespace
}  // namespace quillmoor::test
