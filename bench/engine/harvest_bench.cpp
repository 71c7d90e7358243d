// A whole harvest of one group from the test news server over loopback: articles carrying
// 146,000 bytes each, uuencoded (about 200 KB of text) or yEnc-encoded (about 150 KB), bandwidth
// limit off. The server runs in a child process so that
// the figures (CPU seconds, peak memory) are the harvest's own.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "core/log.h"
#include "core/tree_from_settings.h"
#include "engine/download_controller.h"
#include "support/encoders.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"

namespace {

using namespace quillmoor;

// Drops all status, warnings and tones and skips saving; its one effect is clearing Running when
// the download finishes, through a reference to the run state, which must outlive the host.
class QuietHost final : public engine::Host {
public:
    explicit QuietHost(engine::RunState& state) : state_(state) {}
    void setStatus(engine::StatusField, const std::string&) override {}
    void downloadFinished() override { state_.Running = 0; }
    void saveConfiguration() override {}
    void showWarning(const std::string&) override {}
    void tone(int, int) override {}

private:
    engine::RunState& state_;
};

// Used both to count and to serve, so the byte count matches what the server sends.
std::string encodedFile(bool yenc, const std::string& name, const std::string& data) {
    return yenc ? test::yencFile(name, data) : test::uuFile(name, data);
}

// Starts a server with `count` articles in a child process; returns its port through a pipe.
pid_t startServer(int count, bool yenc, int& port, std::size_t& textBytes) {
    // The server's port is only known after it starts in the child, so a pipe carries it back to
    // the parent.
    int channel[2];
    if (::pipe(channel) != 0) {
        return -1;
    }
    // Fixed seed: every article holds the same 146,000 bytes on every run.
    std::mt19937 random(42);
    std::string data(146000, '\0');
    for (char& byte : data) {
        byte = static_cast<char>(random() & 0xff);
    }
    textBytes = 0;
    // Counted in the parent before forking, at the cost of encoding each file once more, so the
    // benchmark can report encoded bytes.
    for (int n = 1; n <= count; ++n) {
        textBytes += encodedFile(yenc, "file" + std::to_string(n) + ".bin", data).size();
    }
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        test::TestNewsServer server;
        server.addGroup("alt.binaries.bench");
        for (int n = 1; n <= count; ++n) {
            // Each file differs in its name, so none is a repost.
            const std::string name = "file" + std::to_string(n) + ".bin";
            server.addSimpleArticle("alt.binaries.bench", static_cast<std::uint32_t>(n), name,
                                    encodedFile(yenc, name, data));
        }
        // After writing the port the child sleeps in pause() until the parent's SIGTERM; _exit
        // leaves without running the destructors and exit handlers copied by fork.
        server.start();
        const int serverPort = server.port();
        if (::write(channel[1], &serverPort, sizeof serverPort) != sizeof serverPort) {
            ::_exit(1);
        }
        ::pause();
        ::_exit(0);
    }
    ::close(channel[1]);
    // A short read, as when the child exits before writing, leaves port 0, which the caller treats
    // as failure.
    if (::read(channel[0], &port, sizeof port) != sizeof port) {
        port = 0;
    }
    ::close(channel[0]);
    // -1 when the pipe or fork fails; the caller rejects any value of 0 or below.
    return child;
}

// RUSAGE_SELF covers this process only, so the server child's work stays out of the figure.
double cpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // User plus system time, e.g. 1 s 600,000 µs user and 0 s 500,000 µs system give 1 + 1.1 = 2.1
    // seconds.
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void BM_HarvestGroup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool yenc = state.range(1) != 0;
    state.SetLabel(yenc ? "yEnc" : "uuencode");
    int port = 0;
    std::size_t textBytes = 0;
    const pid_t server = startServer(count, yenc, port, textBytes);
    if (server <= 0 || port == 0) {
        state.SkipWithError("the test news server did not start");
        return;
    }
    // Each pass moves into its own temporary directory; the old path is restored before the
    // TempDir goes out of scope at the end of the pass.
    const auto previous = std::filesystem::current_path();
    double cpu = 0;
    for (auto _ : state) {
        // Building the directory, settings and tree is left out of the timing.
        state.PauseTiming();
        test::TempDir dir;
        std::filesystem::current_path(dir.path());
        std::filesystem::create_directories(dir.file("out"));
        core::Settings settings;
        settings.OutputDir = dir.file("out") + "/";
        // 0 turns the bandwidth limit off.
        settings.BandWidthLimit = 0;
        auto entry = std::make_unique<core::ServerEntry>();
        entry->address = "127.0.0.1:" + std::to_string(port);
        auto group = std::make_unique<core::GroupEntry>();
        group->name = "alt.binaries.bench";
        core::AddGroup(*entry, std::move(group));
        core::AddServer(settings, std::move(entry));
        core::DownloadTree tree;
        core::populateTree(tree, settings);
        engine::RunState run;
        QuietHost host(run);
        // Running must be 1 before the controller starts; QuietHost clears it in downloadFinished.
        run.Running = 1;
        const double cpuBefore = cpuSeconds();
        state.ResumeTiming();

        // The whole harvest of the group runs within this call.
        engine::RunDownloadController({&host, &tree, &settings, &run, &core::systemClock()});

        state.PauseTiming();
        cpu += cpuSeconds() - cpuBefore;
        // Fewer extracted files than articles marks the result invalid rather than reporting a
        // partial harvest.
        if (run.statistics.runExtracted != count) {
            state.SkipWithError("not every article was decoded");
        }
        std::filesystem::current_path(previous);
        state.ResumeTiming();
    }
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    // Read after the loop, ru_maxrss is the process's peak resident size, in kilobytes on Linux,
    // hence the division by 1024 for MB.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    state.SetBytesProcessed(static_cast<std::int64_t>(textBytes) * state.iterations());
    state.counters["cpu_s"] = cpu / static_cast<double>(state.iterations());
    state.counters["peak_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    // A fixed reference rate printed beside the measured one.
    state.counters["target_MBps"] = 100;
}
// One iteration per case, with wall-clock time since the server works in another process.
BENCHMARK(BM_HarvestGroup)
    ->ArgNames({"articles", "yenc"})
    ->Args({2000, 0})
    ->Args({2000, 1})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
