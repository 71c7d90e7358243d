// Decoding speed of the uudecode routine and the base64 decoder over sizes from 1 to 32 MB,
// so that both the rate and its linearity in the size show.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "decode/base64_decoder.h"
#include "decode/uu_decoder.h"
#include "decode/vector_decode.h"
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

// The vector kernels alone over a megabyte of lines, at each level the processor runs (0 AVX2,
// 1 AVX-512): the decoders' inner loops without their line handling around them.
using quillmoor::decode::VectorLevel;

VectorLevel levelOf(const benchmark::State& state) {
    return state.range(0) == 0 ? VectorLevel::kAvx2 : VectorLevel::kAvx512;
}

void BM_UuFullLinesKernel(benchmark::State& state) {
    const VectorLevel level = levelOf(state);
    if (quillmoor::decode::vectorLevel() < level) {
        state.SkipWithError("level not available");
        return;
    }
    const std::string text =
        quillmoor::test::uuLines(quillmoor::test::randomBytes(1 << 20, 42), 45) + "`\r\n";
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::size_t lines = 0;
        benchmark::DoNotOptimize(quillmoor::decode::decodeUuFullLines(
            level, text.data(), text.size(), text.size(),
            reinterpret_cast<unsigned char*>(out.data()), lines));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_UuFullLinesKernel)->Arg(0)->Arg(1);

void BM_Base64RunKernel(benchmark::State& state) {
    const VectorLevel level = levelOf(state);
    if (quillmoor::decode::vectorLevel() < level) {
        state.SkipWithError("level not available");
        return;
    }
    const std::string text = quillmoor::test::base64(quillmoor::test::randomBytes(1 << 20, 42));
    std::string out(text.size(), '\0');
    for (auto _ : state) {
        std::size_t produced = 0;
        benchmark::DoNotOptimize(quillmoor::decode::decodeBase64Run(
            level, text.data(), text.size(), reinterpret_cast<unsigned char*>(out.data()),
            produced));
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64RunKernel)->Arg(0)->Arg(1);

}  // namespace
