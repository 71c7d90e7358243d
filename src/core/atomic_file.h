#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quillmoor::core {

// Replaces the file with the content as one step: a temporary file in the same directory is
// written, flushed to disk and renamed over the old file. A crash or a full disk leaves either
// the old file or the new one, never a truncated one. Writers in this process are serialised.
// Returns false (and leaves the old file untouched) when any step fails.
bool writeFileAtomically(const std::string& path, std::string_view content, mode_t mode = 0644);

}  // namespace quillmoor::core
