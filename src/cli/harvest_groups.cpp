// quillmoor-harvest --groups: the "Groups on Server" retrieval on a terminal.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <thread>

#include "cli/harvest_setup.h"
#include "grouplist/group_file_loader.h"
#include "grouplist/group_list_retrieval.h"
#include "grouplist/groups_file.h"

namespace quillmoor::cli {

namespace {

using grouplist::RetrievalOutcome;

// 1500 ms becomes a timespec of 1 s and 500000000 ns in the wait loop of groupsCommand; each wait
// that ends with no signal draws one tick.
constexpr long kTimerMs = 1500;  // as the dialog's timer

// Progress on the standard error stream: one line that updates in place on a terminal, a
// line per stage otherwise.
class TerminalRetrievalView final : public grouplist::RetrievalView {
public:
    // `interactive` is whether the standard error stream is a terminal; it picks between one line
    // redrawn in place and one printed line per status.
    explicit TerminalRetrievalView(bool interactive) : interactive_(interactive) {}

    // A new status starts with an empty count and group, so the fields of the stage before are not
    // drawn beside it.
    void setStatus(const std::string& text) override {
        std::lock_guard lock(mutex_);
        status_ = text;
        soFar_.clear();
        lastGroup_.clear();
        if (interactive_) {
            redraw();
        } else {
            std::fprintf(stderr, "%s\n", text.c_str());
        }
    }
    void setSoFar(const std::string& text) override { setField(soFar_, text); }
    void setLastGroup(const std::string& text) override { setField(lastGroup_, text); }
    void stopTimer() override {
        std::lock_guard lock(mutex_);
        // After this, tick returns at once, so the count no longer overwrites what the retrieval
        // sets through setSoFar and setLastGroup.
        timerStopped_ = true;
    }
    void reportNoConnection(const std::string& server) override {
        say("Could not connect to server " + server + ".");
    }
    void showWarning(const std::string& text) override { say(text); }
    void close() override {
        std::lock_guard lock(mutex_);
        endLine();
    }

    // The dialog's timer: the count so far and the latest group while the list arrives.
    void tick(int received, const std::string& latest) {
        std::lock_guard lock(mutex_);
        // Nothing is drawn on a plain stream, after stopTimer, or before the first line has
        // arrived.
        if (!interactive_ || timerStopped_ || received <= 0) {
            return;
        }
        soFar_ = std::to_string(received);
        // Keeps the text before the first blank: a latest line "alt.test 1234 1 y" shows as
        // "alt.test"; with no blank, find gives npos and the whole line is kept.
        lastGroup_ = latest.substr(0, latest.find(' '));
        redraw();
    }
    void say(const std::string& text) {
        std::lock_guard lock(mutex_);
        // Ends an open progress line first, so the message stands on a line of its own and the
        // next redraw starts below it.
        endLine();
        std::fprintf(stderr, "quillmoor-harvest: %s\n", text.c_str());
    }

private:
    void setField(std::string& field, const std::string& text) {
        std::lock_guard lock(mutex_);
        field = text;
        if (interactive_) {
            redraw();
        }
    }
    void redraw() {
        std::string line = status_;
        // A field holding a single blank counts as empty.
        if (!soFar_.empty() && soFar_ != " ") {
            line += "  " + soFar_;
        }
        if (!lastGroup_.empty() && lastGroup_ != " ") {
            line += "  " + lastGroup_;
        }
        // \r returns to the start of the line and \033[K erases it; the precision cuts the text to
        // at most 78 characters.
        std::fprintf(stderr, "\r\033[K%.*s", 78, line.c_str());
        std::fflush(stderr);
        // Marks that the cursor sits at the end of the progress line, which endLine closes with a
        // newline.
        lineOpen_ = true;
    }
    void endLine() {
        if (lineOpen_) {
            std::fputc('\n', stderr);
            lineOpen_ = false;
        }
    }

    const bool interactive_;
    // Guards every field below: setStatus and the setters come from the worker thread, while tick
    // and say come from the waiting thread.
    std::mutex mutex_;
    std::string status_;
    std::string soFar_;
    std::string lastGroup_;
    bool timerStopped_ = false;
    bool lineOpen_ = false;
};

// Prints the stored names that pass the filter, one a line.
class PrintingLoaderView final : public grouplist::LoaderView {
public:
    void showHeading(const std::string& refreshedText, const std::string& groupsText) override {
        refreshed = refreshedText;
        groups = groupsText;
    }
    void showProgress() override {}
    // The kNoGroupList entry is skipped, so printed counts only real names; the second argument is
    // not used.
    void addNames(std::vector<std::string> names, const std::string&) override {
        for (const auto& name : names) {
            if (name != grouplist::kNoGroupList) {
                std::printf("%s\n", name.c_str());
                ++printed;
            }
        }
    }
    // read stays false when no list was read, which printStoredNames reports as none stored.
    void finish(bool listRead) override { read = listRead; }

    std::string refreshed;
    std::string groups;
    int printed = 0;
    bool read = false;
};

int printStoredNames(const std::string& server, const std::string& text) {
    PrintingLoaderView view;
    // Nothing here sets it, so the load is never asked to stop.
    const std::atomic<int> stop{0};
    // TEXT goes in as the filter, and the names that pass reach addNames.
    grouplist::loadGroupsFile({grouplist::groupsFilePath("", server), text, {}}, stop, view);
    std::fflush(stdout);
    // A missing list still gives kSetupDone, since the retrieval before it ended as Written or
    // NothingNew.
    if (!view.read) {
        std::fprintf(stderr, "quillmoor-harvest: no group list stored for %s.\n", server.c_str());
        return kSetupDone;
    }
    // The summary goes to the standard error stream, so stdout carries only the names.
    std::fprintf(stderr, "%s group(s) stored for %s, refreshed %s; %d shown.\n",
                 view.groups.c_str(), server.c_str(),
                 view.refreshed.empty() ? "(never)" : view.refreshed.c_str(), view.printed);
    return kSetupDone;
}

}  // namespace

int groupsCommand(const std::string& server, const std::string& text) {
    // Ctrl+C and SIGTERM abort as the dialog's Abort does; the worker's end wakes the wait.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);
    // Blocked before the worker starts, so the worker inherits the mask and these signals stay
    // pending until sigtimedwait takes them on this thread; SIGUSR1 only wakes the wait.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    grouplist::RetrievalState state;
    TerminalRetrievalView view(::isatty(STDERR_FILENO) != 0);
    std::atomic<bool> done{false};
    RetrievalOutcome outcome = RetrievalOutcome::Aborted;
    // The worker signals this thread by its id when run returns.
    const pthread_t waiting = pthread_self();
    std::thread worker([&] {
        // outcome is written only here and read after join, which orders this write before that
        // read.
        outcome = grouplist::GroupListRetrieval(server, "", state, view).run();
        done = true;
        // If this arrives while the waiting thread is outside sigtimedwait, it stays pending, so
        // the next wait returns at once and the loop sees done.
        pthread_kill(waiting, SIGUSR1);
    });

    int stops = 0;
    while (!done) {
        const timespec timeout{kTimerMs / 1000, (kTimerMs % 1000) * 1000000};
        // Returns the signal number, or -1 when 1.5 s pass with none; SIGUSR1 matches neither
        // branch and the loop just rechecks done.
        const int number = sigtimedwait(&signals, nullptr, &timeout);
        if (number == SIGINT || number == SIGTERM) {
            // The first stop asks the retrieval to abort and keeps waiting for its end; a second
            // ends the process at once with kSetupRefused, skipping the join and all destructors.
            if (++stops > 1) {
                std::_Exit(kSetupRefused);  // the groups file is replaced whole or not at all
            }
            view.say("stopping; the groups file stays as it was (Ctrl+C again ends at once)");
            state.abort();
        } else if (number < 0) {
            view.tick(state.received(), state.latestLine());
        }
    }
    worker.join();

    // Both Written and NothingNew print the stored list; only Aborted gives kSetupRefused.
    switch (outcome) {
        case RetrievalOutcome::Written:
        case RetrievalOutcome::NothingNew:
            return printStoredNames(server, text);
        case RetrievalOutcome::Aborted:
            view.say("stopped; the groups file is unchanged.");
            return kSetupRefused;
        case RetrievalOutcome::ConnectionLost:
            view.say("the connection to " + server +
                     " ended before the group list was complete; the groups file is unchanged.");
            return kSetupFailed;
        // No message is printed here for these two outcomes.
        case RetrievalOutcome::NoConnection:
        case RetrievalOutcome::WriteFailed:
            return kSetupFailed;
    }
    // Reached only if outcome holds a value outside the listed enumerators.
    return kSetupFailed;
}

}  // namespace quillmoor::cli
