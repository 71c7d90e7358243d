/*
 * Finds where a group's files are kept on disk and lists the plain files there, using POSIX stat,
 * getcwd and directory reads; an unusable output directory falls back to the working directory,
 * and an unopenable directory gives an empty list.
 */
#include "core/group_directory.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

namespace quillmoor::core {

bool PathExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string WorkingDirectory() {
    // getcwd with a null buffer and size 0 allocates the path itself; the unique_ptr frees it with
    // free.
    std::unique_ptr<char, decltype(&::free)> cwd(::getcwd(nullptr, 0), &::free);
    return cwd ? std::string(cwd.get()) : std::string(".");
}

std::string GroupDirectory(const std::string& outputDir, const std::string& groupName) {
    // Drops the last character: "/srv/news/" becomes "/srv/news", so group "alt.test" gives
    // "/srv/news/alt.test".
    std::string base = outputDir.empty() ? std::string() : outputDir.substr(0, outputDir.size() - 1);
    if (base.empty() || !PathExists(base)) {
        base = WorkingDirectory();
    }
    return base + "/" + groupName;
}

std::vector<std::string> ListFiles(const std::string& directory) {
    std::vector<std::string> names;
    struct Closer {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, Closer> dir(::opendir(directory.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        bool isDirectory = entry->d_type == DT_DIR;
        // Unreported types and symbolic links are checked with stat, which follows links: a link
        // to a directory is left out, a broken link is listed.
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat info {};
            const std::string path = directory + "/" + entry->d_name;
            isDirectory = ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!isDirectory) {
            names.emplace_back(entry->d_name);
        }
    }
    return names;
}

}  // namespace quillmoor::core
