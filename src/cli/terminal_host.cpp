/*
 * Shows a harvest run for the headless program: the download thread reports through setStatus,
 * downloadFinished and showWarning, while the main thread blocks in waitUntilFinished until the
 * run ends, then calls finishLine. Each status text is kept in fields_ at the index of its
 * StatusField, and mutex_ guards those fields, the open-line flag and the finished and stopped
 * results between the two threads.
 */
#include "cli/terminal_host.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include "core/configuration.h"

namespace quillmoor::cli {

using engine::StatusField;

namespace {

std::size_t terminalWidth(std::FILE* out) {
    winsize size{};
    // Falls back to 80 columns when the stream is not a terminal or reports 10 columns or fewer.
    if (::ioctl(::fileno(out), TIOCGWINSZ, &size) == 0 && size.ws_col > 10) {
        return size.ws_col;
    }
    return 80;
}

}  // namespace

TerminalHost::TerminalHost(core::Settings& settings, engine::RunState& state, std::FILE* out,
                           bool interactive)
    : settings_(settings), state_(state), out_(out), interactive_(interactive) {}

void TerminalHost::setStatus(StatusField field, const std::string& text) {
    std::lock_guard lock(mutex_);
    // The enum value indexes the array, so every StatusField must be below 32.
    std::string& slot = fields_[static_cast<std::size_t>(field)];
    // An unchanged text draws and prints nothing.
    if (slot == text) {
        return;
    }
    slot = text;
    if (interactive_) {
        redraw();
        return;
    }
    // Plain output keeps to the events worth a line: the server's state and each group.
    if (field == StatusField::ServerCaption && !text.empty()) {
        std::fprintf(out_, "%s\n", text.c_str());
    } else if (field == StatusField::WindowCaption && text.starts_with("Quillmoor: ")) {
        // 11 is the length of "Quillmoor: ", so "Quillmoor: alt.test" prints as "group alt.test".
        std::fprintf(out_, "group %s\n", text.substr(11).c_str());
    }
    std::fflush(out_);
}

void TerminalHost::redraw() {
    auto at = [this](StatusField field) -> const std::string& {
        return fields_[static_cast<std::size_t>(field)];
    };
    std::string line = at(StatusField::ServerCaption);
    for (StatusField field : {StatusField::GroupCaption, StatusField::ArticleCaption}) {
        if (!at(field).empty()) {
            line += " | " + at(field);
        }
    }
    // Left out while the extraction value is empty or "0"; otherwise it adds, e.g., " 45% 120
    // k/sec".
    if (!at(StatusField::ExtractionValue).empty() && at(StatusField::ExtractionValue) != "0") {
        line +=
            " " + at(StatusField::ExtractionValue) + "% " + at(StatusField::RateValue) + " k/sec";
    }
    const std::string& subject = at(StatusField::SubjectValue);
    if (!subject.empty() && subject != " " && subject != "none") {
        line += " | " + subject;
    }
    // Keeps the line one character short of the terminal width.
    const std::size_t width = terminalWidth(out_) - 1;
    if (line.size() > width) {
        line.resize(width);
    }
    std::fprintf(out_, "\r\033[K%s", line.c_str());
    std::fflush(out_);
    lineOpen_ = true;
}

void TerminalHost::finishLine() {
    std::lock_guard lock(mutex_);
    if (lineOpen_) {
        std::fputc('\n', out_);
        lineOpen_ = false;
    }
}

void TerminalHost::downloadFinished() {
    // Called by the controller while it holds RunLock: writes Running without the lock.
    state_.Running = 0;
    std::lock_guard lock(mutex_);
    // Turns the stop request into the result of waitUntilFinished and clears it.
    stopped_ = state_.StopRequested != 0;
    state_.StopRequested = 0;
    finished_ = true;
    finishedSignal_.notify_all();
}

void TerminalHost::saveConfiguration() {
    core::WriteConfiguration(settings_, core::kConfigurationFileName);
}

void TerminalHost::showWarning(const std::string& text) {
    std::lock_guard lock(mutex_);
    // The warning goes to stderr, but the progress line on out_ is closed first so the two do not
    // share a line.
    if (lineOpen_) {
        std::fputc('\n', out_);
        lineOpen_ = false;
    }
    std::fprintf(stderr, "quillmoor-harvest: %s\n", text.c_str());
}

bool TerminalHost::waitUntilFinished() {
    std::unique_lock lock(mutex_);
    // The predicate also covers a downloadFinished that came before the wait began.
    finishedSignal_.wait(lock, [this] { return finished_; });
    return stopped_;
}

}  // namespace quillmoor::cli
