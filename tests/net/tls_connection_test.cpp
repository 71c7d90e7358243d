/*
 * Runs NntpConnection against the test news server through a TLS front. It checks that commands
 * and multi-line replies arrive intact, and that the traffic log and byte count see only NNTP
 * text. It also checks that the server name is sent only for host names. Bad certificates, pre-1.2
 * protocol versions, a plain server and a broken nntps address must each make connect return 0,
 * with no NNTP command reaching the server. Failures are checked both through tlsFailure and
 * through the "TLS handshake failed" line in the captured log file.
 */
#include <gtest/gtest.h>
#include <openssl/ssl.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "net/nntp_connection.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_certificates.h"
#include "support/test_news_server.h"
#include "support/tls_front.h"

namespace quillmoor::net {
namespace {

// The test news server behind a TLS front with a certificate for 127.0.0.1 and localhost,
// signed by the CA that SSL_CERT_FILE names.
class TlsConnection : public ::testing::Test {
protected:
    // The server has to be running before the front starts, because the front is given the
    // server's port to forward to.
    void SetUp() override {
        ASSERT_TRUE(server.start());
        server.addGroup("alt.test");
        ASSERT_TRUE(front.start(server.port()));
    }

    std::string log() const {
        const std::string path = dir.file("harvest.log");
        return test::fileExists(path) ? test::readFile(path) : std::string();
    }

    // Members are built in declaration order. So certificates is bound before front reads its
    // loopback entry, and logging takes its path from dir after dir exists.
    const test::TestCertificates& certificates = test::trustedTestCertificates();
    test::TempDir dir;
    test::LogCapture logging{dir.file("harvest.log")};
    test::TestNewsServer server;
    test::TlsFront front{certificates.loopback};
};

// Each line is "line N ", 60 x's and CRLF, 69 to 72 bytes long. For 5000 lines that is 10·69 +
// 90·70 + 900·71 + 4000·72 = 358,890 bytes. The numbers make a lost or repeated line show up in
// the comparison.
std::string numberedLines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "line " + std::to_string(i) + " " + std::string(60, 'x') + "\r\n";
    }
    return text;
}

TEST_F(TlsConnection, CarriesCommandsAndTheirTextBlocks) {
    // Larger than a TLS record many times over, so that lines straddle records.
    const std::string big = numberedLines(5000);
    // The server dot-stuffs: ".dot" and "." go out as "..dot" and "..".
    server.addArticle("alt.test", 1, "Subject: one\nLines: 3\n", ".dot\nplain\n.\n");
    // The big body has no leading dots to stuff, so the same string serves as both the stored body
    // and the expected reply.
    server.addArticle("alt.test", 2, "Subject: two\n", big);

    NntpConnection connection(front.address().c_str());
    // tlsFailure is streamed so that a failed handshake reports its reason rather than just the 0.
    ASSERT_EQ(connection.connect(), 1) << connection.tlsFailure();
    EXPECT_EQ(connection.greetingText(), "Quillmoor test server ready - posting ok\r\n");

    const auto group = connection.selectGroup("alt.test");
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->first, 1);
    EXPECT_EQ(group->last, 2);
    // The articles were stored with bare newlines, but the replies come back with CRLF line ends.
    EXPECT_EQ(connection.fetchHead(1), "Subject: one\r\nLines: 3\r\n");
    EXPECT_EQ(connection.fetchBody(1, 3, nullptr), ".dot\r\nplain\r\n.\r\n");
    EXPECT_EQ(connection.fetchBody(2, 5000, nullptr), big);
    EXPECT_EQ(connection.fetchBody(3, 1, nullptr), std::nullopt);  // 423 over TLS as well
    EXPECT_TRUE(connection.isLive());

    // The transcript shows each command was sent once and in order, the failing body 3 included.
    // One completed handshake shows that all of it used a single TLS session.
    const std::vector<std::string> expected = {"group alt.test", "head 1", "body 1", "body 2",
                                               "body 3"};
    EXPECT_EQ(server.transcript(), expected);
    EXPECT_EQ(front.handshakesCompleted(), 1);
}

TEST_F(TlsConnection, TrafficLogAndByteCountsSeeThePlainLines) {
    NntpConnection connection(front.address().c_str());
    ASSERT_EQ(connection.connect(), 1);
    connection.setTrafficLog(dir.file("txrxlog.log").c_str());
    // Right after connect and setTrafficLog the count reads 0, so the handshake and greeting are
    // not in it.
    EXPECT_EQ(connection.totalBytes(), 0u);

    const auto status = connection.sendCommand("group alt.test\r\n");
    ASSERT_TRUE(status.has_value());
    ASSERT_TRUE(status->starts_with("211 "));
    // The limiter counts what NNTP moved, not the records around it.
    EXPECT_EQ(connection.totalBytes(), std::string("group alt.test\r\n").size() + status->size());

    const std::string traffic = test::readFile(dir.file("txrxlog.log"));
    // The tx entry shows the command's hex bytes followed by its printable form, with CR and LF
    // shown as dots.
    EXPECT_NE(traffic.find("tx():\n67 72 6f 75  70 20 61 6c  74 2e 74 65  73 74 0d 0a    "
                           "group alt.test.."),
              std::string::npos)
        << traffic;
    EXPECT_NE(traffic.find("rx():\n32 31 31 20 "), std::string::npos) << traffic;
    // No TLS record header (content type 0x16/0x17, version 3.x) reaches the log.
    EXPECT_EQ(traffic.find("17 03 03"), std::string::npos) << traffic;
    EXPECT_EQ(traffic.find("16 03 0"), std::string::npos) << traffic;
}

// front.address(host) puts the chosen host into the address, and lastServerName reports the name
// the front last received.
TEST_F(TlsConnection, ServerNameIsSentForHostNamesOnly) {
    NntpConnection byName(front.address("localhost").c_str());
    ASSERT_EQ(byName.connect(), 1);
    EXPECT_EQ(front.lastServerName(), "localhost");

    NntpConnection byAddress(front.address("127.0.0.1").c_str());
    ASSERT_EQ(byAddress.connect(), 1);
    EXPECT_EQ(front.lastServerName(), "");  // RFC 6066: never an IP address
}

// Each case starts its own front with an unfitting certificate in front of the same server.
// otherHost fails on the IP or hostname match depending on what is dialled, while untrusted fails
// on the issuer whatever the host.
TEST_F(TlsConnection, CertificatesThatDoNotFitAreRefused) {
    const struct {
        test::CertificateFiles certificate;
        std::string host;
        std::string reason;
    } cases[] = {
        {certificates.otherHost, "127.0.0.1", "certificate verify failed: IP address mismatch"},
        {certificates.otherHost, "localhost", "certificate verify failed: hostname mismatch"},
        {certificates.untrusted, "127.0.0.1",
         "certificate verify failed: unable to get local issuer certificate"},
        {certificates.untrusted, "localhost",
         "certificate verify failed: unable to get local issuer certificate"},
    };
    for (const auto& c : cases) {
        test::TlsFront wrong(c.certificate);
        ASSERT_TRUE(wrong.start(server.port()));
        const std::string address = wrong.address(c.host);
        NntpConnection connection(address.c_str());
        EXPECT_EQ(connection.connect(), 0) << address;
        EXPECT_FALSE(connection.isLive());
        EXPECT_EQ(connection.tlsFailure(), c.reason);
        // The log line is the address followed by the reason in parentheses, so both the server
        // and the cause can be read from it.
        EXPECT_NE(log().find(address + " (TLS handshake failed: " + c.reason + ")\n"),
                  std::string::npos)
            << log();
        // After a refused handshake, sendText reports failure instead of sending.
        EXPECT_FALSE(connection.sendText("group alt.test\r\n"));
        EXPECT_EQ(wrong.handshakesCompleted(), 0);
    }
    // Not a byte of NNTP went to the server behind them.
    EXPECT_TRUE(server.transcript().empty());
}

// The front is capped at TLS 1.1. The test requires that no handshake completes and that the
// reason mentions the protocol version.
TEST_F(TlsConnection, ServersBelowTls12AreRefused) {
    test::TlsFront old(certificates.loopback, TLS1_1_VERSION);
    ASSERT_TRUE(old.start(server.port()));
    NntpConnection connection(old.address().c_str());
    EXPECT_EQ(connection.connect(), 0);
    EXPECT_EQ(old.handshakesCompleted(), 0);
    EXPECT_NE(connection.tlsFailure().find("protocol version"), std::string::npos)
        << connection.tlsFailure();
    EXPECT_NE(log().find(old.address() + " (TLS handshake failed: "), std::string::npos);
    EXPECT_TRUE(server.transcript().empty());
}

// Here the plain server itself, not the front, is dialled with the nntps scheme. connect must fail
// rather than fall back, so greetingText stays empty and the log records a handshake failure.
TEST_F(TlsConnection, PlainServerOnAnNntpsAddressIsNotUsedInPlainText) {
    const std::string address = "nntps://127.0.0.1:" + std::to_string(server.port());
    NntpConnection connection(address.c_str());
    EXPECT_EQ(connection.connect(), 0);
    EXPECT_FALSE(connection.isLive());
    EXPECT_FALSE(connection.tlsFailure().empty());
    EXPECT_EQ(connection.greetingText(), "");
    EXPECT_NE(log().find(address + " (TLS handshake failed: "), std::string::npos);
}

TEST_F(TlsConnection, BadNntpsAddressNeverConnects) {
    // A path after the port makes the address invalid, as in the parse table. connect therefore
    // stops before any contact, and the front counts neither a completed nor a failed handshake.
    NntpConnection connection(("nntps://127.0.0.1:" + std::to_string(front.port()) + "/x").c_str());
    EXPECT_EQ(connection.connect(), 0);
    EXPECT_EQ(front.handshakesCompleted() + front.handshakesFailed(), 0);
    EXPECT_NE(log().find("(not a valid server address)"), std::string::npos);
}

TEST_F(TlsConnection, AbortFromAnotherThreadEndsABlockedReceive) {
    NntpConnection connection(front.address().c_str());
    ASSERT_EQ(connection.connect(), 1);
    // Nothing was asked, so nothing comes: the receive blocks until the abort.
    auto waiting = std::async(std::launch::async, [&connection] { return connection.awaitLine(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    connection.abort();
    // The 10-second bound keeps a receive that never ends from hanging the test run.
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(waiting.get(), std::nullopt);
    EXPECT_TRUE(connection.isTerminated());
}

TEST_F(TlsConnection, EndOfSessionIsNoticedAndAReconnectWorks) {
    server.addSimpleArticle("alt.test", 1, "subject", "body line\n");
    NntpConnection connection(front.address().c_str());
    connection.setTrafficLog(dir.file("txrxlog.log").c_str());
    ASSERT_EQ(connection.connect(), 1);
    // The server ends the session when the group command arrives, so selectGroup meets the end of
    // the stream and returns nullopt.
    server.dropAt("group");
    EXPECT_EQ(connection.selectGroup("alt.test"), std::nullopt);
    EXPECT_TRUE(connection.isTerminated());
    // The end of the session appears in the traffic log as its own rx entry.
    EXPECT_NE(test::readFile(dir.file("txrxlog.log")).find("rx():\nConnection terminated\n"),
              std::string::npos);

    // Calling connect again on the same object reconnects. That second handshake is why
    // handshakesCompleted ends at 2.
    ASSERT_EQ(connection.connect(), 1);
    EXPECT_TRUE(connection.selectGroup("alt.test").has_value());
    EXPECT_EQ(connection.fetchBody(1, 1, nullptr), "body line\r\n");
    EXPECT_EQ(front.handshakesCompleted(), 2);
}

}  // namespace
}  // namespace quillmoor::net
