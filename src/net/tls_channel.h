#pragma once

#include <cstddef>
#include <memory>
#include <string>

typedef struct ssl_st SSL;

namespace quillmoor::net {

// A TLS client session on a connected, blocking socket: NNTP over TLS sits under the
// connection's send and receive, so the line layer, the traffic log (plain lines) and the
// limiter (plain bytes) never see a record.
//
// The peer's certificate is verified against the system's trust store (OpenSSL's default
// paths, so SSL_CERT_FILE and SSL_CERT_DIR name a private CA) and the host name or IP address
// it was asked for; TLS 1.2 or later, no compression, no RC4.
//
// Threads: used only by the thread that owns the connection. Another thread that wants a
// blocked read to return shuts the socket down; it never touches the SSL object.
class TlsChannel {
public:
    // Handshakes on `fd` (which stays owned by the caller). None on failure, with the reason
    // in `failure` ("certificate verify failed: hostname mismatch", ...).
    static std::unique_ptr<TlsChannel> open(int fd, const std::string& host,
                                            std::string& failure);
    ~TlsChannel();
    TlsChannel(const TlsChannel&) = delete;
    TlsChannel& operator=(const TlsChannel&) = delete;

    // Writes all bytes; the count written before a failure otherwise (-1 when none were).
    long send(const char* data, std::size_t length);
    // Up to `capacity` plain bytes, taking what the session already holds decrypted as well;
    // 0 when the peer closed the session or the socket, -1 on an error.
    long receive(char* buffer, std::size_t capacity);
    // Sends close_notify without waiting for the peer's; skipped after a failure.
    void closeNotify();

private:
    explicit TlsChannel(SSL* ssl) : ssl_(ssl) {}

    SSL* ssl_;
    bool broken_ = false;  // a fatal error: the session must not be shut down cleanly
};

}  // namespace quillmoor::net
