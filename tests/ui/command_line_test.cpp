/*
 * Checks buildCommandLine, which turns a command template and a file path into an argument list,
 * and fromDesktopExec, which rewrites desktop-entry field codes into that template's placeholders.
 * Both are driven from tables run in one loop. Each failure is labelled with its case, and a fixed
 * environment lookup makes references resolve the same on every machine.
 */
#include <gtest/gtest.h>

#include <map>

#include "ui/command_line.h"

namespace quillmoor::ui {
namespace {

// Stands in for the process environment. Only the three listed names resolve; any other name
// yields nullopt, and such a reference vanishes from the command. The map is static, so it is
// built once for all calls.
Environment fakeEnvironment() {
    return [](const std::string& name) -> std::optional<std::string> {
        static const std::map<std::string, std::string> variables = {
            {"SystemRoot", "/usr"}, {"VIEWER", "imgview"}, {"HOME", "/home/ann"}};
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional<std::string>(found->second);
    };
}

using Words = std::vector<std::string>;

// %1 and %L are each replaced only at their first appearance, by the path as one word, and with
// neither present the path is appended. The path is put in after splitting and after reference
// expansion, so any spaces, % or %HOME% inside it stay literal.
TEST(CommandLine, ThePathIsPutInPlaceOrAppendedAsOneArgument) {
    struct Case {
        const char* name;
        std::string command;
        std::string path;
        Words expected;
    };
    const std::string spaced = "/srv/out/alt.bin/my holiday 100%.jpg";
    // Trace of %%VIEWER%%: each %% counts as one %, so VIEWER is still bracketed and becomes
    // imgview. In 50%%off the %% stays a single literal %, and an unclosed %LOCALE is kept as it
    // stands.
    const std::vector<Case> cases = {
        {"%1 only", "viewer %1", "/a/b.jpg", {"viewer", "/a/b.jpg"}},
        {"%L only", "viewer --open %L", "/a/b.jpg", {"viewer", "--open", "/a/b.jpg"}},
        {"both", "viewer %1 --also=%L", "/a/b.jpg", {"viewer", "/a/b.jpg", "--also=/a/b.jpg"}},
        {"only the first of each", "viewer %1 %1", "/a/b.jpg", {"viewer", "/a/b.jpg", "%1"}},
        {"neither: appended", "viewer --new-window", "/a/b.jpg",
         {"viewer", "--new-window", "/a/b.jpg"}},
        {"quoted placeholder", "viewer \"%1\"", "/a/b.jpg", {"viewer", "/a/b.jpg"}},
        {"spaces and % in the path", "viewer %1", spaced, {"viewer", spaced}},
        {"spaces and % appended", "viewer", spaced, {"viewer", spaced}},
        {"path holding a reference", "viewer %1", "/x/%HOME%.txt", {"viewer", "/x/%HOME%.txt"}},
        {"known reference", "%SystemRoot%/bin/edit %1", "/a.txt", {"/usr/bin/edit", "/a.txt"}},
        {"unknown reference vanishes", "edit%NOSUCH% %1", "/a.txt", {"edit", "/a.txt"}},
        {"reference in a word", "%VIEWER% --home=%HOME%/x %1", "/a",
         {"imgview", "--home=/home/ann/x", "/a"}},
        {"%% separates like one %", "%%VIEWER%% %1", "/a", {"imgview", "/a"}},
        {"%% in plain text", "run 50%%off %1", "/a", {"run", "50%off", "/a"}},
        {"unclosed reference kept", "viewer %1 %LOCALE", "/a", {"viewer", "/a", "%LOCALE"}},
        {"quotes group words", "\"/opt/my viewer/run\" -x \"a b\" %1", "/a",
         {"/opt/my viewer/run", "-x", "a b", "/a"}},
    };
    // EXPECT_EQ rather than ASSERT, so every case runs even after a failure.
    for (const Case& c : cases) {
        EXPECT_EQ(buildCommandLine(c.command, c.path, fakeEnvironment()), c.expected) << c.name;
    }
}

// %f and %u become %1, and %F and %U become %L. %i, %c and %k are deleted but their blanks stay,
// which leaves four spaces in the third case. %% is left for buildCommandLine to reduce to one %.
TEST(CommandLine, DesktopFieldCodesBecomeThePlaceholders) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"imgview %f", "imgview %1"},
        {"browser %U", "browser %L"},
        {"edit --icon %i %c %k %F", "edit --icon    %L"},
        {"tool 100%% %u", "tool 100%% %1"},
        {"plain", "plain"},
    };
    for (const auto& [exec, expected] : cases) {
        EXPECT_EQ(fromDesktopExec(exec), expected) << exec;
    }
    // The two steps together: %% ends as a single %, and %u takes the path as one word, space and
    // all.
    EXPECT_EQ(buildCommandLine(fromDesktopExec("tool 100%% %u"), "/a b", fakeEnvironment()),
              (Words{"tool", "100%", "/a b"}));
}

}  // namespace
}  // namespace quillmoor::ui
