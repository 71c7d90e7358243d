/*
 * Runs one NNTP connection over a TCP socket, optionally wrapped in a TLS channel: the constructor
 * resolves the address once, connect opens the socket and reads the greeting, and the send and
 * receive methods move bytes through sendBytes and receiveBytes. Received bytes gather in
 * receiveQueue_, from which whole lines are cut; readBlockLine adds the dot-terminated block
 * rules, and replyLimit_ bounds both a single line and a whole block. socketMutex_ guards the
 * descriptor and the state, so abort can shut the socket down from another thread. Each send and
 * receive can be dumped to the traffic log, and totalBytes_ and the rate mark feed throttling and
 * progress.
 */
#include "net/nntp_connection.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/log.h"
#include "net/hex_dump.h"
#include "net/reply_parse.h"
#include "net/server_address.h"
#include "net/tls_channel.h"

namespace quillmoor::net {

namespace {

// Most characters of the greeting kept after its status code.
constexpr std::size_t kMaxGreeting = 511;

}  // namespace

NntpConnection::NntpConnection(const char* serverName, int port, core::Clock& clock)
    : serverName_(serverName ? serverName : "localhost"), clock_(clock) {
    const ServerAddress address = parseServerAddress(serverName_);
    host_ = address.host;
    tls_ = address.tls;
    addressValid_ = address.valid;
    // A port outside 1 to 65535, 0 included, falls back to the one parsed from the address.
    port_ = port > 0 && port <= 65535 ? port : address.port;
    // Sets the rate mark so receiveRate has a base before any transfer.
    markRate();
    if (!addressValid_) {
        return;  // never connects, and never as plain text
    }

    addrinfo hints{};
    // Only IPv4 is resolved and only the first result used; if resolving fails, hostAddress_ stays
    // empty and connect fails.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (::getaddrinfo(host_.c_str(), nullptr, &hints, &found) == 0 && found) {
        sockaddr_in resolved{};
        // At most sizeof(sockaddr_in) bytes are copied; family and port are then set here.
        std::memcpy(&resolved, found->ai_addr,
                    std::min<std::size_t>(sizeof resolved, found->ai_addrlen));
        resolved.sin_family = AF_INET;
        resolved.sin_port = htons(static_cast<std::uint16_t>(port_));
        hostAddress_ = resolved;
    }
    if (found) {
        ::freeaddrinfo(found);
    }
}

NntpConnection::~NntpConnection() {
    releaseSocket(State::NotConnected);
}

void NntpConnection::releaseSocket(State next) {
    // Only a full close sends the TLS close-notify; a Terminated release after a broken or
    // oversized reply skips it.
    if (tlsChannel_ && next == State::NotConnected) {
        tlsChannel_->closeNotify();  // outside the lock: a send may block, abort() must not
    }
    std::lock_guard lock(socketMutex_);
    tlsChannel_.reset();
    // The descriptor is cleared and closed under the lock that abort takes, so abort never shuts
    // down a number that has already been closed and perhaps reused.
    const int fd = socket_.exchange(-1);
    if (fd >= 0) {
        ::close(fd);
    }
    state_ = next;
}

// Only shuts the socket down, which makes a blocked send or receive fail; closing is left to
// releaseSocket.
void NntpConnection::abort() {
    std::lock_guard lock(socketMutex_);
    const int fd = socket_.load();
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
    }
}

// Returns 0 on failure, 1 when connected and 2 when the server greets with 400; in that last case
// the socket stays open.
int NntpConnection::connect() {
    releaseSocket(State::NotConnected);
    // Bytes left over from an earlier connection must not be read as this one's greeting.
    receiveQueue_.clear();
    scannedBytes_ = 0;
    tlsFailure_.clear();
    if (!addressValid_) {
        core::LogLine("%s (not a valid server address)", serverName_.c_str());
        return 0;
    }

    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    {
        std::lock_guard lock(socketMutex_);
        // Published under the lock before ::connect, so abort can already reach the socket while
        // the connect is pending.
        socket_ = fd;
        state_ = State::Live;
    }
    // The receive buffer is left to the kernel's autotuning: a fixed 8 KiB buffer costs a
    // wake-up per 8 KiB and holds loopback transfers far below what the line layer can take.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    // Commands are small writes that wait for their reply: never hold one back for Nagle.
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);

    if (!hostAddress_ || ::connect(fd, reinterpret_cast<const sockaddr*>(&*hostAddress_),
                                   sizeof *hostAddress_) != 0) {
        releaseSocket(State::NotConnected);
        return 0;
    }
    if (tls_ && !startTls(fd)) {
        releaseSocket(State::NotConnected);
        return 0;
    }
    const auto greeting = readLine();
    if (!greeting) {
        releaseSocket(State::NotConnected);
        return 0;
    }
    // "200 Welcome\r\n" keeps "Welcome\r\n", line end included, at most 511 characters.
    greetingText_ = greeting->size() > 4 ? greeting->substr(4, kMaxGreeting) : std::string();
    if (leadingNumber(*greeting) == 400) {
        core::LogLine("Server has answered, but is not ready...");
        return 2;
    }
    // Throttling and the byte count start once the greeting has arrived; the 400 path returns
    // before this point.
    connectTimeMs_ = clock_.nowMs();
    totalBytes_ = 0;
    return 1;
}

void NntpConnection::close() {
    releaseSocket(State::NotConnected);
}

void NntpConnection::setTrafficLog(const char* fileName) {
    trafficLogName_ = fileName ? fileName : "";
}

void NntpConnection::traffic(const std::string& record) const {
    appendTrafficRecord(trafficLogName_, record);
}

bool NntpConnection::sendText(std::string_view text) {
    return sendMasked(text, 0, 0);
}

bool NntpConnection::sendData(const char* data, std::size_t length) {
    return sendMasked(std::string_view(data, length), 0, 0);
}

bool NntpConnection::sendMasked(std::string_view text, std::size_t maskFrom,
                                std::size_t maskLength) {
    if (!isLive()) {
        return false;
    }
    const long sent = sendBytes(text.data(), text.size());
    // A failed send counts as zero bytes.
    const std::size_t wentOut = sent > 0 ? static_cast<std::size_t>(sent) : 0;
    totalBytes_ += wentOut;

    if (!trafficLogName_.empty()) {
        // The password never reaches the log: its bytes are dumped as "*".
        std::string shown(text.substr(0, wentOut));
        // The mask is clipped to the bytes that actually went out.
        for (std::size_t i = maskFrom; i < maskFrom + maskLength && i < shown.size(); ++i) {
            shown[i] = '*';
        }
        std::string record;
        if (wentOut == text.size()) {
            record = "tx():\n";
        } else {
            char head[96];
            std::snprintf(head, sizeof head, "tx(): failed, only %d of %ld\n",
                          static_cast<int>(sent), static_cast<long>(text.size()));
            record = head;
        }
        writeHexDump(record, shown.data(), shown.size());
        record += "\n";
        traffic(record);
    }
    // True only if the whole text went out; a partial send is not retried.
    return wentOut == text.size();
}

bool NntpConnection::receiveChunk() {
    if (!isLive()) {
        return false;
    }
    // Space for kReceiveChunk bytes is reserved in the queue, and only the bytes received are
    // committed.
    auto block = receiveQueue_.writableBlock(kReceiveChunk);
    const long got = receiveBytes(block.data(), std::min(block.size(), kReceiveChunk));

    if (got > 0) {
        const auto count = static_cast<std::size_t>(got);
        if (!trafficLogName_.empty()) {
            std::string record = "rx():\n";
            writeHexDump(record, block.data(), count);
            record += "\n";
            traffic(record);
        }
        receiveQueue_.commit(count);
        // Received bytes count both toward throttling and toward the receive rate.
        totalBytes_ += count;
        rxBytesSinceMark_ += count;
        return true;
    }
    if (!trafficLogName_.empty()) {
        traffic(got == 0 ? "rx():\nConnection terminated\n\n"
                         : "rx():\nError 0: Unkown Socket recv() Error\n\n");
    }
    // End of stream and an error both close the socket as Terminated, so isLive fails afterwards
    // and the waiting loops stop.
    releaseSocket(State::Terminated);
    return false;
}

bool NntpConnection::takeQueuedLine(std::string& line) {
    // The search resumes at scannedBytes_, where the last failed search stopped, so a long line is
    // not rescanned with every chunk.
    const auto end = receiveQueue_.find('\n', scannedBytes_);
    if (!end) {
        scannedBytes_ = receiveQueue_.size();
        return false;
    }
    // *end is the position of '\n', so the line taken includes it: a queue "abc\r\nxy" yields
    // "abc\r\n" and keeps "xy".
    line.resize(*end + 1);
    receiveQueue_.read(line.data(), line.size());
    scannedBytes_ = 0;
    return true;
}

void NntpConnection::endOversizedReply(const char* what) {
    core::LogLine("%s from %s longer than %zu bytes, connection closed", what, serverName_.c_str(),
                  replyLimit_);
    receiveQueue_.clear();
    scannedBytes_ = 0;
    releaseSocket(State::Terminated);
}

std::optional<std::string> NntpConnection::readLine() {
    std::string line;
    // At most one receive: look, receive once, look again; a line that is still incomplete gives
    // an empty result without closing.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (takeQueuedLine(line)) {
            return line;
        }
        if (receiveQueue_.size() > replyLimit_) {
            endOversizedReply("Reply line");
            return std::nullopt;
        }
        if (attempt == 0) {
            receiveChunk();
        }
    }
    return std::nullopt;
}

// Blocks until a whole line arrives, the queue grows past replyLimit_ without one, or the socket
// is no longer live.
bool NntpConnection::awaitLineInto(std::string& line) {
    for (;;) {
        if (takeQueuedLine(line)) {
            return true;
        }
        if (receiveQueue_.size() > replyLimit_) {
            endOversizedReply("Reply line");
            return false;
        }
        if (!isLive()) {
            return false;
        }
        receiveChunk();
    }
}

std::optional<std::string> NntpConnection::awaitLine() {
    std::string line;
    if (!awaitLineInto(line)) {
        return std::nullopt;
    }
    return line;
}

NntpConnection::BlockLine NntpConnection::readBlockLine(std::string& line,
                                                        std::size_t& blockBytes) {
    if (!awaitLineInto(line)) {
        return BlockLine::Broken;
    }
    // A lone "." line ends the block; a line starting ".." loses its first dot, undoing NNTP
    // dot-stuffing.
    if (line.size() >= 2 && line[0] == '.' && (line[1] == '\r' || line[1] == '\n')) {
        return BlockLine::End;
    }
    if (line.size() >= 2 && line[0] == '.' && line[1] == '.') {
        line.erase(0, 1);
    }
    // blockBytes counts the unstuffed lines with their line ends; the caller keeps it across the
    // whole block.
    blockBytes += line.size();
    if (blockBytes > replyLimit_) {
        endOversizedReply("Text block");
        return BlockLine::Broken;
    }
    return BlockLine::Data;
}

// Reads up to the end line so the next reply starts in step; false if the connection broke on the
// way.
bool NntpConnection::skipBlock() {
    std::string line;
    std::size_t blockBytes = 0;
    for (;;) {
        switch (readBlockLine(line, blockBytes)) {
            case BlockLine::Data:
                break;
            case BlockLine::End:
                return true;
            case BlockLine::Broken:
                return false;
        }
    }
}

void NntpConnection::markRate() {
    rateMarkMs_ = clock_.nowMs();
    rxBytesSinceMark_ = 0;
}

std::uint64_t NntpConnection::receiveRate() const {
    // Whole seconds only: 5000 bytes received 2500 ms after the mark give 5000 / 2 = 2500, and
    // within the first second the rate is 0.
    const std::int64_t seconds = (clock_.nowMs() - rateMarkMs_) / 1000;
    if (seconds <= 0) {
        return 0;
    }
    return rxBytesSinceMark_ / static_cast<std::uint64_t>(seconds);
}

}  // namespace quillmoor::net
