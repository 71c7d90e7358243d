#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quillmoor::decode {

// Turning a file name found in an article into a file in the output directory.

// Cleans a name in place and returns it: surrounding whitespace goes, a Windows path keeps
// only its last component, and characters that are unsafe in names become "_". The result
// never holds a "/" or a control byte and is never "." or "..", so it cannot leave the
// directory it is put in. An empty name stays empty.
std::string& sanitizeFileName(std::string& name);

// Position of the dot that starts the extension of the last path component; none for a name
// without one, a leading dot ('.profile') or a dot in a directory name.
std::optional<std::size_t> findExtension(std::string_view path);

// Numbers the path ('pic.jpg' -> 'pic000.jpg', 'readme' -> 'readme000') until it names no
// existing file; logs every candidate.
std::string& mangleFileName(std::string& path);

// The output directory, "/" and the name, made unique by mangleFileName; the name becomes the
// final component. A name longer than the file system allows is shortened, keeping its
// extension, so that the file can still be written.
std::string makeOutputPath(std::string& name, std::string_view outputDirectory);

// Creates (or truncates) the file for writing without following a symbolic link; -1 on failure.
int openOutputFile(const std::string& path);
// Writes all bytes to the descriptor; false on a write error.
bool writeAll(int fd, std::string_view bytes);
// Creates the file, writes the bytes and closes it; false when the file cannot be created.
bool writeOutputFile(const std::string& path, std::string_view bytes);

}  // namespace quillmoor::decode
