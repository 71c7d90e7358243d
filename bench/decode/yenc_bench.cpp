// yEnc: the kernel at each level over a megabyte of 128-character lines, the whole stream
// decoder (lines, keyword lines, CRC) into /dev/null, and the CRC at each level.

#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <string>

#include "decode/crc32.h"
#include "decode/vector_decode.h"
#include "decode/yenc_decoder.h"
#include "support/encoders.h"

namespace {

using quillmoor::decode::CrcLevel;
using quillmoor::decode::VectorLevel;

// 0 scalar, 1 SSSE3, 2 AVX2, 3 AVX-512.
VectorLevel yencLevelOf(const benchmark::State& state) {
    // The argument is cast straight to the enumeration, so the order 0 to 3 above relies on
    // VectorLevel's values.
    return static_cast<VectorLevel>(state.range(0));
}

// Scalar always passes; any other level is skipped, with the run marked, when yencVectorLevel
// reports that the processor does not reach it, and false tells the caller to return before
// timing.
bool available(benchmark::State& state, VectorLevel level) {
    if (level != VectorLevel::kScalar && quillmoor::decode::yencVectorLevel() < level) {
        state.SkipWithError("level not available");
        return false;
    }
    return true;
}

void BM_YencKernel(benchmark::State& state) {
    const VectorLevel level = yencLevelOf(state);
    if (level == VectorLevel::kScalar) {
        state.SkipWithError("the scalar rules are measured with the stream decoder");
        return;
    }
    if (!available(state, level)) {
        return;
    }
    const std::string text = quillmoor::test::yencLines(quillmoor::test::randomBytes(1 << 20, 42));
    // yEnc decoding never yields more bytes than it reads, so input size is enough; the 64 extra
    // bytes give slack past the end.
    std::string out(text.size() + 64, '\0');
    for (auto _ : state) {
        std::size_t produced = 0;
        benchmark::DoNotOptimize(quillmoor::decode::decodeYencRun(
            level, text.data(), text.size(), true, reinterpret_cast<unsigned char*>(out.data()),
            produced));
    }
    // Throughput counts encoded input bytes, not decoded ones.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YencKernel)->Arg(1)->Arg(2)->Arg(3);

void BM_YencStream(benchmark::State& state) {
    const VectorLevel level = yencLevelOf(state);
    if (!available(state, level)) {
        return;
    }
    // 16 MB of random data, encoded once before timing.
    const std::string text =
        quillmoor::test::yencFile("bench.bin", quillmoor::test::randomBytes(16 << 20, 42));
    // /dev/null takes the output so disk speed stays out of the figure; one descriptor serves
    // every pass and is closed after the loop.
    const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    for (auto _ : state) {
        // A new decoder each pass, so no state carries from one pass to the next; finish() ends
        // the stream and its size is kept from being optimised away.
        quillmoor::decode::YencStreamDecoder decoder(fd, "bench.bin", level);
        decoder.feed(text, true);
        benchmark::DoNotOptimize(decoder.finish().size);
    }
    close(fd);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_YencStream)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// 0 table, 1 carry-less multiply, 2 the same on AVX-512 registers.
void BM_Crc32(benchmark::State& state) {
    // The argument maps straight onto CrcLevel, and crcLevel() gives the highest level the
    // processor has, so a larger request is skipped.
    const auto level = static_cast<CrcLevel>(state.range(0));
    if (quillmoor::decode::crcLevel() < level) {
        state.SkipWithError("level not available");
        return;
    }
    const std::string data = quillmoor::test::randomBytes(1 << 20, 42);
    for (auto _ : state) {
        // Each pass starts from CRC 0 over the same megabyte.
        benchmark::DoNotOptimize(
            quillmoor::decode::crc32Update(level, 0, data.data(), data.size()));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_Crc32)->Arg(0)->Arg(1)->Arg(2);

}  // namespace
