/*
 * Shared fixture for the retrieval tests. RecordingView stands in for the dialog and logs each
 * call the retrieval makes. RetrievalTest pairs a started TestNewsServer with a temporary
 * directory, a RetrievalState and that view. It runs GroupListRetrieval synchronously and reads
 * back the groups file it writes.
 */
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "grouplist/group_list_retrieval.h"
#include "grouplist/groups_file.h"
#include "support/temp_dir.h"
#include "support/test_news_server.h"

namespace quillmoor::grouplist {

// Records every call of the retrieval, in order, as "kind:text".
class RecordingView final : public RetrievalView {
public:
    void setStatus(const std::string& text) override { record("status:" + text); }
    void setSoFar(const std::string& text) override { record("soFar:" + text); }
    void setLastGroup(const std::string& text) override { record("lastGroup:" + text); }
    void stopTimer() override { record("stopTimer:"); }
    void reportNoConnection(const std::string& server) override {
        record("noConnection:" + server);
    }
    void showWarning(const std::string& text) override { record("warning:" + text); }
    void close() override { record("close:"); }

    // Returns a copy taken under the lock, so a test can read while a retrieval thread is still
    // recording.
    std::vector<std::string> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // The calls of one kind, without the kind.
    std::vector<std::string> of(const std::string& kind) const {
        std::vector<std::string> texts;
        for (const auto& call : calls()) {
            // rfind from position 0 can only match at the start, so this is a prefix test on the
            // kind followed by a colon.
            if (call.rfind(kind + ":", 0) == 0) {
                texts.push_back(call.substr(kind.size() + 1));
            }
        }
        return texts;
    }

private:
    // Every override funnels through here, and the mutex is needed because a test can run the
    // retrieval on its own thread.
    void record(std::string call) {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    mutable std::mutex mutex_;
    std::vector<std::string> calls_;
};

// A started test news server and a working directory for its groups file.
class RetrievalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server.start()); }

    RetrievalOutcome retrieve() { return retrieveFrom(server.address()); }
    RetrievalOutcome retrieveFrom(const std::string& address) {
        // Each call builds a fresh retrieval, but state and view are shared, so the calls and
        // counts from earlier runs in one test remain.
        return GroupListRetrieval(address, dir.path(), state, view).run();
    }
    std::string groupsFile() const { return groupsFilePath(dir.path(), server.address()); }
    void storeGroupsFile(const std::string& text) const { test::writeFile(groupsFile(), text); }
    // The file's lines after the first.
    std::vector<std::string> storedLines() const {
        std::vector<std::string> lines;
        const std::string text = test::readFile(groupsFile());
        // Starts just past the first newline and splits on newlines, so for a file ending in one
        // the count line comes first, then each name.
        std::size_t start = text.find('\n') + 1;
        while (start < text.size()) {
            const std::size_t end = text.find('\n', start);
            lines.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return lines;
    }
    std::string firstLine() const {
        const std::string text = test::readFile(groupsFile());
        // Everything before the first newline, or the whole text if there is none.
        return text.substr(0, text.find('\n'));
    }

    test::TempDir dir;
    test::TestNewsServer server;
    RetrievalState state;
    RecordingView view;
};

}  // namespace quillmoor::grouplist
