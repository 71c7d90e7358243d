#include "decode/vector_decode.h"

#include <array>

#include "decode/line_scan.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define QUILLMOOR_VECTOR_DECODE 1
#endif

namespace quillmoor::decode {

namespace {

inline bool isBase64Letter(char c) {
    const auto u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '+' ||
           u == '/';
}

// Where a base64 run goes on after the block that stopped it at `pos`: past a run of line
// ends at a group boundary, to the alphabet character behind them; 0 when it cannot.
inline std::size_t lineBreakEnd(const char* in, std::size_t pos, std::size_t available) {
    std::size_t q = pos;
    while (q < available && isLineEnd(in[q])) {
        ++q;
    }
    return q > pos && q < available && isBase64Letter(in[q]) ? q : 0;
}

// The value of every ASCII character, 0x80 for those outside the alphabet (a character of 128
// and up has that bit itself).
constexpr std::array<std::uint8_t, 128> base64Values() {
    std::array<std::uint8_t, 128> values{};
    for (auto& v : values) {
        v = 0x80;
    }
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    for (int i = 0; i < 64; ++i) {
        values[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
    }
    return values;
}

#if QUILLMOOR_VECTOR_DECODE

#define QUILLMOOR_AVX2 __attribute__((target("avx2,bmi")))
#define QUILLMOOR_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi,bmi,bmi2")))

// Four 6-bit values per 32-bit lane, first value in the lowest byte, become the three bytes
// they encode; each 128-bit half then has its twelve bytes in order at its start.
QUILLMOOR_AVX2 inline __m256i packSextets(__m256i values) {
    const __m256i pairs = _mm256_maddubs_epi16(values, _mm256_set1_epi32(0x01400140));
    const __m256i lanes = _mm256_madd_epi16(pairs, _mm256_set1_epi32(0x00011000));
    const __m128i order = _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
    return _mm256_shuffle_epi8(lanes, _mm256_broadcastsi128_si256(order));
}

// Stores the 24 bytes of a packed block (and 4 more).
QUILLMOOR_AVX2 inline void storePacked(unsigned char* out, __m256i packed) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(packed));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(packed, 1));
}

QUILLMOOR_AVX2 inline __m256i load32(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}

// Values of uu characters: " " to "`" give 0 to 64, which the mask turns into 0 to 63;
// everything else gives 0.
QUILLMOOR_AVX2 inline __m256i uuValues(__m256i c) {
    const __m256i v = _mm256_sub_epi8(c, _mm256_set1_epi8(' '));
    const __m256i inRange = _mm256_cmpeq_epi8(_mm256_min_epu8(v, _mm256_set1_epi8(64)), v);
    return _mm256_and_si256(_mm256_and_si256(v, _mm256_set1_epi8(63)), inRange);
}

QUILLMOOR_AVX2 inline std::uint32_t lineEndMask(__m256i c) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('\r')),
                                             _mm256_cmpeq_epi8(c, _mm256_set1_epi8('\n')))));
}

// The length of the run of line ends behind a full uu line, from the mask of CR and LF over the
// 4 characters after its 60; 0 when the line does not end there or the run may go on.
inline std::size_t lineEndRun(std::uint32_t after) {
    return (after & 1) && after != 0xF ? static_cast<std::size_t>(__builtin_ctz(~after)) : 0;
}

// Both uu kernels take the lines in strides: one line gives the length of its line end, and
// the lines after it are taken at that distance while their line ends look the same. Where
// the next line starts then never waits for the line before to be looked at.
QUILLMOOR_AVX2 std::size_t uuFullLinesAvx2(const char* in, std::size_t available,
                                           std::size_t maxLines, unsigned char* out,
                                           std::size_t& lines) {
    // The 64 characters after the count: the line's 60, its line end and up to 3 more. Bits 28
    // up of the second half's mask are the line end and what follows it.
    constexpr std::uint32_t kDataInSecond = (1u << 28) - 1;
    std::size_t s = 0;
    lines = 0;
    auto more = [&] { return lines < maxLines && s + 65 <= available && in[s] == 'M'; };
    while (more()) {
        __m256i first = load32(in + s + 1);
        __m256i second = load32(in + s + 33);
        std::uint32_t endsSecond = lineEndMask(second);
        const std::size_t run = lineEndRun(endsSecond >> 28);
        if (run == 0 || lineEndMask(first) != 0 || (endsSecond & kDataInSecond) != 0) {
            break;
        }
        // The lines' masks must show the data clear and this same run of line ends.
        const std::uint32_t looked = kDataInSecond | ((2u << run) - 1) << 28;
        const std::uint32_t expected = ((1u << run) - 1) << 28;
        const std::size_t stride = 61 + run;
        for (;;) {
            storePacked(out, packSextets(uuValues(first)));
            storePacked(out + 24, packSextets(uuValues(second)));
            out += 45;
            ++lines;
            s += stride;
            if (!more()) {
                break;
            }
            first = load32(in + s + 1);
            second = load32(in + s + 33);
            endsSecond = lineEndMask(second);
            if (lineEndMask(first) != 0 || (endsSecond & looked) != expected) {
                break;  // looked at afresh above
            }
        }
    }
    return s;
}

// Decodes 32 base64 characters into 24 bytes (and 4 more); returns the mask of those outside
// the alphabet, whose bytes mean nothing.
QUILLMOOR_AVX2 inline std::uint64_t base64BlockAvx2(const char* in, unsigned char* out) {
    // Validity by nibbles: a character is outside the alphabet when the classes of its low and
    // high nibble share a bit; the high nibble (with "/" apart) also gives the offset from
    // character to value.
    const __m256i lowClasses =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0x15, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
                                                  0x11, 0x11, 0x13, 0x1A, 0x1B, 0x1B, 0x1B, 0x1A));
    const __m256i highClasses =
        _mm256_broadcastsi128_si256(_mm_setr_epi8(0x10, 0x10, 0x01, 0x02, 0x04, 0x08, 0x04, 0x08,
                                                  0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x10));
    const __m256i offsets = _mm256_broadcastsi128_si256(
        _mm_setr_epi8(0, 16, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0));
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i c = load32(in);
    const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
    const __m256i classes =
        _mm256_and_si256(_mm256_shuffle_epi8(lowClasses, _mm256_and_si256(c, nibble)),
                         _mm256_shuffle_epi8(highClasses, high));
    const __m256i offset = _mm256_shuffle_epi8(
        offsets, _mm256_add_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')), high));
    storePacked(out, packSextets(_mm256_add_epi8(c, offset)));
    return ~static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
}

// Gathers the three bytes of each 32-bit lane (lowest 24 bits, first byte highest) into the
// first 48 bytes.
QUILLMOOR_AVX512 inline __m512i gatherLanes(__m512i lanes) {
    alignas(64) static constexpr std::uint8_t kOrder[64] = {
        2,  1,  0,  6,  5,  4,  10, 9,  8,  14, 13, 12, 18, 17, 16, 22, 21, 20, 26, 25, 24, 30,
        29, 28, 34, 33, 32, 38, 37, 36, 42, 41, 40, 46, 45, 44, 50, 49, 48, 54, 53, 52, 58, 57,
        56, 62, 61, 60, 0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0};
    return _mm512_maskz_permutexvar_epi8(~std::uint64_t{0}, _mm512_load_si512(kOrder), lanes);
}

QUILLMOOR_AVX512 inline __m512i packSextets512(__m512i values) {
    const __m512i pairs = _mm512_maddubs_epi16(values, _mm512_set1_epi32(0x01400140));
    return gatherLanes(_mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00011000)));
}

QUILLMOOR_AVX512 inline __m512i uuValues512(__m512i c) {
    // " " to "`" give 0 to 64, which the mask turns into 0 to 63; everything else gives 0.
    const __m512i v = _mm512_sub_epi8(c, _mm512_set1_epi8(' '));
    return _mm512_and_si512(
        _mm512_maskz_mov_epi8(_mm512_cmple_epu8_mask(v, _mm512_set1_epi8(64)), v),
        _mm512_set1_epi8(63));
}

QUILLMOOR_AVX512 inline std::uint64_t lineEndMask512(__m512i c) {
    return _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('\r')) |
           _mm512_cmpeq_epi8_mask(c, _mm512_set1_epi8('\n'));
}

QUILLMOOR_AVX512 std::size_t uuFullLinesAvx512(const char* in, std::size_t available,
                                               std::size_t maxLines, unsigned char* out,
                                               std::size_t& lines) {
    // The line's 60 characters, its line end and up to 3 more; bits 60 up of the mask are the
    // line end and what follows it.
    constexpr std::uint64_t kData = (std::uint64_t{1} << 60) - 1;
    std::size_t s = 0;
    lines = 0;
    auto more = [&] { return lines < maxLines && s + 65 <= available && in[s] == 'M'; };
    while (more()) {
        __m512i c = _mm512_loadu_si512(in + s + 1);
        std::uint64_t ends = lineEndMask512(c);
        const std::size_t run = lineEndRun(static_cast<std::uint32_t>(ends >> 60));
        if (run == 0 || (ends & kData) != 0) {
            break;
        }
        const std::uint64_t looked = kData | (std::uint64_t{(2u << run) - 1} << 60);
        const std::uint64_t expected = std::uint64_t{(1u << run) - 1} << 60;
        const std::size_t stride = 61 + run;
        for (;;) {
            _mm512_storeu_si512(out, packSextets512(uuValues512(c)));
            out += 45;
            ++lines;
            s += stride;
            if (!more()) {
                break;
            }
            c = _mm512_loadu_si512(in + s + 1);
            ends = lineEndMask512(c);
            if ((ends & looked) != expected) {
                break;  // looked at afresh above
            }
        }
    }
    return s;
}

// Decodes 64 base64 characters into 48 bytes (and 16 more); returns the mask of those outside
// the alphabet, whose bytes mean nothing.
QUILLMOOR_AVX512 inline std::uint64_t base64BlockAvx512(const char* in, unsigned char* out) {
    alignas(64) static constexpr std::array<std::uint8_t, 128> kValues = base64Values();
    const __m512i c = _mm512_loadu_si512(in);
    const __m512i values = _mm512_permutex2var_epi8(_mm512_load_si512(kValues.data()), c,
                                                    _mm512_load_si512(kValues.data() + 64));
    _mm512_storeu_si512(out, packSextets512(values));
    return _mm512_movepi8_mask(_mm512_or_si512(values, c));
}

#endif

// Decodes blocks of `kBlock` characters while they hold nothing but the alphabet, passes over
// line breaks between groups, and once a line and its break are known takes the lines like it
// at a fixed stride: each line's blocks at fixed places (the last one overlapping the one
// before), its break and the letter after it checked, and on to the next. Where the next line
// starts then never waits for the line before to be looked at.
template <std::size_t kBlock, typename Block>
inline std::size_t base64Run(const char* in, std::size_t available, unsigned char* out,
                             std::size_t& produced, Block block) {
    std::size_t pos = 0;
    std::size_t lineStart = 0;
    produced = 0;
    while (pos + kBlock + 1 <= available) {
        const std::uint64_t invalid = block(in + pos, out + produced);
        const std::size_t valid = invalid == 0 ? kBlock : __builtin_ctzll(invalid);
        pos += valid / 4 * 4;
        produced += valid / 4 * 3;
        if (valid == kBlock) {
            continue;
        }
        const std::size_t next = valid % 4 == 0 ? lineBreakEnd(in, pos, available) : 0;
        if (next == 0) {
            break;
        }
        const std::size_t length = pos - lineStart;
        const std::size_t breakLength = next - pos;
        pos = lineStart = next;
        if (length < kBlock) {
            continue;
        }
        const std::size_t stride = length + breakLength;
        while (pos + stride + 1 <= available) {
            std::uint64_t bad = 0;
            for (std::size_t at = 0; at + kBlock < length; at += kBlock) {
                bad |= block(in + pos + at, out + produced + at / 4 * 3);
            }
            bad |= block(in + pos + length - kBlock, out + produced + (length - kBlock) / 4 * 3);
            for (std::size_t at = length; at < stride; ++at) {
                bad |= !isLineEnd(in[pos + at]);
            }
            if (bad != 0 || !isBase64Letter(in[pos + stride])) {
                break;  // looked at block by block above
            }
            pos = lineStart = pos + stride;
            produced += length / 4 * 3;
        }
    }
    return pos;
}

#if QUILLMOOR_VECTOR_DECODE

// The loop above compiled for each level, with the level's block inlined into it.
QUILLMOOR_AVX2 __attribute__((flatten)) std::size_t base64RunAvx2(const char* in,
                                                                  std::size_t available,
                                                                  unsigned char* out,
                                                                  std::size_t& produced) {
    return base64Run<32>(in, available, out, produced, base64BlockAvx2);
}

QUILLMOOR_AVX512 __attribute__((flatten)) std::size_t base64RunAvx512(const char* in,
                                                                      std::size_t available,
                                                                      unsigned char* out,
                                                                      std::size_t& produced) {
    return base64Run<64>(in, available, out, produced, base64BlockAvx512);
}

#endif

}  // namespace

VectorLevel vectorLevel() {
#if QUILLMOOR_VECTOR_DECODE
    static const VectorLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("bmi") &&
            __builtin_cpu_supports("bmi2")) {
            return VectorLevel::kAvx512;
        }
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")) {
            return VectorLevel::kAvx2;
        }
        return VectorLevel::kScalar;
    }();
    return level;
#else
    return VectorLevel::kScalar;
#endif
}

std::size_t decodeUuFullLines(VectorLevel level, const char* in, std::size_t available,
                              std::size_t maxLines, unsigned char* out, std::size_t& lines) {
#if QUILLMOOR_VECTOR_DECODE
    if (level == VectorLevel::kAvx512) {
        return uuFullLinesAvx512(in, available, maxLines, out, lines);
    }
    if (level == VectorLevel::kAvx2) {
        return uuFullLinesAvx2(in, available, maxLines, out, lines);
    }
#endif
    (void)level, (void)in, (void)available, (void)maxLines, (void)out;
    lines = 0;
    return 0;
}

std::size_t decodeBase64Run(VectorLevel level, const char* in, std::size_t available,
                            unsigned char* out, std::size_t& produced) {
#if QUILLMOOR_VECTOR_DECODE
    if (level == VectorLevel::kAvx512) {
        return base64RunAvx512(in, available, out, produced);
    }
    if (level == VectorLevel::kAvx2) {
        return base64RunAvx2(in, available, out, produced);
    }
#endif
    (void)level, (void)in, (void)available, (void)out;
    produced = 0;
    return 0;
}

}  // namespace quillmoor::decode
