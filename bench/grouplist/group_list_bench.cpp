// A server's whole group list fetched with LIST from the test news server over loopback,
// sorted and written to its groups file: 15,000 to 120,000 groups in random order, as large
// servers list them. The time must grow as n log n; the goal for 120,000 groups is under
// 2 seconds. The sorting alone is timed beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "grouplist/group_list_retrieval.h"
#include "grouplist/groups_file.h"
#include "grouplist/sorted_name_list.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"

namespace {

using namespace quillmoor;

constexpr std::uint32_t kSeed = 20240601;  // fixed: the same list every run

// Time per n log2 n: flat across the sizes when the time grows as n log n.
benchmark::Counter perNLogN(std::size_t count) {
    const double n = static_cast<double>(count);
    return benchmark::Counter(n * std::log2(n), benchmark::Counter::kIsIterationInvariantRate |
                                                    benchmark::Counter::kInvert);
}

// Nobody watches: the benchmark times the work alone.
class SilentView final : public grouplist::RetrievalView {
public:
    void setStatus(const std::string&) override {}
    void setSoFar(const std::string&) override {}
    void setLastGroup(const std::string&) override {}
    void stopTimer() override {}
    void reportNoConnection(const std::string&) override {}
    void showWarning(const std::string&) override {}
    void close() override {}
};

void fetchSortWrite(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    test::TestNewsServer server;
    server.setListLines(test::TestNewsServer::shuffledGroupLines(count, kSeed));
    if (!server.start()) {
        state.SkipWithError("test news server did not start");
        return;
    }
    test::TempDir dir;
    const std::string file = grouplist::groupsFilePath(dir.path(), server.address());
    SilentView view;
    for (auto _ : state) {
        // No file: the whole list every time, as on the first fetch.
        std::remove(file.c_str());
        grouplist::RetrievalState retrieval;
        const auto outcome =
            grouplist::GroupListRetrieval(server.address(), dir.path(), retrieval, view).run();
        if (outcome != grouplist::RetrievalOutcome::Written) {
            state.SkipWithError("the list was not written");
            return;
        }
    }
    state.SetComplexityN(state.range(0));
    state.counters["s/(n lg n)"] = perNLogN(count);
    state.counters["groups/s"] = benchmark::Counter(static_cast<double>(count),
                                                    benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(fetchSortWrite)
    ->RangeMultiplier(2)
    ->Range(15000, 120000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oNLogN);

// The names as the retrieval cuts and lowers them, inserted in arrival order.
void sortNames(benchmark::State& state) {
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<std::string> names;
    for (auto& line : test::TestNewsServer::shuffledGroupLines(count, kSeed)) {
        line.resize(line.find(' '));
        grouplist::lowercaseInPlace(line);
        names.push_back(std::move(line));
    }
    for (auto _ : state) {
        // The names are handed over as the retrieval hands them, without a copy.
        state.PauseTiming();
        auto arriving = names;
        auto sorted = std::make_unique<grouplist::SortedNameList>();
        state.ResumeTiming();
        for (auto& name : arriving) {
            sorted->insert(std::move(name));
        }
        benchmark::DoNotOptimize(sorted->size());
        state.PauseTiming();
        sorted.reset();
        arriving.clear();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
    state.counters["s/(n lg n)"] = perNLogN(count);
}
BENCHMARK(sortNames)
    ->RangeMultiplier(2)
    ->Range(15000, 120000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oNLogN);

}  // namespace
