#pragma once

#include <array>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "core/settings.h"
#include "engine/host.h"
#include "engine/run_state.h"

namespace quillmoor::cli {

// The headless front end's side of a run: status fields become one updating line on a
// terminal, or plain lines for the fields that matter when the output is a file or a pipe.
class TerminalHost final : public engine::Host {
public:
    TerminalHost(core::Settings& settings, engine::RunState& state, std::FILE* out,
                 bool interactive);

    void setStatus(engine::StatusField field, const std::string& text) override;
    void downloadFinished() override;
    void saveConfiguration() override;
    void showWarning(const std::string& text) override;
    void tone(int, int) override {}

    // Blocks until the run has called downloadFinished; true when the user stopped it.
    bool waitUntilFinished();
    void finishLine();

private:
    void redraw();

    core::Settings& settings_;
    engine::RunState& state_;
    std::FILE* out_;
    bool interactive_;
    std::mutex mutex_;
    std::condition_variable finishedSignal_;
    bool finished_ = false;
    bool stopped_ = false;
    std::array<std::string, 32> fields_;
    bool lineOpen_ = false;
};

}  // namespace quillmoor::cli
