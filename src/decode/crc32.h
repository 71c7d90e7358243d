#pragma once

#include <cstddef>
#include <cstdint>

namespace quillmoor::decode {

// CRC-32 as yEnc, zip and Ethernet use it (reflected polynomial 0xEDB88320, initial and final
// value inverted). Large inputs are folded with carry-less multiplication where the processor
// has it, 16 bytes at a time (PCLMULQDQ) or 64 (VPCLMULQDQ with AVX-512); a table of eight
// slices serves the rest and stays the reference.
enum class CrcLevel { kTable, kClmul, kVpclmul };

// The best level this processor runs.
CrcLevel crcLevel();

// The CRC of `size` more bytes after data whose CRC was `crc` (0 for none).
std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size);
std::uint32_t crc32Update(CrcLevel level, std::uint32_t crc, const void* data, std::size_t size);

// The CRC of A followed by B, from the CRC of each and the length of B.
std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t sizeB);

}  // namespace quillmoor::decode
