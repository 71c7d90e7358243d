/*
 * Builds the atomic replace from mkostemp, fsync and rename, with one mutex for all writers in the
 * process.
 */
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <vector>

namespace quillmoor::core {

namespace {

std::mutex writersMutex;

bool writeAll(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t written = ::write(fd, content.data(), content.size());
        // Interrupted writes are retried; a write of zero bytes counts as failure instead of
        // looping.
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

}  // namespace

bool writeFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
    std::lock_guard lock(writersMutex);
    std::string pattern = path + ".XXXXXX";
    std::vector<char> temp(pattern.begin(), pattern.end());
    temp.push_back('\0');
    // O_CLOEXEC keeps the descriptor from passing to programs started by exec.
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // fchmod sets the requested mode, since mkostemp creates the file as 0600.
    bool ok = ::fchmod(fd, mode) == 0 && writeAll(fd, content) && ::fsync(fd) == 0;
    // close runs even after a failed step, and its own error fails the write.
    ok = (::close(fd) == 0) && ok;
    if (ok && ::rename(temp.data(), path.c_str()) == 0) {
        return true;
    }
    ::unlink(temp.data());
    return false;
}

}  // namespace quillmoor::core
