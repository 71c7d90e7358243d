// The article pipeline of a group harvest, end to end against the test news server.
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "engine/harvest_fixture.h"

namespace quillmoor::test {
namespace {

using engine::StatusField;

// Each case sets the group's next article and the server's article range, then checks which
// articles are processed. For -50 over 1000–2000, the run starts at 2000-50+1 = 1951. With next 0
// it starts at the first article. For 10000–20000 (10001 articles) it is capped to start at 15000,
// so 15001 is the first processed. With next already at 2000, nothing is processed.
TEST_F(Harvest, RangeRules) {
    struct Case {
        const char* name;
        std::int32_t next, first, last;
        std::int32_t firstProcessed;  // 0: none
        std::vector<std::string> logLines;
    };
    const Case cases[] = {
        {"the 50 newest", -50, 1000, 2000, 1951, {}},
        {"from the first article", 0, 1000, 2000, 1000, {}},
        {"capped at 5000",
         0,
         10000,
         20000,
         15001,
         {"10001 Articles is way too many to process\n",
          "Starting at article 15000 (5000 from the latest article)\n"}},
        {"nothing new", 2000, 1000, 2000, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Settings, log and transcript are reset so each case sees only its own run.
        core::ClearServers(settings);
        test::writeFile(dir.file("harvest.log"), "");
        server.clearTranscript();
        // The GROUP reply gives the count, first and last article, e.g. "211 1001 1000 2000" for
        // the first two cases.
        server.setReply("GROUP",
                        "211 " + std::to_string(c.last - c.first + 1) + " " +
                            std::to_string(c.first) + " " + std::to_string(c.last) + " " + kGroup +
                            "\r\n",
                        1);
        core::GroupEntry& group = standardGroup(c.next);
        // With filtering on, the empty case also shows that no XHDR request, in either letter
        // case, reaches the server.
        settings.FilteringEnabled = 1;
        settings.FilterFile = dir.file("filter.flt");
        run();
        EXPECT_TRUE(logged("Processing group " + std::string(kGroup)));
        if (c.firstProcessed) {
            EXPECT_TRUE(logged("Processing article " + std::to_string(c.firstProcessed) + ":"));
            // The article just before the first one expected must not appear, which pins the exact
            // start of the range.
            EXPECT_FALSE(
                logged("Processing article " + std::to_string(c.firstProcessed - 1) + ":"));
            EXPECT_TRUE(logged("Processing article " + std::to_string(c.last) + ":"));
        } else {
            EXPECT_FALSE(logged("Processing article"));
            EXPECT_EQ(transcriptCount("XHDR") + transcriptCount("xhdr"), 0);
        }
        for (const auto& line : c.logLines) {
            EXPECT_TRUE(logged(line)) << line;
        }
        // In every case, including nothing new, the stored position ends at the server's last
        // article.
        EXPECT_EQ(group.nextArticle, c.last);
    }
}

// Article 1 has an empty body and article 4 claims 20000 lines but sends one, so both are corrupt.
// Article 2 is a part while parts are off. Article 3 has 9 lines, under the group minimum of 10.
TEST_F(Harvest, CullTestsCountAndSize) {
    core::GroupEntry& group = standardGroup();
    group.cullSize = 10;
    settings.PartsEnabled = 0;
    server.addArticle(kGroup, 1, TestNewsServer::simpleHeader("empty", 0, "a1@x"), "");
    server.addSimpleArticle(kGroup, 2, "part.bin (1/2)", std::string(100, '\n'));
    server.addSimpleArticle(kGroup, 3, "small.bin", std::string(9, '\n'));
    server.addArticle(kGroup, 4, TestNewsServer::simpleHeader("huge", 20000, "a4@x"), "x\n");
    postFile(5, "kept.bin", "kept.bin", randomBytes(2000, 5));
    run();

    EXPECT_TRUE(logged("   Corrupt article - culled"));
    EXPECT_EQ(loggedTimes("   Corrupt article - culled"), 2);
    EXPECT_TRUE(logged("   is multipart - culled"));
    EXPECT_TRUE(logged("   culled by group minimum"));
    const auto& stats = state.statistics;
    EXPECT_EQ(stats.server.culled.count, 2);
    // Culled size counts 40 bytes a line for the two culled articles: (100 + 9) * 40 = 4360. The
    // corrupt ones are not included.
    EXPECT_DOUBLE_EQ(stats.server.culled.size, (100 + 9) * 40.0);
    EXPECT_EQ(stats.server.extracted.count, 1);
    EXPECT_EQ(outFile("kept.bin"), randomBytes(2000, 5));
    // The group panel was reset at the end of the server; the server panel shows the counts.
    EXPECT_EQ(host.field(StatusField::ServerCulledCount), "2");
    EXPECT_EQ(host.field(StatusField::ServerExtractedCount), "1");
    EXPECT_EQ(host.field(StatusField::GroupCulledCount), "0");
    EXPECT_EQ(host.field(StatusField::ServerCaption), "Download Completed");
    EXPECT_EQ(host.finished(), 1);
    // The position moves to the last article read, 5.
    EXPECT_EQ(group.nextArticle, 5);
}

// The first part of a 12-part post is culled at once when MaxNumParts is 10.
TEST_F(Harvest, MultipartLimitsWithPartsEnabled) {
    standardGroup();
    settings.PartsEnabled = 1;
    settings.MaxNumParts = 10;
    server.addSimpleArticle(kGroup, 1, "big.bin (1/12)", std::string(50, '\n'));
    run();
    EXPECT_TRUE(logged("   Culled, recovery of 12 parts unlikely ( > 10 parts)"));
    EXPECT_EQ(state.statistics.server.culled.count, 1);
}

// Runs each filter test against a server with XHDR and one without it.
class HarvestFilter : public Harvest, public ::testing::WithParamInterface<bool> {};

// The filter file holds the address in mixed case while the header has it in lower case. The log
// line quotes it in lower case, so matching ignores case.
TEST_P(HarvestFilter, FiltersOnTheWholeHeader) {
    const bool withXhdr = GetParam();
    if (!withXhdr) {
        server.disableXhdr();
    }
    standardGroup();
    settings.FilteringEnabled = 1;
    settings.FilterFile = dir.file("demo.flt");
    writeFile(settings.FilterFile, "SPAMMER@Example.invalid\n");
    const std::string body = uuFile("junk.exe", randomBytes(3000, 7));
    server.addArticle(kGroup, 1,
                      "From: Spammer <spammer@example.invalid>\nSubject: junk.exe\nLines: " +
                          std::to_string(countLines(body)) + "\n",
                      body);
    postFile(2, "good.bin", "good.bin", randomBytes(3000, 8));
    run();

    EXPECT_TRUE(logged("   filtered with \"spammer@example.invalid\""));
    EXPECT_FALSE(outExists("junk.exe"));
    EXPECT_TRUE(outExists("good.bin"));
    EXPECT_EQ(state.statistics.server.filtered.count, 1);
    // Filtered size counts 62 bytes per line of the article body.
    EXPECT_DOUBLE_EQ(state.statistics.server.filtered.size, countLines(body) * 62.0);
    // With XHDR the filter needs the full header, fetched with HEAD; without, HEAD gives it.
    EXPECT_GE(transcriptCount("head 1") + transcriptCount("HEAD 1"), 1);
    // A filtered article's body is never requested.
    EXPECT_EQ(transcriptCount("body 1") + transcriptCount("BODY 1"), 0);
    // The header fetched for the filter also heads the decoded text: one HEAD per article.
    EXPECT_LE(transcriptCount("head 2") + transcriptCount("HEAD 2"), 1);
}

// The parameter names the instances Xhdr and NoXhdr.
INSTANTIATE_TEST_SUITE_P(ServerKinds, HarvestFilter, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Xhdr" : "NoXhdr"; });

// Part 3 comes first and part 2 only arrives in a second run, so the parts seen in run one must
// still be there in run two.
TEST_F(Harvest, MultipartPostOutOfOrderAcrossTwoRuns) {
    core::GroupEntry& group = standardGroup();
    settings.PartsEnabled = 1;
    settings.MaxNumParts = 10;
    const std::string data = randomBytes(9000, 11);
    const std::string text = uuFile("archive.zip", data);
    // Split the encoded lines into three parts.
    std::vector<std::string> parts(3);
    int line = 0;
    const int total = countLines(text);
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start) + 1;
        parts[std::min(2, line * 3 / total)] += text.substr(start, end - start);
        start = end;
        ++line;
    }
    server.addSimpleArticle(kGroup, 1, "archive.zip (3/3)", parts[2]);
    server.addSimpleArticle(kGroup, 2, "archive.zip (1/3)", parts[0]);
    run();
    EXPECT_FALSE(outExists("archive.zip"));
    EXPECT_TRUE(logged("   Incomplete post, 2 parts so far"));
    // The position still advances to 2, even though the post is not yet complete.
    EXPECT_EQ(group.nextArticle, 2);

    server.addSimpleArticle(kGroup, 3, "archive.zip (2/3)", parts[1]);
    run();
    EXPECT_EQ(outFile("archive.zip"), data);
    EXPECT_TRUE(logged("   Found all parts"));
    EXPECT_TRUE(logged("   decoded \"archive.zip\""));
    EXPECT_EQ(group.nextArticle, 3);
}

// The same data under the same name is posted twice. The second copy is counted as a repost of
// 5000 bytes and not written.
TEST_F(Harvest, RepostIsRecognisedAndNotWrittenAgain) {
    standardGroup();
    const std::string data = randomBytes(5000, 21);
    postFile(1, "photo.jpg", "photo.jpg", data);
    postFile(2, "photo.jpg again", "photo.jpg", data);
    run();
    EXPECT_EQ(outFile("photo.jpg"), data);
    EXPECT_EQ(state.statistics.server.extracted.count, 1);
    EXPECT_EQ(state.statistics.server.reposts.count, 1);
    EXPECT_DOUBLE_EQ(state.statistics.server.reposts.size, 5000.0);
    EXPECT_TRUE(logged("   a repost"));
    // Counting the entries in the group's output directory shows that only one file exists.
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out/") + kGroup)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

// Article numbers above 2^32: the group starts at 4999999998, so 4999999999 through 5000000001 are
// harvested and that starting article is not.
TEST_F(Harvest, ArticleNumbersBeyondThirtyTwoBitsAreHarvestedAndKept) {
    constexpr std::int64_t kFirst = 4999999998;
    for (std::int64_t n = kFirst; n < kFirst + 4; ++n) {
        const std::string name = "large" + std::to_string(n) + ".bin";
        postFile(static_cast<std::uint64_t>(n), name, name, randomBytes(300, static_cast<int>(n % 97)));
    }
    core::GroupEntry& group = standardGroup(kFirst);
    run();
    EXPECT_TRUE(logged("Processing article 4999999999:"));
    EXPECT_FALSE(logged("Processing article 4999999998:"));
    EXPECT_TRUE(logged("Processing article 5000000001:"));
    EXPECT_FALSE(outExists("large4999999998.bin"));
    // The seed is (kFirst + 3) % 97, the same one used when posting that article.
    EXPECT_EQ(outFile("large5000000001.bin"), randomBytes(300, static_cast<int>((kFirst + 3) % 97)));
    EXPECT_EQ(state.statistics.server.extracted.count, 3);
    EXPECT_EQ(group.nextArticle, kFirst + 3);

    // The position goes through the configuration file unchanged, and the next run starts
    // after it.
    ASSERT_TRUE(core::WriteConfiguration(settings, dir.file("quillmoor.cfg")));
    core::Settings reread;
    ASSERT_EQ(core::ReadConfiguration(reread, dir.file("quillmoor.cfg")), 1);
    EXPECT_EQ(core::GroupAt(*reread.serverAt(0), 0)->nextArticle, kFirst + 3);
    core::SetLogFile(dir.file("harvest.log").c_str());  // reading named the record's log
    // The log is emptied so the second run's checks see only its own lines.
    test::writeFile(dir.file("harvest.log"), "");
    postFile(static_cast<std::uint64_t>(kFirst + 4), "newer.bin", "newer.bin", randomBytes(300, 5));
    run();
    // The second run starts after the saved 5000000001, so it processes only 5000000002.
    EXPECT_FALSE(logged("Processing article 5000000001:"));
    EXPECT_TRUE(logged("Processing article 5000000002:"));
    EXPECT_TRUE(outExists("newer.bin"));
}

// Eleven files give exactly two saves.
TEST_F(Harvest, ConfigurationSavedAtTheTenthFile) {
    standardGroup();
    for (std::uint32_t n = 1; n <= 11; ++n) {
        postFile(n, "f" + std::to_string(n), "f" + std::to_string(n) + ".bin", randomBytes(200, n));
    }
    run();
    EXPECT_EQ(state.statistics.server.extracted.count, 11);
    // Once at the tenth file, once after the group.
    EXPECT_EQ(host.saves(), 2);
}

// Five 700,000-byte files are run once under an article-count limit and once under a size limit.
TEST_F(Harvest, LimitsEndTheRun) {
    core::GroupEntry& group = standardGroup();
    for (std::uint32_t n = 1; n <= 5; ++n) {
        postFile(n, "f" + std::to_string(n), "f" + std::to_string(n) + ".bin",
                 randomBytes(700000, n));
    }
    settings.MaxNumArticles = 3;
    run();
    EXPECT_EQ(state.statistics.runExtracted, 3);
    EXPECT_TRUE(logged("Reached maximum number of extracted articles (3)"));
    // Stopped in an article that produced a file: the position is the group's last article.
    EXPECT_EQ(group.nextArticle, 5);
    EXPECT_EQ(host.finished(), 1);

    // The count limit is cleared and the position reset. The output and the decodes file are
    // removed so the second run meets none of the first run's results.
    settings.MaxNumArticles = 0;
    settings.MaxDownloadSize = 2;
    group.nextArticle = 0;
    std::filesystem::remove_all(dir.file("out/") + kGroup);
    std::filesystem::remove(dir.file("decodes"));
    run();
    // 700,000 bytes each: the third file reaches 2 MB (2,097,152 bytes).
    EXPECT_EQ(state.statistics.runExtracted, 3);
    // The size limit ends the run after the third file, so the fourth is never decoded.
    EXPECT_FALSE(logged("   decoded \"f4.bin\""));
    EXPECT_TRUE(logged("Reached maximum amount of extracted articles 2 Mb"));
}

// The file name holds spaces, a ';' and "$(...)". The command receives it only as an argument and
// prints its two arguments as "extension|path".
TEST_F(Harvest, PostProcessingGetsAHostileNameAsOneArgument) {
    standardGroup();
    settings.PostProcessEnabled = 1;
    const std::string calls = dir.file("calls.txt");
    settings.PostProcessCommand = "printf '%s|%s\\n' >> '" + calls + "'";
    const std::string name = "a b;$(touch pwned).jpg";
    postFile(1, "hostile", name, randomBytes(300, 3));
    run();
    // The command may finish after run() returns, so the test polls the output file.
    ASSERT_TRUE(waitFor([&] { return !readFile(calls).empty(); }));
    const std::string received = readFile(calls);
    EXPECT_EQ(received.substr(0, 4), "jpg|");
    EXPECT_NE(received.find(dir.file("out/") + kGroup + "/"), std::string::npos);
    // The name arrives intact, and no file named pwned appears, so the "$(touch pwned)" inside it
    // never ran.
    EXPECT_NE(received.find("$(touch pwned).jpg\n"), std::string::npos);
    EXPECT_FALSE(fileExists(dir.file("pwned")));
    EXPECT_TRUE(logged("   post processing with \""));
}

}  // namespace
}  // namespace quillmoor::test
