/*
 * Drives the fetch of a group list. It connects, reads the stored groups file to choose LIST or
 * NEWGROUPS, receives lines while publishing progress through RetrievalState, merges the new names
 * into the stored sorted list, and rewrites the file. Status updates go through whileOpen, so once
 * abort has set the flag under the same lock, those updates stop and run returns Aborted at its
 * next check. complete closes the view, and turns its outcome into Aborted if the view is already
 * gone.
 */
#include "grouplist/group_list_retrieval.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include "grouplist/groups_file.h"
#include "grouplist/sorted_name_list.h"
#include "net/nntp_connection.h"

namespace quillmoor::grouplist {

void RetrievalState::abort() {
    // Taking the lock makes abort wait for an update in progress; after the release, no whileOpen
    // body can start.
    lock_.acquire();
    abortFlag_.store(1);
    lock_.release();
}

std::string RetrievalState::latestLine() const {
    std::lock_guard lock(latestMutex_);
    return latestLine_;
}

// Called from the receive callback on the retrieval thread; a mutex apart from lock_ keeps the
// timer's reads from waiting on view updates.
void RetrievalState::noteLine(const std::string& line) {
    std::lock_guard lock(latestMutex_);
    latestLine_.assign(line);
}

GroupListRetrieval::GroupListRetrieval(std::string server, std::string directory,
                                       RetrievalState& state, RetrievalView& view)
    : server_(std::move(server)), directory_(std::move(directory)), state_(state), view_(view) {}

RetrievalOutcome GroupListRetrieval::run() {
    // Checked before connecting, so a view closed early causes no connection.
    if (!state_.whileOpen([this] { view_.setStatus("Connecting..."); })) {
        return RetrievalOutcome::Aborted;
    }
    net::NntpConnection connection(server_.c_str());
    // A result of 0 means no connection was made.
    if (connection.connect() == 0) {
        // A refused TLS session is not a server that is down: say why before the usual report.
        const std::string refusal = connection.tlsRefusalWarning();
        // The refusal warning and the usual report share one whileOpen, so the view gets both or
        // neither.
        if (!state_.whileOpen([this, &refusal] {
                if (!refusal.empty()) {
                    view_.showWarning(refusal);
                }
                view_.reportNoConnection(server_);
            })) {
            return RetrievalOutcome::Aborted;
        }
        return RetrievalOutcome::NoConnection;
    }

    const std::string path = groupsFilePath(directory_, server_);
    SortedNameList names;
    // readStoredGroups fills names with the stored list and yields its date; no date means the
    // full LIST.
    const std::optional<std::string> date = readStoredGroups(path, names);
    if (!state_.whileOpen([this, &date] {
            view_.setStatus(date ? "Updating Groups..." : "Fetching Groups...");
        })) {
        return RetrievalOutcome::Aborted;
    }

    std::vector<std::string> lines;
    lines.reserve(500);
    // The received counter and the abort flag are passed directly, so the count grows and an abort
    // takes effect during the receive; the result is the number of lines received.
    const int count = connection.listGroups(
        lines, &state_.received_, date ? date->c_str() : nullptr, &state_.abortFlag_,
        [this](const std::string& line) { state_.noteLine(line); });
    // A list cut short is not written, and the stored names read above are dropped.
    if (connection.isTerminated()) {
        return complete(RetrievalOutcome::ConnectionLost);
    }
    connection.close();

    if (!state_.whileOpen([this] {
            view_.stopTimer();
            view_.setStatus("Sorting Groups...");
        })) {
        return RetrievalOutcome::Aborted;
    }
    long shown = -1;
    for (int i = 0; i < count; ++i) {
        std::string name = std::move(lines[static_cast<std::size_t>(i)]);
        // Only the text before the first blank is kept, and then lower-cased: "Alt.Test 123 100 y"
        // gives "alt.test".
        name.resize(std::min(name.find(' '), name.size()));
        lowercaseInPlace(name);
        // With 400 lines, i=0 gives 0, i=3 gives 1 and the last gives 100; the view is updated
        // only when the figure changes, at most 101 times.
        const long percent = (static_cast<long>(i) + 1) * 100 / count;
        if (percent != shown) {
            shown = percent;
            if (!state_.whileOpen([this, percent, &name] {
                    view_.setSoFar(std::to_string(percent) + " %");
                    view_.setLastGroup(name);
                })) {
                return RetrievalOutcome::Aborted;
            }
        }
        // New names go into the list read from the file, so the written file holds both.
        names.insert(std::move(name));
    }

    // No groups (also no new ones): the file keeps its names and its date, so the next
    // update asks again since the same date.
    if (count == 0) {
        return complete(RetrievalOutcome::NothingNew);
    }
    if (!state_.whileOpen([this] {
            view_.setStatus("Writing File...");
            view_.setSoFar("0");
        })) {
        return RetrievalOutcome::Aborted;
    }
    // The current time is stored as the file's date for the next NEWGROUPS.
    if (!writeGroupsFile(path, names, std::time(nullptr))) {
        view_.showWarning("Unable to record group list");
        return complete(RetrievalOutcome::WriteFailed);
    }
    // The file is written: a view closed from now on changes nothing of that.
    if (state_.whileOpen([this] { view_.setStatus("Done"); })) {
        // Once the file is written, Written is returned whether or not the view is still open.
        complete(RetrievalOutcome::Written);
    }
    return RetrievalOutcome::Written;
}

RetrievalOutcome GroupListRetrieval::complete(RetrievalOutcome outcome) {
    const bool open = state_.whileOpen([this] {
        view_.setStatus("Complete..");
        view_.setSoFar(" ");
        view_.setLastGroup(" ");
        view_.close();
    });
    return open ? outcome : RetrievalOutcome::Aborted;
}

}  // namespace quillmoor::grouplist
