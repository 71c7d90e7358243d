/*
 * Checks the configuration file round trip. A Settings record with servers and groups is written
 * by WriteConfiguration and read back by ReadConfiguration, and the tests compare every field, the
 * exact text layout and the file's permissions. The helpers build records through SetServerLine,
 * AddServer and AddGroup, so the lists are filled by the same calls a real load uses. Passwords
 * are expected to be sealed on write and unsealed on read. A failed or concurrent write must still
 * leave a whole file behind. ReadConfiguration is expected to return 1 on success and 0 when the
 * file is absent.
 */
#include "core/configuration.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <clocale>
#include <filesystem>
#include <thread>

#include "core/password_seal.h"
#include "support/temp_dir.h"

namespace quillmoor::core {
namespace {

using test::readFile;
using test::TempDir;
using test::writeFile;

// Builds a group entry and hands ownership to the server through AddGroup. WriterTextIsExact shows
// how the writer renders the values: collapsed becomes Collapsed or Expanded, skip becomes Skip or
// Include, and cull is written with a k suffix.
void addGroup(ServerEntry& server, const std::string& name, std::int64_t next, int cull,
              int collapsed, int skip) {
    auto group = std::make_unique<GroupEntry>();
    group->name = name;
    group->nextArticle = next;
    group->cullSize = cull;
    group->collapsed = collapsed;
    group->skip = skip;
    AddGroup(server, std::move(group));
}

// Parses the address,user,password line into a new entry and adds it. The function returns a
// reference into the heap entry, and ServerListOperations shows that such a reference stays valid
// when more servers are added.
ServerEntry& addServer(Settings& settings, const std::string& line) {
    auto server = std::make_unique<ServerEntry>();
    SetServerLine(*server, line);
    // The reference is taken before ownership moves into the list.
    ServerEntry& entry = *server;
    AddServer(settings, std::move(server));
    return entry;
}

// Sets every field away from its default, so a field that the writer or reader drops shows up in
// expectSameRecord. The groups' next article values cover a negative number, 2147483647 and
// 5000000002; the last needs more than 32 bits, so it only survives if the value is written and
// read as 64-bit.
void fillRecord(Settings& s) {
    s.OutputDir = "/srv/news/out/";
    s.PartsDir = "/srv/news/parts/";
    s.NetscapeDir = "/srv/other/";
    s.FilterFile = "/srv/news/filter.txt";
    s.LogFile = "harvest.log";
    s.PostProcessCommand = "notify-send 'new file'";
    s.MaxDownloadSize = 250;
    s.MaxNumArticles = 1000;
    s.MaxPartAge = 3;
    s.LineCullAmount = 8;
    s.SmallIcons = 1;
    s.HeaderCacheSize = 32;
    // A negative priority checks that the sign survives the text form.
    s.ThreadPriority = -15;
    s.FilteringEnabled = 1;
    s.PartsEnabled = 1;
    s.MaxNumParts = 40;
    s.PostProcessEnabled = 1;
    s.LoggingEnabled = 1;
    s.ViewAllFiles = 1;
    s.HideOnMin = 1;
    s.UnAttendedMode = 1;
    s.NumLoops = 4;
    s.InterLoopWait = 600;
    // A fractional limit checks that the decimal part is kept.
    s.BandWidthLimit = 2048.5;
    // The password holds both a comma and a space, to prove it survives the comma split and
    // sealing.
    ServerEntry& first = addServer(s, "news.example.org:563,harvester,pa,ss w0rd");
    addGroup(first, "alt.binaries.pictures", 812, 20, 0, 0);
    addGroup(first, "alt.binaries.sounds", -50, 0, 1, 1);
    addGroup(first, "alt.binaries.test", 2147483647, 100, 1, 0);
    // A bare address gives empty user name and password, which the writer must emit as two empty
    // fields.
    ServerEntry& second = addServer(s, "127.0.0.1");
    addGroup(second, "comp.binaries", 0, 5, 0, 1);
    addGroup(second, "alt.binaries.large", 5000000002, 0, 0, 0);
}

// Compares field by field rather than with one equality, so a failure names the field that
// differs. The ASSERTs on the counts stop the loops from indexing past the shorter list. Groups
// are compared with their own operator==, and the address and group index are streamed in for
// context.
void expectSameRecord(const Settings& a, const Settings& b) {
    EXPECT_EQ(a.OutputDir, b.OutputDir);
    EXPECT_EQ(a.PartsDir, b.PartsDir);
    EXPECT_EQ(a.NetscapeDir, b.NetscapeDir);
    EXPECT_EQ(a.FilterFile, b.FilterFile);
    EXPECT_EQ(a.LogFile, b.LogFile);
    EXPECT_EQ(a.PostProcessCommand, b.PostProcessCommand);
    EXPECT_EQ(a.MaxDownloadSize, b.MaxDownloadSize);
    EXPECT_EQ(a.MaxNumArticles, b.MaxNumArticles);
    EXPECT_EQ(a.MaxPartAge, b.MaxPartAge);
    EXPECT_EQ(a.LineCullAmount, b.LineCullAmount);
    EXPECT_EQ(a.SmallIcons, b.SmallIcons);
    EXPECT_EQ(a.HeaderCacheSize, b.HeaderCacheSize);
    EXPECT_EQ(a.ThreadPriority, b.ThreadPriority);
    EXPECT_EQ(a.FilteringEnabled, b.FilteringEnabled);
    EXPECT_EQ(a.PartsEnabled, b.PartsEnabled);
    EXPECT_EQ(a.MaxNumParts, b.MaxNumParts);
    EXPECT_EQ(a.PostProcessEnabled, b.PostProcessEnabled);
    EXPECT_EQ(a.LoggingEnabled, b.LoggingEnabled);
    EXPECT_EQ(a.ViewAllFiles, b.ViewAllFiles);
    EXPECT_EQ(a.HideOnMin, b.HideOnMin);
    EXPECT_EQ(a.UnAttendedMode, b.UnAttendedMode);
    EXPECT_EQ(a.NumLoops, b.NumLoops);
    EXPECT_EQ(a.InterLoopWait, b.InterLoopWait);
    EXPECT_DOUBLE_EQ(a.BandWidthLimit, b.BandWidthLimit);
    ASSERT_EQ(a.NumServers(), b.NumServers());
    for (int i = 0; i < a.NumServers(); ++i) {
        const ServerEntry& x = *a.serverAt(i);
        const ServerEntry& y = *b.serverAt(i);
        EXPECT_EQ(x.address, y.address);
        EXPECT_EQ(x.userName, y.userName);
        EXPECT_EQ(x.password, y.password);
        ASSERT_EQ(x.groupCount(), y.groupCount());
        for (int g = 0; g < x.groupCount(); ++g) {
            EXPECT_EQ(*GroupAt(x, g), *GroupAt(y, g)) << x.address << " group " << g;
        }
    }
}

// Each test gets a fresh temporary directory, and path names a file in it that does not exist yet.
class ConfigurationFile : public ::testing::Test {
protected:
    TempDir dir;
    std::string path = dir.file("quillmoor.cfg");
};

TEST_F(ConfigurationFile, WrittenRecordReadsBackEqual) {
    Settings written;
    fillRecord(written);
    ASSERT_TRUE(WriteConfiguration(written, path));

    Settings read;
    ASSERT_EQ(ReadConfiguration(read, path), 1);
    expectSameRecord(written, read);
    // The password is compared as plain text, so sealing on write and unsealing on read must be
    // exact inverses, commas included.
    EXPECT_EQ(read.serverAt(0)->password, "pa,ss w0rd");
    EXPECT_EQ(read.serverAt(1)->userName, "");
    EXPECT_EQ(read.serverAt(1)->password, "");
}

// No fragment of the password may appear in the file. The user name field must be followed
// directly by the seal prefix.
TEST_F(ConfigurationFile, WrittenFileHoldsNoPlainPasswordAndIsPrivate) {
    Settings written;
    fillRecord(written);
    ASSERT_TRUE(WriteConfiguration(written, path));
    const std::string text = readFile(path);
    EXPECT_EQ(text.find("w0rd"), std::string::npos);
    EXPECT_NE(text.find("    Name=news.example.org:563,harvester," + std::string(kSealPrefix)),
              std::string::npos);
    // The empty password of the second server stays empty rather than sealed.
    EXPECT_NE(text.find("    Name=127.0.0.1,,\n"), std::string::npos);
    // Masking with perms::all drops everything but the nine permission bits, which must equal
    // owner read and write only (0600).
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// Pins the exact format. It starts with a header comment and a Config block of four-space-indented
// key=value lines, with defaults for the unset fields (MaxPartAge 7, LineCullAmount 5,
// HeaderCacheSize 16). A NumServers count follows, then one Server block per server; each block
// ends with a blank line.
TEST_F(ConfigurationFile, WriterTextIsExact) {
    Settings s;
    s.OutputDir = "/news/";
    s.LogFile = "quillmoor.log";
    s.BandWidthLimit = 1000.0;
    ServerEntry& server = addServer(s, "news.example");
    addGroup(server, "alt.binaries.test", 812, 20, 0, 0);
    addGroup(server, "alt.test", -20, 0, 1, 1);
    addServer(s, "other");

    const std::string expected =
        "#\n# Abandon all hope, Ye who edit here\n#\n\n"
        "Config\n"
        "    OutputDir=/news/\n"
        "    PartsDir=\n"
        "    NetscapeDir=\n"
        "    FilterFile=\n"
        "    LogFile=quillmoor.log\n"
        "    PostProcessCommand=\n"
        "    MaxDownloadSize=0\n"
        "    MaxNumArticles=0\n"
        "    MaxPartAge=7\n"
        "    LineCullAmount=5\n"
        "    SmallIcons=0\n"
        "    HeaderCacheSize=16\n"
        "    ThreadPriority=0\n"
        "    FilteringEnabled=0\n"
        "    PartsEnabled=0\n"
        "    MaxNumParts=0\n"
        "    PostProcessEnabled=0\n"
        "    LoggingEnabled=0\n"
        "    ViewAllFiles=0\n"
        "    HideOnMin=0\n"
        "    UnAttendedMode=0\n"
        "    NumLoops=0\n"
        "    InterLoopWait=0\n"
        "    BandWidthLimit=1000.000000\n"
        "    NumServers=2\n"
        "Server\n"
        "    Name=news.example,,\n"
        "    NumGroups=2\n"
        "    Group=alt.binaries.test,812,20k,Expanded,Include\n"
        "    Group=alt.test,-20,0k,Collapsed,Skip\n"
        "\n"
        "Server\n"
        "    Name=other,,\n"
        "    NumGroups=0\n"
        "\n";
    ASSERT_TRUE(WriteConfiguration(s, path));
    EXPECT_EQ(readFile(path), expected);
}

TEST_F(ConfigurationFile, BandwidthIsWrittenWithAPointWhateverTheLocale) {
    Settings s;
    s.BandWidthLimit = 1536.25;
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8") && !std::setlocale(LC_ALL, "fr_FR.UTF-8")) {
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    const std::string text = FormatConfiguration(s);
    std::setlocale(LC_ALL, "C");
    EXPECT_NE(text.find("    BandWidthLimit=1536.250000\n"), std::string::npos);
}

// The file is built from the writer's own output for an empty record. NumServers is raised to 1,
// and a Server block is appended whose password is unsealed text containing a comma.
TEST_F(ConfigurationFile, HandWrittenPlainPasswordIsRead) {
    Settings empty;
    std::string text = FormatConfiguration(empty);
    // 12 is the length of "NumServers=0", so the whole key and value are replaced.
    text.replace(text.find("NumServers=0"), 12, "NumServers=1");
    writeFile(path, text + "Server\n    Name=news.example,joe,plain,text\n    NumGroups=0\n");
    Settings s;
    ASSERT_EQ(ReadConfiguration(s, path), 1);
    ASSERT_EQ(s.NumServers(), 1);
    EXPECT_EQ(s.serverAt(0)->userName, "joe");
    EXPECT_EQ(s.serverAt(0)->password, "plain,text");

    // Written back, the password is sealed.
    ASSERT_TRUE(WriteConfiguration(s, path));
    EXPECT_EQ(readFile(path).find("plain,text"), std::string::npos);
    Settings again;
    // The second read must unseal what the rewrite sealed, giving the same plain text back.
    ReadConfiguration(again, path);
    EXPECT_EQ(again.serverAt(0)->password, "plain,text");
}

// A missing file returns 0. It must not reset fields or clear a server list already in the record.
TEST_F(ConfigurationFile, MissingFileChangesNothing) {
    Settings s;
    s.MaxPartAge = 99;
    addServer(s, "kept");
    EXPECT_EQ(ReadConfiguration(s, dir.file("absent.cfg")), 0);
    EXPECT_EQ(s.MaxPartAge, 99);
    EXPECT_EQ(s.NumServers(), 1);
}

// The limit is set only after the first write, so only the bigger write, with 2000 extra groups,
// runs past 4096 bytes.
TEST_F(ConfigurationFile, FailedWriteLeavesThePreviousFile) {
    Settings old;
    fillRecord(old);
    ASSERT_TRUE(WriteConfiguration(old, path));
    const std::string before = readFile(path);

    Settings bigger;
    fillRecord(bigger);
    ServerEntry& server = addServer(bigger, "huge.example");
    for (int i = 0; i < 2000; ++i) {
        addGroup(server, "alt.binaries.group" + std::to_string(i), i, 0, 0, 0);
    }

    // A file size limit makes the write fail part way, as a full disk would.
    struct sigaction ignore {
    }, previousAction{};
    // With SIGXFSZ ignored, writing past RLIMIT_FSIZE makes the write call fail with an error
    // instead of ending the test process.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previousAction);
    rlimit previousLimit{};
    // The old limit and handler are saved and restored straight after the write, so later tests
    // run without the limit.
    getrlimit(RLIMIT_FSIZE, &previousLimit);
    rlimit small = previousLimit;
    // Only the soft limit is lowered, which lets the saved value be set back afterwards.
    small.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &small);
    const bool written = WriteConfiguration(bigger, path);
    setrlimit(RLIMIT_FSIZE, &previousLimit);
    sigaction(SIGXFSZ, &previousAction, nullptr);

    EXPECT_FALSE(written);
    // The previous file must be byte for byte unchanged, so a failed write must never replace it.
    EXPECT_EQ(readFile(path), before);
    // No temporary file is left behind.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
        (void)entry;
        ++files;
    }
    // Exactly one directory entry means the writer removed its temporary file after failing.
    EXPECT_EQ(files, 1);

    // A directory that does not exist cannot take the temporary file either.
    EXPECT_FALSE(WriteConfiguration(bigger, dir.file("missing/quillmoor.cfg")));
}

// Four threads each write the same record ten times to one path, ignoring the results. The file
// read afterwards must parse and match, so concurrent writes must never leave mixed bytes.
TEST_F(ConfigurationFile, WritersOnSeveralThreadsNeverTearTheFile) {
    Settings s;
    fillRecord(s);
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&] {
            for (int i = 0; i < 10; ++i) {
                WriteConfiguration(s, path);
            }
        });
    }
    for (auto& writer : writers) {
        writer.join();
    }
    Settings read;
    ASSERT_EQ(ReadConfiguration(read, path), 1);
    expectSameRecord(s, read);
}

}  // namespace
}  // namespace quillmoor::core
