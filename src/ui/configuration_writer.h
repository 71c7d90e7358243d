#pragma once

#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quillmoor::ui {

// Writes the configuration file off the window's thread: replacing a file safely waits for the
// disk, and the run asks for a save every few files. Writes happen in the order asked for; a
// text still waiting when a newer one comes is dropped, since the newer one holds it whole.
class ConfigurationWriter {
public:
    explicit ConfigurationWriter(std::string fileName);
    ~ConfigurationWriter();  // writes what is still waiting
    ConfigurationWriter(const ConfigurationWriter&) = delete;
    ConfigurationWriter& operator=(const ConfigurationWriter&) = delete;

    void writeLater(std::string text);
    // Writes at once, after anything still waiting; false when the file could not be written.
    bool writeNow(const std::string& text);

private:
    void run();

    const std::string fileName_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<std::string> pending_;
    bool writing_ = false;
    bool stopping_ = false;
    std::mutex fileMutex_;  // one writer of the file at a time
    std::thread thread_;
};

}  // namespace quillmoor::ui
