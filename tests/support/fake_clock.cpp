#include "support/fake_clock.h"

#include <thread>

namespace quillmoor::test {

void FakeClock::sleepMs(std::int64_t milliseconds) {
    if (milliseconds > 0) {
        now_ += milliseconds;
        slept_ += milliseconds;
    }
    std::this_thread::yield();  // lets a thread polling the clock see progress
}

}  // namespace quillmoor::test
