/*
 * Harvests one newsgroup on the worker's thread. It connects, selects the group, works out the
 * article range, then for each article fetches the header, applies the cull tests and text
 * filters, fetches the body, and hands the text to the decoder, or to the part store for multipart
 * posts. Decoded files are then booked into the statistics and the tree, and the run limits are
 * checked. Settings are re-snapshotted before every article, and the harvest position
 * (group_.nextArticle) is only written under the live settings' guard. The shared Running and
 * KillRequest flags are checked between steps, and every path ends in finish(), which sets done
 * and then clears KillRequest.
 */
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <shared_mutex>

#include "core/atomic_file.h"
#include "core/log.h"
#include "decode/decoder.h"
#include "decode/header.h"
#include "decode/part_store.h"
#include "engine/article_filter.h"
#include "engine/article_range.h"
#include "engine/group_job.h"
#include "engine/post_process.h"
#include "engine/status_text.h"
#include "engine/thread_priority.h"
#include "net/nntp_connection.h"
#include "net/transport_flags.h"

namespace quillmoor::engine {

namespace {

// Articles whose line count falls outside 1..kMaxLines are treated as corrupt and culled without
// being counted.
constexpr std::int32_t kMaxLines = 19999;
// Culled and filtered articles never have their body fetched, so their size is estimated per line:
// a 500-line culled article adds 500 * 40 = 20000 bytes.
constexpr double kCulledBytesPerLine = 40.0;
constexpr double kFilteredBytesPerLine = 62.0;
// The configuration is saved each time the group's extracted count reaches a multiple of this,
// e.g. on the 10th and 20th file.
constexpr int kSaveEveryFiles = 10;

// One group's harvest on the worker's thread. Every way out goes through finish().
class GroupWorker {
public:
    // Every pointer in the job that is dereferenced here (host, state, settings, connection,
    // group) must be non-null. The server address and group name are copied under a shared hold of
    // the guard, so later edits by the window do not change them for this worker.
    explicit GroupWorker(GroupJob& job)
        : job_(job),
          host_(*job.job.host),
          state_(*job.job.state),
          live_(*job.job.settings),
          settings_(core::snapshotValues(live_)),
          connection_(*job.connection),
          group_(*job.group) {
        std::shared_lock lock(live_.guard);
        address_ = job.server->address;
        groupName_ = group_.name;
    }

    void run();

private:
    // An article's way through the pipeline ended; Stop means the worker ends.
    enum class Step { Next, Stop };

    // Pass lets the article go on to its body, Filtered is treated like a cull, and Stop ends the
    // worker.
    enum class FilterOutcome { Pass, Filtered, Stop };

    bool start();
    bool selectAndRange();
    Step article();
    bool reconnect();
    bool cullTests(decode::Header& header, std::int32_t lines);
    void countCulled(std::int32_t lines);
    FilterOutcome filter(std::unique_ptr<decode::Header>& header);
    bool textForDecoder(decode::Header& header, std::string body, std::optional<std::string>& text);
    void bookFiles();
    bool applyLimits();
    void postProcess(const decode::FileStat& file);
    void loadFilters();
    void ensureDirectory();
    void finish();
    // Takes the guard exclusively because it writes the shared group record that the window can
    // also read.
    void setPosition(std::int64_t article) {
        std::unique_lock lock(live_.guard);
        group_.nextArticle = article;
    }
    // Remembers the applied limit so that article() only calls the connection again when a new
    // snapshot differs.
    void applyBandwidth() {
        appliedBandwidth_ = settings_.BandWidthLimit;
        connection_.setBandwidthLimit(appliedBandwidth_);
    }

    // True once the whole run has ended or a kill of this worker was requested.
    bool stopping() const { return state_.Running == 0 || state_.KillRequest == 1; }
    void status(StatusField field, const std::string& text) { host_.setStatus(field, text); }
    void articleCaption(const char* suffix) {
        status(StatusField::ArticleCaption,
               formatText("Article %ld%s", static_cast<long>(current_), suffix));
    }
    void serverStatus(const char* format) {
        status(StatusField::ServerCaption, formatText(format, address_.c_str()));
    }
    void showPanels() {
        showPanel(host_, PanelKind::Server, state_.statistics.server);
        showPanel(host_, PanelKind::Group, state_.statistics.group);
    }

    GroupJob& job_;
    Host& host_;
    RunState& state_;
    // The window may replace the live values during a run; the worker reads a snapshot taken
    // before each article and moves the harvest position under the record's guard.
    core::Settings& live_;
    core::SettingsValues settings_;
    double appliedBandwidth_ = 0.0;
    net::NntpConnection& connection_;
    core::GroupEntry& group_;
    std::string address_;
    std::string groupName_;  // as the group was named when the worker started
    std::int32_t cullSize_ = 0;
    FilterList filters_;
    std::string directory_;
    bool directoryCreated_ = false;
    std::int64_t first_ = 0;
    std::int64_t last_ = 0;
    std::int64_t start_ = 0;
    std::int64_t current_ = 0;
    std::optional<std::string> fullHeader_;  // this article's whole header, once fetched
};

// The order matters: priority first, then connect and select; filters, bandwidth and directory are
// set before the first article. finish() runs on every way out, including a failed start.
void GroupWorker::run() {
    applyThreadPriority(settings_.ThreadPriority);
    if (start() && selectAndRange()) {
        // Before the first article.
        if (settings_.FilteringEnabled && !settings_.FilterFile.empty()) {
            loadFilters();
        }
        applyBandwidth();
        ensureDirectory();
        // current_ is a member because reconnect() lowers it by one, so the rest of that call and
        // the loop's increment redo an article.
        for (current_ = start_; current_ <= last_; ++current_) {
            if (article() == Step::Stop) {
                break;
            }
        }
    }
    finish();
}

// RunLock is held across the Running check and the connect, and each return releases it. On a
// failed connect, result becomes kGroupNoConnection.
bool GroupWorker::start() {
    state_.RunLock.acquire();
    if (state_.Running == 0) {
        state_.RunLock.release();
        return false;
    }
    // The "address:group" line is written before connecting, so it names this group even when the
    // connect fails.
    core::writeFileAtomically("lastgroup", address_ + ":" + groupName_ + "\n");
    if (connection_.connect() == 0) {
        core::LogLine("Failed to connect to %s", address_.c_str());
        serverStatus("%s (no response)");
        job_.result = kGroupNoConnection;
        state_.RunLock.release();
        return false;
    }
    state_.RunLock.release();
    // No separator is inserted between OutputDir and the group name.
    directory_ = settings_.OutputDir + groupName_;
    job_.decoder->setOutputDirectory(directory_.c_str());
    connection_.setTrafficLog(net::TrafficLogName().c_str());
    return true;
}

// False on a kill request, a failed group select, an ended run, or an empty range. Example: start_
// 1001 with last_ 1000 gives false, and no article is fetched.
bool GroupWorker::selectAndRange() {
    if (state_.KillRequest == 1) {
        return false;
    }
    std::optional<net::GroupInfo> info = connection_.selectGroup(groupName_.c_str());
    applyBandwidth();
    if (!info) {
        core::LogLine("Error setting group %s on %s", groupName_.c_str(), address_.c_str());
        core::LogLine("    Login failed?, Group not exist?, Proxy Failed?");
        return false;
    }
    const std::string rule(57, '-');
    core::LogLine("\n%s\nProcessing group %s\n%s", rule.c_str(), groupName_.c_str(), rule.c_str());
    first_ = boundedArticleNumber(info->first);
    last_ = boundedArticleNumber(info->last);
    const ArticleRange range = computeArticleRange(group_.nextArticle, first_, last_);
    if (range.tooMany > 0) {
        core::LogLine("%ld Articles is way too many to process", static_cast<long>(range.tooMany));
        core::LogLine("Starting at article %ld (%d from the latest article)",
                      static_cast<long>(range.next), static_cast<int>(kMaxArticlesPerGroup));
    }
    // The stored position is rewritten as range.next before any article is processed, even when
    // the range turns out empty.
    setPosition(range.next);
    start_ = range.start;
    return state_.Running != 0 && start_ <= last_;
}

void GroupWorker::loadFilters() {
    ClearFilterList(filters_);
    LoadFilterFile(settings_.FilterFile, filters_, state_.SettingsChanged);
}

// The flag is set even when mkdir fails, so creation is tried only once per worker.
void GroupWorker::ensureDirectory() {
    if (!directoryCreated_) {
        ::mkdir(directory_.c_str(), 0755);  // one level; a failure shows when files are written
        directoryCreated_ = true;
    }
}

// Returns Stop whenever the run ends or a kill is requested; otherwise it records current_ as the
// position after the article, whether it was culled, filtered, headerless or decoded.
GroupWorker::Step GroupWorker::article() {
    if (state_.Running == 0) {
        return Step::Stop;
    }
    // Fresh values each article let changes made in the window take effect from the next article
    // on.
    settings_ = core::snapshotValues(live_);
    {
        std::shared_lock lock(live_.guard);
        cullSize_ = group_.cullSize;
    }
    if (settings_.BandWidthLimit != appliedBandwidth_) {
        applyBandwidth();
    }
    // A negative cache size is clamped to 0.
    connection_.setHeaderCacheSize(std::max(0, settings_.HeaderCacheSize));
    // SettingsChanged is only read here, not cleared, so filters reload on every article while it
    // stays set.
    if (state_.SettingsChanged && settings_.FilteringEnabled && !settings_.FilterFile.empty()) {
        loadFilters();
    }
    state_.CurrentArticleNumber = current_;
    articleCaption("");
    // Example: start_ 101, current_ 105 and last_ 200 give "(5/100)".
    status(StatusField::GroupCaption,
           formatText("%s (%ld/%ld)", groupName_.c_str(), static_cast<long>(current_ - start_ + 1),
                      static_cast<long>(last_ - start_ + 1)));
    core::LogLine("Processing article %ld:", static_cast<long>(current_));
    connection_.setTrafficLog(net::TrafficLogName().c_str());
    if (state_.Running == 0) {
        return Step::Stop;
    }
    // After a successful reconnect with the group re-selected, current_ is one lower, so this call
    // processes the previous article and the loop then returns to this one.
    if (connection_.isTerminated() && !reconnect()) {
        return Step::Stop;
    }

    // The reset keeps the previous article's line count and full header from leaking in;
    // textForDecoder reuses fullHeader_ only because of this.
    state_.CurrentArticleLines = 0;
    fullHeader_.reset();
    status(StatusField::ExtractionValue, "0");
    status(StatusField::RateValue, "0.0");
    if (stopping()) {
        return Step::Stop;
    }
    articleCaption(" (fetching header)");
    status(StatusField::RateValue, "0.0");
    status(StatusField::ExtractionValue, "0");
    if (state_.KillRequest == 1) {
        return Step::Stop;
    }
    connection_.setTrafficLog(net::TrafficLogName().c_str());
    if (state_.KillRequest == 1) {
        return Step::Stop;
    }
    std::optional<std::string> headerText =
        connection_.fetchHeader(current_);
    articleCaption("");

    // Starting as culled makes a missing header skip the filter and the body, while the position
    // still advances.
    bool culled = true;
    std::unique_ptr<decode::Header> header;
    if (!headerText) {
        core::LogLine("   has no header - giving up");
    } else {
        header = std::make_unique<decode::Header>(*headerText);
        const std::int32_t lines = static_cast<std::int32_t>(header->getLines());
        state_.CurrentArticleLines = lines;
        if (state_.KillRequest == 1) {
            return Step::Stop;
        }
        std::string subject = header->getSubject();
        // The "Re:" prefix is stripped for display only; the log shows the subject unchanged.
        if (subject.starts_with("Re: ")) {
            subject.erase(0, 4);
        } else if (subject.starts_with("Re:")) {
            subject.erase(0, 3);
        }
        status(StatusField::SubjectValue, subject);
        status(StatusField::LinesValue, formatText("%ld", static_cast<long>(lines)));
        core::LogLine("   %s", header->getSubject().c_str());
        core::LogLine("   %ld lines", static_cast<long>(lines));
        culled = cullTests(*header, lines);
    }
    if (stopping()) {
        return Step::Stop;
    }
    if (!culled) {
        // filter() may replace header with one built from the full HEAD, which the rest of this
        // call then uses.
        const FilterOutcome outcome = filter(header);
        if (outcome == FilterOutcome::Stop) {
            return Step::Stop;
        }
        culled = outcome == FilterOutcome::Filtered;
    }

    if (!culled) {
        core::LogLine("   %s", header->getFrom().c_str());
        articleCaption(" (fetching body)");
        connection_.setTrafficLog(net::TrafficLogName().c_str());
        if (state_.Running == 0) {
            return Step::Stop;
        }
        // The progress callback returns 0 once stopping() holds and 1 otherwise, and keeps
        // CurrentArticleLines at the number of lines received so far.
        std::optional<std::string> body = connection_.fetchBody(
            current_, state_.CurrentArticleLines,
            [this](float rate, int percent, int linesSoFar) -> int {
                status(StatusField::RateValue, formatText("%1.1f", static_cast<double>(rate)));
                status(StatusField::ExtractionValue, formatText("%d", percent));
                state_.CurrentArticleLines = linesSoFar;
                return stopping() ? 0 : 1;
            });
        if (state_.Running == 0) {
            return Step::Stop;
        }
        if (!body) {
            core::LogLine("   Article has no body");
        } else {
            std::optional<std::string> text;
            if (!textForDecoder(*header, std::move(*body), text)) {
                return Step::Stop;
            }
            status(StatusField::ExtractionValue, "100");
            articleCaption(" (decoding)");
            ensureDirectory();
            // The decoder gets nullptr when the part store has no completed post; result codes
            // other than 1 and 2 are not logged.
            const int result = job_.decoder->decode(text ? &*text : nullptr);
            if (result == 1) {
                core::LogLine("   Malformed post: Indeterminable encoding type");
            } else if (result == 2) {
                core::LogLine("   Malformed post: No binary filename");
            }
            articleCaption("");
            bookFiles();
        }
    }

    if (state_.Running == 0) {
        return Step::Stop;  // the harvest position keeps the value it has
    }
    // bookFiles() may have set the position to last_; this overwrites it with current_ unless the
    // run ended first, for example through a limit.
    setPosition(current_);
    return Step::Next;
}

// A broken connection is re-established once; the article during which it broke is done again.
bool GroupWorker::reconnect() {
    if (state_.KillRequest == 1) {
        return false;
    }
    core::LogLine("Connection lost - reconnecting");
    serverStatus("%s (connecting)");
    connection_.setTrafficLog(net::TrafficLogName().c_str());
    if (connection_.connect() == 0) {
        core::LogLine("Unable to re-establish connection");
        serverStatus("%s (disconnected)");
        connection_.close();
        job_.result = kGroupConnectionLost;
        return false;
    }
    if (state_.KillRequest == 1) {
        return false;
    }
    core::LogLine("Re-Connected");
    serverStatus("%s (re-connected)");
    connection_.setTrafficLog(net::TrafficLogName().c_str());
    if (connection_.selectGroup(groupName_.c_str())) {
        core::LogLine("Re-processing group %s", state_.currentGroupName().c_str());
        --current_;
    } else {
        core::LogLine("Unable to re-set group %s", state_.currentGroupName().c_str());
    }
    return true;
}

// The cull tests in order; true when the article is culled.
bool GroupWorker::cullTests(decode::Header& header, std::int32_t lines) {
    if (lines < 1 || lines > kMaxLines) {
        core::LogLine("   Corrupt article - culled");  // not counted
        return true;
    }
    if (header.isMultiPart()) {
        if (!settings_.PartsEnabled) {
            core::LogLine("   is multipart - culled");
            countCulled(lines);
            return true;
        }
        if (header.getPartTotal() > settings_.MaxNumParts) {
            core::LogLine("   Culled, recovery of %d parts unlikely ( > %d parts)",
                          static_cast<int>(header.getPartTotal()),
                          static_cast<int>(settings_.MaxNumParts));
            countCulled(lines);
            return true;
        }
        return false;
    }
    if (cullSize_ != 0 && lines < cullSize_) {
        core::LogLine("   culled by group minimum");
        countCulled(lines);
        return true;
    }
    return false;
}

// Each cull is added to both the server row and the group row, with its size estimated from the
// line count.
void GroupWorker::countCulled(std::int32_t lines) {
    auto& stats = state_.statistics;
    for (auto* row : {&stats.server.culled, &stats.group.culled}) {
        row->count += 1;
        row->size += lines * kCulledBytesPerLine;
    }
    showPanels();
}

// When XHDR is usable, the full HEAD replaces the header before testing; if that fetch fails, the
// XHDR header is tested instead. Filters are tried in list order and the first match wins; an
// empty list gives Pass. A filtered size is estimated at 62 bytes per line, so 100 lines add 6200.
GroupWorker::FilterOutcome GroupWorker::filter(std::unique_ptr<decode::Header>& header) {
    if (connection_.xhdrUsable()) {
        // The header in hand holds only the XHDR fields: test the whole header.
        if (state_.KillRequest == 1) {
            return FilterOutcome::Stop;
        }
        std::optional<std::string> full =
            connection_.fetchHead(current_);
        if (state_.KillRequest == 1) {
            return FilterOutcome::Stop;
        }
        if (full) {
            header = std::make_unique<decode::Header>(*full);
            fullHeader_ = std::move(full);
        }
    }
    for (std::string& text : filters_) {
        if (header->containsText(text)) {
            const std::int32_t lines = state_.CurrentArticleLines;
            auto& stats = state_.statistics;
            for (auto* row : {&stats.server.filtered, &stats.group.filtered}) {
                row->count += 1;
                row->size += lines * kFilteredBytesPerLine;
            }
            showPanels();
            core::LogLine("   filtered with \"%s\"", text.c_str());
            return FilterOutcome::Filtered;
        }
    }
    return FilterOutcome::Pass;
}

// The text the decoder gets: a completed multipart post from the part store (or none), or the
// single article's full header, CR LF and body. False when the run ended meanwhile.
bool GroupWorker::textForDecoder(decode::Header& header, std::string body,
                                 std::optional<std::string>& text) {
    // The body goes to the part store, and text takes whatever it returns; an empty result leads
    // to a nullptr decode.
    if (header.isMultiPart()) {
        core::LogLine("   processing as part-multipart");
        articleCaption(" (multipart processing)");
        ensureDirectory();
        decode::PartInfo part{static_cast<std::int32_t>(header.getPartNumber()),
                              static_cast<std::int32_t>(header.getPartTotal()),
                              header.getPartName(), header.getPartLine()};
        text = job_.partStore->storePart(part, body, settings_.PartsDir, settings_.MaxPartAge);
        return true;
    }
    std::string fullHeader;
    // Whether or not the filter header was replaced, the text sent to the decoder is rebuilt from
    // a full HEAD here.
    if (connection_.xhdrUsable()) {
        // The full header fetched for the filter is this article's: no second HEAD.
        std::optional<std::string> head =
            fullHeader_ ? fullHeader_ : connection_.fetchHead(current_);
        if (state_.Running == 0) {
            return false;
        }
        // A failed HEAD yields an empty header, so the body gets only CR LF in front.
        fullHeader = head.value_or("");
    } else {
        fullHeader = header.getText();
    }
    core::LogLine("   processing");
    // The body's own buffer takes the header in front: it was reserved with room to spare,
    // and a second buffer the size of the article would be faulted in afresh every time.
    fullHeader += "\r\n";
    body.insert(0, fullHeader);
    text = std::move(body);
    return true;
}

// Results are walked in decoder order while the run lasts. Non-zero results are skipped,
// disposition 1 is booked as a new file and disposition 2 as a repost, and any other disposition
// is ignored.
void GroupWorker::bookFiles() {
    auto& stats = state_.statistics;
    const unsigned count = job_.decoder->getResultCount();
    for (unsigned i = 0; i < count && state_.Running == 1; ++i) {
        const decode::FileStat& file = job_.decoder->getResultAt(i);
        if (file.getResult() != 0) {
            continue;
        }
        const double size = static_cast<double>(file.getSize());
        if (file.getDisposition() == 1) {
            job_.job.tree->AddFileToCurrentGroup(file.getName());
            core::LogLine("   decoded \"%s\"", file.getName().c_str());
            // Moving the position to last_ is only kept if the run ends before article() writes
            // current_ back.
            setPosition(last_);
            stats.runExtracted += 1;
            for (auto* row : {&stats.server.extracted, &stats.group.extracted}) {
                row->count += 1;
                row->size += size;
            }
            // The check uses the group row, so the count restarts with each group's statistics.
            if (stats.group.extracted.count % kSaveEveryFiles == 0) {
                host_.saveConfiguration();
            }
            showPanels();
            postProcess(file);
            if (applyLimits()) {
                break;
            }
        } else if (file.getDisposition() == 2) {
            core::LogLine("   a repost");
            for (auto* row : {&stats.server.reposts, &stats.group.reposts}) {
                row->count += 1;
                row->size += size;
            }
            showPanels();
            setPosition(last_);
        }
    }
}

void GroupWorker::postProcess(const decode::FileStat& file) {
    // Both an enabled flag and a non-empty command are needed.
    if (!settings_.PostProcessEnabled || settings_.PostProcessCommand.empty()) {
        return;
    }
    const std::string& command = settings_.PostProcessCommand;
    core::LogLine("   post processing with \"%s\"", command.c_str());
    const std::string extension = file.hasExtension() ? file.getExtension() : "";
    // The built line is only logged; startPostProcess gets the command, extension and path
    // separately.
    const std::string line = postProcessLine(command, extension, file.getFullPath());
    core::LogLine("%s", line.c_str() + 7);  // without "detach "
    startPostProcess(command, extension, file.getFullPath());
}

// True when a limit ended the run.
bool GroupWorker::applyLimits() {
    const auto& stats = state_.statistics;
    if (settings_.MaxNumArticles != 0 && stats.runExtracted >= settings_.MaxNumArticles) {
        core::LogLine("Reached maximum number of extracted articles (%lu)",
                      static_cast<unsigned long>(stats.runExtracted));
        state_.Running = 0;
        return true;
    }
    const auto megabytes = static_cast<std::int64_t>(stats.server.extracted.size / 1048576.0);
    if (settings_.MaxDownloadSize != 0 && megabytes >= settings_.MaxDownloadSize) {
        core::LogLine("Reached maximum amount of extracted articles %lu Mb",
                      static_cast<unsigned long>(settings_.MaxDownloadSize));
        state_.Running = 0;
        return true;
    }
    return false;
}

// KillRequest is cleared only after done is set, so a kill request is used up by the worker it
// stopped.
void GroupWorker::finish() {
    ClearFilterList(filters_);
    job_.done = 1;
    state_.KillRequest = 0;
}

}  // namespace

// The worker lives only for this call, and all its work runs on the calling thread.
void RunGroupWorker(GroupJob& job) {
    GroupWorker worker(job);
    worker.run();
}

}  // namespace quillmoor::engine
