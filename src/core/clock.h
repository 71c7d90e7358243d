#pragma once

#include <cstdint>

namespace quillmoor::core {

// The one source of time for the engine. Tests hand in a clock whose sleeps return at once,
// so minutes of watchdog time and retry pauses pass in milliseconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds on a monotonic scale; only differences are meaningful.
    virtual std::int64_t nowMs() = 0;
    virtual void sleepMs(std::int64_t milliseconds) = 0;
};

// The real clock: steady time and real sleeps.
Clock& systemClock();

}  // namespace quillmoor::core
