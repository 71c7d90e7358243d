/*
 * Tests DecodeHistory and FileStat. A DecodeHistory is built from a file path and filled by
 * loadHistory(). It is then queried with isRepost() or updated by recordDecodedFile(), which sets
 * the disposition in a caller's FileStat slot. For a repost, the written file is removed and
 * nothing is recorded. For a new file, a dated line is appended and stays visible after a reload.
 * FileStat is the per-file result record; it also traces its construction and destruction to
 * stderr.
 */
#include "decode/decode_history.h"

#include <gtest/gtest.h>

#include <regex>

#include "support/temp_dir.h"

namespace quillmoor::decode {
namespace {

class History : public ::testing::Test {
protected:
    test::TempDir dir;
    std::string file = dir.file("decodes");
};

TEST_F(History, LoadsSizeAndNameOfEachCompleteLine) {
    // Four of the seven lines load. A size with only one word after it is skipped, and so is a
    // size alone. A leading plus sign is accepted. A CR ends the name, so "a\rjunk" gives "a". The
    // last line is dropped because no newline ends it.
    test::writeFile(file,
                    "123 14Dec1999 my file.zip\n"
                    "123 x\n"
                    "1\n"
                    "+77 01Jan2000 spaced.jpg\r\n"
                    "5000000000 01Jan2000 huge.iso\n"
                    "9 01Jan2000 a\rjunk\n"
                    "42 01Jan2000 unfinished.bin");
    DecodeHistory history(file);
    history.loadHistory();
    ASSERT_EQ(history.count(), 4u);
    EXPECT_EQ(history.at(0).size, 123u);
    EXPECT_EQ(history.at(0).name, "my file.zip");
    EXPECT_EQ(history.at(1).size, 77u);
    EXPECT_EQ(history.at(1).name, "spaced.jpg");
    EXPECT_EQ(history.at(2).name, "huge.iso");
    EXPECT_EQ(history.at(3).name, "a");
}

TEST_F(History, MissingFileGivesAnEmptyHistory) {
    DecodeHistory history(dir.file("none"));
    history.loadHistory();
    EXPECT_EQ(history.count(), 0u);
}

TEST_F(History, RepostTestIgnoresCaseAndTheLowTenBitsOfTheSize) {
    test::writeFile(file, "1024 14Dec1999 pic.jpg\n");
    DecodeHistory history(file);
    history.loadHistory();
    // Sizes match when equal after dropping the low ten bits. 1024 through 2047 all give 1, while
    // 1023 gives 0 and 2048 gives 2. Names match without regard to case but must otherwise be
    // equal.
    const std::tuple<std::uint32_t, const char*, bool> cases[] = {
        {1500, "Pic.JPG", true},  {1024, "pic.jpg", true},  {2047, "PIC.jpg", true},
        {2048, "pic.jpg", false}, {1023, "pic.jpg", false}, {1500, "pic.jpeg", false},
    };
    for (const auto& [size, name, repost] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(history.isRepost(Item(size, name)), repost);
    }
}

TEST_F(History, RecordingARepostRemovesTheFileAndLeavesTheHistoryAlone) {
    test::writeFile(file, "1024 14Dec1999 pic.jpg\n");
    DecodeHistory history(file);
    history.loadHistory();
    const std::string written = dir.file("Pic000.JPG");
    test::writeFile(written, std::string(1500, 'x'));
    FileStat slot;
    // 1500 >> 10 equals 1024 >> 10, and the names differ only in case. So the file is deleted, the
    // slot says kRepost, and the history file keeps its one line.
    history.recordDecodedFile(Item(1500, "Pic.JPG"), written, slot);
    EXPECT_EQ(slot.getDisposition(), FileStat::kRepost);
    EXPECT_FALSE(test::fileExists(written));
    EXPECT_EQ(history.count(), 1u);
    EXPECT_EQ(test::readFile(file), "1024 14Dec1999 pic.jpg\n");
}

TEST_F(History, RecordingANewFileAppendsADatedLine) {
    DecodeHistory history(file);
    history.loadHistory();
    const std::string written = dir.file("pic.jpg");
    test::writeFile(written, "x");
    FileStat slot;
    history.recordDecodedFile(Item(2048, "my pic.jpg"), written, slot);
    EXPECT_EQ(slot.getDisposition(), FileStat::kNewFile);
    EXPECT_TRUE(test::fileExists(written));
    // The appended line is the size, a two-digit day, a month abbreviation and a four-digit year,
    // then the name with its space kept.
    EXPECT_TRUE(std::regex_match(
        test::readFile(file),
        std::regex("2048 [0-3][0-9](Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec)[0-9]{4} "
                   "my pic.jpg\n")));
    // The same file again is a repost of the entry just made, also after a reload.
    EXPECT_TRUE(history.isRepost(Item(2049, "MY PIC.JPG")));
    DecodeHistory reloaded(file);
    reloaded.loadHistory();
    ASSERT_EQ(reloaded.count(), 1u);
    EXPECT_TRUE(reloaded.isRepost(Item(3000, "my pic.jpg")));
}

TEST_F(History, UnwritableHistoryFileIsSilentlySkipped) {
    // A history path in a missing directory raises nothing: the item is still new and is still
    // counted in memory.
    DecodeHistory history(dir.file("no/such/dir/decodes"));
    FileStat slot;
    history.recordDecodedFile(Item(10, "a.bin"), dir.file("a.bin"), slot);
    EXPECT_EQ(slot.getDisposition(), FileStat::kNewFile);
    EXPECT_EQ(history.count(), 1u);
}

// The extension is stored lowercased and a null pointer clears it. reset() zeroes the numbers and
// empties the name. Unset strings read back empty.
TEST(FileStatRecord, ResetsAndReportsItsFields) {
    FileStat stat;
    EXPECT_FALSE(stat.hasExtension());
    EXPECT_EQ(stat.getExtension(), "");
    EXPECT_EQ(stat.getName(), "");
    EXPECT_EQ(stat.getFullPath(), "");
    stat.setExtension("JPG");
    stat.setName("Pic.JPG");
    stat.setFullPath("out/Pic.JPG");
    stat.setResult(4);
    stat.setSize(99);
    stat.setDisposition(2);
    EXPECT_TRUE(stat.hasExtension());
    EXPECT_EQ(stat.getExtension(), "jpg");
    EXPECT_EQ(stat.getName(), "Pic.JPG");
    EXPECT_EQ(stat.getFullPath(), "out/Pic.JPG");
    stat.setExtension(nullptr);
    EXPECT_FALSE(stat.hasExtension());
    stat.reset();
    EXPECT_EQ(stat.getResult(), 0);
    EXPECT_EQ(stat.getSize(), 0u);
    EXPECT_EQ(stat.getDisposition(), 0);
    EXPECT_EQ(stat.getName(), "");
}

// Both construction and destruction print the hex address and then the three string fields, with
// unset ones shown as <null>.
TEST(FileStatRecord, WritesItsTraceBlockToStandardError) {
    testing::internal::CaptureStderr();
    {
        FileStat stat;
        stat.setName("a.bin");
    }
    const std::string trace = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::regex_match(trace, std::regex("New FileStat\\[0x[0-9a-f]+\\]\\(void\\)\n"
                                                   "\textension = \"<null>\"\n"
                                                   "\tname      = \"<null>\"\n"
                                                   "\tfull_path = \"<null>\"\n"
                                                   "Delete FileStat\\[0x[0-9a-f]+\\]\\(void\\)\n"
                                                   "\textension = \"<null>\"\n"
                                                   "\tname      = \"a.bin\"\n"
                                                   "\tfull_path = \"<null>\"\n")))
        << trace;
}

}  // namespace
}  // namespace quillmoor::decode
