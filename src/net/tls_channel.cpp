#include "net/tls_channel.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "net/server_address.h"

namespace quillmoor::net {

namespace {

// RC4 is gone from OpenSSL 3's defaults, but RFC 8143 forbids it: say so for TLS 1.2.
constexpr const char* kCipherList = "DEFAULT:!RC4:!aNULL:!eNULL:!MD5";

int socketOf(BIO* bio) {
    return static_cast<int>(reinterpret_cast<std::intptr_t>(BIO_get_data(bio)));
}

// OpenSSL's own socket BIO writes with write(), which raises SIGPIPE when the peer has gone;
// this one sends with MSG_NOSIGNAL as every plain send does.
int socketWrite(BIO* bio, const char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t sent;
    do {
        sent = ::send(socketOf(bio), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<int>(sent);
}

int socketRead(BIO* bio, char* data, int length) {
    BIO_clear_retry_flags(bio);
    ssize_t got;
    do {
        got = ::recv(socketOf(bio), data, static_cast<std::size_t>(length), 0);
    } while (got < 0 && errno == EINTR);
    if (got == 0) {
        BIO_set_flags(bio, BIO_FLAGS_IN_EOF);
    }
    return static_cast<int>(got);
}

long socketCtrl(BIO* bio, int command, long, void*) {
    switch (command) {
        case BIO_CTRL_FLUSH:
            return 1;
        case BIO_CTRL_EOF:
            return BIO_test_flags(bio, BIO_FLAGS_IN_EOF) != 0 ? 1 : 0;
        default:
            return 0;
    }
}

BIO_METHOD* socketMethod() {
    static BIO_METHOD* const method = [] {
        BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK |
                                         BIO_TYPE_DESCRIPTOR,
                                     "quillmoor socket");
        if (m) {
            BIO_meth_set_write(m, socketWrite);
            BIO_meth_set_read(m, socketRead);
            BIO_meth_set_ctrl(m, socketCtrl);
        }
        return m;
    }();
    return method;
}

// One context for the process, made on first use. It reads the trust store (and with it
// SSL_CERT_FILE / SSL_CERT_DIR) once; it is never freed, so it stays valid for connections
// that outlive any owner.
SSL_CTX* sharedContext() {
    static SSL_CTX* const context = []() -> SSL_CTX* {
        SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
        if (!ctx) {
            return nullptr;
        }
        if (SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
            SSL_CTX_set_cipher_list(ctx, kCipherList) != 1 ||
            SSL_CTX_set_default_verify_paths(ctx) != 1) {
            SSL_CTX_free(ctx);
            return nullptr;
        }
        SSL_CTX_set_options(ctx, SSL_OP_NO_COMPRESSION);
        SSL_CTX_set_verify(ctx, SSL_VERIFY_PEER, nullptr);
        return ctx;
    }();
    return context;
}

// The most telling text for a failed call: the certificate check first, then OpenSSL's
// error queue, then the system's error.
std::string failureText(SSL* ssl, int error, int savedErrno) {
    if (ssl) {
        const long verdict = SSL_get_verify_result(ssl);
        if (verdict != X509_V_OK) {
            return std::string("certificate verify failed: ") +
                   X509_verify_cert_error_string(verdict);
        }
    }
    if (const unsigned long code = ERR_peek_last_error()) {
        const char* reason = ERR_reason_error_string(code);
        if (reason) {
            return reason;
        }
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        return text;
    }
    if (error == SSL_ERROR_SYSCALL && savedErrno != 0) {
        return std::strerror(savedErrno);
    }
    return "connection closed by the server";
}

bool isEndOfStream(int error) {
    if (error == SSL_ERROR_ZERO_RETURN) {
        return true;
    }
    // A peer (or abort()) that shuts the socket without close_notify: the session has ended
    // as a plain connection does when recv() sees 0.
    if (error == SSL_ERROR_SYSCALL && ERR_peek_error() == 0) {
        return true;
    }
    return error == SSL_ERROR_SSL &&
           ERR_GET_REASON(ERR_peek_last_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
}

}  // namespace

std::unique_ptr<TlsChannel> TlsChannel::open(int fd, const std::string& host,
                                             std::string& failure) {
    ERR_clear_error();
    SSL_CTX* context = sharedContext();
    BIO_METHOD* method = socketMethod();
    if (!context || !method) {
        failure = "no TLS context (" + failureText(nullptr, 0, 0) + ")";
        return nullptr;
    }
    SSL* ssl = SSL_new(context);
    BIO* bio = ssl ? BIO_new(method) : nullptr;
    if (!bio) {
        failure = failureText(nullptr, 0, 0);
        SSL_free(ssl);
        return nullptr;
    }
    BIO_set_data(bio, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd)));
    BIO_set_init(bio, 1);
    SSL_set_bio(ssl, bio, bio);
    std::unique_ptr<TlsChannel> channel(new TlsChannel(ssl));

    bool named;
    if (isIpLiteral(host)) {
        // RFC 6066: no IP address as the server name; the certificate must name the address.
        named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1;
    } else {
        SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        named = SSL_set_tlsext_host_name(ssl, host.c_str()) == 1 &&
                SSL_set1_host(ssl, host.c_str()) == 1;
    }
    if (!named) {
        failure = "cannot check the certificate for " + host;
        channel->broken_ = true;
        return nullptr;
    }

    for (;;) {
        errno = 0;
        const int result = SSL_connect(ssl);
        if (result == 1) {
            break;
        }
        const int savedErrno = errno;
        const int error = SSL_get_error(ssl, result);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            continue;  // blocking socket: the call just has to be made again
        }
        failure = failureText(ssl, error, savedErrno);
        channel->broken_ = true;
        return nullptr;
    }
    // SSL_VERIFY_PEER already fails the handshake; this guards against a context changed
    // to allow a session without a verified certificate.
    if (!SSL_get0_peer_certificate(ssl) || SSL_get_verify_result(ssl) != X509_V_OK) {
        failure = "certificate verify failed: " +
                  std::string(X509_verify_cert_error_string(SSL_get_verify_result(ssl)));
        channel->broken_ = true;
        return nullptr;
    }
    return channel;
}

TlsChannel::~TlsChannel() {
    SSL_free(ssl_);  // frees the BIO as well; the socket is the caller's
}

long TlsChannel::send(const char* data, std::size_t length) {
    std::size_t written = 0;
    while (written < length && !broken_) {
        ERR_clear_error();
        std::size_t count = 0;
        if (SSL_write_ex(ssl_, data + written, length - written, &count) == 1) {
            written += count;
            continue;
        }
        const int error = SSL_get_error(ssl_, 0);
        if (error != SSL_ERROR_WANT_READ && error != SSL_ERROR_WANT_WRITE) {
            broken_ = true;
        }
    }
    return written > 0 || length == 0 ? static_cast<long>(written) : -1;
}

long TlsChannel::receive(char* buffer, std::size_t capacity) {
    if (broken_) {
        return -1;
    }
    for (;;) {
        ERR_clear_error();
        std::size_t count = 0;
        if (SSL_read_ex(ssl_, buffer, capacity, &count) == 1) {
            // A record already decrypted is taken now: there is no socket to wait on for it.
            std::size_t more = 0;
            while (count < capacity && SSL_pending(ssl_) > 0 &&
                   SSL_read_ex(ssl_, buffer + count, capacity - count, &more) == 1) {
                count += more;
            }
            return static_cast<long>(count);
        }
        const int error = SSL_get_error(ssl_, 0);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            continue;
        }
        const bool ended = isEndOfStream(error);
        // After close_notify a reply of ours is allowed; after anything else it is not.
        broken_ = error != SSL_ERROR_ZERO_RETURN;
        return ended ? 0 : -1;
    }
}

void TlsChannel::closeNotify() {
    if (!broken_) {
        ERR_clear_error();
        SSL_shutdown(ssl_);
        broken_ = true;
    }
}

}  // namespace quillmoor::net
