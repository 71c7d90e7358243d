/*
 * Checks how priority settings become Linux nice values and that applying one changes only the
 * calling thread. Each change is made on a separate thread, so the test process keeps its own
 * priority.
 */
#include "engine/thread_priority.h"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace quillmoor::engine {
namespace {

// getpriority with a thread id reads that one thread's nice value. errno is cleared first because
// -1 is a valid nice value and cannot signal failure alone.
int ownNice() {
    errno = 0;
    return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(ThreadPriority, SettingsMapToNiceValues) {
    EXPECT_EQ(niceValueFor(2), -10);
    EXPECT_EQ(niceValueFor(1), -5);
    EXPECT_EQ(niceValueFor(0), 0);
    EXPECT_EQ(niceValueFor(-1), 5);
    EXPECT_EQ(niceValueFor(-2), 10);
    EXPECT_EQ(niceValueFor(-15), 19);
}

TEST(ThreadPriority, LoweringAffectsOnlyTheCallingThread) {
    const int before = ownNice();
    int inThread = 0;
    std::thread worker([&] {
        applyThreadPriority(-2);
        inThread = ownNice();
    });
    worker.join();
    // Setting -2 gives nice 10. If the thread already started above 10, it keeps its starting
    // value.
    EXPECT_EQ(inThread, std::max(before, 10));
    EXPECT_EQ(ownNice(), before);

    // The idle setting runs the thread under the idle scheduler.
    int policy = -1;
    std::thread idle([&] {
        // The lowest setting, -15, switches the thread to SCHED_IDLE as well as giving nice 19.
        applyThreadPriority(-15);
        policy = ::sched_getscheduler(0);
    });
    idle.join();
    EXPECT_EQ(policy, SCHED_IDLE);
}

}  // namespace
}  // namespace quillmoor::engine
