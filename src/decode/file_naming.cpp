/*
 * Turns a poster's file name into an output path that is free. sanitizeFileName trims and cleans
 * the name; makeOutputPath shortens it to the component limit, joins it to the output directory
 * and calls mangleFileName, which adds a three-digit counter before the extension until the path
 * is free. The open and write helpers then create the file without following a symbolic link at
 * its final component.
 */
#include "decode/file_naming.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/log.h"
#include "decode/text_util.h"

namespace quillmoor::decode {

namespace {

// The longest file name component Linux file systems take.
constexpr std::size_t kMaxComponent = 255;

bool isUnsafeCharacter(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte < 32 || byte == 127 || std::strchr("\"/:&;\\<>%,*=|?~", c) != nullptr;
}

// Anything that exists at the path counts as taken, a dangling symbolic link included, so a
// new file never replaces or writes through something already there.
bool pathTaken(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
}

// The component made of stem, counter text and extension, cut to the length limit: the stem
// gives way first, then the extension.
std::string fitComponent(std::string_view stem, std::string_view counter, std::string_view ext) {
    // A stem of 300, counter "000" and extension ".jpg" give a stem cut to 248 and 255 characters
    // in all. The extension is cut only when counter and extension reach the limit, which leaves
    // room for one stem character.
    if (stem.size() + counter.size() + ext.size() <= kMaxComponent) {
        return std::string(stem).append(counter).append(ext);
    }
    if (counter.size() + ext.size() >= kMaxComponent) {
        ext = ext.substr(0, kMaxComponent - counter.size() - 1);
    }
    stem = stem.substr(0, std::min(stem.size(), kMaxComponent - counter.size() - ext.size()));
    return std::string(stem).append(counter).append(ext);
}

}  // namespace

std::string& sanitizeFileName(std::string& name) {
    if (name.empty()) {
        return name;
    }
    std::size_t begin = 0;
    while (begin < name.size() && isAsciiSpace(name[begin])) {
        ++begin;
    }
    name.erase(0, begin);
    // The leading trim has already emptied an all-space name, so this trims the end only.
    while (name.size() > 1 && isAsciiSpace(name.back())) {
        name.pop_back();
    }
    // A poster's Windows path: keep what follows the last backslash that is neither the first
    // nor the last character.
    if (name.size() > 2) {
        // Searching from size - 2 ignores a trailing backslash, and slash >= 1 ignores a leading
        // one: "C:\pics\a.jpg" becomes "a.jpg".
        const std::size_t slash = name.find_last_of('\\', name.size() - 2);
        if (slash != std::string::npos && slash >= 1) {
            name.erase(0, slash + 1);
        }
    }
    // Runs after the backslash split, since a backslash is itself replaced here.
    for (char& c : name) {
        if (isUnsafeCharacter(c)) {
            c = '_';
        }
    }
    // ".." becomes "__", so the name never points at a directory.
    if (name == "." || name == "..") {
        name.assign(name.size(), '_');
    }
    return name;
}

std::optional<std::size_t> findExtension(std::string_view path) {
    // A dot at index 0 is never an extension, so ".profile" has none; the search stops at a slash,
    // so a dot in a directory name is not taken.
    for (std::size_t i = path.size(); i-- > 1;) {
        if (path[i] == '.') {
            return i;
        }
        if (path[i] == '/' || path[i] == '\\') {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string& mangleFileName(std::string& path) {
    if (!pathTaken(path)) {
        return path;
    }
    const std::size_t slash = path.rfind('/');
    const std::size_t componentStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string directory = path.substr(0, componentStart);
    const auto dot = findExtension(path);
    const std::size_t stemEnd = dot ? *dot : path.size();
    const std::string stem = path.substr(componentStart, stemEnd - componentStart);
    const std::string ext = path.substr(stemEnd);
    char counter[16];
    // If "out/pic.jpg" is taken, "out/pic000.jpg" is tried, then "out/pic001.jpg", each try
    // logged, until one is free; past 999 the counter simply gets longer.
    for (unsigned k = 0;; ++k) {
        std::snprintf(counter, sizeof counter, "%03u", k);
        path = directory + fitComponent(stem, counter, ext);
        core::LogLine("   Mangling filename to \"%s\"", path.c_str());
        if (!pathTaken(path)) {
            return path;
        }
    }
}

std::string makeOutputPath(std::string& name, std::string_view outputDirectory) {
    if (name.size() > kMaxComponent) {
        const auto dot = findExtension(name);
        const std::size_t stemEnd = dot ? *dot : name.size();
        name = fitComponent(std::string_view(name).substr(0, stemEnd), "",
                            std::string_view(name).substr(stemEnd));
    }
    std::string path;
    if (!outputDirectory.empty()) {
        path.assign(outputDirectory).append("/");
    }
    path.append(name);
    mangleFileName(path);
    const std::size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash >= 1) {
        // name follows the final component, so callers see the name actually used.
        name = path.substr(slash + 1);
    }
    return path;
}

int openOutputFile(const std::string& path) {
    // O_NOFOLLOW makes the open fail on a symbolic link at the final component; O_TRUNC empties a
    // file already there.
    return open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
}

bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            // An interrupted write is retried, and after a short write the rest is written.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

bool writeOutputFile(const std::string& path, std::string_view bytes) {
    const int fd = openOutputFile(path);
    if (fd < 0) {
        return false;
    }
    writeAll(fd, bytes);
    close(fd);
    return true;
}

}  // namespace quillmoor::decode
