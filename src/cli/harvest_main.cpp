// quillmoor-harvest: the harvest without a desktop, for servers, cron and scripts. It works in
// the current directory as the desktop program does.
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "cli/harvest_setup.h"
#include "cli/terminal_host.h"
#include "core/configuration.h"
#include "core/log.h"
#include "core/tree_from_settings.h"
#include "engine/download_controller.h"
#include "net/transport_flags.h"

namespace {

using namespace quillmoor;

// Exit statuses of a harvest run, as printUsage lists them; the setup commands return the kSetup
// statuses instead.
constexpr int kEndedByItself = 0;
constexpr int kStopped = 1;
constexpr int kCouldNotStart = 2;

void printUsage(std::FILE* out) {
    std::fputs(
        "Usage: quillmoor-harvest [--traffic-log]\n"
        "       quillmoor-harvest --groups SERVER [TEXT]\n"
        "       quillmoor-harvest --add-server ADDRESS\n"
        "       quillmoor-harvest --add-group SERVER GROUP... [--cull N] [--next N]\n"
        "       quillmoor-harvest --list\n"
        "Harvests the servers and groups of quillmoor.cfg in the current directory.\n"
        "\n"
        "  --traffic-log  record the traffic with the servers in txrxlog.log\n"
        "  --help         show this text\n"
        "\n"
        "Ctrl+C or SIGTERM stops the run as the Stop button does; a second Ctrl+C ends at once.\n"
        "Exit status: 0 the run ended by itself, 1 it was stopped, 2 it could not start.\n"
        "\n"
        "The download list, without the desktop program:\n"
        "  --groups SERVER [TEXT]  fetch or update the server's group list (its groups file)\n"
        "                          and print the stored names that contain TEXT\n"
        "  --add-server ADDRESS    add a server; the user name and password are asked for\n"
        "  --add-group SERVER GROUP...  add groups to a server (names in lower case);\n"
        "                          --cull N: minimum size, default 25; --next N: the last\n"
        "                          article handled, default 0, -N for the N newest\n"
        "  --list                  show the servers, groups, positions and skip marks\n"
        "These exit with 0 when done, 1 when refused (or stopped), 2 on failure.\n",
        out);
}

bool outputDirectoryExists(std::string directory) {
    // One trailing '/' or backslash is dropped before stat, so "out/" is checked as "out"; an
    // empty name counts as missing.
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) {
        directory.pop_back();
    }
    struct stat info {};
    return !directory.empty() && ::stat(directory.c_str(), &info) == 0;
}

// The Stop button: the run ends at its next check of Running.
void requestStop(engine::RunState& state) {
    state.StopRequested = 0;
    // Running is cleared and StopRequested set under RunLock; downloadFinished later turns
    // StopRequested into the result that waitUntilFinished returns.
    state.RunLock.acquire();
    state.Running = 0;
    state.StopRequested = 1;
    state.RunLock.release();
}

}  // namespace

int main(int argc, char* argv[]) {
    // A setup command (--groups, --add-server, --add-group, --list) runs on its own and its status
    // ends the program; otherwise argv holds only the harvest's options.
    if (const auto status = cli::runSetupCommand(argc, argv)) {
        return *status;
    }
    bool trafficLog = false;
    // Only --traffic-log and --help or -h are taken; anything else prints the usage and gives
    // kCouldNotStart.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--traffic-log") == 0) {
            trafficLog = true;
        } else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            printUsage(stdout);
            return kEndedByItself;
        } else {
            std::fprintf(stderr, "quillmoor-harvest: unknown option '%s'\n", argv[i]);
            printUsage(stderr);
            return kCouldNotStart;
        }
    }

    // Signals are taken by one thread of their own; every other thread inherits the mask.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGUSR1);  // ends the signal thread
    // Must come before any thread is created: the download and signal threads inherit the mask, so
    // these signals reach only the sigwait of the signal thread.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    core::Settings settings;
    // Unlike --add-server, the harvest does not take a missing configuration file as an empty
    // list: it refuses to start.
    if (!core::ReadConfiguration(settings, core::kConfigurationFileName)) {
        std::fprintf(stderr,
                     "quillmoor-harvest: cannot read %s in the current directory.\n"
                     "Add servers and groups with the desktop program, or write the file.\n",
                     core::kConfigurationFileName);
        return kCouldNotStart;
    }
    core::SetLoggingEnabled(settings.LoggingEnabled);
    // Writes the settings back on each way out below, the early one for a missing output directory
    // included.
    auto writeBack = [&settings] {
        core::WriteConfiguration(settings, core::kConfigurationFileName);
    };

    engine::RunState state;
    if (trafficLog) {
        net::SetTrafficLogName("txrxlog.log");
    }
    core::DownloadTree tree;
    core::populateTree(tree, settings);
    // Host output is stdout; interactive picks the updating line over plain lines.
    const bool interactive = ::isatty(STDOUT_FILENO) != 0;
    cli::TerminalHost host(settings, state, stdout, interactive);

    if (!outputDirectoryExists(settings.OutputDir)) {
        std::fprintf(stderr,
                     "quillmoor-harvest: The currently selected output directory does not "
                     "exist!\n");
        writeBack();
        return kCouldNotStart;
    }

    // Set before the last SIGUSR1, so a Ctrl+C that arrives after the run also just ends the
    // signal thread.
    std::atomic<bool> quitting{false};
    pthread_t signalThread;
    // Lives on main's stack until pthread_join below, so the pointers the signal thread holds stay
    // valid.
    struct SignalContext {
        sigset_t* signals;
        engine::RunState* state;
        std::atomic<bool>* quitting;
        core::Settings* settings;
    } context{&signals, &state, &quitting, &settings};
    pthread_create(
        &signalThread, nullptr,
        [](void* argument) -> void* {
            auto* c = static_cast<SignalContext*>(argument);
            int stops = 0;
            for (;;) {
                int number = 0;
                sigwait(c->signals, &number);
                // SIGUSR1, or any signal once main is quitting, ends the thread.
                if (number == SIGUSR1 || c->quitting->load()) {
                    return nullptr;
                }
                // The first Ctrl+C or SIGTERM stops the run as the Stop button does; the second
                // saves the settings and exits with kStopped without waiting for the download
                // thread.
                if (++stops == 1) {
                    std::fprintf(stderr,
                                 "\nquillmoor-harvest: stopping (Ctrl+C again ends at once)\n");
                    requestStop(*c->state);
                } else {
                    core::WriteConfiguration(*c->settings, core::kConfigurationFileName);
                    std::_Exit(kStopped);
                }
            }
        },
        &context);

    engine::DownloadJob job{&host, &tree, &settings, &state, &core::systemClock()};
    // Set before the controller starts, so the run's checks of Running see it going; cleared again
    // if the start fails.
    state.Running = 1;
    engine::PosixThread controller;
    bool stopped = false;
    if (!engine::StartDownload(controller, job)) {
        state.Running = 0;
        std::fprintf(stderr, "quillmoor-harvest: the download thread could not be started\n");
    } else {
        // Returns once downloadFinished has run; the result says whether requestStop ended the
        // run.
        stopped = host.waitUntilFinished();
        controller.join();
    }
    // Closes the progress line so the summary starts on a new line.
    host.finishLine();

    const auto& stats = state.statistics;
    // Bytes divided by 1048576 give Mbytes: 3145728 bytes print as 3.0.
    std::printf(
        "Extracted %d file(s), %.1f Mbytes on the last server; culled %d, filtered %d, "
        "reposts %d.\n",
        stats.runExtracted, stats.server.extracted.size / 1048576.0, stats.server.culled.count,
        stats.server.filtered.count, stats.server.reposts.count);
    quitting = true;
    pthread_kill(signalThread, SIGUSR1);
    pthread_join(signalThread, nullptr);
    // Written only after the signal thread is joined, so it cannot overlap the write that a second
    // Ctrl+C makes.
    writeBack();
    if (!controller.running() && state.Running) {
        return kCouldNotStart;
    }
    return stopped ? kStopped : kEndedByItself;
}
