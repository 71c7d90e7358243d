/*
 * Tests the helpers that turn an article's file name into an output path. sanitizeFileName()
 * rewrites the name in place. findExtension() locates the extension dot. makeOutputPath() joins
 * name and directory, numbering taken names and updating the caller's name. mangleFileName() finds
 * the next free numbered path. writeOutputFile() writes bytes and returns false on failure. Each
 * numbered candidate is logged.
 */
#include "decode/file_naming.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/log_capture.h"
#include "support/temp_dir.h"

namespace quillmoor::decode {
namespace {

TEST(SanitizeFileName, CleansNamesFromArticles) {
    // Only the last backslash component is kept, unless a backslash starts or ends the name.
    // Slashes, shell-special and control characters become underscores. End spaces are trimmed,
    // and names made only of dots become underscores.
    const std::pair<std::string, std::string> cases[] = {
        {"C:\\temp\\x.zip", "x.zip"},
        {"a/b:c?.gif", "a_b_c_.gif"},
        {"  pic.gif  ", "pic.gif"},
        {"     ", ""},
        {"", ""},
        {"\\x.zip", "_x.zip"},
        {"dir\\", "dir_"},
        {"\"q\"&;<>%,*=|~.txt", "_q___________.txt"},
        {"/etc/passwd", "_etc_passwd"},
        {"../../x", ".._.._x"},
        {"..", "__"},
        {".", "_"},
        {"a\x01"
         "b\x7f.bin",
         "a_b_.bin"},
        {"name with spaces.jpg", "name with spaces.jpg"},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        std::string name = input;
        EXPECT_EQ(sanitizeFileName(name), expected);
        EXPECT_EQ(name, expected);
    }
}

TEST(FindExtension, FindsTheDotOfTheLastComponent) {
    // Returns the index, counted in the whole path, of the last dot of the last component.
    // Backslash also separates components, and a dot that starts the component gives nullopt.
    const std::pair<const char*, std::optional<std::size_t>> cases[] = {
        {"pic.jpg", 3},
        {"dir/pic.tar.gz", 11},
        {".profile", std::nullopt},
        {"dir.d/readme", std::nullopt},
        {"a\\b.c\\d", std::nullopt},
        {"x.", 1},
        {"", std::nullopt},
    };
    for (const auto& [path, dot] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(findExtension(path), dot);
    }
}

class Naming : public ::testing::Test {
protected:
    test::TempDir dir;
    test::TempDir logDir;
    std::string log = logDir.file("quillmoor.log");
    test::LogCapture logging{log};
};

TEST_F(Naming, TakenNamesAreNumberedAndLogged) {
    std::string name = "pic.jpg";
    EXPECT_EQ(makeOutputPath(name, dir.path()), dir.file("pic.jpg"));
    EXPECT_EQ(name, "pic.jpg");
    EXPECT_EQ(test::readFile(log), "");

    test::writeFile(dir.file("pic.jpg"), "x");
    EXPECT_EQ(makeOutputPath(name, dir.path()), dir.file("pic000.jpg"));
    EXPECT_EQ(name, "pic000.jpg");

    test::writeFile(dir.file("pic000.jpg"), "x");
    name = "pic.jpg";
    EXPECT_EQ(makeOutputPath(name, dir.path()), dir.file("pic001.jpg"));
    EXPECT_EQ(name, "pic001.jpg");
    // Every candidate tried is logged. So the second call logs pic000 again before settling on
    // pic001.
    EXPECT_EQ(test::readFile(log), "   Mangling filename to \"" + dir.file("pic000.jpg") +
                                       "\"\n   Mangling filename to \"" + dir.file("pic000.jpg") +
                                       "\"\n   Mangling filename to \"" + dir.file("pic001.jpg") +
                                       "\"\n");
}

TEST_F(Naming, NamesWithoutExtensionGetTheCounterAppended) {
    test::writeFile(dir.file("readme"), "x");
    std::string name = "readme";
    EXPECT_EQ(makeOutputPath(name, dir.path()), dir.file("readme000"));
    EXPECT_EQ(name, "readme000");
}

TEST_F(Naming, CounterGrowsPastThreeDigits) {
    std::string path = dir.file("f.x");
    test::writeFile(path, "x");
    for (int k = 0; k < 1000; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "f%03d.x", k);
        test::writeFile(dir.file(name), "x");
    }
    // With f000 through f999 taken, the counter widens to four digits.
    EXPECT_EQ(mangleFileName(path), dir.file("f1000.x"));
}

TEST_F(Naming, EmptyOutputDirectoryUsesTheNameAlone) {
    test::inDirectory(dir.path(), [] {
        std::string name = "a.bin";
        EXPECT_EQ(makeOutputPath(name, ""), "a.bin");
    });
}

TEST_F(Naming, DanglingSymlinkCountsAsTaken) {
    // A symlink with a missing target still occupies the name, and no write goes through it to the
    // target.
    ASSERT_EQ(symlink((logDir.path() + "/outside").c_str(), dir.file("x.bin").c_str()), 0);
    std::string name = "x.bin";
    EXPECT_EQ(makeOutputPath(name, dir.path()), dir.file("x000.bin"));
    EXPECT_TRUE(writeOutputFile(dir.file("x.bin"), "data") == false);
    EXPECT_FALSE(test::fileExists(logDir.path() + "/outside"));
}

TEST_F(Naming, OverlongNamesAreShortenedKeepingTheExtension) {
    std::string name = std::string(400, 'n') + ".jpg";
    const std::string path = makeOutputPath(name, dir.path());
    // Names are cut to 255 characters, keeping the extension: 251 + 4. When that name is taken,
    // three more n's go to fit the counter: 248 + 3 + 4.
    EXPECT_EQ(name, std::string(251, 'n') + ".jpg");
    ASSERT_TRUE(writeOutputFile(path, "data"));
    std::string again = std::string(400, 'n') + ".jpg";
    makeOutputPath(again, dir.path());
    EXPECT_EQ(again, std::string(248, 'n') + "000.jpg");
    EXPECT_TRUE(writeOutputFile(dir.file(again), "data"));
}

TEST_F(Naming, WriteOutputFileWritesTheBytes) {
    const std::string bytes("a\0b\r\n", 5);
    ASSERT_TRUE(writeOutputFile(dir.file("o.bin"), bytes));
    EXPECT_EQ(test::readFile(dir.file("o.bin")), bytes);
    EXPECT_FALSE(writeOutputFile(dir.file("missing/o.bin"), bytes));
}

}  // namespace
}  // namespace quillmoor::decode
