#pragma once

#include <string>

namespace quillmoor::engine {

// The fields of the window that a run writes.
enum class StatusField {
    ServerCaption,
    GroupCaption,
    ArticleCaption,
    LinesValue,
    SubjectValue,
    ExtractionValue,
    RateValue,
    WindowCaption,
    TrayTip,
    // The two statistics panels: four rows of a count and a size each.
    ServerExtractedCount,
    ServerExtractedSize,
    ServerCulledCount,
    ServerCulledSize,
    ServerFilteredCount,
    ServerFilteredSize,
    ServerRepostsCount,
    ServerRepostsSize,
    GroupExtractedCount,
    GroupExtractedSize,
    GroupCulledCount,
    GroupCulledSize,
    GroupFilteredCount,
    GroupFilteredSize,
    GroupRepostsCount,
    GroupRepostsSize,
};

// What a run needs of the front end that started it. Every operation is called on a run's
// thread (the controller's or the worker's); an implementation must not block on its own
// thread's event loop, and must never call back into the run while being called. The GUI
// queues each call to the window's thread; the headless front end prints.
class Host {
public:
    virtual ~Host() = default;

    virtual void setStatus(StatusField field, const std::string& text) = 0;
    // Called once at the end of every run, by the controller while it holds RunLock. It sets
    // Running to 0 without taking the lock.
    virtual void downloadFinished() = 0;
    virtual void saveConfiguration() = 0;
    virtual void showWarning(const std::string& text) = 0;
    virtual void tone(int hertz, int milliseconds) = 0;
};

}  // namespace quillmoor::engine
