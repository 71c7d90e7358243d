/*
 * Implements engine::Host for tests: every status update, finish, save, warning and tone is stored
 * under one mutex instead of being shown. The test reads it back through the copying getters.
 * setStatus keeps both the latest text per field and every text in order. downloadFinished also
 * clears the Running flag of the RunState passed at construction, so that state must outlive the
 * host.
 */
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "engine/host.h"
#include "engine/run_state.h"

namespace quillmoor::test {

// A host that remembers every call, for asserting on what a run showed and when.
class RecordingHost final : public engine::Host {
public:
    // Only a reference is kept, so the RunState must outlive this host.
    explicit RecordingHost(engine::RunState& state) : state_(state) {}

    // fields_ holds the latest text per field, for field(). history_ keeps every text in arrival
    // order, for history().
    void setStatus(engine::StatusField field, const std::string& text) override {
        std::lock_guard lock(mutex_);
        fields_[field] = text;
        history_[field].push_back(text);
    }
    void downloadFinished() override {
        state_.Running = 0;  // as the window does, without taking RunLock
        std::lock_guard lock(mutex_);
        ++finished_;
    }
    void saveConfiguration() override {
        std::lock_guard lock(mutex_);
        ++saves_;
    }
    void showWarning(const std::string& text) override {
        std::lock_guard lock(mutex_);
        warnings_.push_back(text);
    }
    // Each tone is stored as "hertz/milliseconds", e.g. "800/200".
    void tone(int hertz, int milliseconds) override {
        std::lock_guard lock(mutex_);
        tones_.push_back(std::to_string(hertz) + "/" + std::to_string(milliseconds));
    }

    // A field that was never set reads as an empty string, not as a failure.
    std::string field(engine::StatusField field) const {
        std::lock_guard lock(mutex_);
        auto it = fields_.find(field);
        return it == fields_.end() ? std::string() : it->second;
    }
    // Returns a copy, so the caller can inspect it while the run keeps recording.
    std::vector<std::string> history(engine::StatusField field) const {
        std::lock_guard lock(mutex_);
        auto it = history_.find(field);
        return it == history_.end() ? std::vector<std::string>() : it->second;
    }
    int finished() const {
        std::lock_guard lock(mutex_);
        return finished_;
    }
    int saves() const {
        std::lock_guard lock(mutex_);
        return saves_;
    }
    std::vector<std::string> warnings() const {
        std::lock_guard lock(mutex_);
        return warnings_;
    }
    std::vector<std::string> tones() const {
        std::lock_guard lock(mutex_);
        return tones_;
    }

private:
    engine::RunState& state_;
    // mutable so the const getters can lock it. Every recording and reading method takes it.
    mutable std::mutex mutex_;
    std::map<engine::StatusField, std::string> fields_;
    std::map<engine::StatusField, std::vector<std::string>> history_;
    std::vector<std::string> warnings_;
    std::vector<std::string> tones_;
    int finished_ = 0;
    int saves_ = 0;
};

}  // namespace quillmoor::test
