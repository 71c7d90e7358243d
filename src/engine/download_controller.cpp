/*
 * Runs one download run on its own thread. DownloadController walks the servers in tree order and
 * connects to each with retries, then logs in. For each group not skipped, it starts
 * RunGroupWorker on worker_ and watches its progress counters, killing a stalled worker. Each step
 * returns a Flow: Go continues, EndServer moves to the next server, and Stopped means exitStopped
 * has already torn the run down. State shared with the worker and the window is held in RunState
 * (Running, KillRequest, StopRequested, the current article counters, all read under RunLock where
 * the status must match) and in groupJob_, whose done flag the watch polls.
 */
#include "engine/download_controller.h"

#include <shared_mutex>

#include <memory>

#include "core/log.h"
#include "decode/decoder.h"
#include "decode/part_store.h"
#include "engine/group_job.h"
#include "engine/status_text.h"
#include "engine/thread_priority.h"
#include "net/nntp_connection.h"
#include "net/transport_flags.h"

namespace quillmoor::engine {

namespace {

// A server gets up to 15 connect attempts, 500 ms apart.
constexpr int kConnectAttempts = 15;
constexpr int kRetryPauseMs = 500;
// Each watch tick adds 2 seconds to the stall count. At 120 the server is reported as not
// responding. From 180, with no new lines since that report, the worker is killed.
constexpr int kNotRespondingSeconds = 120;
constexpr int kKillSeconds = 180;
constexpr int kKillPollMs = 200;
// The polls come to 50 × 200 ms = 10 seconds of waiting for a worker to finish on its own.
constexpr int kKillPolls = 50;

// The controller of one run: walks the servers and groups in tree order, hands each included
// group to a worker and watches it. It takes RunLock only around its checks of Running with
// the status writes that belong to them, never while waiting for the worker.
class DownloadController {
public:
    // The job is copied, but host_, state_ and clock_ refer to objects the job points to, so those
    // must outlive the controller.
    explicit DownloadController(const DownloadJob& job)
        : job_(job), host_(*job.host), state_(*job.state), clock_(*job.clock) {}

    void run();

private:
    // Go on with the server; skip to the end of the server; the run was left as stopped.
    enum class Flow { Go, EndServer, Stopped };

    bool serverLoop();
    bool lockUnlessStopped();
    void exitStopped();
    void endOfRun();
    void releaseRun();
    void stopWorker();

    Flow connectServer(const std::string& address);
    Flow loginServer(const core::ServerEntry& server, const std::string& address);
    Flow announceConnected(const std::string& address);
    Flow groupLoop();
    Flow setUpGroup(const core::GroupEntry& group);
    Flow watchWorker();
    Flow killWorker();
    Flow endOfServerGroups();
    bool startAnotherPass();

    void resetGroupPanel();
    void resetServerPanel();
    void status(StatusField field, const std::string& text) { host_.setStatus(field, text); }
    void serverStatus(const char* format) {
        status(StatusField::ServerCaption, formatText(format, state_.currentServerName().c_str()));
    }

    DownloadJob job_;
    Host& host_;
    RunState& state_;
    core::Clock& clock_;
    GroupJob groupJob_;
    std::unique_ptr<decode::Decoder> decoder_;
    decode::PartStore partStore_;
    std::unique_ptr<net::NntpConnection> connection_;
    PosixThread worker_;
    int watchSeconds_ = 0;
    std::int32_t lastLines_ = 0;
    std::int64_t lastArticle_ = 0;
    std::int32_t notedLines_ = 0;
    int serversFinished_ = 0;
};

// The decoder is created for each run and reaches the worker through groupJob_. releaseRun
// destroys it after the worker is joined.
void DownloadController::run() {
    applyThreadPriority(core::snapshotValues(*job_.settings).ThreadPriority);
    decoder_ = std::make_unique<decode::Decoder>();
    groupJob_.decoder = decoder_.get();
    groupJob_.partStore = &partStore_;
    groupJob_.job = job_;
    state_.statistics.runExtracted = 0;
    state_.statistics.server.extracted = {};
    job_.tree->FirstServer();
    // A false result means exitStopped already released the run, so endOfRun is skipped.
    if (serverLoop()) {
        endOfRun();
    }
}

// Takes RunLock; when Running is 0, leaves the run as stopped and returns false.
bool DownloadController::lockUnlessStopped() {
    // On true the lock stays held, and the caller releases it after its status writes.
    state_.RunLock.acquire();
    if (state_.Running == 0) {
        exitStopped();
        return false;
    }
    return true;
}

// Leaves the run where a check under RunLock found Running 0; the lock is held on entry.
void DownloadController::exitStopped() {
    // RunLock is released before stopWorker waits, keeping the rule that no wait happens under it.
    // The connection is reset only after the worker has ended.
    host_.downloadFinished();
    state_.RunLock.release();
    stopWorker();
    connection_.reset();
    serverStatus("%s (disconnected)");
    releaseRun();
}

void DownloadController::endOfRun() {
    state_.RunLock.acquire();
    // The group and article panels are cleared only for a run that was not stopped.
    if (state_.Running == 1) {
        status(StatusField::GroupCaption, "");
        resetGroupPanel();
        showIdleArticlePanel(host_);
    }
    host_.downloadFinished();
    state_.RunLock.release();
    connection_.reset();
    status(StatusField::ServerCaption, "Download Completed");
    releaseRun();
}

// A worker still running uses the connection: it must end before the connection goes. It
// sees Running 0 at its next check; one blocked in a receive is cut loose after ten seconds.
void DownloadController::stopWorker() {
    if (!worker_.running()) {
        return;
    }
    // The worker gets up to ten seconds to set done. After that its connection is aborted so a
    // blocked receive returns, and then it is joined.
    for (int poll = 0; poll < kKillPolls && !groupJob_.done; ++poll) {
        clock_.sleepMs(kKillPollMs);
    }
    if (!groupJob_.done && connection_) {
        connection_->abort();
    }
    worker_.join();
}

void DownloadController::releaseRun() {
    // The decoder goes only after the join, since the worker uses it.
    worker_.join();
    decoder_.reset();
}

void DownloadController::resetGroupPanel() {
    state_.statistics.group = {};
    showPanel(host_, PanelKind::Group, state_.statistics.group);
}

void DownloadController::resetServerPanel() {
    state_.statistics.server = {};
    showPanel(host_, PanelKind::Server, state_.statistics.server);
}

bool DownloadController::serverLoop() {
    const core::Settings& settings = *job_.settings;
    while (state_.Running == 1) {
        // A null entry means there are no more servers, so the loop ends and the run ends
        // normally.
        core::ServerEntry* server = job_.tree->CurrentServerEntry(settings);
        if (!server) {
            break;
        }
        // The address is copied under the settings' shared lock because the window may edit server
        // entries during the run.
        const std::string address = [&] {
            std::shared_lock lock(settings.guard);
            return server->address;
        }();
        state_.setCurrentServerName(address);
        if (!lockUnlessStopped()) {
            return false;
        }
        status(StatusField::ServerCaption, address);
        resetServerPanel();
        serverStatus("%s (connecting)");
        state_.RunLock.release();

        // Each server gets a fresh connection, with the bandwidth limit taken from a settings
        // snapshot.
        connection_ = std::make_unique<net::NntpConnection>(address.c_str(), 0, clock_);
        connection_->setBandwidthLimit(core::snapshotValues(settings).BandWidthLimit);

        // Each step runs only after a Go. An EndServer from any step skips to the connection reset
        // and the next server.
        Flow flow = connectServer(address);
        if (flow == Flow::Go) {
            flow = loginServer(*server, address);
        }
        if (flow == Flow::Go) {
            flow = announceConnected(address);
        }
        if (flow == Flow::Go) {
            flow = groupLoop();
        }
        if (flow == Flow::Go) {
            flow = endOfServerGroups();
        }
        if (flow == Flow::Stopped) {
            return false;
        }

        connection_.reset();
        job_.tree->NextServer();
        ++serversFinished_;
        if (!startAnotherPass()) {
            return false;
        }
    }
    return true;
}

// Unattended mode repeats the pass after the last server while fewer servers than NumLoops
// have been finished in this run. False when the run was left as stopped.
bool DownloadController::startAnotherPass() {
    const core::SettingsValues settings = core::snapshotValues(*job_.settings);
    // An empty current server name after NextServer marks the end of a pass. With two servers and
    // NumLoops 3, the count is 2 after the first pass, so a pass restarts. After the second pass
    // it is 4, which is not below 3, so the run ends.
    const bool lastServer = job_.tree->currentServerName().empty();
    if (!settings.UnAttendedMode || !lastServer || state_.Running != 1 ||
        serversFinished_ >= settings.NumLoops) {
        return true;
    }
    if (!lockUnlessStopped()) {
        return false;
    }
    status(StatusField::ServerCaption,
           formatText("Restarting in %d sec", static_cast<int>(settings.InterLoopWait)));
    state_.RunLock.release();
    if (state_.Running == 1) {
        // The pause is not cut short by Stop; the next check of Running ends the run.
        clock_.sleepMs(static_cast<std::int64_t>(settings.InterLoopWait) * 1000);
        job_.tree->FirstServer();
    }
    return true;
}

DownloadController::Flow DownloadController::connectServer(const std::string& address) {
    for (int attempt = 1;; ++attempt) {
        // A nonzero result from connect() means connected. Each failure is handled under RunLock,
        // and the 15th failure gives up on the server.
        if (connection_->connect() != 0) {
            return Flow::Go;
        }
        if (!lockUnlessStopped()) {
            return Flow::Stopped;
        }
        if (attempt == kConnectAttempts) {
            serverStatus("%s (connection failed)");
            // The refusal text is read before the connection object is destroyed.
            const std::string refusal = connection_->tlsRefusalWarning();
            connection_.reset();
            core::LogLine("%s (connection failed)", address.c_str());
            // A TLS refusal (a certificate that does not fit, say) needs the user; a server
            // that does not answer does not.
            if (!refusal.empty()) {
                host_.showWarning(refusal);
            }
            state_.RunLock.release();
            return Flow::EndServer;
        }
        serverStatus("%s (no response, retrying)");
        clock_.sleepMs(kRetryPauseMs);
        core::LogLine("%s (no response, retrying)", address.c_str());
        state_.RunLock.release();
    }
}

DownloadController::Flow DownloadController::loginServer(const core::ServerEntry& server,
                                                         const std::string&) {
    if (!lockUnlessStopped()) {
        return Flow::Stopped;
    }
    connection_->setTrafficLog(net::TrafficLogName().c_str());
    std::string userName;
    std::string password;
    {
        // The window may change them through the server's properties during the run.
        std::shared_lock lock(job_.settings->guard);
        userName = server.userName;
        password = server.password;
    }
    // Login is sent only when both the user name and the password are non-empty. Otherwise it is
    // skipped and logged.
    if (!userName.empty() && !password.empty()) {
        serverStatus("%s (login)");
        if (connection_->login(userName.c_str(), password.c_str())) {
            core::LogLine("Sending username & password - Ok");
        } else {
            core::LogLine("Sending username & password - Failed");
            serverStatus("%s (login failed)");
            host_.showWarning("Login Failed!");
            // A failed login ends only this server. The run goes on to the next one.
            connection_.reset();
            state_.RunLock.release();
            return Flow::EndServer;
        }
    } else {
        core::LogLine("No username & password needed");
    }
    state_.RunLock.release();
    return Flow::Go;
}

DownloadController::Flow DownloadController::announceConnected(const std::string& address) {
    if (!lockUnlessStopped()) {
        return Flow::Stopped;
    }
    core::LogLine("Connected to %s", address.c_str());
    core::LogLine("%s", connection_->greetingText().c_str());
    serverStatus("%s (connected)");
    state_.RunLock.release();
    return Flow::Go;
}

DownloadController::Flow DownloadController::groupLoop() {
    const core::Settings& settings = *job_.settings;
    if (!lockUnlessStopped()) {
        return Flow::Stopped;
    }
    job_.tree->FirstGroup();
    state_.RunLock.release();
    while (state_.Running == 1) {
        if (!job_.tree->CurrentGroupEntry(settings)) {
            break;
        }
        if (!lockUnlessStopped()) {
            return Flow::Stopped;
        }
        // The entries are read again under RunLock. The first read only tested whether another
        // group exists.
        core::GroupEntry* group = job_.tree->CurrentGroupEntry(settings);
        core::ServerEntry* server = job_.tree->CurrentServerEntry(settings);
        state_.RunLock.release();
        const bool skipped = [&] {
            std::shared_lock lock(settings.guard);
            return group && group->skip;
        }();
        if (group && server && !skipped) {
            const Flow flow = setUpGroup(*group);
            if (flow != Flow::Go) {
                return flow;
            }
            // groupJob_ is refilled before each worker starts. result is preset to kGroupDone and
            // done is cleared, so the watch waits for this worker's own done.
            groupJob_.connection = connection_.get();
            groupJob_.server = server;
            groupJob_.group = group;
            groupJob_.result = kGroupDone;
            groupJob_.done = 0;
            if (watchWorker() == Flow::Stopped) {
                return Flow::Stopped;
            }
            // This skips the rest of the group loop, but endOfServerGroups still runs, because Go
            // is returned.
            if (groupJob_.result == kGroupNoConnection) {
                return Flow::Go;  // the server's remaining groups are not tried
            }
            if (!lockUnlessStopped()) {
                return Flow::Stopped;
            }
            // The configuration is saved after each group, under RunLock.
            host_.saveConfiguration();
            state_.RunLock.release();
        }
        job_.tree->NextGroup();
    }
    return Flow::Go;
}

DownloadController::Flow DownloadController::setUpGroup(const core::GroupEntry& entry) {
    if (!lockUnlessStopped()) {
        return Flow::Stopped;
    }
    std::string name;
    {
        std::shared_lock lock(job_.settings->guard);
        name = entry.name;
    }
    state_.setCurrentGroupName(name);
    status(StatusField::GroupCaption, name);
    resetGroupPanel();
    status(StatusField::ArticleCaption, "Article");
    status(StatusField::SubjectValue, " ");
    status(StatusField::LinesValue, " ");
    status(StatusField::RateValue, "0.0");
    status(StatusField::ExtractionValue, "0");
    const std::string caption = formatText("Quillmoor: %s", name.c_str());
    status(StatusField::WindowCaption, caption);
    // The tray tip is cut to at most 63 characters.
    status(StatusField::TrayTip, caption.substr(0, 63));
    state_.RunLock.release();
    return Flow::Go;
}

DownloadController::Flow DownloadController::watchWorker() {
    for (;;) {
        if (!worker_.running()) {
            // KillRequest is cleared before the start, so a request left from an earlier kill
            // cannot reach the new worker.
            state_.KillRequest = 0;
            // If the thread cannot start, the group is counted as done and the loop moves on to
            // the next group.
            if (!worker_.start(kWorkerStack, [this] { RunGroupWorker(groupJob_); })) {
                core::LogLine("ERROR: Unable to start downloading thread");
                host_.tone(200, 200);
                groupJob_.result = kGroupDone;
                return Flow::Go;
            }
            watchSeconds_ = 0;
            lastLines_ = 0;
            lastArticle_ = 0;
            notedLines_ = 0;
        }
        const std::int32_t lines = state_.CurrentArticleLines;
        const std::int64_t article = state_.CurrentArticleNumber;
        // Any change in the line count or the article number counts as progress and restarts the
        // stall count.
        if (lines != lastLines_ || article != lastArticle_) {
            watchSeconds_ = 0;
            notedLines_ = 0;
            lastLines_ = lines;
            lastArticle_ = article;
            serverStatus("%s (connected)");
        } else {
            // While the bandwidth limiter is waiting, the stall count stays at 0.
            watchSeconds_ = net::bandwidthWaitActive ? 0 : watchSeconds_ + 2;
            // The test is for equality, so the warning fires once per stall. notedLines_ records
            // the line count at that moment for the kill test.
            if (watchSeconds_ == kNotRespondingSeconds) {
                if (!lockUnlessStopped()) {
                    return Flow::Stopped;
                }
                notedLines_ = state_.CurrentArticleLines;
                serverStatus("%s (not responding)");
                core::LogLine("%s not responding", state_.currentServerName().c_str());
                state_.RunLock.release();
            } else if (watchSeconds_ >= kKillSeconds && state_.CurrentArticleLines == notedLines_) {
                if (!lockUnlessStopped()) {
                    return Flow::Stopped;
                }
                return killWorker();
            }
        }
        // A tick is four waits of 500 ms; the watch ends as soon as the worker is done.
        for (int wait = 0; wait < 4; ++wait) {
            if (groupJob_.done) {
                break;
            }
            clock_.sleepMs(500);
        }
        if (groupJob_.done) {
            worker_.join();
            return Flow::Go;
        }
    }
}

// Ends a hung worker; RunLock is held on entry.
DownloadController::Flow DownloadController::killWorker() {
    serverStatus("%s (re-connecting)");
    core::LogLine("No response from %s, re-connecting ", state_.currentServerName().c_str());
    // Running is set to 0 so the worker stops at its next check. The lock is released before
    // polling, so the wait does not happen under it.
    state_.Running = 0;
    state_.RunLock.release();
    core::LogLine("No response, killing the group download thread");
    for (int poll = 0; poll < kKillPolls && !groupJob_.done; ++poll) {
        clock_.sleepMs(kKillPollMs);
    }
    if (!groupJob_.done) {
        // The worker is asked to end, and its connection is aborted. The loop then waits until
        // KillRequest is cleared again.
        state_.KillRequest = 1;
        state_.Running = 0;
        // A worker blocked in a receive would never see the request: cut its connection.
        if (connection_) {
            connection_->abort();
        }
        while (state_.KillRequest) {
            clock_.sleepMs(kKillPollMs);
        }
    }
    worker_.join();
    // A Stop pressed meanwhile must still end the run.
    if (state_.StopRequested == 0) {
        state_.Running = 1;
    }
    core::LogLine("The group download thread is dead.");
    watchSeconds_ = 0;
    return Flow::Go;
}

DownloadController::Flow DownloadController::endOfServerGroups() {
    status(StatusField::WindowCaption, "Quillmoor v1.31");
    status(StatusField::TrayTip, "Quillmoor v1.31");
    if (!lockUnlessStopped()) {
        return Flow::Stopped;
    }
    serverStatus("%s (disconnecting)");
    // The connection is closed only if it has not already terminated.
    if (!connection_->isTerminated()) {
        connection_->close();
    }
    // Any Running value other than 1 shows the server as disconnected instead of finished.
    if (state_.Running == 1) {
        serverStatus("%s (finished)");
        core::LogLine("--------------------\nFinished\n--------------------");
        status(StatusField::GroupCaption, "");
        resetGroupPanel();
        showIdleArticlePanel(host_);
    } else {
        serverStatus("%s (disconnected)");
    }
    state_.RunLock.release();
    return Flow::Go;
}

}  // namespace

void RunDownloadController(DownloadJob job) {
    DownloadController controller(job);
    controller.run();
}

// The lambda captures its own copy of the job, so the new thread does not depend on the caller's
// object.
bool StartDownload(PosixThread& thread, const DownloadJob& job) {
    return thread.start(kControllerStack, [job] { RunDownloadController(job); });
}

}  // namespace quillmoor::engine
