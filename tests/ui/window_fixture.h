/*
 * Shared pieces for the UI tests. PromptLog swaps the global prompt handlers for ones that record
 * warnings, questions and tones and answer every question from answerYes. MainWindowTest starts a
 * test news server with one group, moves into a temporary working directory and builds a
 * configuration naming that server and group. Tests adjust config and then call open(), which
 * writes it to disk and builds and shows the window; the other helpers read the window's status
 * labels, start button and settings.
 */
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/configuration.h"
#include "core/settings.h"
#include "engine/scaled_clock.h"
#include "net/transport_flags.h"
#include "support/encoders.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"
#include "ui/download_tree_view.h"
#include "ui/main_dialog.h"
#include "ui/prompts.h"

namespace quillmoor::test {

inline constexpr const char* kGroup = "alt.binaries.test";

// Message boxes and tones, recorded and answered instead of shown.
struct PromptLog {
    struct Box {
        std::string caption;
        std::string text;
    };
    std::vector<Box> warnings;
    std::vector<Box> questions;
    std::vector<std::pair<int, int>> tones;
    // Every question is answered with this value as it stands when asked; false means No.
    bool answerYes = false;

    void install() {
        ui::prompts().warning = [this](QWidget*, const QString& caption, const QString& text) {
            warnings.push_back({caption.toStdString(), text.toStdString()});
        };
        ui::prompts().question = [this](QWidget*, const QString& caption, const QString& text) {
            questions.push_back({caption.toStdString(), text.toStdString()});
            return answerYes;
        };
        ui::prompts().tone = [this](int hertz, int ms) { tones.emplace_back(hertz, ms); };
    }
};

// The main window in a working directory of its own, with a configuration that names the
// test news server and its group, and the profile of window placements cleared.
class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The server must be running before its address is copied into the configuration below.
        ASSERT_TRUE(server.start());
        server.addGroup(kGroup);
        previousDirectory_ = std::filesystem::current_path();
        // Moving into the temp directory makes kConfigurationFileName and other relative paths
        // land there; TearDown moves back.
        std::filesystem::current_path(dir.path());
        std::filesystem::create_directories(dir.file("out"));
        // Clears a profile of window placements left by an earlier test in the same process, so
        // each window starts without one.
        std::filesystem::remove(profileFile());
        net::SetTrafficLogName("");
        prompts.install();

        config.OutputDir = dir.file("out") + "/";
        config.PartsDir = dir.path() + "/";
        config.BandWidthLimit = 0;
        auto entry = std::make_unique<core::ServerEntry>();
        entry->address = server.address();
        auto group = std::make_unique<core::GroupEntry>();
        group->name = kGroup;
        group->collapsed = 1;
        core::AddGroup(*entry, std::move(group));
        core::AddServer(config, std::move(entry));
    }

    void TearDown() override {
        // The window is destroyed before the server stops and before the working directory is
        // changed back.
        window.reset();
        server.stop();
        std::filesystem::current_path(previousDirectory_);
    }

    // Writes the configuration and opens the window on it, shown as the program shows it.
    ui::CMainDialog& open() {
        // Edits to config made after open() do not reach the window; tests change
        // window->settings() instead.
        core::WriteConfiguration(config, core::kConfigurationFileName);
        window = std::make_unique<ui::CMainDialog>(clock);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        // Waits for the first tree fill, so tests start from a complete tree.
        window->downloadTree()->waitForFill();
        QApplication::processEvents();
        return *window;
    }

    static std::string profileFile() {
        return std::string(qgetenv("XDG_CONFIG_HOME").constData()) + "/quillmoor/quillmoor.ini";
    }

    void postFiles(int count, std::size_t size = 2000) {
        for (int i = 1; i <= count; ++i) {
            const std::string name = "file" + std::to_string(i) + ".bin";
            server.addSimpleArticle(kGroup, static_cast<std::uint32_t>(i), "Picture " + name,
                                    uuFile(name, randomBytes(size, static_cast<unsigned>(i))));
        }
    }

    // The first group's harvest position, read as the window reads it during a run.
    std::int32_t livePosition() const {
        // The shared lock keeps an exclusive holder of the guard from changing the value while it
        // is read.
        std::shared_lock lock(window->settings().guard);
        return window->settings().servers[0]->groups[0]->nextArticle;
    }

    QString text(engine::StatusField field) const { return window->statusLabel(field)->text(); }
    // The start button reads &Start only when no run is going.
    bool idle() const { return window->startButton()->text() == QLatin1String("&Start"); }
    bool waitUntilIdle(int ms = 60000) {
        // Needs both the &Start text and an enabled button, and returns false if ms milliseconds
        // pass first.
        return QTest::qWaitFor([this] { return idle() && window->startButton()->isEnabled(); }, ms);
    }

    TempDir dir;
    TestNewsServer server;
    core::Settings config;
    ScaledClock clock;
    PromptLog prompts;
    std::unique_ptr<ui::CMainDialog> window;

private:
    std::filesystem::path previousDirectory_;
};

}  // namespace quillmoor::test
