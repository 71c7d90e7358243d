/*
 * Runs a function on a new POSIX thread with a chosen stack size. start moves the body to the heap
 * and hands it to a trampoline that owns and frees it; join or detach releases the handle once,
 * and the destructor detaches whatever is still attached.
 */
#include "engine/posix_thread.h"

#include <limits.h>

#include <algorithm>
#include <memory>

namespace quillmoor::engine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
// Under AddressSanitizer the requested size is multiplied by 8, so 64 KiB becomes 512 KiB.
constexpr std::size_t kStackFactor = 8;
#else
constexpr std::size_t kStackFactor = 1;
#endif

void* trampoline(void* argument) {
    // The trampoline takes ownership of the body allocated in start, so it is freed when the body
    // returns.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

}  // namespace

PosixThread::~PosixThread() {
    detach();
}

bool PosixThread::start(std::size_t stackSize, std::function<void()> body) {
    if (started_) {
        return false;
    }
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    // A stackSize of 0 gives exactly PTHREAD_STACK_MIN.
    const std::size_t size = std::max<std::size_t>(stackSize * kStackFactor, PTHREAD_STACK_MIN);
    pthread_attr_setstacksize(&attributes, size);
    auto* argument = new std::function<void()>(std::move(body));
    const int error = pthread_create(&thread_, &attributes, trampoline, argument);
    pthread_attr_destroy(&attributes);
    // The trampoline never runs when creation fails, so the body is freed here; started_ stays
    // false, so start may be tried again.
    if (error != 0) {
        delete argument;
        return false;
    }
    started_ = true;
    return true;
}

void PosixThread::join() {
    // Clearing started_ makes a second join, a later detach or the destructor do nothing.
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
}

void PosixThread::detach() {
    if (started_) {
        pthread_detach(thread_);
        started_ = false;
    }
}

}  // namespace quillmoor::engine
