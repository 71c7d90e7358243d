/*
 * Tests ReadConfiguration, which reads a text file into Settings: a header, a Config line, a value
 * section of indented key=value lines, then Server sections, each with a Name line, a NumGroups
 * line and Group lines. The helpers build such files: values adds the fixed header, fullValues
 * writes all 25 keys the way the writer does, and serverSection writes one server with numbered
 * groups. Each table case writes its text to the same file in a temporary directory, reads it into
 * fresh Settings and runs its check. The last two tests cover values the file leaves out and the
 * global log file name.
 */
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core/configuration.h"
#include "core/log.h"
#include "support/temp_dir.h"

namespace quillmoor::core {
namespace {

// The prefix every case file starts with; the first case shows that this prefix alone reads
// without error.
std::string values(const std::string& lines) {
    return "#\n# c\n#\n\nConfig\n" + lines;
}

// A value section of exactly 25 lines, as the writer makes it, with the given values.
std::string fullValues(const std::map<std::string, std::string>& given) {
    // The writer's order, with NumServers last, so in a full section the next line is the first
    // Server line.
    const char* keys[] = {"OutputDir",
                          "PartsDir",
                          "NetscapeDir",
                          "FilterFile",
                          "LogFile",
                          "PostProcessCommand",
                          "MaxDownloadSize",
                          "MaxNumArticles",
                          "MaxPartAge",
                          "LineCullAmount",
                          "SmallIcons",
                          "HeaderCacheSize",
                          "ThreadPriority",
                          "FilteringEnabled",
                          "PartsEnabled",
                          "MaxNumParts",
                          "PostProcessEnabled",
                          "LoggingEnabled",
                          "ViewAllFiles",
                          "HideOnMin",
                          "UnAttendedMode",
                          "NumLoops",
                          "InterLoopWait",
                          "BandWidthLimit",
                          "NumServers"};
    // The keys whose written value is not zero; MaxPartAge 7 and HeaderCacheSize 16 are also what
    // a file with no values leaves, as the first case checks.
    const std::map<std::string, std::string> defaults = {{"MaxPartAge", "7"},
                                                         {"LineCullAmount", "5"},
                                                         {"HeaderCacheSize", "16"},
                                                         {"BandWidthLimit", "1000.000000"}};
    std::string lines;
    for (const char* key : keys) {
        // Directory, file and command keys stay empty here; each other key not given gets 0.
        std::string value;
        if (auto it = given.find(key); it != given.end()) {
            value = it->second;
        } else if (auto d = defaults.find(key); d != defaults.end()) {
            value = d->second;
        } else if (std::string(key).find("Dir") == std::string::npos &&
                   std::string(key).find("File") == std::string::npos &&
                   std::string(key) != "PostProcessCommand") {
            value = "0";
        }
        lines += "    " + std::string(key) + "=" + value + "\n";
    }
    return values(lines);
}

std::string serverSection(const std::string& name, int groups) {
    std::string text =
        "Server\n    Name=" + name + "\n    NumGroups=" + std::to_string(groups) + "\n";
    for (int i = 0; i < groups; ++i) {
        // Each group line holds the name, the next article, the cull size with a k, then the two
        // flags.
        text += "    Group=" + name + ".g" + std::to_string(i) + ",1,0k,Expanded,Include\n";
    }
    return text + "\n";
}

// The name labels a failure through SCOPED_TRACE; the check runs on the Settings read from the
// file.
struct ReaderCase {
    const char* name;
    std::string file;
    std::function<void(const Settings&)> check;
};

TEST(ConfigurationReader, EdgeCases) {
    const std::string longValue(600, 'x');
    const std::vector<ReaderCase> cases = {
        {"only the header comment and Config", "#\n# c\n#\n\nConfig\n",
         [](const Settings& s) {
             EXPECT_EQ(s.MaxPartAge, 7);
             EXPECT_EQ(s.HeaderCacheSize, 16);
             EXPECT_TRUE(s.OutputDir.empty());
             EXPECT_EQ(s.NumServers(), 0);
         }},
        {"unknown key ends the value section",
         values("    MaxPartAge=3\n    Colour=3\n    MaxNumParts=9\n    NumServers=1\n") +
             serverSection("a", 1),
         [](const Settings& s) {
             // Colour stops the section, so MaxNumParts=9 and NumServers=1 after it are never
             // read, and with no servers counted the server section is ignored.
             EXPECT_EQ(s.MaxPartAge, 3);
             EXPECT_EQ(s.MaxNumParts, 0);
             EXPECT_EQ(s.NumServers(), 0);
         }},
        {"key compared case-sensitively", values("    maxpartage=3\n    MaxNumParts=9\n"),
         [](const Settings& s) {
             EXPECT_EQ(s.MaxPartAge, 7);
             EXPECT_EQ(s.MaxNumParts, 0);
         }},
        {"indented # is not a comment and ends the section",
         values("    #MaxPartAge=3\n    MaxNumParts=9\n"),
         [](const Settings& s) { EXPECT_EQ(s.MaxNumParts, 0); }},
        {"600-character value is cut to 512",
         values("    FilterFile=" + longValue + "\n    MaxNumParts=9\n"),
         [](const Settings& s) {
             // The 600-character value keeps its first 512 characters, and the line after it is
             // still read.
             EXPECT_EQ(s.FilterFile, std::string(512, 'x'));
             EXPECT_EQ(s.MaxNumParts, 9);
         }},
        {"directories get a trailing separator, an empty one stays empty",
         values("    OutputDir=/srv/out\n    PartsDir=/srv/parts/\n    NetscapeDir=\n"),
         [](const Settings& s) {
             // The slash is added to /srv/out but not doubled on /srv/parts/.
             EXPECT_EQ(s.OutputDir, "/srv/out/");
             EXPECT_EQ(s.PartsDir, "/srv/parts/");
             EXPECT_EQ(s.NetscapeDir, "");
         }},
        {"numbers read as atol and atof do",
         values("    MaxPartAge=  12days\n    MaxNumParts=-4\n    NumLoops=abc\n"
                "    BandWidthLimit= 2.5e3kB\n    HeaderCacheSize=+7\n"),
         [](const Settings& s) {
             // Each value keeps its leading number: 12 stops at the d, abc gives 0, 2.5e3 is 2500
             // before the kB, and leading spaces and + are accepted.
             EXPECT_EQ(s.MaxPartAge, 12);
             EXPECT_EQ(s.MaxNumParts, -4);
             EXPECT_EQ(s.NumLoops, 0);
             EXPECT_DOUBLE_EQ(s.BandWidthLimit, 2500.0);
             EXPECT_EQ(s.HeaderCacheSize, 7);
         }},
        {"keys repeat and the last wins", values("    MaxPartAge=1\n    MaxPartAge=2\n"),
         [](const Settings& s) { EXPECT_EQ(s.MaxPartAge, 2); }},
        {"the value section holds at most 25 lines", values([] {
             std::string lines;
             // All 25 lines are MaxPartAge, so the last one read sets 24 and MaxNumParts=9 is the
             // 26th line.
             for (int i = 0; i < 25; ++i) {
                 lines += "    MaxPartAge=" + std::to_string(i) + "\n";
             }
             return lines + "    MaxNumParts=9\n";
         }()),
         [](const Settings& s) {
             EXPECT_EQ(s.MaxPartAge, 24);
             EXPECT_EQ(s.MaxNumParts, 0);
         }},
        {"short NumGroups swallows the next Server line",
         fullValues({{"NumServers", "3"}}) + "Server\n    Name=a\n    NumGroups=3\n" +
             "    Group=a.g0,1,0k,Expanded,Include\n    Group=a.g1,1,0k,Expanded,Include\n\n" +
             serverSection("b", 1) + serverSection("c", 1),
         [](const Settings& s) {
             // Server a declares three groups but has two, so its group reading uses up b's Server
             // line; neither b nor c is read, leaving one server.
             ASSERT_EQ(s.NumServers(), 1);
             EXPECT_EQ(s.serverAt(0)->address, "a");
             EXPECT_EQ(s.serverAt(0)->groupCount(), 2);
         }},
        {"NumServers larger than the sections",
         fullValues({{"NumServers", "5"}}) + serverSection("a", 2) + serverSection("b", 1),
         [](const Settings& s) {
             // With five servers announced and two present, reading stops at the end of the file
             // and keeps both whole.
             ASSERT_EQ(s.NumServers(), 2);
             EXPECT_EQ(s.serverAt(1)->address, "b");
             EXPECT_EQ(s.serverAt(1)->groupCount(), 1);
         }},
        {"a full value section leaves the Server line to the server section",
         fullValues({{"NumServers", "1"}}) + serverSection("a", 1),
         [](const Settings& s) {
             ASSERT_EQ(s.NumServers(), 1);
             EXPECT_EQ(s.serverAt(0)->groupCount(), 1);
         }},
        {"a short value section uses up the first Server line",
         values("    MaxPartAge=3\n    NumServers=1\n") + serverSection("a", 1),
         [](const Settings& s) {
             // The Server line ends the short value section and goes with it, so no server is read
             // although NumServers is 1.
             EXPECT_EQ(s.MaxPartAge, 3);
             EXPECT_EQ(s.NumServers(), 0);
         }},
        {"NumServers smaller than the sections",
         fullValues({{"NumServers", "1"}}) + serverSection("a", 1) + serverSection("b", 1),
         [](const Settings& s) { EXPECT_EQ(s.NumServers(), 1); }},
        {"harvest positions beyond 32 bits, as older files and today's servers have them",
         fullValues({{"NumServers", "1"}}) + "Server\n    Name=a\n    NumGroups=3\n" +
             "    Group=alt.large,5000000002,0k,Expanded,Include\n"
             "    Group=alt.newest,-5000000000,0k,Expanded,Include\n"
             "    Group=alt.small,2147483647,0k,Expanded,Include\n",
         [](const Settings& s) {
             ASSERT_EQ(s.NumServers(), 1);
             const ServerEntry& server = *s.serverAt(0);
             ASSERT_EQ(server.groupCount(), 3);
             // Values past 32 bits keep their full size and sign.
             EXPECT_EQ(GroupAt(server, 0)->nextArticle, 5000000002);
             EXPECT_EQ(GroupAt(server, 1)->nextArticle, -5000000000);
             EXPECT_EQ(GroupAt(server, 2)->nextArticle, 2147483647);
         }},
        {"group lines with missing fields",
         fullValues({{"NumServers", "1"}}) + "Server\n    Name=a\n    NumGroups=7\n" +
             "    Group=alt.test,100,50k,Collapsed,Skip\n"
             "    Group=alt.test,100,50k,collapsed,include\n"
             "    Group=alt.test,-20,0k,Expanded,Include\n"
             "    Group=nocomma\n"
             "    Group=name,42\n"
             "    Group=name,42,7k,c\n"
             "    Whatever=x,1,2k,C,S\n",
         [](const Settings& s) {
             ASSERT_EQ(s.NumServers(), 1);
             const ServerEntry& server = *s.serverAt(0);
             ASSERT_EQ(server.groupCount(), 7);
             // The flags depend on letter case: lowercase collapsed reads as 0 and lowercase
             // include as 1.
             EXPECT_EQ(*GroupAt(server, 0), (GroupEntry{"alt.test", 100, 50, 1, 1}));
             EXPECT_EQ(*GroupAt(server, 1), (GroupEntry{"alt.test", 100, 50, 0, 1}));
             EXPECT_EQ(*GroupAt(server, 2), (GroupEntry{"alt.test", -20, 0, 0, 0}));
             // A line with no comma leaves the whole entry empty, and one with two fields keeps
             // only the name, not the 42.
             EXPECT_EQ(*GroupAt(server, 3), (GroupEntry{"", 0, 0, 0, 0}));
             EXPECT_EQ(*GroupAt(server, 4), (GroupEntry{"name", 0, 0, 0, 0}));
             EXPECT_EQ(*GroupAt(server, 5), (GroupEntry{"name", 42, 7, 0, 0}));
             // The key of a group line is not looked at.
             EXPECT_EQ(*GroupAt(server, 6), (GroupEntry{"x", 1, 2, 1, 1}));
         }},
        {"a line without = ends a server's groups and is used up",
         fullValues({{"NumServers", "2"}}) + "Server\n    Name=a\n    NumGroups=3\n" +
             "    Group=a.g0,1,0k,E,I\n    junk\n" + serverSection("b", 0),
         [](const Settings& s) {
             // Server a keeps one of its three groups, and b after the junk line is still read.
             ASSERT_EQ(s.NumServers(), 2);
             EXPECT_EQ(s.serverAt(0)->groupCount(), 1);
             EXPECT_EQ(s.serverAt(1)->address, "b");
         }},
        {"Name fields",
         fullValues({{"NumServers", "2"}}) + serverSection("solo", 0) +
             serverSection("h,u,plainpw", 0),
         [](const Settings& s) {
             ASSERT_EQ(s.NumServers(), 2);
             // A Name with no commas is only the address; address, user name and password are
             // split at commas.
             EXPECT_EQ(s.serverAt(0)->address, "solo");
             EXPECT_EQ(s.serverAt(0)->userName, "");
             EXPECT_EQ(s.serverAt(0)->password, "");
             EXPECT_EQ(s.serverAt(1)->password, "plainpw");
         }},
        {"a server section without NumGroups has no groups",
         fullValues({{"NumServers", "1"}}) + "Server\n    Name=a\n    Group=a.g0,1,0k,E,I\n",
         [](const Settings& s) {
             // Without a NumGroups line the Group line is not read.
             ASSERT_EQ(s.NumServers(), 1);
             EXPECT_EQ(s.serverAt(0)->groupCount(), 0);
         }},
        {"last line without a line break is not read",
         values("    MaxPartAge=3\n    MaxNumParts=9"),
         [](const Settings& s) {
             // The unterminated MaxNumParts=9 is dropped, so the value read before stays.
             EXPECT_EQ(s.MaxPartAge, 3);
             EXPECT_EQ(s.MaxNumParts, 0);
         }},
        {"CRLF line ends",
         [] {
             // Every \n becomes \r\n; the checks show that no \r ends up in a value such as the
             // password.
             std::string text = fullValues({{"MaxPartAge", "3"}, {"NumServers", "1"}}) +
                                "Server\n    Name=a,u,p\n    NumGroups=1\n    Group=g,5,1k,E,S\n";
             std::string crlf;
             for (char c : text) {
                 crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
             }
             return crlf;
         }(),
         [](const Settings& s) {
             EXPECT_EQ(s.MaxPartAge, 3);
             ASSERT_EQ(s.NumServers(), 1);
             EXPECT_EQ(s.serverAt(0)->password, "p");
             // The E flag reads as 0 and S as 1, the same as in the LF file.
             EXPECT_EQ(*GroupAt(*s.serverAt(0), 0),
                       (GroupEntry{.name = "g", .nextArticle = 5, .cullSize = 1, .skip = 1}));
         }},
        {"a line over 1023 characters is split and its rest read as the next line",
         values("    FilterFile=" + std::string(1023 - 15, 'y') + "MaxNumParts=9\n"),
         [](const Settings& s) {
             // The first 1023 characters are the 15-character "    FilterFile=" and 1008 y's, cut
             // to 512; the rest, MaxNumParts=9 without its indent, is read as a line of its own.
             EXPECT_EQ(s.FilterFile, std::string(512, 'y'));
             EXPECT_EQ(s.MaxNumParts, 9);
         }},
    };

    test::TempDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case overwrites the same file and reads into fresh Settings, so no case sees
        // another's values.
        const std::string path = dir.file("case.cfg");
        test::writeFile(path, c.file);
        Settings s;
        // Every case file, however odd, must read successfully and return 1.
        ASSERT_EQ(ReadConfiguration(s, path), 1);
        c.check(s);
    }
}

TEST(ConfigurationReader, ValuesTheFileDoesNotNameAreKept) {
    test::TempDir dir;
    test::writeFile(dir.file("q.cfg"), values("    MaxPartAge=3\n"));
    Settings s;
    // Values set before the read and absent from the file survive; OutputDir still gains its
    // trailing separator.
    s.MaxNumParts = 11;
    s.OutputDir = "/kept";
    ASSERT_EQ(ReadConfiguration(s, dir.file("q.cfg")), 1);
    EXPECT_EQ(s.MaxPartAge, 3);
    EXPECT_EQ(s.MaxNumParts, 11);
    EXPECT_EQ(s.OutputDir, "/kept/");
}

TEST(ConfigurationReader, LogFileLineNamesTheLog) {
    test::TempDir dir;
    test::writeFile(dir.file("q.cfg"), values("    LogFile=" + dir.file("x.log") + "\n"));
    Settings s;
    ReadConfiguration(s, dir.file("q.cfg"));
    // Reading a LogFile line also sets the global log file name.
    EXPECT_EQ(LogFileName(), dir.file("x.log"));

    test::writeFile(dir.file("q.cfg"), values("    LogFile=\n"));
    ReadConfiguration(s, dir.file("q.cfg"));
    // An empty LogFile line clears the global name as well as the setting.
    EXPECT_EQ(LogFileName(), "");
    EXPECT_EQ(s.LogFile, "");
}

}  // namespace
}  // namespace quillmoor::core
