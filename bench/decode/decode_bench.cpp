// Decoding speed of the uudecode routine and the base64 decoder over sizes from 1 to 32 MB,
// so that both the rate and its linearity in the size show.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "decode/base64_decoder.h"
#include "decode/uu_decoder.h"
#include "support/encoders.h"

namespace {

void BM_Uudecode(benchmark::State& state) {
    const std::string text = quillmoor::test::uuFile(
        "bench.bin", quillmoor::test::randomBytes(static_cast<std::size_t>(state.range(0)), 42));
    // The decoder hands its output on in pieces (to the file, in the program); here the
    // pieces are only looked at, so the figure is the decoding alone.
    std::size_t seen = 0;
    for (auto _ : state) {
        std::size_t cursor = 0;
        benchmark::DoNotOptimize(quillmoor::decode::uudecode(
            text, cursor, quillmoor::decode::UuAlphabet::kUu,
            [&seen](std::string_view bytes) { seen += static_cast<unsigned char>(bytes[0]); }));
    }
    benchmark::DoNotOptimize(seen);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Uudecode)->RangeMultiplier(4)->Range(1 << 20, 32 << 20)->Unit(benchmark::kMillisecond);

void BM_Base64(benchmark::State& state) {
    const std::string text = quillmoor::test::base64(
        quillmoor::test::randomBytes(static_cast<std::size_t>(state.range(0)), 42));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillmoor::decode::decodeBase64(text).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64)->RangeMultiplier(4)->Range(1 << 20, 32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
