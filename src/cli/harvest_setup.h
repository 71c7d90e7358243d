#pragma once

#include <optional>
#include <string>

namespace quillmoor::cli {

// The download list without a desktop: --groups, --add-server, --add-group and --list of
// quillmoor-harvest. Each works in the current directory, as the harvest does.

// Exit statuses of these commands.
inline constexpr int kSetupDone = 0;
inline constexpr int kSetupRefused = 1;  // refused as the dialogs refuse, or stopped
inline constexpr int kSetupFailed = 2;   // bad arguments, or a file or server not usable

// Runs the command named by argv[1]; none when argv[1] names none of them, so that the
// harvest runs as before.
std::optional<int> runSetupCommand(int argc, char* argv[]);

// --groups SERVER [TEXT]: fetches or updates the server's groups file, then prints the
// stored names that contain TEXT.
int groupsCommand(const std::string& server, const std::string& text);

}  // namespace quillmoor::cli
