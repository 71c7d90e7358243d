#pragma once

#include <atomic>
#include <mutex>
#include <semaphore>
#include <string>

namespace quillmoor::grouplist {

// What the retrieval shares with the progress view that watches it. One instance per
// retrieval: an aborted retrieval may still sit in a receive when the next one starts, and
// must not see its abort flag cleared by it.
class RetrievalState {
public:
    // Set when the view closes; the retrieval ends at its next test and writes nothing.
    void abort();
    bool aborted() const { return abortFlag_.load() != 0; }
    // Runs `body` under the lock unless the abort flag is set; false when it was set.
    template <typename Body>
    bool whileOpen(Body&& body) {
        lock_.acquire();
        const bool open = !aborted();
        if (open) {
            body();
        }
        lock_.release();
        return open;
    }

    // Groups received so far; read by the view's timer.
    int received() const { return received_.load(); }
    // The latest line received, for the view's timer.
    std::string latestLine() const;

private:
    friend class GroupListRetrieval;
    void noteLine(const std::string& line);

    std::atomic<int> abortFlag_{0};
    std::atomic<int> received_{0};
    std::binary_semaphore lock_{1};  // the view's updates and the abort flag
    mutable std::mutex latestMutex_;
    std::string latestLine_;
};

// The progress view of a retrieval ("Groups on Server"). Every call comes from the
// retrieval's thread while it holds the state's lock and has found the abort flag clear, so
// a view that sets the flag under the lock when it closes receives nothing afterwards.
class RetrievalView {
public:
    virtual ~RetrievalView() = default;
    virtual void setStatus(const std::string& text) = 0;
    virtual void setSoFar(const std::string& text) = 0;
    virtual void setLastGroup(const std::string& text) = 0;
    virtual void stopTimer() = 0;
    // The server could not be reached: "Could not connect to server %s." with a stop icon,
    // then the status "No Connection", a beep and the warning "Failed to connect to %s", in
    // that order, then the view closes.
    virtual void reportNoConnection(const std::string& server) = 0;
    // A warning for the user, such as "Unable to record group list".
    virtual void showWarning(const std::string& text) = 0;
    virtual void close() = 0;
};

enum class RetrievalOutcome {
    Written,         // groups arrived; the file was rewritten
    NothingNew,      // no groups arrived; the file is unchanged
    Aborted,         // the view closed first; the file is unchanged
    NoConnection,    // the server could not be reached
    ConnectionLost,  // the list ended early; the file is unchanged
    WriteFailed,     // the file could not be written
};

// Fetches a server's group list into its groups file in `directory`: LIST when the stored
// file has no date, NEWGROUPS since its date otherwise, merged with the stored names, sorted
// and written only when groups arrived. Runs on the calling thread; a front end starts a
// thread of its own for it. No login is attempted.
class GroupListRetrieval {
public:
    GroupListRetrieval(std::string server, std::string directory, RetrievalState& state,
                       RetrievalView& view);
    RetrievalOutcome run();

private:
    RetrievalOutcome complete(RetrievalOutcome outcome);

    std::string server_;
    std::string directory_;
    RetrievalState& state_;
    RetrievalView& view_;
};

}  // namespace quillmoor::grouplist
