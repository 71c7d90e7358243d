#pragma once

#include <string>

namespace quillmoor::core {

// The harvest log: a plain text file of entries without timestamps. Every entry opens,
// appends and closes the file, so the file may be read, moved or deleted at any time.
// Safe to call from any thread.

void SetLogFile(const char* name);
void SetLoggingEnabled(int enabled);
std::string LogFileName();

// Appends one printf-style entry and a line break; the text is cut to 4095 characters.
void LogLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quillmoor::core
