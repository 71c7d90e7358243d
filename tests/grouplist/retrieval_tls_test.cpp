/*
 * Runs the retrieval through a TlsFront placed before the test news server, so the address uses
 * the nntps scheme. In one test the list arrives and is stored under a file name derived from that
 * address. In the other the front presents a certificate for another host, and the test expects a
 * warning with the verification error, then the no-connection report.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "retrieval_fixture.h"
#include "support/test_certificates.h"
#include "support/tls_front.h"

namespace quillmoor::grouplist {
namespace {

using Lines = std::vector<std::string>;

// The test news server behind TLS, addressed as nntps://.
class TlsRetrievalTest : public RetrievalTest {
protected:
    const test::TestCertificates& certificates = test::trustedTestCertificates();
};

TEST_F(TlsRetrievalTest, ListArrivesOverTlsIntoAFileInTheDirectory) {
    server.setListLines({"alt.b 10 1 y", "Alt.A 5 1 y"});
    test::TlsFront front(certificates.loopback);
    // The front forwards to the news server's port.
    ASSERT_TRUE(front.start(server.port()));
    const std::string address = front.address();

    EXPECT_EQ(retrieveFrom(address), RetrievalOutcome::Written);
    EXPECT_EQ(server.transcript(), Lines{"list"});
    // The address's slashes cannot be part of a file name; the file stays in the directory.
    const std::string file = dir.file("nntps:__127.0.0.1:" + std::to_string(front.port()));
    EXPECT_EQ(groupsFilePath(dir.path(), address), file);
    const std::string text = test::readFile(file);
    EXPECT_NE(text.find("\n2\nalt.a\nalt.b\n"), std::string::npos) << text;
}

TEST_F(TlsRetrievalTest, RefusedCertificateIsExplainedBeforeTheNoConnectionReport) {
    test::TlsFront front(certificates.otherHost);
    ASSERT_TRUE(front.start(server.port()));
    const std::string address = front.address();

    EXPECT_EQ(retrieveFrom(address), RetrievalOutcome::NoConnection);
    EXPECT_EQ(view.calls(),
              (Lines{"status:Connecting...",
                     "warning:TLS connection to " + address +
                         " refused: certificate verify failed: IP address mismatch",
                     "noConnection:" + address}));
    // Verification fails before any command reaches the news server.
    EXPECT_TRUE(server.transcript().empty());
    EXPECT_FALSE(test::fileExists(groupsFilePath(dir.path(), address)));
}

}  // namespace
}  // namespace quillmoor::grouplist
