#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "core/clock.h"

namespace quillmoor::test {

// A clock that runs `factor` times faster than the real one: a 500 ms pause takes 5 ms at
// factor 100, so the watchdog's minutes pass in seconds while threads still interleave as
// they do in real time.
class ScaledClock final : public core::Clock {
public:
    explicit ScaledClock(int factor = 100) : factor_(factor) {}

    std::int64_t nowMs() override {
        const auto real = std::chrono::steady_clock::now() - start_;
        return std::chrono::duration_cast<std::chrono::microseconds>(real).count() * factor_ / 1000;
    }
    void sleepMs(std::int64_t milliseconds) override {
        if (milliseconds > 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(milliseconds * 1000 / factor_));
        }
    }

private:
    const int factor_;
    const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace quillmoor::test
