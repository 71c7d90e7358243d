/*
 * Tests the file viewer, which starts the application associated with a file's type. It uses a
 * table of associations and a recording starter, so no real process is launched. The fixture moves
 * into a temporary working directory and installs the prompt log. It builds each viewer with a
 * starter lambda that records the argument vector and hands back the fixture's failure text, where
 * an empty failure means the start succeeded. Tests check that vector, the absolute path built
 * from output directory, group and name, and what the prompts were asked or shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "support/temp_dir.h"
#include "ui/file_viewer.h"
#include "ui/prompts.h"
#include "window_fixture.h"

namespace quillmoor::test {
namespace {

// Associations as a table: extension to type, type to command.
class TableAssociations final : public ui::Associations {
public:
    // Keyed by extension with its leading dot; an extension absent from the map has no type.
    std::map<std::string, std::string> types;
    std::map<std::string, std::string> commands;

    // Returns an empty string for an unknown extension, which the README test shows the viewer
    // treats as having no association.
    std::string typeFor(const std::string& extension) const override {
        const auto found = types.find(extension);
        return found == types.end() ? std::string() : found->second;
    }
    // An unmapped type yields an empty command in the same way.
    std::string openCommand(const std::string& type) const override {
        const auto found = commands.find(type);
        return found == commands.end() ? std::string() : found->second;
    }
};

class FileViewing : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        // Relative paths in the tests now resolve inside the temporary directory; TearDown
        // switches back.
        std::filesystem::current_path(dir.path());
        // Read back after the change, so expected absolute paths are built from the same directory
        // the viewer sees.
        cwd = std::filesystem::current_path().string();
        prompts.install();
        associations.types = {{".jpg", "image/jpeg"}, {".txt", "text/plain"},
                              {".html", "text/html"}};
        // The tests show each placeholder becoming the file path as one separate argument, even
        // when that path holds spaces and a percent sign.
        associations.commands = {{"image/jpeg", "imgview %1"}, {"text/plain", "edit %1"},
                                 {"text/html", "browser %L"}};
    }
    void TearDown() override { std::filesystem::current_path(previous_); }

    ui::FileViewer viewer() {
        return ui::FileViewer(associations, nullptr, ui::processEnvironment(),
                              [this](const std::vector<std::string>& arguments, std::string& error) {
                                  started.push_back(arguments);
                                  error = failure;
                                  return failure.empty();
                              });
    }

    TempDir dir;
    std::string cwd;
    PromptLog prompts;
    TableAssociations associations;
    std::vector<std::vector<std::string>> started;
    std::string failure;

private:
    std::filesystem::path previous_;
};

TEST_F(FileViewing, AFileOpensWithItsTypesApplicationAtAnAbsolutePath) {
    // The output directory ends in a slash and the group contains a dot; the expected path joins
    // them without a doubled slash and keeps the file name whole as one argument.
    std::filesystem::create_directories("out/alt.pics");
    viewer().viewFile("out/", "alt.pics", "my photo 100%.jpg");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{
                              "imgview", cwd + "/out/alt.pics/my photo 100%.jpg"}));
    EXPECT_TRUE(prompts.questions.empty());
}

TEST_F(FileViewing, AnOutputDirectoryThatIsMissingOrEmptyFallsBackToTheWorkingDirectory) {
    // An empty output directory and one that does not exist both place the group under the working
    // directory, e.g. "" with "g" and "a.jpg" gives cwd/g/a.jpg.
    for (const std::string& outputDir : {std::string(), std::string("/nonexistent/out/")}) {
        started.clear();
        viewer().viewFile(outputDir, "g", "a.jpg");
        ASSERT_EQ(started.size(), 1u);
        EXPECT_EQ(started[0][1], cwd + "/g/a.jpg") << outputDir;
    }
    // With an existing directory ending in a slash, viewPath simply joins it with group and name.
    EXPECT_EQ(ui::FileViewer::viewPath(dir.path() + "/", "g", "a"), dir.path() + "/g/a");
}

// No is tried first, then Yes; the question is asked once either way, and only Yes starts the
// text/plain command.
TEST_F(FileViewing, WithoutATypeTheTextEditorIsOfferedAndOnlyYesOpensIt) {
    for (const bool yes : {false, true}) {
        started.clear();
        prompts.questions.clear();
        prompts.answerYes = yes;
        viewer().viewFile("", "g", "README");  // no extension: the whole name has no type
        ASSERT_EQ(prompts.questions.size(), 1u);
        EXPECT_EQ(prompts.questions[0].caption, "Viewing File");
        EXPECT_EQ(prompts.questions[0].text,
                  "No Application is associated with this file type.\n"
                  "Would you like to view it in the default text editor?");
        EXPECT_EQ(started.size(), yes ? 1u : 0u);
        if (yes) {
            EXPECT_EQ(started[0], (std::vector<std::string>{"edit", cwd + "/g/README"}));
        }
    }
    // With .txt unmapped there is no text editor to offer, so nothing is asked and nothing
    // started.
    associations.types.erase(".txt");
    prompts.questions.clear();
    started.clear();
    viewer().viewFile("", "g", "README");
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(started.empty());
}

TEST_F(FileViewing, AFailedStartShowsTheSystemsText) {
    // The recording starter hands this text back as its error, and the viewer must show it
    // unchanged.
    failure = "No such file or directory";
    viewer().viewFile("", "g", "a.jpg");
    ASSERT_EQ(prompts.warnings.size(), 1u);
    EXPECT_EQ(prompts.warnings[0].caption, "System Error");
    EXPECT_EQ(prompts.warnings[0].text, failure);

    // The real starter reports a program that does not exist.
    std::string error;
    // startDetached returns the real starter, called directly to check it fails and fills error
    // for a program that does not exist.
    EXPECT_FALSE(ui::FileViewer::startDetached()({"/nonexistent/viewer", "x"}, error));
    EXPECT_FALSE(error.empty());
}

TEST_F(FileViewing, HelpOpensTheWorkingDirectorysPageOrElseTheInstalledOne) {
    // Without help/help.html in the working directory, the installed path is passed to the browser
    // unchanged.
    viewer().openHelp("/usr/share/quillmoor/help/help.html");
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0], (std::vector<std::string>{"browser",
                                                    "/usr/share/quillmoor/help/help.html"}));
    std::filesystem::create_directories("help");
    writeFile("help/help.html", "<html></html>");
    // Once the local page exists, its absolute path under cwd is used instead.
    viewer().openHelp("/usr/share/quillmoor/help/help.html");
    EXPECT_EQ(started[1][1], cwd + "/help/help.html");

    // With .html unmapped there is no browser: a plain message is shown and started still holds
    // only the two earlier launches.
    associations.types.erase(".html");
    bool plainShown = false;
    ui::prompts().plain = [&](QWidget*, const QString& caption, const QString& text) {
        plainShown = caption == "Quillmoor Help" &&
                     text == "No HTML Browser is installed.\nSorry Help is not available";
    };
    viewer().openHelp("");
    EXPECT_TRUE(plainShown);
    EXPECT_EQ(started.size(), 2u);
}

}  // namespace
}  // namespace quillmoor::test
