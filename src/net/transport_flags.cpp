/*
 * Holds the process-wide transport state: the bandwidth-wait flag, and the traffic log name, which
 * is read and written only under one mutex so the window's thread and the run's threads never
 * overlap.
 */
#include "net/transport_flags.h"

#include <mutex>

namespace quillmoor::net {

std::atomic<int> bandwidthWaitActive{0};

namespace {

std::mutex trafficLogMutex;
std::string trafficLogName;

}  // namespace

void SetTrafficLogName(const std::string& name) {
    std::lock_guard lock(trafficLogMutex);
    trafficLogName = name;
}

std::string TrafficLogName() {
    std::lock_guard lock(trafficLogMutex);
    return trafficLogName;
}

}  // namespace quillmoor::net
