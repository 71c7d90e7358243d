#pragma once

#include <cstddef>
#include <string>

namespace quillmoor::net {

// Appends the traffic log's dump of the bytes: one 70-character row per 16 bytes (none for
// zero bytes), hex columns in groups of four, then the printable characters.
void writeHexDump(std::string& out, const char* data, std::size_t length);

// Appends one record to the traffic log file: open for appending, write, close, so that the
// file can be read while the program runs. A file that cannot be opened drops the record.
void appendTrafficRecord(const std::string& fileName, const std::string& record);

}  // namespace quillmoor::net
