// Reading and writing a large download list: the configuration is saved after every group
// and every tenth file of a run, so its cost is paid often.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <string>

#include "core/configuration.h"

namespace {

using namespace quillmoor::core;

// Builds `servers` servers with `groups` groups each, every group with its own name and article
// number; 10 servers by 1000 groups gives 10,000 group entries.
void fill(Settings& settings, int servers, int groups) {
    for (int s = 0; s < servers; ++s) {
        auto server = std::make_unique<ServerEntry>();
        SetServerLine(*server, "news" + std::to_string(s) + ".example,user,");
        for (int g = 0; g < groups; ++g) {
            auto group = std::make_unique<GroupEntry>();
            group->name = "alt.binaries.group" + std::to_string(g);
            group->nextArticle = 1000000 + g;
            AddGroup(*server, std::move(group));
        }
        AddServer(settings, std::move(server));
    }
}

// The process id keeps benchmark runs that overlap from sharing one file.
std::string benchPath() {
    return "/tmp/quillmoor-bench-" + std::to_string(::getpid()) + ".cfg";
}

void BM_WriteConfiguration(benchmark::State& state) {
    Settings settings;
    fill(settings, 10, static_cast<int>(state.range(0)));
    const std::string path = benchPath();
    for (auto _ : state) {
        benchmark::DoNotOptimize(WriteConfiguration(settings, path));
    }
    ::unlink(path.c_str());
    // Items are groups: 10 servers times range(0) groups per pass, so an argument of 1000 counts
    // 10,000 per iteration.
    state.SetItemsProcessed(state.iterations() * 10 * state.range(0));
}
BENCHMARK(BM_WriteConfiguration)->Arg(10)->Arg(1000);

void BM_ReadConfiguration(benchmark::State& state) {
    Settings settings;
    fill(settings, 10, static_cast<int>(state.range(0)));
    const std::string path = benchPath();
    // The file is written once before timing, so only reading is measured, and each pass reads
    // into an empty Settings.
    WriteConfiguration(settings, path);
    for (auto _ : state) {
        Settings read;
        benchmark::DoNotOptimize(ReadConfiguration(read, path));
    }
    ::unlink(path.c_str());
    state.SetItemsProcessed(state.iterations() * 10 * state.range(0));
}
BENCHMARK(BM_ReadConfiguration)->Arg(10)->Arg(1000);

}  // namespace
