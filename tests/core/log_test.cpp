/*
 * Tests the process-wide log. SetLogFile and SetLoggingEnabled set shared state that LogLine
 * reads; LogLine formats printf style, adds a line break and appends the entry to the named file.
 * The fixture enables logging on a fresh file, then disables it and clears the name afterwards, so
 * no later test writes there.
 */
#include "core/log.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "support/temp_dir.h"

namespace quillmoor::core {
namespace {

class Log : public ::testing::Test {
protected:
    void SetUp() override {
        SetLogFile(path.c_str());
        SetLoggingEnabled(1);
    }
    void TearDown() override {
        SetLoggingEnabled(0);
        SetLogFile(nullptr);
    }

    test::TempDir dir;
    std::string path = dir.file("quillmoor.log");
};

// Line breaks inside an entry are written as given, and only one more is added at the end.
TEST_F(Log, EntriesAreAppendedWithALineBreak) {
    LogLine("Connected to %s", "news.example");
    LogLine("\n%s\nProcessing group %s\n%s", std::string(57, '-').c_str(), "alt.test",
            std::string(57, '-').c_str());
    LogLine("   decoded \"%s\"", "a.jpg");
    const std::string rule(57, '-');
    EXPECT_EQ(test::readFile(path), "Connected to news.example\n\n" + rule +
                                        "\nProcessing group alt.test\n" + rule +
                                        "\n   decoded \"a.jpg\"\n");
}

// Nothing is written while logging is off or the name is empty, and the file is not even created.
// Setting the name again resumes appending.
TEST_F(Log, SwitchAndNameControlWriting) {
    SetLoggingEnabled(0);
    LogLine("off");
    EXPECT_FALSE(test::fileExists(path));
    SetLoggingEnabled(1);
    LogLine("on");
    SetLogFile("");
    LogLine("no name");
    SetLogFile(path.c_str());
    LogLine("again");
    EXPECT_EQ(test::readFile(path), "on\nagain\n");

    // A directory that does not exist loses the entry silently.
    SetLogFile(dir.file("missing/x.log").c_str());
    LogLine("lost");
    EXPECT_FALSE(test::fileExists(dir.file("missing")));
}

// A 5000-character entry is cut to 4095 characters before the added line break.
TEST_F(Log, LongEntriesAreCutTo4095Characters) {
    const std::string subject(5000, 's');
    LogLine("%s", subject.c_str());
    EXPECT_EQ(test::readFile(path), std::string(4095, 's') + "\n");
}

// Each line must be 302 characters: a digit, a space and 300 copies of that thread's letter. Two
// writes mixed together would break the length or mix letters.
TEST_F(Log, EntriesFromSeveralThreadsStayWhole) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                LogLine("%d %s", t, std::string(300, static_cast<char>('a' + t)).c_str());
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    const std::string text = test::readFile(path);
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        ASSERT_EQ(line.size(), 302u);
        EXPECT_EQ(line.substr(2), std::string(300, static_cast<char>('a' + (line[0] - '0'))));
        start = end + 1;
        ++lines;
    }
    EXPECT_EQ(lines, 800u);
}

}  // namespace
}  // namespace quillmoor::core
