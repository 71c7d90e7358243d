/*
 * Puts implicit TLS in front of a plain news server on loopback and relays the decrypted bytes
 * both ways. start() loads the certificate and key into one SSL_CTX, binds a free loopback port
 * and runs acceptLoop on its own thread. Each accepted socket gets a serve thread that completes
 * the handshake, records the SNI name and the counters, connects to the backend and pumps bytes
 * until either side ends. clients_, threads_ and lastServerName_ are shared under mutex_, and
 * stop() shuts the sockets down in an order that lets every thread wake and be joined.
 */
#include "support/tls_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quillmoor::test {

namespace {

int connectLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        return fd;
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return -1;
}

// Loops because send() may take fewer bytes than asked. MSG_NOSIGNAL keeps a closed peer from
// raising SIGPIPE. It returns false on an error or a zero-byte send, and by then an unknown part
// may already have gone out.
bool sendAll(int fd, const char* data, std::size_t length) {
    while (length > 0) {
        const ssize_t sent = ::send(fd, data, length, MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        length -= static_cast<std::size_t>(sent);
    }
    return true;
}

}  // namespace

TlsFront::TlsFront(CertificateFiles certificate, int maxVersion)
    : certificate_(std::move(certificate)), maxVersion_(maxVersion) {}

// stop() has to come before SSL_CTX_free, because serve threads use context_ until they are
// joined.
TlsFront::~TlsFront() {
    stop();
    SSL_CTX_free(context_);
}

std::string TlsFront::address(const std::string& host) const {
    return "nntps://" + host + ":" + std::to_string(port_);
}

std::string TlsFront::lastServerName() const {
    std::lock_guard lock(mutex_);
    return lastServerName_;
}

// False when the context, the certificate, the key or the socket set-up fails. The address is
// zero-filled, so bind gets port 0 and the system picks a free port, which getsockname then reads
// back into port_.
bool TlsFront::start(int backendPort) {
    backendPort_ = backendPort;
    context_ = SSL_CTX_new(TLS_server_method());
    if (!context_ ||
        SSL_CTX_use_certificate_file(context_, certificate_.certificate.c_str(),
                                     SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(context_, certificate_.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        return false;
    }
    if (maxVersion_ != 0) {
        // An old server: let it speak the old protocols at all (OpenSSL 3 refuses them at its
        // default security level), so that refusing them is the client's doing.
        SSL_CTX_set_security_level(context_, 0);
        SSL_CTX_set_cipher_list(context_, "DEFAULT:@SECLEVEL=0");
        // With the minimum at TLS 1.0 and the maximum at maxVersion_ (for example TLS1_1_VERSION),
        // the server offers only 1.0 and 1.1.
        SSL_CTX_set_min_proto_version(context_, TLS1_VERSION);
        SSL_CTX_set_max_proto_version(context_, maxVersion_);
    }

    listenSocket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listenSocket_ < 0 ||
        ::bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listenSocket_, 16) != 0 ||
        ::getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return false;
    }
    port_ = ntohs(address.sin_port);
    // The accept thread is started last, after every failure return, so a failed start leaves no
    // thread to join.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// The exchange makes a second call return at once, as happens when the destructor follows an
// explicit stop(). Shutting down the listening socket makes the blocked accept4 fail, so
// acceptLoop returns. Only after that join are the clients shut down, which wakes each serve
// thread's poll or SSL_read so that its join can finish.
void TlsFront::stop() {
    if (stopping_.exchange(true)) {
        return;
    }
    if (listenSocket_ >= 0) {
        ::shutdown(listenSocket_, SHUT_RDWR);
    }
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    {
        std::lock_guard lock(mutex_);
        for (int fd : clients_) {
            ::shutdown(fd, SHUT_RDWR);
        }
    }
    // threads_ is read here without the lock, because the accept thread, the only one that appends
    // to it, has already been joined.
    for (auto& thread : threads_) {
        thread.join();
    }
    if (listenSocket_ >= 0) {
        ::close(listenSocket_);
        listenSocket_ = -1;
    }
}

// EINTR is retried. Any other accept error, including the one caused by stop()'s shutdown, ends
// the loop. stopping_ is checked under mutex_, so a client accepted while stopping is closed
// instead of getting a serve thread.
void TlsFront::acceptLoop() {
    for (;;) {
        const int client = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            ::close(client);
            return;
        }
        clients_.push_back(client);
        threads_.emplace_back([this, client] { serve(client); });
    }
}

void TlsFront::serve(int client) {
    // OpenSSL writes to this socket with write(): a client gone away must cost this thread
    // a failed write, not the test process a SIGPIPE. Only this thread's mask changes, so the
    // client under test still has to avoid SIGPIPE on its own.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    SSL* ssl = SSL_new(context_);
    SSL_set_fd(ssl, client);
    // backend stays -1 when either the handshake or the backend connect fails, so the relay loop
    // below is skipped and only the cleanup runs.
    int backend = -1;
    if (SSL_accept(ssl) != 1) {
        ++failed_;
    } else {
        {
            std::lock_guard lock(mutex_);
            // This is written under mutex_ because lastServerName() may read it from another
            // thread. A client that sent no SNI leaves an empty string.
            const char* name = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
            lastServerName_ = name ? name : "";
        }
        ++completed_;
        backend = connectLoopback(backendPort_);
    }

    char buffer[16384];
    // Each pass moves one chunk of at most 16 KiB in one direction. Backend data is checked first.
    // Client data is read when its socket is readable or when the session already holds decrypted
    // bytes.
    while (backend >= 0) {
        // Bytes the session holds decrypted already do not show on the socket.
        if (SSL_pending(ssl) == 0) {
            pollfd fds[2] = {{client, POLLIN, 0}, {backend, POLLIN, 0}};
            // An interrupted poll is not fatal: the revents keep their initial zero, and the loop
            // simply polls again.
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
                break;
            }
            // Any revents, including POLLHUP or POLLERR, leads to recv. A result of 0 or less then
            // ends the relay.
            if (fds[1].revents != 0) {
                const ssize_t got = ::recv(backend, buffer, sizeof buffer, 0);
                if (got <= 0 || SSL_write(ssl, buffer, static_cast<int>(got)) <= 0) {
                    break;
                }
                continue;
            }
            if (fds[0].revents == 0) {
                continue;
            }
        }
        // A close_notify or a dropped client makes SSL_read return 0 or less. That ends the relay,
        // and so does a failed send to the backend.
        const int got = SSL_read(ssl, buffer, sizeof buffer);
        if (got <= 0 || !sendAll(backend, buffer, static_cast<std::size_t>(got))) {
            break;
        }
    }
    if (backend >= 0) {
        SSL_shutdown(ssl);  // the news server hung up: say so as a TLS server does
        ::close(backend);
    }
    SSL_free(ssl);
    // The client is removed from clients_ and closed under the same lock that stop() holds while
    // it shuts clients down. stop() therefore never shuts down a descriptor number that has
    // already been closed.
    std::lock_guard lock(mutex_);
    clients_.erase(std::remove(clients_.begin(), clients_.end(), client), clients_.end());
    ::close(client);
    // OpenSSL's error queue is kept per thread; it is cleared here before this thread ends.
    ERR_clear_error();
}

}  // namespace quillmoor::test
