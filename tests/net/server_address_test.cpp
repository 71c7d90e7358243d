/*
 * Checks how an address text is split into host, port, TLS flag and validity, how NntpConnection
 * takes its port and scheme from that text, and how IP literals are told apart from host names.
 * The first test is table-driven: each row goes through parseServerAddress, all four fields are
 * compared, and the input text is streamed into every failure message so that a failing row names
 * itself.
 */
#include <gtest/gtest.h>

#include <string>

#include "net/nntp_connection.h"
#include "net/server_address.h"

namespace quillmoor::net {
namespace {

TEST(ServerAddress, SchemeHostAndPortAreRead) {
    const struct {
        const char* text;
        const char* host;
        int port;
        bool tls;
        bool valid;
    } cases[] = {
        {"news.example.org", "news.example.org", 119, false, true},
        {"news.example.org:120", "news.example.org", 120, false, true},
        {"news.example.org:0", "news.example.org", 119, false, true},
        {"127.0.0.1:65535", "127.0.0.1", 65535, false, true},
        // A plain text that is not host:port stays whole, as it always has.
        {"news.example.org:65536", "news.example.org:65536", 119, false, true},
        {"news.example.org:x1", "news.example.org:x1", 119, false, true},
        {"news.example.org:", "news.example.org:", 119, false, true},
        {"::1", "::1", 119, false, true},
        {"nntps://h", "h", 563, true, true},
        {"nntps://h:5563", "h", 5563, true, true},
        {"nntps://h:0", "h", 563, true, true},
        {"NNTPS://News.Example.org:443", "News.Example.org", 443, true, true},
        {"nntps://127.0.0.1:563/", "127.0.0.1", 563, true, true},
        // Broken TLS addresses never connect: no silent plain connection to some host.
        {"nntps://", "", 563, true, false},
        {"nntps://:563", "", 563, true, false},
        {"nntps://h:", "h", 563, true, false},
        {"nntps://h:99999", "h", 563, true, false},
        {"nntps://h:56x", "h", 563, true, false},
        {"nntps://h:563/alt.test", "h", 563, true, false},
        {"nntps://user@h", "user@h", 563, true, false},
        {"nntps://h:1:2", "h", 563, true, false},
        {"nntps://[::1]:563", "[", 563, true, false},
    };
    for (const auto& c : cases) {
        const ServerAddress address = parseServerAddress(c.text);
        EXPECT_EQ(address.host, c.host) << c.text;
        EXPECT_EQ(address.port, c.port) << c.text;
        EXPECT_EQ(address.tls, c.tls) << c.text;
        EXPECT_EQ(address.valid, c.valid) << c.text;
    }
}

// serverName keeps the text exactly as given, while port and TLS come from the parsed address. An
// explicit port argument, 6000 here, overrides the port in the text and still leaves TLS on.
TEST(ServerAddress, ConnectionKeepsTheTextAndTakesPortAndSchemeFromIt) {
    NntpConnection tls("nntps://127.0.0.1:5563");
    EXPECT_EQ(tls.serverName(), "nntps://127.0.0.1:5563");
    EXPECT_EQ(tls.port(), 5563);
    EXPECT_TRUE(tls.usesTls());

    NntpConnection tlsDefault("nntps://127.0.0.1");
    EXPECT_EQ(tlsDefault.port(), 563);
    NntpConnection argumentWins("nntps://127.0.0.1:5563", 6000);
    EXPECT_EQ(argumentWins.port(), 6000);
    EXPECT_TRUE(argumentWins.usesTls());

    NntpConnection plain("127.0.0.1:120");
    EXPECT_EQ(plain.port(), 120);
    EXPECT_FALSE(plain.usesTls());
}

// A literal must be the whole text: a dotted quad followed by more labels is treated as a host
// name.
TEST(ServerAddress, IpLiteralsAreTold) {
    EXPECT_TRUE(isIpLiteral("127.0.0.1"));
    EXPECT_TRUE(isIpLiteral("::1"));
    EXPECT_FALSE(isIpLiteral("localhost"));
    EXPECT_FALSE(isIpLiteral("127.0.0.1.example.org"));
    EXPECT_FALSE(isIpLiteral("1"));
}

}  // namespace
}  // namespace quillmoor::net
