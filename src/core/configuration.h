#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "core/settings.h"

namespace quillmoor::core {

inline constexpr const char* kConfigurationFileName = "quillmoor.cfg";

// Ends a non-empty directory with "/", as the reader leaves OutputDir, PartsDir and NetscapeDir.
void AppendDirectorySeparator(std::string& directory);

// A group line's value, "name,next,cull,Collapsed,Skip", as the reader turns it into an entry.
std::unique_ptr<GroupEntry> ParseGroupLine(std::string_view value);

// Replaces the record's download list with the file's and sets every value the file names.
// Returns 1 when the file was read, 0 when it could not be opened (the record is unchanged).
int ReadConfiguration(Settings& settings, const std::string& fileName);

// The file's text for the record, as WriteConfiguration stores it.
std::string FormatConfiguration(const Settings& settings);

// Writes the record, replacing the file atomically; false when it could not be written, in
// which case the previous file is left as it was.
bool WriteConfiguration(const Settings& settings, const std::string& fileName);

}  // namespace quillmoor::core
