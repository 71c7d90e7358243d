/*
 * Checks two post-processing helpers. postProcessLine builds the text that is written to the log
 * for a viewer call. startPostProcess launches the command with the extension and the file path as
 * separate arguments. The second test confirms that shell syntax inside a file name never runs.
 */
#include "engine/post_process.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace quillmoor::engine {
namespace {

// Only a path with spaces is wrapped in double quotes. An empty extension shows as "?", and the
// command text, options included, is kept as given.
TEST(PostProcess, LoggedLineQuotesPathsWithSpaces) {
    EXPECT_EQ(postProcessLine("view", "jpg", "/out/alt.pics/a.jpg"),
              "detach view jpg /out/alt.pics/a.jpg");
    EXPECT_EQ(postProcessLine("view", "jpg", "/out/my pics/a b.jpg"),
              "detach view jpg \"/out/my pics/a b.jpg\"");
    EXPECT_EQ(postProcessLine("view -x", "", "/out/README"), "detach view -x ? /out/README");
}

// The command prints its two arguments joined by '|', so the whole hostile path arriving after
// "jpg|" shows it was passed as one argument.
TEST(PostProcess, ArticleTextReachesTheCommandOnlyAsArguments) {
    test::TempDir dir;
    const std::string out = dir.file("calls.txt");
    const std::string command = "printf '%s|%s\\n' >> '" + out + "'";
    const std::string hostile = dir.file("a b; touch pwned $(touch pwned2) `touch pwned3`.jpg");

    ASSERT_TRUE(startPostProcess(command, "jpg", hostile));
    ASSERT_TRUE(test::waitFor([&] { return !test::readFile(out).empty(); }));
    EXPECT_EQ(test::readFile(out), "jpg|" + hostile + "\n");

    // With no extension the command's first argument is "?", so the test waits until "?|" appears
    // in the output.
    ASSERT_TRUE(startPostProcess(command, "", dir.file("noext")));
    ASSERT_TRUE(test::waitFor([&] { return test::readFile(out).find("?|") != std::string::npos; }));
    // The hostile name's touch commands would use relative paths, so the check runs inside the
    // temporary directory where they would have landed.
    test::inDirectory(dir.path(), [] {
        EXPECT_FALSE(test::fileExists("pwned"));
        EXPECT_FALSE(test::fileExists("pwned2"));
        EXPECT_FALSE(test::fileExists("pwned3"));
    });
}

}  // namespace
}  // namespace quillmoor::engine
