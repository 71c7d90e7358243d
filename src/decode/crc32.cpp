#include "decode/crc32.h"

#include <array>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLMOOR_CLMUL 1
#endif

namespace quillmoor::decode {

namespace {

constexpr std::uint32_t kPolynomial = 0xEDB88320;  // reflected

using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables makeTables() {
    Tables t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = c & 1 ? (c >> 1) ^ kPolynomial : c >> 1;
        }
        t[0][n] = c;
    }
    for (std::size_t k = 1; k < 8; ++k) {
        for (std::size_t n = 0; n < 256; ++n) {
            t[k][n] = (t[k - 1][n] >> 8) ^ t[0][t[k - 1][n] & 0xFF];
        }
    }
    return t;
}

constexpr Tables kTables = makeTables();

inline std::uint32_t load32(const unsigned char* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;  // little endian, as the reflected CRC reads bytes
}

// The register after `size` bytes, from `reg` (the CRC before its final inversion).
std::uint32_t tableRegister(std::uint32_t reg, const unsigned char* p, std::size_t size) {
    for (; size >= 8; size -= 8, p += 8) {
        const std::uint32_t a = reg ^ load32(p);
        const std::uint32_t b = load32(p + 4);
        reg = kTables[7][a & 0xFF] ^ kTables[6][(a >> 8) & 0xFF] ^ kTables[5][(a >> 16) & 0xFF] ^
              kTables[4][a >> 24] ^ kTables[3][b & 0xFF] ^ kTables[2][(b >> 8) & 0xFF] ^
              kTables[1][(b >> 16) & 0xFF] ^ kTables[0][b >> 24];
    }
    for (; size > 0; --size, ++p) {
        reg = kTables[0][(reg ^ *p) & 0xFF] ^ (reg >> 8);
    }
    return reg;
}

#if QUILLMOOR_CLMUL

// x^n mod P, bit d standing for x^d, placed as a 64-bit operand of the carry-less multiply in
// the reflected order of the data: x^d at bit 63 - d.
std::uint64_t reflectedPower(unsigned n) {
    std::uint64_t r = 1;
    for (unsigned i = 0; i < n; ++i) {
        r <<= 1;
        if (r & (1ull << 32)) {
            r ^= 0x104C11DB7ull;
        }
    }
    std::uint64_t out = 0;
    for (unsigned d = 0; d < 32; ++d) {
        if (r >> d & 1) {
            out |= 1ull << (63 - d);
        }
    }
    return out;
}

// Constants that move a 16-byte block D bits further on: its first (higher) half is multiplied
// by x^(D+64) and its second by x^D, each mod P. A reflected carry-less product comes out one
// power of x high, so the constants are one lower.
struct Fold {
    std::uint64_t first, second;
};
Fold foldBy(unsigned bits) {
    return {reflectedPower(bits + 63), reflectedPower(bits - 1)};
}

#define QUILLMOOR_PCLMUL __attribute__((target("pclmul,sse4.1")))

QUILLMOOR_PCLMUL inline __m128i fold(__m128i block, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(block, k, 0x00),
                         _mm_clmulepi64_si128(block, k, 0x11));
}

QUILLMOOR_PCLMUL inline __m128i load128(const unsigned char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// Four blocks are folded side by side, 64 bytes on at a time, then into one; what is left of
// that block and the last bytes go through the table.
QUILLMOOR_PCLMUL std::uint32_t clmulRegister(std::uint32_t reg, const unsigned char* p,
                                             std::size_t size) {
    static const Fold by512 = foldBy(512), by128 = foldBy(128);
    const __m128i k512 =
        _mm_set_epi64x(static_cast<long long>(by512.second), static_cast<long long>(by512.first));
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(by128.second), static_cast<long long>(by128.first));
    __m128i x0 = _mm_xor_si128(load128(p), _mm_cvtsi32_si128(static_cast<int>(reg)));
    __m128i x1 = load128(p + 16), x2 = load128(p + 32), x3 = load128(p + 48);
    p += 64;
    size -= 64;
    for (; size >= 64; size -= 64, p += 64) {
        x0 = _mm_xor_si128(fold(x0, k512), load128(p));
        x1 = _mm_xor_si128(fold(x1, k512), load128(p + 16));
        x2 = _mm_xor_si128(fold(x2, k512), load128(p + 32));
        x3 = _mm_xor_si128(fold(x3, k512), load128(p + 48));
    }
    __m128i acc = _mm_xor_si128(fold(x0, k128), x1);
    acc = _mm_xor_si128(fold(acc, k128), x2);
    acc = _mm_xor_si128(fold(acc, k128), x3);
    for (; size >= 16; size -= 16, p += 16) {
        acc = _mm_xor_si128(fold(acc, k128), load128(p));
    }
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), acc);
    return tableRegister(tableRegister(0, last, 16), p, size);
}

#define QUILLMOOR_VPCLMUL __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

QUILLMOOR_VPCLMUL inline __m512i fold512(__m512i block, __m512i k) {
    return _mm512_xor_si512(_mm512_clmulepi64_epi128(block, k, 0x00),
                            _mm512_clmulepi64_epi128(block, k, 0x11));
}

QUILLMOOR_VPCLMUL inline __m512i broadcastFold(const Fold& f) {
    return _mm512_broadcast_i32x4(
        _mm_set_epi64x(static_cast<long long>(f.second), static_cast<long long>(f.first)));
}

// The same folds on four 16-byte lanes per register: four registers take 256 bytes a round,
// are folded into one, whose lanes then go on as the four blocks of clmulRegister().
QUILLMOOR_VPCLMUL std::uint32_t vpclmulRegister(std::uint32_t reg, const unsigned char* p,
                                                std::size_t size) {
    static const Fold by2048 = foldBy(2048), by512 = foldBy(512), by128 = foldBy(128);
    const __m512i k2048 = broadcastFold(by2048), k512 = broadcastFold(by512);
    const __m128i k128 =
        _mm_set_epi64x(static_cast<long long>(by128.second), static_cast<long long>(by128.first));
    __m512i a0 = _mm512_xor_si512(_mm512_loadu_si512(p),
                                  _mm512_zextsi128_si512(_mm_cvtsi32_si128(static_cast<int>(reg))));
    __m512i a1 = _mm512_loadu_si512(p + 64), a2 = _mm512_loadu_si512(p + 128),
            a3 = _mm512_loadu_si512(p + 192);
    p += 256;
    size -= 256;
    for (; size >= 256; size -= 256, p += 256) {
        a0 = _mm512_xor_si512(fold512(a0, k2048), _mm512_loadu_si512(p));
        a1 = _mm512_xor_si512(fold512(a1, k2048), _mm512_loadu_si512(p + 64));
        a2 = _mm512_xor_si512(fold512(a2, k2048), _mm512_loadu_si512(p + 128));
        a3 = _mm512_xor_si512(fold512(a3, k2048), _mm512_loadu_si512(p + 192));
    }
    __m512i acc = _mm512_xor_si512(fold512(a0, k512), a1);
    acc = _mm512_xor_si512(fold512(acc, k512), a2);
    acc = _mm512_xor_si512(fold512(acc, k512), a3);
    for (; size >= 64; size -= 64, p += 64) {
        acc = _mm512_xor_si512(fold512(acc, k512), _mm512_loadu_si512(p));
    }
    __m128i x = _mm512_extracti32x4_epi32(acc, 0);
    x = _mm_xor_si128(fold(x, k128), _mm512_extracti32x4_epi32(acc, 1));
    x = _mm_xor_si128(fold(x, k128), _mm512_extracti32x4_epi32(acc, 2));
    x = _mm_xor_si128(fold(x, k128), _mm512_extracti32x4_epi32(acc, 3));
    for (; size >= 16; size -= 16, p += 16) {
        x = _mm_xor_si128(fold(x, k128), load128(p));
    }
    alignas(16) unsigned char last[16];
    _mm_store_si128(reinterpret_cast<__m128i*>(last), x);
    return tableRegister(tableRegister(0, last, 16), p, size);
}

#endif

// Below this the table is as fast as setting up the folds.
constexpr std::size_t kClmulMinimum = 256;

// Product of two polynomials mod P in the reflected order of a CRC (x^0 at bit 31).
std::uint32_t multiplyModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t product = 0;
    for (std::uint32_t m = 1u << 31; m != 0; m >>= 1) {
        if (a & m) {
            product ^= b;
        }
        b = b & 1 ? (b >> 1) ^ kPolynomial : b >> 1;
    }
    return product;
}

// x^(8 * bytes) mod P, from the powers x^(2^k) squared out once.
std::uint32_t byteShiftPower(std::uint64_t bytes) {
    static const auto powers = [] {
        std::array<std::uint32_t, 64> p{};
        p[0] = 1u << 30;  // x^1
        for (std::size_t k = 1; k < p.size(); ++k) {
            p[k] = multiplyModP(p[k - 1], p[k - 1]);
        }
        return p;
    }();
    std::uint32_t result = 1u << 31;  // x^0
    // 8 * bytes overflows only past 2^61 bytes; the shift by 3 is taken as three more squarings.
    for (std::size_t k = 0; bytes != 0 && k + 3 < powers.size(); ++k, bytes >>= 1) {
        if (bytes & 1) {
            result = multiplyModP(result, powers[k + 3]);
        }
    }
    return result;
}

}  // namespace

CrcLevel crcLevel() {
#if QUILLMOOR_CLMUL
    static const CrcLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq")) {
            return CrcLevel::kVpclmul;
        }
        return __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1")
                   ? CrcLevel::kClmul
                   : CrcLevel::kTable;
    }();
    return level;
#else
    return CrcLevel::kTable;
#endif
}

std::uint32_t crc32Update(CrcLevel level, std::uint32_t crc, const void* data, std::size_t size) {
    const auto* p = static_cast<const unsigned char*>(data);
#if QUILLMOOR_CLMUL
    if (level == CrcLevel::kVpclmul && size >= kClmulMinimum) {
        return ~vpclmulRegister(~crc, p, size);
    }
    if (level != CrcLevel::kTable && size >= kClmulMinimum) {
        return ~clmulRegister(~crc, p, size);
    }
#endif
    (void)level;
    return ~tableRegister(~crc, p, size);
}

std::uint32_t crc32Update(std::uint32_t crc, const void* data, std::size_t size) {
    return crc32Update(crcLevel(), crc, data, size);
}

std::uint32_t crc32Combine(std::uint32_t crcA, std::uint32_t crcB, std::uint64_t sizeB) {
    return multiplyModP(byteShiftPower(sizeB), crcA) ^ crcB;
}

}  // namespace quillmoor::decode
