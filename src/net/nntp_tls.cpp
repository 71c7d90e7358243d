// The byte layer under NntpConnection's send and receive: the socket itself, or a TLS
// session on it for an nntps:// address.
#include <sys/socket.h>

#include <cerrno>

#include "core/log.h"
#include "net/nntp_connection.h"
#include "net/tls_channel.h"

namespace quillmoor::net {

bool NntpConnection::startTls(int fd) {
    tlsChannel_ = TlsChannel::open(fd, host_, tlsFailure_);
    if (!tlsChannel_) {
        core::LogLine("%s (TLS handshake failed: %s)", serverName_.c_str(), tlsFailure_.c_str());
        return false;
    }
    return true;
}

long NntpConnection::sendBytes(const char* data, std::size_t length) {
    if (tlsChannel_) {
        return tlsChannel_->send(data, length);
    }
    ssize_t sent;
    do {
        sent = ::send(socket_.load(), data, length, MSG_NOSIGNAL);
    } while (sent < 0 && errno == EINTR);
    return static_cast<long>(sent);
}

long NntpConnection::receiveBytes(char* buffer, std::size_t capacity) {
    if (tlsChannel_) {
        return tlsChannel_->receive(buffer, capacity);
    }
    ssize_t got;
    do {
        got = ::recv(socket_.load(), buffer, capacity, 0);
    } while (got < 0 && errno == EINTR);
    return static_cast<long>(got);
}

}  // namespace quillmoor::net
