#pragma once

#include <string>
#include <string_view>

namespace quillmoor::net {

// How a connection reads a server's address text. The text itself stays the server's key
// everywhere else (configuration, tree, groups file); only the connection interprets it.
//
//   host, host:port                plain NNTP, port 119 by default
//   nntps://host, nntps://host:port   NNTP inside TLS from the first byte, port 563 by default
//
// A port of 0 means the default. A plain address whose part after its only colon is not a
// port keeps the whole text as the host name (the look-up then fails), as it always did.
struct ServerAddress {
    static constexpr int kPlainPort = 119;
    static constexpr int kTlsPort = 563;

    std::string host;
    int port = kPlainPort;
    bool tls = false;
    // False for an nntps:// address without a host, with a bad port or with a path: such an
    // address never connects, rather than falling back to a plain connection.
    bool valid = true;
};

ServerAddress parseServerAddress(std::string_view text);

// True when the host is a dotted IPv4 or an IPv6 literal: such a name is checked against
// the certificate's IP addresses and is not sent as the TLS server name.
bool isIpLiteral(const std::string& host);

}  // namespace quillmoor::net
