#pragma once

#include <string>
#include <vector>

namespace quillmoor::core {

bool PathExists(const std::string& path);
// The absolute working directory ("." when it cannot be found).
std::string WorkingDirectory();

// The directory a group's files live in, for callers outside a run: OutputDir without its
// last character, or the working directory when that is empty or names nothing that exists,
// then "/" and the group name.
std::string GroupDirectory(const std::string& outputDir, const std::string& groupName);

// The names of the entries of a directory that are not directories, in the order the
// system lists them; nothing when it cannot be opened.
std::vector<std::string> ListFiles(const std::string& directory);

}  // namespace quillmoor::core
