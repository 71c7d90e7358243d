#pragma once

#include <string>

#include "core/log.h"

namespace quillmoor::test {

// Sends the log to a file for the life of the object, then switches it off again.
class LogCapture {
public:
    explicit LogCapture(const std::string& path) {
        core::SetLogFile(path.c_str());
        core::SetLoggingEnabled(1);
    }
    ~LogCapture() {
        core::SetLoggingEnabled(0);
        core::SetLogFile(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
};

}  // namespace quillmoor::test
