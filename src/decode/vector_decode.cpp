#include "decode/vector_decode.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define QUILLMOOR_VECTOR_DECODE 1
#endif

namespace quillmoor::decode {

#if QUILLMOOR_VECTOR_DECODE

namespace {

// Four 6-bit values per 32-bit lane, first value in the lowest byte, become the three bytes
// they encode in the lane's lowest 24 bits, first byte highest; then the lanes' bytes are put
// in order in the low 12 bytes.
__attribute__((target("ssse3"))) inline __m128i packSextets(__m128i values) {
    const __m128i pairs = _mm_maddubs_epi16(values, _mm_set1_epi32(0x01400140));
    const __m128i lanes = _mm_madd_epi16(pairs, _mm_set1_epi32(0x00011000));
    return _mm_shuffle_epi8(lanes,
                            _mm_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1));
}

__attribute__((target("ssse3"))) inline __m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

__attribute__((target("ssse3"))) inline void store(unsigned char* p, __m128i v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v);
}

}  // namespace

bool vectorDecodeAvailable() {
    static const bool available = __builtin_cpu_supports("ssse3");
    return available;
}

__attribute__((target("ssse3"))) bool decodeUuGroups(const char* in, unsigned groups,
                                                     unsigned char* out) {
    const __m128i space = _mm_set1_epi8(' ');
    const __m128i limit = _mm_set1_epi8(64);
    const __m128i six = _mm_set1_epi8(63);
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    unsigned lineEnds = 0;
    unsigned chars = groups * 4;
    for (;; in += 16, out += 12) {
        const __m128i c = load(in);
        const __m128i v = _mm_sub_epi8(c, space);
        // " " to "`" give 0 to 64, which the mask turns into 0 to 63; all else gives 0.
        const __m128i inRange = _mm_cmpeq_epi8(_mm_min_epu8(v, limit), v);
        store(out, packSextets(_mm_and_si128(_mm_and_si128(v, six), inRange)));
        const unsigned ends = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(c, cr), _mm_cmpeq_epi8(c, lf))));
        if (chars <= 16) {
            lineEnds |= ends & ((1u << chars) - 1);
            break;
        }
        lineEnds |= ends;
        chars -= 16;
    }
    return lineEnds != 0;
}

__attribute__((target("ssse3"))) std::size_t decodeBase64Blocks(const char* in, std::size_t blocks,
                                                                unsigned char* out) {
    auto between = [](__m128i c, char low, char high) {
        return _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8(static_cast<char>(low - 1))),
                             _mm_cmplt_epi8(c, _mm_set1_epi8(static_cast<char>(high + 1))));
    };
    std::size_t done = 0;
    for (; done < blocks; ++done, in += 16, out += 12) {
        const __m128i c = load(in);
        // Bytes of 128 and up are negative here and fall outside every range.
        const __m128i upper = between(c, 'A', 'Z');
        const __m128i lower = between(c, 'a', 'z');
        const __m128i digit = between(c, '0', '9');
        const __m128i plus = _mm_cmpeq_epi8(c, _mm_set1_epi8('+'));
        const __m128i slash = _mm_cmpeq_epi8(c, _mm_set1_epi8('/'));
        const __m128i valid = _mm_or_si128(
            _mm_or_si128(_mm_or_si128(upper, lower), _mm_or_si128(digit, plus)), slash);
        if (_mm_movemask_epi8(valid) != 0xFFFF) {
            break;
        }
        // The amount each class of character lies above its value.
        const __m128i shift =
            _mm_or_si128(_mm_or_si128(_mm_and_si128(upper, _mm_set1_epi8(-'A')),
                                      _mm_and_si128(lower, _mm_set1_epi8(26 - 'a'))),
                         _mm_or_si128(_mm_or_si128(_mm_and_si128(digit, _mm_set1_epi8(52 - '0')),
                                                   _mm_and_si128(plus, _mm_set1_epi8(62 - '+'))),
                                      _mm_and_si128(slash, _mm_set1_epi8(63 - '/'))));
        store(out, packSextets(_mm_add_epi8(c, shift)));
    }
    return done;
}

#else

bool vectorDecodeAvailable() {
    return false;
}

bool decodeUuGroups(const char*, unsigned, unsigned char*) {
    return true;
}

std::size_t decodeBase64Blocks(const char*, std::size_t, unsigned char*) {
    return 0;
}

#endif

}  // namespace quillmoor::decode
