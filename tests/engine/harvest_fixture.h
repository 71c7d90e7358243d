/*
 * Provides the Harvest fixture that the controller tests build on. SetUp starts the test news
 * server, moves into a temporary working directory and points the output and parts directories
 * into it. Tests then add servers, groups and uuencoded articles, call run or job, and inspect the
 * harvest log, the output files and the server transcript. Settings, tree, state, host and clock
 * are shared members, so run rebuilds the tree from settings each time and job hands out pointers
 * to them.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "core/download_tree.h"
#include "core/settings.h"
#include "core/tree_from_settings.h"
#include "engine/download_controller.h"
#include "engine/recording_host.h"
#include "engine/run_state.h"
#include "engine/scaled_clock.h"
#include "support/encoders.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"

namespace quillmoor::test {

inline constexpr const char* kGroup = "alt.binaries.test";

// A harvest against the test news server, in a working directory of its own, with a clock
// that runs a hundred times faster than the real one.
class Harvest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        previousDirectory_ = std::filesystem::current_path();
        // Working inside the temporary directory keeps relative paths the harvest writes away from
        // the caller's directory; TearDown restores the previous one.
        std::filesystem::current_path(dir.path());
        std::filesystem::create_directories(dir.file("out"));
        settings.OutputDir = dir.file("out") + "/";
        settings.PartsDir = dir.path() + "/";
        settings.BandWidthLimit = 0;  // no limit
        settings.LoggingEnabled = 1;
        server.addGroup(kGroup);
    }

    void TearDown() override {
        server.stop();
        std::filesystem::current_path(previousDirectory_);
    }

    core::ServerEntry& addServer(const std::string& address) {
        auto entry = std::make_unique<core::ServerEntry>();
        core::SetServerLine(*entry, address);
        // The reference stays valid after the move because settings now owns the same heap object;
        // the same holds in addGroup.
        core::ServerEntry& server = *entry;
        core::AddServer(settings, std::move(entry));
        return server;
    }

    core::GroupEntry& addGroup(core::ServerEntry& server, const std::string& name,
                               std::int64_t next = 0) {
        auto entry = std::make_unique<core::GroupEntry>();
        entry->name = name;
        entry->nextArticle = next;
        core::GroupEntry& group = *entry;
        core::AddGroup(server, std::move(entry));
        return group;
    }

    // One server (the test server) with the test group.
    core::GroupEntry& standardGroup(std::int64_t next = 0) {
        return addGroup(addServer(server.address()), kGroup, next);
    }

    // An article carrying a uuencoded file.
    void postFile(std::uint64_t number, const std::string& subject, const std::string& name,
                  const std::string& data) {
        server.addSimpleArticle(kGroup, number, subject, uuFile(name, data));
    }

    // Runs one whole harvest on the calling thread, as Start would on the controller's.
    void run() {
        tree.clear();
        // Rebuilt on every run so that changes a test makes to settings between runs, such as a
        // new server line or a skip flag, are picked up.
        core::populateTree(tree, settings);
        state.Running = 1;
        engine::RunDownloadController(job());
    }

    // The pointers refer to fixture members and stay valid for the whole test.
    engine::DownloadJob job() { return {&host, &tree, &settings, &state, &clock}; }

    std::string log() const { return readFile(dir.file("harvest.log")); }
    bool logged(const std::string& text) const { return log().find(text) != std::string::npos; }
    int loggedTimes(const std::string& text) const {
        const std::string all = log();
        int times = 0;
        // Searching on from the end of each match counts non-overlapping hits, so "aa" in "aaa"
        // counts once.
        for (std::size_t at = all.find(text); at != std::string::npos;
             at = all.find(text, at + text.size())) {
            ++times;
        }
        return times;
    }
    std::string outFile(const std::string& name) const {
        return readFile(dir.file("out/") + kGroup + "/" + name);
    }
    bool outExists(const std::string& name) const {
        return fileExists(dir.file("out/") + kGroup + "/" + name);
    }
    int transcriptCount(const std::string& prefix) const {
        int count = 0;
        for (const auto& line : server.transcript()) {
            // rfind at position 0 is a starts-with test, and it is case-sensitive.
            count += line.rfind(prefix, 0) == 0;
        }
        return count;
    }

    // Declared first so it exists before logging opens its file inside it, and it is destroyed
    // last.
    TempDir dir;
    LogCapture logging{dir.file("harvest.log")};
    TestNewsServer server;
    core::Settings settings;
    core::DownloadTree tree;
    engine::RunState state;
    // Declared after state, which it is given at construction.
    RecordingHost host{state};
    ScaledClock clock;

private:
    std::filesystem::path previousDirectory_;
};

}  // namespace quillmoor::test
