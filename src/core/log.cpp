/*
 * Appends formatted entries to a log file whose name and on/off switch are process-wide: the name
 * sits under a mutex and the switch is atomic, and each entry opens, writes and closes the file.
 */
#include "core/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace quillmoor::core {

namespace {

constexpr std::size_t kMaxLogFileName = 4095;
constexpr std::size_t kEntryBuffer = 4096;

std::mutex nameMutex;
std::string logFileName;
std::atomic<int> loggingEnabled{0};

}  // namespace

void SetLogFile(const char* name) {
    std::lock_guard lock(nameMutex);
    logFileName.clear();
    if (name) {
        // strnlen stops at 4095 characters, so a longer name is stored cut to that length.
        logFileName.assign(name, strnlen(name, kMaxLogFileName));
    }
}

void SetLoggingEnabled(int enabled) {
    loggingEnabled.store(enabled);
}

std::string LogFileName() {
    std::lock_guard lock(nameMutex);
    return logFileName;
}

void LogLine(const char* format, ...) {
    if (!loggingEnabled.load()) {
        return;
    }
    // A copy of the name is taken under the lock, so the file work below runs without holding it.
    const std::string name = LogFileName();
    if (name.empty()) {
        return;
    }
    char entry[kEntryBuffer + 1];
    va_list args;
    va_start(args, format);
    // vsnprintf writes at most 4095 characters and a NUL but returns the full length: a
    // 5000-character entry yields 5000, cut below to 4095, and the line feed then takes index
    // 4095, so at most 4096 bytes are written.
    int length = std::vsnprintf(entry, kEntryBuffer, format, args);
    va_end(args);
    if (length < 0) {
        return;
    }
    if (static_cast<std::size_t>(length) > kEntryBuffer - 1) {
        length = kEntryBuffer - 1;
    }
    entry[length++] = '\n';

    // One write on an O_APPEND descriptor keeps entries of different threads whole.
    int fd = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        return;
    }
    const char* data = entry;
    std::size_t left = static_cast<std::size_t>(length);
    // A partial write continues where it stopped and an interrupted one is retried; any other
    // failure, or a write of nothing, drops the rest of the entry.
    while (left > 0) {
        ssize_t written = ::write(fd, data, left);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            break;
        }
        data += written;
        left -= static_cast<std::size_t>(written);
    }
    ::close(fd);
}

}  // namespace quillmoor::core
