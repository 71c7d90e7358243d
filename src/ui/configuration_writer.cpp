/*
 * Writes the configuration file on its own thread, so that a save does not hold up the caller.
 * writeLater leaves the text in pending_, replacing any older waiting text, and run takes it,
 * marks writing_ and writes it outside mutex_. writeNow drops the waiting text, waits until
 * writing_ is false, and writes on the caller's thread. fileMutex_ keeps the two paths from
 * writing the file at the same time.
 */
#include "ui/configuration_writer.h"

#include "core/atomic_file.h"

namespace quillmoor::ui {

namespace {
// The file holds user names and sealed passwords: readable by its owner only.
constexpr unsigned kFileMode = 0600;
}  // namespace

ConfigurationWriter::ConfigurationWriter(std::string fileName)
    : fileName_(std::move(fileName)), thread_([this] { run(); }) {}

ConfigurationWriter::~ConfigurationWriter() {
    {
        std::lock_guard lock(mutex_);
        // run tests pending_ before stopping_, so a text that is still waiting is written before
        // the thread ends.
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void ConfigurationWriter::writeLater(std::string text) {
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(text);
    }
    changed_.notify_all();
}

bool ConfigurationWriter::writeNow(const std::string& text) {
    {
        std::unique_lock lock(mutex_);
        pending_.reset();  // the newer text holds it whole
        // The wait lets a write that run has already taken finish first, so the text written here
        // lands after it.
        changed_.wait(lock, [this] { return !writing_; });
    }
    std::lock_guard file(fileMutex_);
    return core::writeFileAtomically(fileName_, text, kFileMode);
}

void ConfigurationWriter::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Woken by a new text or by stopping; when pending_ is empty here, stopping is the only
        // reason left.
        changed_.wait(lock, [this] { return pending_ || stopping_; });
        if (!pending_) {
            return;
        }
        std::string text = std::move(*pending_);
        pending_.reset();
        // writing_ is set before mutex_ is unlocked, so writeNow sees this write as under way
        // until it is done.
        writing_ = true;
        lock.unlock();
        {
            std::lock_guard file(fileMutex_);
            // The result is dropped here; only writeNow reports a failed write.
            core::writeFileAtomically(fileName_, text, kFileMode);
        }
        lock.lock();
        writing_ = false;
        // Wakes writeNow callers waiting for writing_ to clear.
        changed_.notify_all();
    }
}

}  // namespace quillmoor::ui
