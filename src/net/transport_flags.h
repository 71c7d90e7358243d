#pragma once

#include <atomic>
#include <string>

namespace quillmoor::net {

// 1 while some connection sleeps for the bandwidth limit. Written by the sleeping thread,
// sampled by the controller's watchdog; only 0 and 1 are ever stored.
extern std::atomic<int> bandwidthWaitActive;

// The process-wide traffic log name: empty, or "txrxlog.log" once the hidden command ran.
// Set by the window's thread, read by the run's threads before they hand it to a connection.
void SetTrafficLogName(const std::string& name);
std::string TrafficLogName();

}  // namespace quillmoor::net
