// fetchBody over loopback from the test news server: bodies of 2, 8 and 20 MB of 61-character
// lines, as uuencoded posts have. The time must grow linearly with the size; the goal for
// 20 MB is 200 MB/s or more.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>

#include "net/nntp_connection.h"
#include "support/test_news_server.h"

namespace {

constexpr const char* kGroup = "alt.binaries.bench";

std::string bodyOf(std::size_t bytes) {
    std::mt19937 random(1234);  // fixed seed: the same body every run
    std::string body;
    body.reserve(bytes + 64);
    while (body.size() < bytes) {
        body += 'M';
        for (int i = 0; i < 60; ++i) {
            body += static_cast<char>(' ' + 1 + random() % 63);
        }
        body += '\n';
    }
    return body;
}

void fetchBody(benchmark::State& state) {
    const auto bytes = static_cast<std::size_t>(state.range(0)) * 1000 * 1000;
    quillmoor::test::TestNewsServer server;
    const std::string body = bodyOf(bytes);
    const int lines = static_cast<int>(body.size() / 62);
    server.addSimpleArticle(kGroup, 1, "bench", body);
    if (!server.start()) {
        state.SkipWithError("test news server did not start");
        return;
    }
    quillmoor::net::NntpConnection connection(server.address().c_str());
    if (connection.connect() != 1 || !connection.selectGroup(kGroup)) {
        state.SkipWithError("no connection to the test news server");
        return;
    }
    std::size_t received = 0;
    for (auto _ : state) {
        auto text = connection.fetchBody(1, lines, [](float, int, int) { return 1; });
        if (!text) {
            state.SkipWithError("fetchBody failed");
            return;
        }
        received = text->size();
        benchmark::DoNotOptimize(text->data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * received));
    state.SetComplexityN(static_cast<std::int64_t>(received));
    state.counters["MB/s"] = benchmark::Counter(static_cast<double>(received) / 1e6,
                                                benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(fetchBody)
    ->Arg(2)
    ->Arg(8)
    ->Arg(20)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

}  // namespace
