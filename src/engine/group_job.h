#pragma once

#include <atomic>

#include "engine/download_controller.h"

namespace quillmoor::net {
class NntpConnection;
}
namespace quillmoor::decode {
class Decoder;
class PartStore;
}  // namespace quillmoor::decode

namespace quillmoor::engine {

// How a worker ended.
enum GroupResult : int {
    kGroupDone = 0,
    kGroupNoConnection = 1,  // could not connect at its start
    kGroupConnectionLost = 3,
};

// The record by which the controller hands one group to a worker. The controller refills it
// before each group; the worker reports through result and done.
struct GroupJob {
    net::NntpConnection* connection = nullptr;
    core::ServerEntry* server = nullptr;
    core::GroupEntry* group = nullptr;
    decode::Decoder* decoder = nullptr;
    decode::PartStore* partStore = nullptr;
    DownloadJob job;
    std::atomic<int> result{kGroupDone};
    std::atomic<int> done{0};
};

// Harvests one group on the calling thread (the worker's); sets done as its last act but one,
// then clears KillRequest.
void RunGroupWorker(GroupJob& job);

}  // namespace quillmoor::engine
