// The decoded-file history at the size it reaches after years of harvesting: loading
// 1,000,000 entries, and one repost decision against them.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "decode/decode_history.h"

namespace {

const std::string& historyFile() {
    static const std::string path = [] {
        char pattern[] = "/tmp/quillmoor-history-XXXXXX";
        const int fd = mkstemp(pattern);
        std::FILE* out = fdopen(fd, "w");
        for (int i = 0; i < 1000000; ++i) {
            std::fprintf(out, "%d 14Dec1999 Holiday Picture Number %07d.jpg\n", 1000 + i * 37, i);
        }
        std::fclose(out);
        return std::string(pattern);
    }();
    return path;
}

void BM_LoadMillionEntryHistory(benchmark::State& state) {
    const std::string& file = historyFile();  // written once, outside the timing
    for (auto _ : state) {
        quillmoor::decode::DecodeHistory history(file);
        history.loadHistory();
        benchmark::DoNotOptimize(history.count());
    }
}
BENCHMARK(BM_LoadMillionEntryHistory)->Unit(benchmark::kMillisecond);

void BM_RepostTestAgainstMillionEntries(benchmark::State& state) {
    quillmoor::decode::DecodeHistory history(historyFile());
    history.loadHistory();
    int i = 0;
    std::size_t hits = 0;
    for (auto _ : state) {
        // Alternates a name that is there (in other letter case) with one that is not.
        char name[64];
        std::snprintf(name, sizeof name, "HOLIDAY picture number %07d.JPG", (i * 7919) % 1000000);
        const std::uint32_t size = (i & 1) ? 1000u + ((i * 7919) % 1000000) * 37u : 7u;
        hits += history.isRepost(quillmoor::decode::Item(size, name));
        ++i;
    }
    benchmark::DoNotOptimize(hits);
    state.counters["entries"] = static_cast<double>(history.count());
}
BENCHMARK(BM_RepostTestAgainstMillionEntries)->Unit(benchmark::kMicrosecond);

}  // namespace
