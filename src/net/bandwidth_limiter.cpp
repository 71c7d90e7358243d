/*
 * Throttles an NNTP connection by sleeping before a command whenever the average rate since
 * connecting exceeds bandwidthLimit_ bytes per second.
 */
#include <cmath>
#include <limits>

#include "core/log.h"
#include "net/nntp_connection.h"
#include "net/transport_flags.h"

namespace quillmoor::net {

void NntpConnection::waitForBandwidth() {
    // A negative, zero or NaN limit fails this test and means no throttling.
    if (!(bandwidthLimit_ > 0)) {
        return;
    }
    // Whole seconds since connecting, like a calendar clock of one-second resolution.
    const std::int64_t elapsed = (clock_.nowMs() - connectTimeMs_) / 1000;
    if (elapsed <= 0) {
        return;
    }
    const double total = static_cast<double>(totalBytes_);
    const double seconds = static_cast<double>(elapsed);
    if (!(total > bandwidthLimit_ * seconds)) {
        return;
    }
    core::LogLine("Actual bandwidth == %5.2lf b/s, should be %5.2lf b/s", total / seconds,
                  bandwidthLimit_);
    // Sleeps until the average falls to the limit: 5000 bytes after 3 s at 1000 b/s gives (5 - 3)
    // * 1000 = 2000 ms.
    const double wanted = std::trunc((total / bandwidthLimit_ - seconds) * 1000);
    // A huge wait is clamped so the cast to int cannot overflow.
    const int sleep = wanted >= std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                : static_cast<int>(wanted);
    core::LogLine("Sleeping for %d milliseconds", sleep);
    bandwidthWaitActive = 1;
    clock_.sleepMs(sleep);
    bandwidthWaitActive = 0;
}

}  // namespace quillmoor::net
