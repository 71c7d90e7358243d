#pragma once

#include <string>

namespace quillmoor::engine {

// The command line of a decoded file as it is logged: "detach <command> <extension> <path>",
// the path in double quotes when it holds a space, "?" for a file without an extension.
std::string postProcessLine(const std::string& command, const std::string& extension,
                            const std::string& fullPath);

// Starts the user's command for a decoded file in a session of its own, without waiting for
// it. The command is the user's own shell text; the extension and the path come from articles,
// so they reach the shell only as positional parameters ("$1", "$2"), never as code.
// Returns false when the process could not be started.
bool startPostProcess(const std::string& command, const std::string& extension,
                      const std::string& fullPath);

}  // namespace quillmoor::engine
