// The yEnc kernels: a block of characters gives masks of "=", CR, LF and of "y" one place on;
// the escaped characters lose 64 more than the rest, and the kept ones are packed together.

#include <array>
#include <cstdint>

#include "decode/vector_decode.h"

#if defined(__x86_64__)
#include <immintrin.h>
// QUILLMOOR_YENC_VECTOR is set only on x86-64. Elsewhere the kernels are not built, and
// decodeYencRun returns 0 with nothing produced.
#define QUILLMOOR_YENC_VECTOR 1
#endif

namespace quillmoor::decode {

namespace {

#if QUILLMOOR_YENC_VECTOR

// The target attributes let each kernel use its instruction set without the build enabling it
// everywhere. yencVectorLevel decides which of them may run on this processor.
#define QUILLMOOR_YENC_SSSE3 __attribute__((target("ssse3,popcnt")))
#define QUILLMOOR_YENC_AVX2 __attribute__((target("avx2,bmi,popcnt")))
#define QUILLMOOR_YENC_AVX512 __attribute__((target("avx512f,avx512bw,avx512vbmi2,bmi,popcnt")))

// The masks of one block, with the bits of the block's first character at bit 0.
struct BlockMasks {
    std::uint64_t escapes;  // "=" that escape what follows (none of them escaped itself)
    std::uint64_t escaped;  // characters after those, unless a line end
    std::uint64_t keep;     // characters that give a byte
    std::uint64_t stop;     // where the kernel must hand over: a "=y" line or a "=="
};

// `carry`: the block's first character is escaped; `startBit`: it begins a line.
inline BlockMasks classify(std::uint64_t equals, std::uint64_t ends, std::uint64_t ys,
                           std::uint64_t carry, std::uint64_t startBit, unsigned width) {
    // The low `width` bits are set; width 16 gives 0xFFFF. Width 64 is a special case because
    // shifting 1 by 64 is undefined.
    const std::uint64_t all = width == 64 ? ~0ull : (1ull << width) - 1;
    BlockMasks m;
    // An "=" escaped by the previous block's last "=" (carry in bit 0) is data, not an escape.
    // Inside a block a "==" is caught by stop instead.
    m.escapes = equals & ~carry;
    // A stop is found in two ways. Bit i is set when characters i and i+1 are both escapes. It is
    // also set when character i is an escape, character i+1 is "y" and a line end or the line
    // start comes before it. Example: "\r\n=y" has '\n' at bit 1, so ends<<1 sets bit 2; the "="
    // is at bit 2 and ys bit 2 says character 3 is "y", so stop is bit 2.
    m.stop = (m.escapes & (m.escapes >> 1)) | (m.escapes & ys & ((ends << 1) | startBit));
    // A CR or LF after an "=" is not treated as escaped. Shifts past the block width are dropped
    // by `all`.
    m.escaped = ((m.escapes << 1) | carry) & ~ends & all;
    m.keep = ~(m.escapes | ends) & all;
    if (m.stop) {
        // Only the characters before the stop count; the state there is clean (see callers).
        m.keep &= (1ull << __builtin_ctzll(m.stop)) - 1;
    }
    return m;
}

QUILLMOOR_YENC_AVX512 std::size_t yencRunAvx512(const char* in, std::size_t available,
                                                bool lineStart, unsigned char* out,
                                                std::size_t& produced) {
    const __m512i equalsSign = _mm512_set1_epi8('=');
    const __m512i cr = _mm512_set1_epi8('\r');
    const __m512i lf = _mm512_set1_epi8('\n');
    const __m512i y = _mm512_set1_epi8('y');
    // Every character loses 42 and escaped ones lose 64 more, with byte arithmetic wrapping modulo
    // 256.
    const __m512i offset = _mm512_set1_epi8(42);
    const __m512i escapeOffset = _mm512_set1_epi8(64);
    std::uint64_t carry = 0;
    std::uint64_t startBit = lineStart ? 1 : 0;
    unsigned char* o = out;
    std::size_t s = 0;
    // The shifted second load reads one character past the block, so a 64-character block needs 65
    // available. Fewer than 65 characters returns 0 with nothing produced.
    while (s + 65 <= available) {
        const __m512i c = _mm512_loadu_si512(in + s);
        // `next` starts one character later, so bit i of its "y" mask means character i+1 is "y".
        const __m512i next = _mm512_loadu_si512(in + s + 1);
        const std::uint64_t ends = _mm512_cmpeq_epi8_mask(c, cr) | _mm512_cmpeq_epi8_mask(c, lf);
        const BlockMasks m = classify(_mm512_cmpeq_epi8_mask(c, equalsSign), ends,
                                      _mm512_cmpeq_epi8_mask(next, y), carry, startBit, 64);
        __m512i v = _mm512_sub_epi8(c, offset);
        v = _mm512_mask_sub_epi8(v, m.escaped, v, escapeOffset);
        // The store always writes 64 bytes and only the first popcount of them count. This means
        // `out` needs 64 bytes of room at `o` for every block.
        _mm512_storeu_si512(o, _mm512_maskz_compress_epi8(m.keep, v));
        o += __builtin_popcountll(m.keep);
        if (m.stop) {
            produced = static_cast<std::size_t>(o - out);
            return s + static_cast<std::size_t>(__builtin_ctzll(m.stop));
        }
        // An escape in the block's last position makes the next block's first character escaped. A
        // line end there makes the next block start a line.
        carry = m.escapes >> 63;
        startBit = ends >> 63;
        s += 64;
    }
    produced = static_cast<std::size_t>(o - out);
    // An "=" at the very end goes back, to be read with the character it escapes.
    return s - carry;
}

// Shuffle patterns that pack the bytes of an 8-bit mask to the front.
constexpr std::array<std::uint64_t, 256> makePackTable() {
    // For each 8-bit mask, byte k of the pattern holds the index of the mask's k-th set bit. Mask
    // 0b101 gives bytes 0 and 2, so the pattern is 0x0200. The unused bytes are 0.
    std::array<std::uint64_t, 256> table{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        std::uint64_t pattern = 0;
        unsigned at = 0;
        for (unsigned bit = 0; bit < 8; ++bit) {
            if (mask >> bit & 1) {
                pattern |= static_cast<std::uint64_t>(bit) << (8 * at++);
            }
        }
        table[mask] = pattern;
    }
    return table;
}

// The table is built at compile time: 256 patterns of 8 bytes.
constexpr auto kPackTable = makePackTable();

// A byte of 0xFF for every set bit of the mask, 0 elsewhere.
QUILLMOOR_YENC_AVX2 inline __m256i expandBits(std::uint32_t mask) {
    // _mm256_shuffle_epi8 works within each 128-bit lane, and set1_epi32 puts the mask's four
    // bytes in both lanes. That is why indices 0–3 reach mask byte j/8 for every byte j.
    const __m256i spread =
        _mm256_shuffle_epi8(_mm256_set1_epi32(static_cast<int>(mask)),
                            _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2,
                                             2, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3, 3, 3));
    const __m256i bits = _mm256_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    // Each byte tests bit j%8 of its mask byte. For mask bit 9, byte 9 holds mask byte 1, and
    // ANDing with 0x02 equals 0x02, so the byte becomes 0xFF.
    return _mm256_cmpeq_epi8(_mm256_and_si256(spread, bits), bits);
}

// Packs the kept bytes of one 16-byte lane, eight at a time, to `o`; returns the new end.
QUILLMOOR_YENC_SSSE3 inline unsigned char* packLane(__m128i lane, unsigned keep, unsigned char* o) {
    const unsigned low = keep & 0xFF, high = keep >> 8 & 0xFF;
    // The high half adds 8 to each pattern byte so it indexes the lane's upper eight bytes.
    // Pattern bytes are at most 7, so no carry crosses bytes.
    const __m128i order =
        _mm_set_epi64x(static_cast<long long>(kPackTable[high] + 0x0808080808080808ull),
                       static_cast<long long>(kPackTable[low]));
    const __m128i packed = _mm_shuffle_epi8(lane, order);
    // Each store writes 8 bytes. The second store starts after the first half's popcount, so it
    // overwrites the first store's unused bytes. `o` needs 8 bytes of room for each store.
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), packed);
    o += __builtin_popcount(low);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_unpackhi_epi64(packed, packed));
    return o + __builtin_popcount(high);
}

QUILLMOOR_YENC_AVX2 inline std::uint32_t mask32(__m256i c, char value) {
    return static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_cmpeq_epi8(c, _mm256_set1_epi8(value))));
}

QUILLMOOR_YENC_AVX2 std::size_t yencRunAvx2(const char* in, std::size_t available, bool lineStart,
                                            unsigned char* out, std::size_t& produced) {
    std::uint64_t carry = 0;
    std::uint64_t startBit = lineStart ? 1 : 0;
    unsigned char* o = out;
    std::size_t s = 0;
    // The 32-character block needs 33 available, for the same one-character look-ahead as the
    // AVX-512 kernel.
    while (s + 33 <= available) {
        const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + s));
        const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + s + 1));
        const std::uint64_t ends = mask32(c, '\r') | mask32(c, '\n');
        const BlockMasks m = classify(mask32(c, '='), ends, mask32(next, 'y'), carry, startBit, 32);
        __m256i v = _mm256_sub_epi8(c, _mm256_set1_epi8(42));
        // The 0xFF bytes from expandBits ANDed with 64 subtract 64 only at escaped positions.
        v = _mm256_sub_epi8(v, _mm256_and_si256(expandBits(static_cast<std::uint32_t>(m.escaped)),
                                                _mm256_set1_epi8(64)));
        const auto keep = static_cast<std::uint32_t>(m.keep);
        // The low 16 bits of keep pack the low lane, and the high 16 bits pack the upper lane
        // right after it.
        o = packLane(_mm256_castsi256_si128(v), keep & 0xFFFF, o);
        o = packLane(_mm256_extracti128_si256(v, 1), keep >> 16, o);
        if (m.stop) {
            produced = static_cast<std::size_t>(o - out);
            return s + static_cast<std::size_t>(__builtin_ctzll(m.stop));
        }
        carry = m.escapes >> 31;
        startBit = ends >> 31;
        s += 32;
    }
    produced = static_cast<std::size_t>(o - out);
    return s - carry;
}

// The same in 16-character blocks, for processors without AVX2.
QUILLMOOR_YENC_SSSE3 inline std::uint32_t mask16(__m128i c, char value) {
    return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(c, _mm_set1_epi8(value))));
}

QUILLMOOR_YENC_SSSE3 inline __m128i expandBits16(std::uint32_t mask) {
    const __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(static_cast<int>(mask)),
                                            _mm_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1,
                                                          1, 1));
    const __m128i bits = _mm_set1_epi64x(static_cast<long long>(0x8040201008040201ull));
    return _mm_cmpeq_epi8(_mm_and_si128(spread, bits), bits);
}

QUILLMOOR_YENC_SSSE3 std::size_t yencRunSsse3(const char* in, std::size_t available,
                                              bool lineStart, unsigned char* out,
                                              std::size_t& produced) {
    std::uint64_t carry = 0;
    std::uint64_t startBit = lineStart ? 1 : 0;
    unsigned char* o = out;
    std::size_t s = 0;
    while (s + 17 <= available) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s));
        const std::uint64_t ends = mask16(c, '\r') | mask16(c, '\n');
        const std::uint64_t equals = mask16(c, '=');
        // With no "=", no line end and no carry, all 16 characters are kept and none is escaped.
        // No stop is possible, since every stop needs an escape. startBit becomes 0 because the
        // last character is not a line end.
        if ((ends | equals | carry) == 0) {
            // Most blocks: nothing escaped, no line end.
            _mm_storeu_si128(reinterpret_cast<__m128i*>(o), _mm_sub_epi8(c, _mm_set1_epi8(42)));
            o += 16;
            startBit = 0;
            s += 16;
            continue;
        }
        const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s + 1));
        const BlockMasks m = classify(equals, ends, mask16(next, 'y'), carry, startBit, 16);
        __m128i v = _mm_sub_epi8(c, _mm_set1_epi8(42));
        v = _mm_sub_epi8(v, _mm_and_si128(expandBits16(static_cast<std::uint32_t>(m.escaped)),
                                          _mm_set1_epi8(64)));
        o = packLane(v, static_cast<unsigned>(m.keep), o);
        if (m.stop) {
            produced = static_cast<std::size_t>(o - out);
            return s + static_cast<std::size_t>(__builtin_ctzll(m.stop));
        }
        carry = m.escapes >> 15;
        startBit = ends >> 15;
        s += 16;
    }
    produced = static_cast<std::size_t>(o - out);
    return s - carry;
}

#endif

}  // namespace

// Detection runs once, through the static local's initialiser. Each level requires exactly the
// features named in its kernel's target attribute, and the widest supported level is tried first.
VectorLevel yencVectorLevel() {
#if QUILLMOOR_YENC_VECTOR
    static const VectorLevel level = [] {
        __builtin_cpu_init();
        if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi") &&
            __builtin_cpu_supports("popcnt")) {
            return VectorLevel::kAvx512;
        }
        if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
            __builtin_cpu_supports("popcnt")) {
            return VectorLevel::kAvx2;
        }
        if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt")) {
            return VectorLevel::kSsse3;
        }
        return VectorLevel::kScalar;
    }();
    return level;
#else
    return VectorLevel::kScalar;
#endif
}

// For kScalar, or when the kernels are not built, this returns 0 with produced 0, leaving all the
// text undecoded.
std::size_t decodeYencRun(VectorLevel level, const char* in, std::size_t available, bool lineStart,
                          unsigned char* out, std::size_t& produced) {
#if QUILLMOOR_YENC_VECTOR
    if (level == VectorLevel::kAvx512) {
        return yencRunAvx512(in, available, lineStart, out, produced);
    }
    if (level == VectorLevel::kAvx2) {
        return yencRunAvx2(in, available, lineStart, out, produced);
    }
    if (level == VectorLevel::kSsse3) {
        return yencRunSsse3(in, available, lineStart, out, produced);
    }
#endif
    (void)level, (void)in, (void)available, (void)lineStart, (void)out;
    produced = 0;
    return 0;
}

}  // namespace quillmoor::decode
