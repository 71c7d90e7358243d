#include "decode/vector_decode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLMOOR_VECTOR_DECODE 1
#endif

namespace quillmoor::decode {

#if QUILLMOOR_VECTOR_DECODE

namespace {

#define QUILLMOOR_AVX2 __attribute__((target("avx2,bmi")))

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

QUILLMOOR_AVX2 inline __m256i load(const char* p) {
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

}  // namespace

bool vectorDecodeAvailable() {
    static const bool available = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
    return available;
}

QUILLMOOR_AVX2 std::size_t decodeUuFullLines(const char* in, std::size_t available,
                                             std::size_t maxLines, unsigned char* out,
                                             std::size_t& lines) {
    // The 64 characters after the count: the line's 60, its line end and up to 3 more.
    constexpr std::uint32_t kDataInSecond = (1u << 28) - 1;
    std::size_t s = 0;
    lines = 0;
    while (lines < maxLines && s + 65 <= available && in[s] == 'M') {
        const __m256i first = load(in + s + 1);
        const __m256i second = load(in + s + 33);
        const std::uint32_t endsSecond = lineEndMask(second);
        // Bits 28 up of the second mask are the line end and what follows it.
        const std::uint32_t after = endsSecond >> 28;
        if (lineEndMask(first) != 0 || (endsSecond & kDataInSecond) != 0 || !(after & 1) ||
            after == 0xF) {
            break;
        }
        storePacked(out, packSextets(uuValues(first)));
        storePacked(out + 24, packSextets(uuValues(second)));
        out += 45;
        ++lines;
        s += 61 + _tzcnt_u32(~after);
    }
    return s;
}

QUILLMOOR_AVX2 std::size_t decodeBase64Run(const char* in, std::size_t available,
                                           unsigned char* out) {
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
    const __m256i slash = _mm256_set1_epi8('/');
    std::size_t pos = 0;
    while (pos + 33 <= available) {
        const __m256i c = load(in + pos);
        const __m256i high = _mm256_and_si256(_mm256_srli_epi16(c, 4), nibble);
        const __m256i classes =
            _mm256_and_si256(_mm256_shuffle_epi8(lowClasses, _mm256_and_si256(c, nibble)),
                             _mm256_shuffle_epi8(highClasses, high));
        const std::uint32_t invalid = ~static_cast<std::uint32_t>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(classes, _mm256_setzero_si256())));
        const __m256i offset =
            _mm256_shuffle_epi8(offsets, _mm256_add_epi8(_mm256_cmpeq_epi8(c, slash), high));
        storePacked(out, packSextets(_mm256_add_epi8(c, offset)));
        const std::size_t groups = invalid == 0 ? 8 : _tzcnt_u32(invalid) / 4;
        pos += groups * 4;
        out += groups * 3;
        if (groups < 8) {
            break;
        }
    }
    return pos;
}

#else

bool vectorDecodeAvailable() {
    return false;
}

std::size_t decodeUuFullLines(const char*, std::size_t, std::size_t, unsigned char*,
                              std::size_t& lines) {
    lines = 0;
    return 0;
}

std::size_t decodeBase64Run(const char*, std::size_t, unsigned char*) {
    return 0;
}

#endif

}  // namespace quillmoor::decode
