#pragma once

#include "core/clock.h"
#include "core/download_tree.h"
#include "core/settings.h"
#include "engine/host.h"
#include "engine/posix_thread.h"
#include "engine/run_state.h"

namespace quillmoor::engine {

// What a run is handed at Start: the front end, the tree whose cursor it walks, the live
// settings, the shared run state and the clock. All of them outlive the run.
struct DownloadJob {
    Host* host = nullptr;
    core::DownloadTree* tree = nullptr;
    core::Settings* settings = nullptr;
    RunState* state = nullptr;
    core::Clock* clock = nullptr;
};

inline constexpr std::size_t kControllerStack = 81920;
inline constexpr std::size_t kWorkerStack = 131072;

// Runs the download controller on the calling thread until the run ends; it calls
// Host::downloadFinished on every way out.
void RunDownloadController(DownloadJob job);

// Starts the controller on its own thread; Running must already be 1. False when the thread
// could not be created (nothing else has changed then).
bool StartDownload(PosixThread& thread, const DownloadJob& job);

}  // namespace quillmoor::engine
