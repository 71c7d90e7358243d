/*
 * Keeps the current server and group names behind one mutex, so a run's threads can set them while
 * the window reads whole copies. Each stored name is cut to 255 characters.
 */
#include "engine/run_state.h"

namespace quillmoor::engine {

namespace {

// The shared names keep the 255 characters of their fixed buffers.
std::string capped(const std::string& text) {
    return text.substr(0, 255);
}

}  // namespace

void RunState::setCurrentServerName(const std::string& name) {
    std::lock_guard lock(textMutex_);
    currentServerName_ = capped(name);
}

std::string RunState::currentServerName() const {
    std::lock_guard lock(textMutex_);
    // A copy is returned while the lock is held, so a reader never sees a name that is half
    // written.
    return currentServerName_;
}

void RunState::setCurrentGroupName(const std::string& name) {
    std::lock_guard lock(textMutex_);
    currentGroupName_ = capped(name);
}

std::string RunState::currentGroupName() const {
    std::lock_guard lock(textMutex_);
    return currentGroupName_;
}

}  // namespace quillmoor::engine
