#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/byte_ring.h"
#include "core/clock.h"
#include "net/group_info.h"
#include "net/header_cache_entry.h"

namespace quillmoor::net {

class TlsChannel;

// Rate in KB per second, percent of the expected lines, lines so far; 0 aborts the body.
using BodyProgressCallback = std::function<int(float, int, int)>;
// Called on the owner's thread with each group line listGroups stores, after it is stored.
using GroupLineObserver = std::function<void(const std::string&)>;

// One TCP connection to a news server: its line I/O and traffic log, the NNTP commands and
// the bandwidth limiter.
//
// Threads: a connection is used by the thread that owns it. The one exception is abort(),
// which any thread may call to make a blocked receive or send of the owner return at once.
// Failures are reported by results (false, none, -1, 0) and log lines, never by exceptions.
class NntpConnection {
public:
    static constexpr int kDefaultPort = 119;
    // Bytes asked for by one receive. Any size gives the same lines; larger ones mean fewer
    // system calls on a fast link.
    static constexpr std::size_t kReceiveChunk = 65536;
    // One line or one text block beyond this ends the connection instead of eating memory.
    static constexpr std::size_t kDefaultReplyLimit = std::size_t{256} << 20;

    // The address may be written host:port, or nntps://host[:port] for TLS (see
    // server_address.h); a port other than 0 given here wins over it. The host is looked up
    // once, here (IPv4). A null name means "localhost".
    explicit NntpConnection(const char* serverName, int port = 0,
                            core::Clock& clock = core::systemClock());
    ~NntpConnection();
    NntpConnection(const NntpConnection&) = delete;
    NntpConnection& operator=(const NntpConnection&) = delete;

    // 0: failed; 1: connected; 2: connected but the server said 400 (logged).
    int connect();
    void close();
    bool isTerminated() const { return state_.load() == State::Terminated; }
    bool isLive() const { return state_.load() == State::Live; }
    // Callable from any thread: shuts the socket down so that the owner's blocked receive
    // returns at once and the connection ends as if the server had closed it.
    void abort();

    bool sendText(std::string_view text);
    bool sendData(const char* data, std::size_t length);
    bool receiveChunk();
    std::optional<std::string> readLine();
    std::optional<std::string> awaitLine();

    void markRate();
    std::uint64_t receiveRate() const;
    void setTrafficLog(const char* fileName);
    const std::string& greetingText() const { return greetingText_; }
    const std::string& serverName() const { return serverName_; }
    int port() const { return port_; }
    bool usesTls() const { return tls_; }
    // Why the last connect() failed in its TLS step (also logged); empty when it did not.
    const std::string& tlsFailure() const { return tlsFailure_; }
    // The warning for the user when the last connect() failed in the TLS handshake (a
    // certificate that does not fit, say); empty otherwise.
    std::string tlsRefusalWarning() const {
        return tlsFailure_.empty() ? std::string()
                                   : "TLS connection to " + serverName_ + " refused: " + tlsFailure_;
    }

    // NNTP commands.
    std::optional<std::string> sendCommand(std::string_view command);
    bool login(const char* user, const char* password);
    bool relogin();
    std::optional<GroupInfo> selectGroup(const char* name);
    std::optional<std::string> fetchHeader(std::int64_t article);
    std::optional<std::string> fetchXhdrHeader(std::int64_t article);
    std::optional<std::string> fetchHead(std::int64_t article);
    std::optional<std::string> fetchBody(std::int64_t article, int expectedLines,
                                         const BodyProgressCallback& callback);
    bool xhdrUsable() const { return !xhdrUnsupported_; }
    int xhdrLines(std::vector<HeaderCacheEntry>& list, std::int64_t first, std::int64_t last);
    int xhdrSubject(std::vector<HeaderCacheEntry>& list, std::int64_t first, std::int64_t last);
    // `list` ends with an empty entry; `progress` (may be null) follows the count stored;
    // `date` (may be null) asks for new groups only; `abortFlag` (may be null) stops at once.
    // Another thread must not read `list` while it grows; `observer` hands each line out.
    int listGroups(std::vector<std::string>& list, std::atomic<int>* progress, const char* date,
                   const std::atomic<int>* abortFlag = nullptr,
                   const GroupLineObserver& observer = {});
    void setHeaderCacheSize(int size) { headerCacheSize_ = size < 0 ? 0 : size; }
    int headerCacheSize() const { return headerCacheSize_; }

    // Bandwidth limiter.
    void setBandwidthLimit(double bytesPerSecond) { bandwidthLimit_ = bytesPerSecond; }
    void waitForBandwidth();

    std::uint64_t totalBytes() const { return totalBytes_; }
    // For tests: a smaller cap on one line or one text block.
    void setReplyLimit(std::size_t bytes) { replyLimit_ = bytes; }
    // For tests of the limiter: pretend this many bytes have moved since connecting.
    void setTotalBytesForTest(std::uint64_t bytes) { totalBytes_ = bytes; }

private:
    enum class State { NotConnected, Live, Terminated };
    enum class BlockLine { Data, End, Broken };
    enum class XhdrField { Lines, Subject };

    bool sendMasked(std::string_view text, std::size_t maskFrom, std::size_t maskLength);
    void releaseSocket(State next);
    bool startTls(int fd);
    long sendBytes(const char* data, std::size_t length);
    long receiveBytes(char* buffer, std::size_t capacity);
    void endOversizedReply(const char* what);
    bool takeQueuedLine(std::string& line);
    bool awaitLineInto(std::string& line);
    BlockLine readBlockLine(std::string& line, std::size_t& blockBytes);
    bool skipBlock();
    std::optional<std::string> fetchText(const char* verb, std::int64_t article, bool body,
                                         int expectedLines, const BodyProgressCallback& callback);
    int xhdrRequest(XhdrField field, std::vector<HeaderCacheEntry>& list, std::int64_t first,
                    std::int64_t last);
    std::optional<std::string> cachedHeader(std::int64_t article) const;
    void traffic(const std::string& record) const;

    std::string trafficLogName_;
    std::atomic<int> socket_{-1};
    std::atomic<State> state_{State::NotConnected};
    mutable std::mutex socketMutex_;  // guards closing against abort() from another thread
    int port_ = kDefaultPort;
    std::string serverName_;
    core::ByteRing receiveQueue_;
    std::size_t scannedBytes_ = 0;  // front bytes of the queue known to hold no line feed
    std::uint64_t rxBytesSinceMark_ = 0;
    std::int64_t rateMarkMs_ = 0;
    std::optional<sockaddr_in> hostAddress_;
    std::string host_;  // the name looked up and checked against the server's certificate
    bool tls_ = false;
    bool addressValid_ = true;
    std::unique_ptr<TlsChannel> tlsChannel_;  // owner's thread only; abort() never touches it
    std::string tlsFailure_;

    bool xhdrUnsupported_ = false;
    int headerCacheSize_ = 16;
    std::int64_t cachedFirst_ = -1;
    std::int64_t cachedLast_ = -1;
    std::vector<HeaderCacheEntry> linesCache_;
    std::vector<HeaderCacheEntry> subjectCache_;

    std::string userName_;
    std::string password_;
    std::string greetingText_;
    std::int64_t connectTimeMs_ = 0;
    std::uint64_t totalBytes_ = 0;
    double bandwidthLimit_ = 0;

    std::size_t replyLimit_ = kDefaultReplyLimit;
    core::Clock& clock_;
};

}  // namespace quillmoor::net
