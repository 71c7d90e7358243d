#include <gtest/gtest.h>

#include <sys/stat.h>

#include "support/temp_dir.h"
#include "ui/configuration_writer.h"

namespace quillmoor::test {
namespace {

TEST(ConfigurationWriter, WritesTheLatestTextPrivatelyAndInOrder) {
    TempDir dir;
    const std::string file = dir.file("quillmoor.cfg");
    {
        ui::ConfigurationWriter writer(file);
        for (int i = 0; i < 50; ++i) {
            writer.writeLater("later " + std::to_string(i) + "\n");
        }
        // A write asked for now comes after every queued one, never before.
        ASSERT_TRUE(writer.writeNow("now\n"));
        EXPECT_EQ(readFile(file), "now\n");
        writer.writeLater("last\n");
    }  // the destructor writes what still waits
    EXPECT_EQ(readFile(file), "last\n");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST(ConfigurationWriter, AFailedWriteNowIsReported) {
    TempDir dir;
    ui::ConfigurationWriter writer(dir.file("missing/quillmoor.cfg"));
    EXPECT_FALSE(writer.writeNow("x\n"));
}

}  // namespace
}  // namespace quillmoor::test
