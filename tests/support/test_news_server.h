#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillmoor::test {

// A small NNTP server for tests, the demo and trying the program by hand. It listens on
// 127.0.0.1 (an ephemeral port unless told otherwise), serves each connection on its own
// thread, answers from groups of numbered articles, and can be scripted per test: the
// greeting, authentication, a missing XHDR, 480 on demand, canned replies, dropped
// connections and slow bodies. Everything the client sends is kept in a transcript.
//
// All methods are thread-safe; scripting takes effect for the next command read.
class TestNewsServer {
public:
    TestNewsServer();
    ~TestNewsServer();  // stops the server
    TestNewsServer(const TestNewsServer&) = delete;
    TestNewsServer& operator=(const TestNewsServer&) = delete;

    // Binds and starts accepting; false when the socket cannot be bound.
    bool start(int port = 0);
    // Closes the listening socket and every connection and joins all threads.
    void stop();
    int port() const { return port_; }
    // "127.0.0.1:<port>", the address text a connection is given.
    std::string address() const;

    // Content. Texts use "\n" or "\r\n" line ends; they are sent with "\r\n" and dot-stuffed.
    void addGroup(const std::string& group);
    void addArticle(const std::string& group, std::uint64_t number, const std::string& header,
                    const std::string& body);
    // An article whose header holds From, Subject, Lines (counted from the body), Message-ID.
    void addSimpleArticle(const std::string& group, std::uint64_t number,
                          const std::string& subject, const std::string& body);
    static std::string simpleHeader(const std::string& subject, int lines,
                                    const std::string& messageId);
    // LIST (also LIST ACTIVE) and NEWGROUPS lines as sent (without line ends); LIST defaults
    // to the groups. The reply is built once here, so long lists go out at link speed.
    void setListLines(const std::vector<std::string>& lines);
    void setNewGroupsLines(const std::vector<std::string>& lines);
    // `count` active-file lines of distinct made-up group names in random order (fixed by the
    // seed), some with capitals, as a large server lists them.
    static std::vector<std::string> shuffledGroupLines(std::size_t count, std::uint32_t seed);

    // Script. Replies given as text are sent verbatim: include the "\r\n".
    void setGreeting(const std::string& reply);
    // Commands other than AUTHINFO get 480 until this user has logged in on the connection.
    void requireLogin(const std::string& user, const std::string& password);
    // The next `times` commands other than AUTHINFO get 480, logged in or not.
    void demandAuthentication(int times = 1);
    // XHDR answered with this status (e.g. "500 What?\r\n"); empty restores XHDR.
    void disableXhdr(const std::string& reply = "500 command not recognized\r\n");
    // The next `times` commands starting with the prefix (case-insensitive) get this reply
    // instead of their own; a negative count means always.
    void setReply(const std::string& commandPrefix, const std::string& reply, int times = -1);
    // The next command starting with the prefix gets only `bytes` of its reply, then the
    // connection is closed (0: closed at the command).
    void dropAt(const std::string& commandPrefix, std::size_t bytes = 0);
    // The next connection is closed after this many bytes sent in all (greeting included).
    void dropNextConnectionAfter(std::size_t bytes);
    // BODY replies are sent in pieces of `chunk` bytes with a pause after each.
    void setSlowBodies(std::size_t chunk, int pauseMs);
    // The next LIST or NEWGROUPS reply stops after `bytes` (status line included) until
    // releaseList(); listHeld() tells when it has stopped there.
    void holdListAfter(std::size_t bytes);
    void releaseList();
    bool listHeld() const;

    // Every line the client sent, without its line end, in order over all connections.
    std::vector<std::string> transcript() const;
    void clearTranscript();
    int connectionsAccepted() const { return accepted_.load(); }
    // Connections not yet closed by either side.
    int openConnections() const;

private:
    struct Article {
        std::string header;  // original text, for XHDR
        std::string wireHeader;
        std::string wireBody;
    };
    struct Group {
        std::map<std::uint64_t, std::shared_ptr<const Article>> articles;
    };
    struct ScriptedReply {
        std::string prefix;
        std::string reply;
        int times;
    };
    struct Session;

    void acceptLoop();
    void serve(std::shared_ptr<Session> session);
    bool handle(Session& session, const std::string& line);
    bool answerArticle(Session& session, const std::string& verb, const std::string& argument);
    bool answerXhdr(Session& session, const std::string& argument);
    bool answerList(Session& session, bool newGroups);
    bool send(Session& session, const std::string& data, bool slow = false);
    bool pause(int milliseconds);

    mutable std::mutex mutex_;
    std::condition_variable stopped_;
    bool stopping_ = false;
    int listenSocket_ = -1;
    int port_ = 0;
    std::thread acceptThread_;
    std::vector<std::thread> sessionThreads_;
    std::vector<std::shared_ptr<Session>> sessions_;
    std::atomic<int> accepted_{0};

    std::map<std::string, Group> groups_;
    std::shared_ptr<const std::string> listWire_;  // null: LIST reports the groups
    std::shared_ptr<const std::string> newGroupsWire_ = std::make_shared<const std::string>();
    bool listHoldArmed_ = false;
    std::size_t listHoldBytes_ = 0;
    bool listHeld_ = false;
    bool listReleased_ = false;
    std::string greeting_ = "200 Quillmoor test server ready - posting ok\r\n";
    std::string loginUser_;
    std::string loginPassword_;
    bool loginRequired_ = false;
    int authenticationDemands_ = 0;
    std::string xhdrRefusal_;
    std::vector<ScriptedReply> scriptedReplies_;
    std::string dropPrefix_;
    std::size_t dropBytes_ = 0;
    bool dropArmed_ = false;
    std::size_t dropConnectionBytes_ = 0;
    bool dropConnectionArmed_ = false;
    std::size_t slowChunk_ = 0;
    int slowPauseMs_ = 0;
    std::vector<std::string> transcript_;
};

}  // namespace quillmoor::test
