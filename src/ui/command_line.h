#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quillmoor::ui {

// Looks up an environment variable; none when it is not set.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;
Environment processEnvironment();

// Replaces %NAME% references with the variables' values (nothing for an unset one). Pieces
// between "%" characters alternate between text and names, empty pieces dropped, so "%%"
// separates like one "%"; a last name without its closing "%" stays as written. "%1" and
// "%L" are the path's placeholders, never references.
std::string expandEnvironment(const std::string& command, const Environment& environment);

// The argument list for opening `path` with a command template: references expanded, the
// template split into words (double quotes group, a backslash escapes inside them), then the
// path put in place of the first "%1" and the first "%L", or appended when there is neither.
// The path is always exactly one argument, whatever it holds.
std::vector<std::string> buildCommandLine(const std::string& command, const std::string& path,
                                          const Environment& environment);

// A desktop entry's Exec line in the form buildCommandLine takes: %f and %u become "%1",
// %F and %U "%L", "%%" a "%", and the other field codes are dropped.
std::string fromDesktopExec(const std::string& exec);

}  // namespace quillmoor::ui
