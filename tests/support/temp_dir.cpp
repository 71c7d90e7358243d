/*
 * Creates a unique scratch directory under TMPDIR, or /tmp, and removes it with all its contents
 * when the TempDir is destroyed. Alongside it are whole-file read and write helpers, an existence
 * check, a polling wait with a deadline, and a run in another working directory.
 */
#include "support/temp_dir.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>
#include <vector>

namespace quillmoor::test {

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as if it were unset.
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/quillmoor-test-XXXXXX";
    // mkdtemp rewrites the XXXXXX in place, so it needs a writable NUL-terminated buffer.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = buffer.data();
}

TempDir::~TempDir() {
    // Removal errors are swallowed through the error_code, so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

bool fileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The condition is checked once more at the deadline, so a success that comes just in
            // time still counts.
            return condition();
        }
        // Polling every 2 ms keeps the wait short without spinning the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

void inDirectory(const std::string& directory, const std::function<void()>& body) {
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(directory);
    body();
    std::filesystem::current_path(previous);
}

}  // namespace quillmoor::test
