// Storing every part of a post and joining it: each stored part rewrites the index, so the
// cost of a post grows with its number of parts; joining must stay linear in its size.
#include <benchmark/benchmark.h>

#include <string>

#include "decode/part_store.h"
#include "support/temp_dir.h"

namespace {

using namespace quillmoor;

// Stores parts [first, last] of a post of `parts` parts; the joined size, or 0.
std::size_t storeParts(decode::PartStore& store, const std::string& partsDir, int first, int last,
                       int parts, const std::string& body) {
    std::size_t joined = 0;
    for (int n = first; n <= last; ++n) {
        auto text = store.storePart({n, parts, "post.bin", "post.bin"}, body, partsDir, 7);
        joined = text ? text->size() : joined;
    }
    return joined;
}

// Every part of a post stored in turn, or (`joinOnly`) only the last one, which completes the
// post while the others are already in place.
void measurePost(benchmark::State& state, bool joinOnly) {
    const int parts = static_cast<int>(state.range(0));
    const std::size_t partBytes = static_cast<std::size_t>(state.range(1));
    const std::string body(partBytes, 'M');
    const std::int64_t now = 1700000000;
    std::size_t joined = 0;
    for (auto _ : state) {
        state.PauseTiming();
        test::TempDir dir;
        decode::PartStore store([now] { return now; });
        const std::string partsDir = dir.path() + "/";
        if (joinOnly) {
            storeParts(store, partsDir, 1, parts - 1, parts, body);
        }
        state.ResumeTiming();
        joined = storeParts(store, partsDir, joinOnly ? parts : 1, parts, parts, body);
    }
    if (joined != parts * partBytes + 5) {
        state.SkipWithError("the post was not joined");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(parts * partBytes) * state.iterations());
    state.SetComplexityN(parts);
}

void BM_StoreWholePost(benchmark::State& state) {
    measurePost(state, false);
}
BENCHMARK(BM_StoreWholePost)
    ->Args({50, 200000})
    ->Args({200, 200000})
    ->Unit(benchmark::kMillisecond);

// Posts up to 20 MB: beyond 32 MB every allocation is fresh memory from the kernel, and the
// page faults of this machine would be measured instead of the join.
void BM_JoinPost(benchmark::State& state) {
    measurePost(state, true);
}
BENCHMARK(BM_JoinPost)
    ->Args({25, 100000})
    ->Args({50, 100000})
    ->Args({100, 100000})
    ->Args({200, 100000})
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
