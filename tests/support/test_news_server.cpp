/*
 * Implements an NNTP server for tests over blocking POSIX sockets. start binds to loopback and
 * runs acceptLoop on its own thread; each accepted connection gets a Session and a thread running
 * serve, which splits input into lines for handle, which dispatches to the answer methods, all of
 * which reply through send. One mutex guards the groups, the scripting state, the transcript and
 * the session list, and stopped_ is the one condition variable, woken both by stop and by
 * releaseList. stop shuts the sockets down to unblock accept and recv, then joins every thread.
 */
#include "support/test_news_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <unordered_set>

namespace quillmoor::test {

namespace {

// ASCII-only lowercasing; commands and scripted prefixes are both compared in lower case, so
// setReply("GROUP") matches "group alt.test".
std::string lowercase(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

bool startsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// The text as NNTP sends it: "\r\n" line ends and a dot doubled at the start of a line.
std::string toWire(const std::string& text) {
    std::string wire;
    wire.reserve(text.size() + text.size() / 32 + 2);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::size_t stop = end;
        if (stop > start && text[stop - 1] == '\r') {
            --stop;
        }
        if (text[start] == '.') {
            wire += '.';
        }
        wire.append(text, start, stop - start);
        wire += "\r\n";
        start = end + 1;
    }
    return wire;
}

// Counts '\n' plus one for an unterminated last line: "a\nb" and "a\nb\n" both give 2, and ""
// gives 0.
int countLines(const std::string& text) {
    int lines = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    if (!text.empty() && text.back() != '\n') {
        ++lines;
    }
    return lines;
}

// The value of a header field, as XHDR reports it; "(none)" when the field is missing.
std::string fieldValue(const std::string& header, const std::string& field) {
    // Matches "field:" case-insensitively at the start of each line and returns what follows the
    // colon with leading spaces skipped, or an empty string when only spaces follow. The first
    // matching line wins.
    const std::string wanted = lowercase(field) + ":";
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find('\n', start);
        if (end == std::string::npos) {
            end = header.size();
        }
        std::string line = header.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        if (startsWith(lowercase(line), wanted)) {
            const std::size_t value = line.find_first_not_of(' ', wanted.size());
            return value == std::string::npos ? std::string() : line.substr(value);
        }
        start = end + 1;
    }
    return "(none)";
}

// Parses "a-b", "a-" or "a" into an inclusive range.
bool parseRange(const std::string& text, std::uint64_t& first, std::uint64_t& last) {
    char* end = nullptr;
    const unsigned long long low = std::strtoull(text.c_str(), &end, 10);
    if (end == text.c_str()) {
        return false;
    }
    first = low;
    last = first;
    if (*end == '-') {
        const char* high = end + 1;
        last = *high ? std::strtoull(high, nullptr, 10) : UINT64_MAX;
    }
    return true;
}

// Group list lines as they go out, each ended by "\r\n".
std::shared_ptr<const std::string> toListWire(const std::vector<std::string>& lines) {
    std::size_t size = 0;
    for (const auto& line : lines) {
        size += line.size() + 2;
    }
    auto wire = std::make_shared<std::string>();
    wire->reserve(size);
    for (const auto& line : lines) {
        *wire += line;
        *wire += "\r\n";
    }
    return wire;
}

}  // namespace

// Per-connection state, used by its own serve thread; `socket` is also read by stop and
// openConnections under mutex_ and is set to -1 under it when closed.
struct TestNewsServer::Session {
    int socket = -1;
    bool authenticated = false;
    std::string user;
    std::string group;
    bool budgetArmed = false;  // the connection ends once `budget` bytes have gone out
    std::size_t budget = 0;
};

TestNewsServer::TestNewsServer() = default;

TestNewsServer::~TestNewsServer() {
    stop();
}

// Port 0 lets the kernel choose; getsockname then reads back the port actually bound, which port()
// and address() report. SO_REUSEADDR lets a fixed port be bound again soon after an earlier run.
bool TestNewsServer::start(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return false;
    }
    listenSocket_ = fd;
    port_ = ntohs(address.sin_port);
    // The accept thread starts only after listenSocket_ and port_ are set, since acceptLoop reads
    // the socket.
    acceptThread_ = std::thread([this] { acceptLoop(); });
    return true;
}

// Sets stopping_ and shuts the sockets down under the lock, which unblocks accept, recv and send,
// then wakes waiters in pause and in a held LIST. Threads are joined outside the lock because they
// take it on their way out; serve closes its own socket. A second call, as from the destructor
// after an explicit stop, finds no thread to join.
void TestNewsServer::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        if (listenSocket_ >= 0) {
            ::shutdown(listenSocket_, SHUT_RDWR);  // wakes the blocked accept()
        }
        for (const auto& session : sessions_) {
            if (session->socket >= 0) {
                ::shutdown(session->socket, SHUT_RDWR);
            }
        }
    }
    stopped_.notify_all();
    if (acceptThread_.joinable()) {
        acceptThread_.join();
    }
    // acceptLoop has returned, so no thread can be added and the vector is read without the lock.
    for (auto& thread : sessionThreads_) {
        thread.join();
    }
    sessionThreads_.clear();
    sessions_.clear();
    if (listenSocket_ >= 0) {
        ::close(listenSocket_);
        listenSocket_ = -1;
    }
}

std::string TestNewsServer::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

// accept4 runs without the lock so that stop can take it meanwhile. After stop's shutdown accept
// fails with stopping_ already set, so the loop returns; a connection accepted during stop is
// closed unserved. Errors other than EINTR and ECONNABORTED also end the loop.
void TestNewsServer::acceptLoop() {
    for (;;) {
        const int fd = ::accept4(listenSocket_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            // A reply is often a status line and a block in two writes: without this, the
            // second waits for the client's delayed acknowledgement.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        std::lock_guard lock(mutex_);
        if (stopping_) {
            if (fd >= 0) {
                ::close(fd);
            }
            return;
        }
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        auto session = std::make_shared<Session>();
        session->socket = fd;
        // Only one connection is armed, since the flag is cleared here; its budget counts from the
        // greeting on.
        if (dropConnectionArmed_) {
            dropConnectionArmed_ = false;
            session->budgetArmed = true;
            session->budget = dropConnectionBytes_;
        }
        ++accepted_;
        sessions_.push_back(session);
        sessionThreads_.emplace_back([this, session] { serve(session); });
    }
}

// The greeting is copied under the lock and sent without it. Bytes wait in `pending` until a '\n'
// arrives, so a command split across reads is handled whole and several in one read are handled in
// order. A false from handle ends the loop and drops the rest of the buffer. Closing and setting
// -1 under the lock keeps stop from shutting down a closed or reused descriptor.
void TestNewsServer::serve(std::shared_ptr<Session> session) {
    std::string greeting;
    {
        std::lock_guard lock(mutex_);
        greeting = greeting_;
    }
    if (send(*session, greeting)) {
        std::string pending;
        char buffer[4096];
        bool open = true;
        while (open) {
            const ssize_t got = ::recv(session->socket, buffer, sizeof buffer, 0);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            pending.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while (open && (end = pending.find('\n')) != std::string::npos) {
                std::string line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r') {
                    line.pop_back();
                }
                open = handle(*session, line);
            }
        }
    }
    std::lock_guard lock(mutex_);
    ::close(session->socket);
    session->socket = -1;
}

// Returns false when stop woke the wait and true when the time ran out; a releaseList notification
// fails the predicate and the wait goes on.
bool TestNewsServer::pause(int milliseconds) {
    std::unique_lock lock(mutex_);
    return !stopped_.wait_for(lock, std::chrono::milliseconds(milliseconds),
                              [this] { return stopping_; });
}

// With a budget armed only what is left of it goes out: budget 10 and 25 bytes of data sends 10,
// leaves 0, shuts down writing and returns false, so serve closes the connection. With slow set
// and a chunk from setSlowBodies, data goes out in pieces with a pause after each, the last
// included. Each piece is looped until fully written because send may write less. MSG_NOSIGNAL
// turns a write to a closed peer into an error rather than SIGPIPE.
bool TestNewsServer::send(Session& session, const std::string& data, bool slow) {
    std::size_t allowed = data.size();
    bool cut = false;
    if (session.budgetArmed) {
        cut = session.budget < allowed;
        allowed = std::min(allowed, session.budget);
        session.budget -= allowed;
    }
    std::size_t chunk = allowed;
    int pauseMs = 0;
    if (slow) {
        std::lock_guard lock(mutex_);
        if (slowChunk_ > 0) {
            chunk = slowChunk_;
            pauseMs = slowPauseMs_;
        }
    }
    std::size_t sent = 0;
    while (sent < allowed) {
        const std::size_t piece = std::min(chunk, allowed - sent);
        std::size_t done = 0;
        while (done < piece) {
            const ssize_t n =
                ::send(session.socket, data.data() + sent + done, piece - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        sent += piece;
        if (pauseMs > 0 && !pause(pauseMs)) {
            return false;
        }
    }
    // Shutting down only the write side lets the client read the partial reply and then end of
    // stream.
    if (cut) {
        ::shutdown(session.socket, SHUT_WR);
        return false;
    }
    return true;
}

// Order matters: the line is logged, then an armed drop is checked, then scripted replies, then
// the login checks, and only then the real command. A scripted reply thus wins over login demands,
// and AUTHINFO and QUIT never get 480 from the login checks. False closes the connection.
bool TestNewsServer::handle(Session& session, const std::string& line) {
    const std::string lower = lowercase(line);
    // The verb is everything before the first space, lowercased; the argument starts at the first
    // non-space after it and keeps its case, so "GROUP  alt.test" gives "group" and "alt.test".
    const std::size_t blank = line.find(' ');
    const std::string verb = lower.substr(0, blank);
    std::string argument;
    if (const std::size_t start = line.find_first_not_of(' ', std::min(blank, line.size()));
        blank != std::string::npos && start != std::string::npos) {
        argument = line.substr(start);
    }

    std::string scripted;
    bool haveScripted = false;
    bool demandLogin = false;
    {
        std::lock_guard lock(mutex_);
        transcript_.push_back(line);
        if (dropArmed_ && startsWith(lower, dropPrefix_)) {
            dropArmed_ = false;
            // Zero bytes closes the connection with no reply; otherwise the budget limits this
            // reply and all later ones on the connection.
            if (dropBytes_ == 0) {
                return false;
            }
            session.budgetArmed = true;
            session.budget = dropBytes_;
        }
        // The first match in the order set wins; a used-up count of 0 is skipped and a negative
        // count never runs out.
        for (auto& reply : scriptedReplies_) {
            if (reply.times != 0 && startsWith(lower, reply.prefix)) {
                if (reply.times > 0) {
                    --reply.times;
                }
                scripted = reply.reply;
                haveScripted = true;
                break;
            }
        }
        if (!haveScripted && verb != "authinfo" && verb != "quit") {
            // demandAuthentication's count is shared by all connections and applies to logged-in
            // sessions too, ahead of requireLogin.
            if (authenticationDemands_ > 0) {
                --authenticationDemands_;
                demandLogin = true;
            } else if (loginRequired_ && !session.authenticated) {
                demandLogin = true;
            }
        }
    }
    if (haveScripted) {
        return send(session, scripted);
    }
    if (demandLogin) {
        return send(session, "480 Authentication required\r\n");
    }
    if (verb == "quit") {
        send(session, "205 closing connection\r\n");
        return false;
    }
    if (verb == "authinfo") {
        // USER stores the name; PASS checks it against requireLogin, and without requireLogin any
        // PASS is accepted. A failed PASS also clears an earlier login; any other kind gets 481.
        const std::string kind = lowercase(argument.substr(0, argument.find(' ')));
        const std::string value =
            argument.find(' ') == std::string::npos ? "" : argument.substr(argument.find(' ') + 1);
        if (kind == "user") {
            session.user = value;
            return send(session, "381 Password required\r\n");
        }
        if (kind == "pass") {
            std::lock_guard lock(mutex_);
            session.authenticated =
                !loginRequired_ || (session.user == loginUser_ && value == loginPassword_);
        }
        if (kind == "pass" && session.authenticated) {
            return send(session, "281 Authentication accepted\r\n");
        }
        return send(session, "481 Authentication rejected\r\n");
    }
    // An empty group gives "211 0 0 0 name". Only an existing group changes session.group, so a
    // failed GROUP keeps the previous selection.
    if (verb == "group") {
        std::string reply = "411 No such group\r\n";
        {
            std::lock_guard lock(mutex_);
            const auto found = groups_.find(argument);
            if (found != groups_.end()) {
                const auto& articles = found->second.articles;
                session.group = argument;
                const std::uint64_t first = articles.empty() ? 0 : articles.begin()->first;
                const std::uint64_t last = articles.empty() ? 0 : articles.rbegin()->first;
                reply = "211 " + std::to_string(articles.size()) + " " + std::to_string(first) +
                        " " + std::to_string(last) + " " + argument + "\r\n";
            }
        }
        return send(session, reply);
    }
    if (verb == "head" || verb == "body") {
        return answerArticle(session, verb, argument);
    }
    if (verb == "xhdr") {
        return answerXhdr(session, argument);
    }
    if (verb == "newgroups") {
        return answerList(session, true);
    }
    if (verb == "list") {
        // Only the active file is kept; other LIST keywords are not.
        const std::string keyword = lowercase(argument.substr(0, argument.find(' ')));
        if (!keyword.empty() && keyword != "active") {
            return send(session, "501 Syntax error\r\n");
        }
        return answerList(session, false);
    }
    return send(session, "500 command not recognized\r\n");
}

// A missing or non-numeric argument parses as 0 and looks up article 0. The shared_ptr copy keeps
// the article alive while it is sent outside the lock. The Message-ID in the status is made from
// the number, not the header. Only BODY passes slow, and && stops at the first failed send.
bool TestNewsServer::answerArticle(Session& session, const std::string& verb,
                                   const std::string& argument) {
    std::shared_ptr<const Article> article;
    const std::uint64_t number = std::strtoull(argument.c_str(), nullptr, 10);
    {
        std::lock_guard lock(mutex_);
        const auto group = groups_.find(session.group);
        if (group == groups_.end()) {
            return send(session, "412 No newsgroup selected\r\n");
        }
        const auto found = group->second.articles.find(number);
        if (found != group->second.articles.end()) {
            article = found->second;
        }
    }
    if (!article) {
        return send(session, "423 No such article number in this group\r\n");
    }
    const bool body = verb == "body";
    const std::string status = std::string(body ? "222 " : "221 ") + std::to_string(number) + " <" +
                               std::to_string(number) + "@test.invalid> " +
                               (body ? "body" : "head") + "\r\n";
    return send(session, status) &&
           send(session, body ? article->wireBody : article->wireHeader, body) &&
           send(session, ".\r\n");
}

// Checks the disableXhdr refusal, then a selected group, then a range after the field name. The
// whole reply is built under the lock and sent in one call. lower_bound skips gaps: "subject 5-"
// with articles 3, 5 and 9 lists 5 and 9.
bool TestNewsServer::answerXhdr(Session& session, const std::string& argument) {
    const std::size_t blank = argument.find(' ');
    const std::string field = argument.substr(0, blank);
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::string reply;
    {
        std::lock_guard lock(mutex_);
        if (!xhdrRefusal_.empty()) {
            reply = xhdrRefusal_;
        } else if (groups_.find(session.group) == groups_.end()) {
            reply = "412 No newsgroup selected\r\n";
        } else if (blank == std::string::npos ||
                   !parseRange(argument.substr(blank + 1), first, last)) {
            reply = "501 Syntax error\r\n";
        } else {
            reply = "221 " + field + " fields follow\r\n";
            const auto& articles = groups_[session.group].articles;
            for (auto it = articles.lower_bound(first); it != articles.end() && it->first <= last;
                 ++it) {
                reply += std::to_string(it->first) + " " + fieldValue(it->second->header, field) +
                         "\r\n";
            }
            reply += ".\r\n";
        }
    }
    return send(session, reply);
}

// Uses the lines from setListLines or setNewGroupsLines; when LIST has none, one line per group is
// built as "name last first y". newGroupsWire_ starts as an empty string, so NEWGROUPS lists
// nothing unless set. The swap both reads and disarms the hold, so only one reply is held.
bool TestNewsServer::answerList(Session& session, bool newGroups) {
    const std::string status =
        newGroups ? "231 List of new newsgroups follows\r\n" : "215 List of newsgroups follows\r\n";
    std::shared_ptr<const std::string> lines;
    bool hold = false;
    std::size_t holdBytes = 0;
    {
        std::lock_guard lock(mutex_);
        lines = newGroups ? newGroupsWire_ : listWire_;
        if (!lines) {
            std::string built;
            for (const auto& [name, group] : groups_) {
                const std::uint64_t first =
                    group.articles.empty() ? 0 : group.articles.begin()->first;
                const std::uint64_t last =
                    group.articles.empty() ? 0 : group.articles.rbegin()->first;
                built += name + " " + std::to_string(last) + " " + std::to_string(first) + " y\r\n";
            }
            lines = std::make_shared<const std::string>(std::move(built));
        }
        std::swap(hold, listHoldArmed_);
        holdBytes = listHoldBytes_;
    }
    if (!hold) {
        return send(session, status) && send(session, *lines) && send(session, ".\r\n");
    }
    // A held reply is sent as one string cut at holdBytes, clamped to its length; with 20 the
    // first 20 bytes of status and lines go out, then it waits.
    std::string reply = status + *lines + ".\r\n";
    holdBytes = std::min(holdBytes, reply.size());
    if (!send(session, reply.substr(0, holdBytes))) {
        return false;
    }
    {
        // listHeld_ is set only after the first part went out, so a test polling listHeld() knows
        // it is in flight. stop also ends the wait, and both flags are reset for a later hold.
        std::unique_lock lock(mutex_);
        listHeld_ = true;
        stopped_.wait(lock, [this] { return stopping_ || listReleased_; });
        listHeld_ = false;
        listReleased_ = false;
        if (stopping_) {
            return false;
        }
    }
    return send(session, reply.substr(holdBytes));
}

// operator[] creates an empty group for a new name and leaves an existing one as it is.
void TestNewsServer::addGroup(const std::string& group) {
    std::lock_guard lock(mutex_);
    groups_[group];
}

// Wire forms are made once, before locking; the raw header stays for XHDR. Adding a number again
// replaces that article, and a new group name creates the group.
void TestNewsServer::addArticle(const std::string& group, std::uint64_t number,
                                const std::string& header, const std::string& body) {
    auto article = std::make_shared<Article>();
    article->header = header;
    article->wireHeader = toWire(header);
    article->wireBody = toWire(body);
    std::lock_guard lock(mutex_);
    groups_[group].articles[number] = std::move(article);
}

std::string TestNewsServer::simpleHeader(const std::string& subject, int lines,
                                         const std::string& messageId) {
    return "From: Test Poster <poster@test.invalid>\nSubject: " + subject +
           "\nLines: " + std::to_string(lines) + "\nMessage-ID: <" + messageId + ">\n";
}

void TestNewsServer::addSimpleArticle(const std::string& group, std::uint64_t number,
                                      const std::string& subject, const std::string& body) {
    addArticle(group, number,
               simpleHeader(subject, countLines(body),
                            std::to_string(number) + "." + group + "@test.invalid"),
               body);
}

// Encoded before locking so a long list does not hold mutex_.
void TestNewsServer::setListLines(const std::vector<std::string>& lines) {
    auto wire = toListWire(lines);
    std::lock_guard lock(mutex_);
    listWire_ = std::move(wire);
}

void TestNewsServer::setNewGroupsLines(const std::vector<std::string>& lines) {
    auto wire = toListWire(lines);
    std::lock_guard lock(mutex_);
    newGroupsWire_ = std::move(wire);
}

// Names are three to five words joined by dots plus a number below 100000, and about one in eight
// gets a capital first letter. A name already seen in lower case is drawn again, so the loop runs
// until `count` distinct names exist. Each line has a high mark below 1000000 and a low mark of
// half of it plus one. mt19937 is fully specified, so a seed always gives the same lines.
std::vector<std::string> TestNewsServer::shuffledGroupLines(std::size_t count, std::uint32_t seed) {
    static constexpr const char* kWords[] = {
        "alt",  "binaries", "pictures", "comp",       "lang",  "sci",   "rec",   "misc",
        "news", "sounds",   "test",     "multimedia", "games", "music", "video", "linux",
        "arts", "movies",   "erotica",  "boneless",   "dvd",   "tv",    "anime", "sources"};
    constexpr std::size_t kWordCount = sizeof kWords / sizeof kWords[0];
    std::mt19937 random(seed);
    std::unordered_set<std::string> seen;
    seen.reserve(count * 2);
    std::vector<std::string> lines;
    lines.reserve(count);
    while (lines.size() < count) {
        std::string name = kWords[random() % kWordCount];
        const int parts = 2 + static_cast<int>(random() % 3);
        for (int i = 0; i < parts; ++i) {
            name += '.';
            name += kWords[random() % kWordCount];
        }
        name += '.' + std::to_string(random() % 100000);
        if (random() % 8 == 0) {
            name[0] = static_cast<char>(name[0] - 'a' + 'A');
        }
        // Distinct in lower case, so that the stored count is known in advance.
        if (!seen.insert(lowercase(name)).second) {
            continue;
        }
        const std::uint32_t last = random() % 1000000;
        lines.push_back(name + " " + std::to_string(last) + " " + std::to_string(last / 2 + 1) +
                        " y");
    }
    return lines;
}

void TestNewsServer::setGreeting(const std::string& reply) {
    std::lock_guard lock(mutex_);
    greeting_ = reply;
}

void TestNewsServer::requireLogin(const std::string& user, const std::string& password) {
    std::lock_guard lock(mutex_);
    loginRequired_ = true;
    loginUser_ = user;
    loginPassword_ = password;
}

// Sets the count rather than adding to it.
void TestNewsServer::demandAuthentication(int times) {
    std::lock_guard lock(mutex_);
    authenticationDemands_ = times;
}

void TestNewsServer::disableXhdr(const std::string& reply) {
    std::lock_guard lock(mutex_);
    xhdrRefusal_ = reply;
}

// Kept in order with the prefix lowercased; the earliest matching entry answers.
void TestNewsServer::setReply(const std::string& commandPrefix, const std::string& reply,
                              int times) {
    std::lock_guard lock(mutex_);
    scriptedReplies_.push_back({lowercase(commandPrefix), reply, times});
}

// Only one drop is armed at a time; a second call replaces the first.
void TestNewsServer::dropAt(const std::string& commandPrefix, std::size_t bytes) {
    std::lock_guard lock(mutex_);
    dropPrefix_ = lowercase(commandPrefix);
    dropBytes_ = bytes;
    dropArmed_ = true;
}

void TestNewsServer::dropNextConnectionAfter(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    dropConnectionBytes_ = bytes;
    dropConnectionArmed_ = true;
}

void TestNewsServer::setSlowBodies(std::size_t chunk, int pauseMs) {
    std::lock_guard lock(mutex_);
    slowChunk_ = chunk;
    slowPauseMs_ = pauseMs;
}

// Clears listReleased_ so a release left from an earlier hold does not let this one straight
// through.
void TestNewsServer::holdListAfter(std::size_t bytes) {
    std::lock_guard lock(mutex_);
    listHoldArmed_ = true;
    listHoldBytes_ = bytes;
    listReleased_ = false;
}

// stopped_ is shared with pause, whose predicate ignores this release.
void TestNewsServer::releaseList() {
    {
        std::lock_guard lock(mutex_);
        listReleased_ = true;
    }
    stopped_.notify_all();
}

bool TestNewsServer::listHeld() const {
    std::lock_guard lock(mutex_);
    return listHeld_;
}

std::vector<std::string> TestNewsServer::transcript() const {
    std::lock_guard lock(mutex_);
    return transcript_;
}

// Sessions stay listed until stop clears them, so only those whose socket serve has not closed are
// counted.
int TestNewsServer::openConnections() const {
    std::lock_guard lock(mutex_);
    return static_cast<int>(
        std::count_if(sessions_.begin(), sessions_.end(),
                      [](const auto& session) { return session->socket >= 0; }));
}

void TestNewsServer::clearTranscript() {
    std::lock_guard lock(mutex_);
    transcript_.clear();
}

}  // namespace quillmoor::test
