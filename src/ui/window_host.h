#pragma once

#include <QObject>
#include <array>
#include <mutex>
#include <optional>
#include <string>

#include "core/settings.h"
#include "engine/host.h"
#include "engine/run_state.h"

namespace quillmoor::ui {

class CMainDialog;

// The window's side of a run. Every call arrives on a run's thread and is queued to the
// window's thread; none waits for the window. Status texts are coalesced: a field written
// many times before the window gets to it shows only its latest text, and one queued flush
// serves every field, so a fast run cannot flood the window's queue.
class WindowHost final : public engine::Host {
public:
    WindowHost(CMainDialog& window, core::Settings& settings, engine::RunState& state);

    void setStatus(engine::StatusField field, const std::string& text) override;
    void downloadFinished() override;
    void saveConfiguration() override;
    void showWarning(const std::string& text) override;
    void tone(int hertz, int milliseconds) override;

private:
    static constexpr std::size_t kFieldCount =
        static_cast<std::size_t>(engine::StatusField::GroupRepostsSize) + 1;

    void flush();

    CMainDialog* window_;  // outlives every run: the window waits for the controller
    core::Settings& settings_;
    engine::RunState& state_;
    std::mutex mutex_;
    std::array<std::optional<std::string>, kFieldCount> pending_;
    bool flushQueued_ = false;
};

}  // namespace quillmoor::ui
