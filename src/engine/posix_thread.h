#pragma once

#include <pthread.h>

#include <cstddef>
#include <functional>

namespace quillmoor::engine {

// A thread with a chosen stack size, as the run's threads need. Sizes below the system's
// minimum are raised to it (and enlarged under AddressSanitizer, whose frames are bigger).
// A thread that was neither joined nor detached is detached on destruction: the window never
// waits for a run's threads when it closes.
class PosixThread {
public:
    PosixThread() = default;
    ~PosixThread();
    PosixThread(const PosixThread&) = delete;
    PosixThread& operator=(const PosixThread&) = delete;

    // False when the thread could not be created.
    bool start(std::size_t stackSize, std::function<void()> body);
    void join();
    void detach();
    bool running() const { return started_; }

private:
    pthread_t thread_{};
    bool started_ = false;
};

}  // namespace quillmoor::engine
