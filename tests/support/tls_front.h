#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_certificates.h"

typedef struct ssl_ctx_st SSL_CTX;

namespace quillmoor::test {

// Implicit TLS in front of a plain test news server, as a news server's port 563 is: it
// listens on 127.0.0.1 (an ephemeral port), completes the handshake with the certificate it
// was given, and relays the plain bytes to and from a plain server. What the
// client sends therefore lands in the plain server's transcript.
class TlsFront {
public:
    // maxVersion: 0 for the library's newest; TLS1_1_VERSION for a server stuck at TLS 1.1.
    explicit TlsFront(CertificateFiles certificate, int maxVersion = 0);
    ~TlsFront();  // stops
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    // Relays to the plain server listening on 127.0.0.1:backendPort.
    bool start(int backendPort);
    void stop();
    int port() const { return port_; }
    // "nntps://<host>:<port>".
    std::string address(const std::string& host = "127.0.0.1") const;

    int handshakesCompleted() const { return completed_.load(); }
    int handshakesFailed() const { return failed_.load(); }
    // The server name (SNI) of the last completed handshake; empty when none was sent.
    std::string lastServerName() const;

private:
    void acceptLoop();
    void serve(int client);

    int backendPort_ = 0;
    CertificateFiles certificate_;
    int maxVersion_;
    SSL_CTX* context_ = nullptr;
    int listenSocket_ = -1;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> completed_{0};
    std::atomic<int> failed_{0};
    mutable std::mutex mutex_;
    std::string lastServerName_;
    std::vector<int> clients_;
    std::vector<std::thread> threads_;
    std::thread acceptThread_;
};

}  // namespace quillmoor::test
