/*
 * Supplies the real Clock: one process-wide SystemClock that reads steady_clock in milliseconds
 * and sleeps the calling thread.
 */
#include "core/clock.h"

#include <chrono>
#include <thread>

namespace quillmoor::core {

namespace {

class SystemClock final : public Clock {
public:
    std::int64_t nowMs() override {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
    void sleepMs(std::int64_t milliseconds) override {
        // Zero and negative durations return at once without sleeping.
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
        }
    }
};

}  // namespace

Clock& systemClock() {
    static SystemClock clock;
    return clock;
}

}  // namespace quillmoor::core
