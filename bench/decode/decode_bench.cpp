// Decoding speed of the uudecode routine and the base64 decoder over sizes from 1 to 32 MB,
// so that both the rate and its linearity in the size show.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "decode/base64_decoder.h"
#include "decode/uu_decoder.h"

namespace {

std::string randomBytes(std::size_t size) {
    std::mt19937_64 random(42);
    std::string out(size, '\0');
    for (char& c : out) {
        c = static_cast<char>(random() & 0xFF);
    }
    return out;
}

std::string uuencoded(const std::string& data) {
    auto put = [](unsigned v) { return v == 0 ? '`' : static_cast<char>(32 + v); };
    std::string out = "begin 644 bench.bin\r\n";
    for (std::size_t at = 0; at < data.size(); at += 45) {
        const std::size_t n = std::min<std::size_t>(45, data.size() - at);
        out += put(static_cast<unsigned>(n));
        for (std::size_t g = 0; g < n; g += 3) {
            unsigned v = 0;
            for (std::size_t k = 0; k < 3; ++k) {
                v = v << 8 | (g + k < n ? static_cast<unsigned char>(data[at + g + k]) : 0);
            }
            for (int shift = 18; shift >= 0; shift -= 6) {
                out += put(v >> shift & 63);
            }
        }
        out += "\r\n";
    }
    return out + "`\r\nend\r\n";
}

std::string base64(const std::string& data) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < data.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, data.size() - i);
        unsigned v = 0;
        for (std::size_t k = 0; k < 3; ++k) {
            v = v << 8 | (k < n ? static_cast<unsigned char>(data[i + k]) : 0);
        }
        out += kAlphabet[v >> 18 & 63];
        out += kAlphabet[v >> 12 & 63];
        out += n > 1 ? kAlphabet[v >> 6 & 63] : '=';
        out += n > 2 ? kAlphabet[v & 63] : '=';
        if (i % 57 == 54) {
            out += "\r\n";
        }
    }
    return out + "\r\n";
}

void BM_Uudecode(benchmark::State& state) {
    const std::string text = uuencoded(randomBytes(static_cast<std::size_t>(state.range(0))));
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
    const std::string text = base64(randomBytes(static_cast<std::size_t>(state.range(0))));
    for (auto _ : state) {
        benchmark::DoNotOptimize(quillmoor::decode::decodeBase64(text).size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64)->RangeMultiplier(4)->Range(1 << 20, 32 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
