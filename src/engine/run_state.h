#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <semaphore>
#include <string>

namespace quillmoor::engine {

// The counters shown in the server and group panels. Written by the worker and reset by the
// controller; the window reads them only through the texts the run writes.
struct HarvestStatistics {
    struct Row {
        std::int32_t count = 0;
        double size = 0.0;  // bytes
    };
    struct Panel {
        Row extracted, culled, filtered, reposts;
    };

    std::int32_t runExtracted = 0;
    Panel server;
    Panel group;
};

// The state a run's threads share with each other and with the window. One instance belongs
// to the front end; a run reaches it through its DownloadJob.
class RunState {
public:
    std::atomic<int> Running{0};
    std::binary_semaphore RunLock{1};
    std::atomic<int> StopRequested{0};
    std::atomic<int> SettingsChanged{0};
    std::atomic<int> KillRequest{0};
    std::atomic<std::int64_t> CurrentArticleNumber{0};
    std::atomic<std::int32_t> CurrentArticleLines{0};
    HarvestStatistics statistics;

    void setCurrentServerName(const std::string& name);
    std::string currentServerName() const;
    void setCurrentGroupName(const std::string& name);
    std::string currentGroupName() const;

private:
    mutable std::mutex textMutex_;
    std::string currentServerName_;
    std::string currentGroupName_;
};

}  // namespace quillmoor::engine
