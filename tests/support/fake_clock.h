#pragma once

#include <atomic>
#include <cstdint>

#include "core/clock.h"

namespace quillmoor::test {

// A clock that only moves when told to or when someone sleeps on it: a sleep advances the
// time by its length and returns at once, so minutes of waiting pass in microseconds.
class FakeClock final : public core::Clock {
public:
    std::int64_t nowMs() override { return now_.load(); }
    void sleepMs(std::int64_t milliseconds) override;
    void advance(std::int64_t milliseconds) { now_ += milliseconds; }
    std::int64_t totalSlept() const { return slept_.load(); }

private:
    std::atomic<std::int64_t> now_{1'000'000};
    std::atomic<std::int64_t> slept_{0};
};

}  // namespace quillmoor::test
