/*
 * Implements the engine's host callbacks for the main window: each call made on a run's thread
 * posts a queued lambda to the window's thread and returns at once. Status texts are held in a
 * per-field pending array under a mutex, and a flag lets only one flush be queued at a time; that
 * flush takes the whole array and applies each field that was set since the last one.
 */
#include "ui/window_host.h"

#include "ui/main_dialog.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

WindowHost::WindowHost(CMainDialog& window, core::Settings& settings, engine::RunState& state)
    : window_(&window), settings_(settings), state_(state) {}

void WindowHost::setStatus(engine::StatusField field, const std::string& text) {
    std::lock_guard lock(mutex_);
    // A later text for a field replaces one the window has not shown yet.
    pending_[static_cast<std::size_t>(field)] = text;
    if (!flushQueued_) {
        flushQueued_ = true;
        QMetaObject::invokeMethod(window_, [this] { flush(); }, Qt::QueuedConnection);
    }
}

void WindowHost::flush() {
    std::array<std::optional<std::string>, kFieldCount> fields;
    {
        std::lock_guard lock(mutex_);
        // Swapping with a fresh array leaves pending_ empty, and clearing the flag under the same
        // lock means any text set after this point queues a new flush instead of being lost.
        fields.swap(pending_);
        flushQueued_ = false;
    }
    // The texts are applied outside the lock, so a run's setStatus never waits while the window
    // updates.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i]) {
            window_->setStatusText(static_cast<engine::StatusField>(i),
                                   QString::fromStdString(*fields[i]));
        }
    }
}

void WindowHost::downloadFinished() {
    // Called by the controller while it holds RunLock: Running is written without the lock,
    // and the decision to close is taken now, before a later Start can change the flags.
    state_.Running = 0;
    const bool closeAfter =
        core::snapshotValues(settings_).UnAttendedMode != 0 && state_.StopRequested == 0;
    state_.StopRequested = 0;
    QMetaObject::invokeMethod(
        window_, [this, closeAfter] { window_->DownloadFinished(closeAfter); },
        Qt::QueuedConnection);
}

void WindowHost::saveConfiguration() {
    QMetaObject::invokeMethod(window_, [this] { window_->SaveConfiguration(); },
                              Qt::QueuedConnection);
}

void WindowHost::showWarning(const std::string& text) {
    // The text is captured by value, so the queued lambda holds its own copy after the caller
    // returns.
    QMetaObject::invokeMethod(window_, [text] { ShowWarning(text); }, Qt::QueuedConnection);
}

void WindowHost::tone(int hertz, int milliseconds) {
    QMetaObject::invokeMethod(
        window_, [hertz, milliseconds] { prompts().tone(hertz, milliseconds); },
        Qt::QueuedConnection);
}

}  // namespace quillmoor::ui
