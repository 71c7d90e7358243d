/*
 * Tests the decoding path. detectEncoding() classifies an article as uuencode, xxencode, MIME or
 * none. findUuFileName() and findMimeStyleFileName() extract a file name. Decoder::decode() writes
 * each embedded file to the output directory and leaves one FileStat per file or failure, read
 * through getResultCount() and getResultAt(). Each Decoder is built with its history file path, so
 * reposts are deleted and reported, and a later Decoder on the same path sees earlier entries.
 * Corrupt data lines are reported to the log captured by the fixture.
 */
#include "decode/decoder.h"

#include <gtest/gtest.h>

#include "decode/encoding_detection.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "test_encoders.h"
#include "wire_text.h"

namespace quillmoor::decode {
namespace {

using test::uuFile;
using test::wire;

const std::string kHeader = "From: p@example.invalid\r\nSubject: a file\r\nLines: 9\r\n\r\n";

class DecoderTest : public ::testing::Test {
protected:
    void SetUp() override { decoder.setOutputDirectory(out.path().c_str()); }
    // The text is taken by value so that its address can be passed to decode(), which takes a
    // pointer.
    int decode(std::string text) { return decoder.decode(&text); }
    std::string logged() const { return quillmoor::test::readFile(log); }

    // The member order matters: decoder and logging are built from work and log, so those must
    // stay declared above them.
    quillmoor::test::TempDir out;
    quillmoor::test::TempDir work;
    std::string log = work.file("quillmoor.log");
    Decoder decoder{work.file("decodes")};
    quillmoor::test::LogCapture logging{log};
};

// The first line that tells decides. A begin line followed by a data line in the uu alphabet gives
// uuencode, and one in the xx alphabet gives xxencode. Ambiguous lines such as "ABC" are passed
// over. A Content-Transfer-Encoding header gives MIME, even after a begin line.
TEST(Detection, DecidesOnTheFirstTellingLine) {
    const std::string filler = "just text without the telling words\r\n";
    std::string ninetyNine;
    for (int i = 0; i < 99; ++i) {
        ninetyNine += filler;
    }
    const std::pair<std::string, EncodingKind> cases[] = {
        {"begin 644 a.bin\r\nM86)C\r\n", EncodingKind::kUuencode},
        {"begin 644 a.bin\r\nhdIr840\r\n", EncodingKind::kXxencode},
        {"begin 644 a.bin\r\nABC+-01\r\nhdIr840\r\n", EncodingKind::kXxencode},
        {"begin 644 a.bin\r\nABC\r\nM`\r\n", EncodingKind::kUuencode},
        {"Content-Transfer-Encoding: base64\r\n\r\nAAAA\r\n", EncodingKind::kMime},
        {"begin 644 a.bin\r\nContent-Transfer-Encoding: base64\r\n", EncodingKind::kXxencode},
        {"let us begin with the pictures\r\nFine, here.\r\nbegin 644 a.jpg\r\n",
         EncodingKind::kUuencode},
        {"begin\r\nM86)C\r\n", EncodingKind::kNone},  // no "begin " at all
        {"plain text only\r\n", EncodingKind::kNone},
        {"", EncodingKind::kNone},
        {"begin 644 a.bin\nM86)C\n", EncodingKind::kUuencode},
        {ninetyNine + "begin 644 a.bin\r\nM86)C\r\n", EncodingKind::kNone},
        {filler + ninetyNine.substr(filler.size()) + "Content-Transfer-Encoding: base64\r\n",
         EncodingKind::kMime},
        {"\r\n" + ninetyNine + "Content-Transfer-Encoding: base64\r\n", EncodingKind::kNone},
    };
    for (const auto& [text, kind] : cases) {
        SCOPED_TRACE(text.substr(0, 60));
        EXPECT_EQ(detectEncoding(text), kind);
    }
}

TEST(Detection, LineReachesToTheNextCarriageReturnAnywhereAhead) {
    // Without a CR at the line's end the "line" runs on to a CR far below: the begin line and
    // the data line then form one line, so no decision comes from the data line.
    EXPECT_EQ(detectEncoding("begin 644 a\nM86)C\nx\r\n"), EncodingKind::kNone);
}

// After "begin " the next word is skipped as the mode, numeric or not. Leading spaces are then
// dropped, and a backslash path is cut to its last part. For MIME, filename= wins over name= and
// the key ignores case. An unclosed quote, an unquoted value without a line end, an empty value,
// or name= right after the semicolon gives nullopt.
TEST(Detection, FileNames) {
    EXPECT_EQ(findUuFileName("begin 644 my pic.jpg\r\n"), "my pic.jpg");
    EXPECT_EQ(findUuFileName("xx begin 644   C:\\a\\b.zip"), "b.zip");
    EXPECT_EQ(findUuFileName("begin 644\r\nM86)C\r\n"), std::nullopt);
    EXPECT_EQ(findUuFileName("begin 644 \r\n"), std::nullopt);
    EXPECT_EQ(findUuFileName("let us begin with the pictures\r\n"), "the pictures");
    EXPECT_EQ(findMimeStyleFileName("x; name=\"n.gif\" filename=\"f.gif\""), "f.gif");
    EXPECT_EQ(findMimeStyleFileName("x; NAME=abc.def\r\n"), "abc.def");
    EXPECT_EQ(findMimeStyleFileName("x; name=\"open"), std::nullopt);
    EXPECT_EQ(findMimeStyleFileName("x; name=last"), std::nullopt);
    EXPECT_EQ(findMimeStyleFileName("x; name=\"\""), std::nullopt);
    EXPECT_EQ(findMimeStyleFileName("x;name=\"a.b\""), std::nullopt);
}

TEST_F(DecoderTest, NoTextAndEmptyText) {
    // A null text is kIndeterminable, but an empty one is kOk; neither leaves a result.
    EXPECT_EQ(decoder.decode(nullptr), Decoder::kIndeterminable);
    EXPECT_EQ(decoder.getResultCount(), 0u);
    EXPECT_EQ(decode(""), Decoder::kOk);
    EXPECT_EQ(decoder.getResultCount(), 0u);
}

TEST_F(DecoderTest, TwoUuencodedFilesInOneArticle) {
    const std::string a = test::randomBytes(1000, 1), b = test::randomBytes(77, 2);
    // Text between the files and a trailing signature do not stop decoding. Each file gets a
    // produced slot with its path, size, lowercased extension and kNewFile.
    EXPECT_EQ(decode(kHeader + uuFile("a.bin", a) + "some words\r\n" + uuFile("b.dat", b) +
                     "-- \r\nsig\r\n"),
              Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 2u);
    const FileStat& first = decoder.getResultAt(0);
    EXPECT_EQ(first.getResult(), FileStat::kProduced);
    EXPECT_EQ(first.getName(), "a.bin");
    EXPECT_EQ(first.getFullPath(), out.file("a.bin"));
    EXPECT_EQ(first.getSize(), 1000u);
    EXPECT_EQ(first.getExtension(), "bin");
    EXPECT_EQ(first.getDisposition(), FileStat::kNewFile);
    EXPECT_EQ(quillmoor::test::readFile(out.file("a.bin")), a);
    EXPECT_EQ(quillmoor::test::readFile(out.file("b.dat")), b);
    EXPECT_EQ(decoder.history().count(), 2u);
}

TEST_F(DecoderTest, ResultCodesForWhatCannotBeDecoded) {
    struct Case {
        std::string text;
        int code;
        int result;
    };
    std::string hundred;
    for (int i = 0; i < 100; ++i) {
        hundred += "line of text\r\n";
    }
    // Every failure still leaves exactly one slot. A nameless begin gives kNoFileName. No encoding
    // within 100 lines gives kIndeterminable. A file with no data gives kOk and kNothingDecoded,
    // and nothing is written.
    const Case cases[] = {
        {kHeader + "begin 644\r\nM86)C\r\n`\r\nend\r\n", Decoder::kNoFileName,
         FileStat::kNoFileName},
        {kHeader + "Nothing encoded here.\r\n", Decoder::kIndeterminable, FileStat::kNoEncoding},
        {hundred + uuFile("late.bin", "abcdef"), Decoder::kIndeterminable, FileStat::kNoEncoding},
        {kHeader + "begin 644 empty.bin\r\n`\r\nend\r\n", Decoder::kOk, FileStat::kNothingDecoded},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 80));
        EXPECT_EQ(decode(c.text), c.code);
        ASSERT_EQ(decoder.getResultCount(), 1u);
        EXPECT_EQ(decoder.getResultAt(0).getResult(), c.result);
    }
    EXPECT_FALSE(quillmoor::test::fileExists(out.file("empty.bin")));
}

TEST_F(DecoderTest, BeginInBodyTextNamesTheFileButDataComeFromTheRealBeginLine) {
    const std::string data = test::randomBytes(200, 3);
    // The first begin-like line supplies the name, so the file is "the pictures" with no
    // extension. Its bytes come from the later, real begin line.
    EXPECT_EQ(decode(kHeader + "let us begin with the pictures\r\nFine, then.\r\n" +
                     uuFile("real.jpg", data)),
              Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(decoder.getResultAt(0).getName(), "the pictures");
    EXPECT_EQ(quillmoor::test::readFile(out.file("the pictures")), data);
    EXPECT_FALSE(decoder.getResultAt(0).hasExtension());
}

TEST_F(DecoderTest, LineCountsAndCorruptLines) {
    // 'M' lines carry 45 bytes; a short final line exactly its count; an 'N' line of 61
    // characters claims 46 and is reported and skipped.
    const std::string full = test::randomBytes(45, 4), tail = test::randomBytes(7, 5);
    std::string lines = test::uuLines(full, 45);
    std::string bad = lines;
    bad[0] = 'N';
    // The end line is reported as corrupt and skipped, and decoding goes on past it. So the M line
    // after end adds full again, and the closing backquote line ends the file.
    const std::string text =
        "begin 644 c.bin\r\n" + lines + bad + test::uuLines(tail, 45) + "end\r\n" + lines + "`\r\n";
    EXPECT_EQ(decode(text), Decoder::kOk);
    EXPECT_EQ(quillmoor::test::readFile(out.file("c.bin")), full + tail + full);
    EXPECT_EQ(logged(),
              "Corrupt binary data, only 45 octets, should be 46.\nData: " + bad.substr(1, 60) +
                  "\nCorrupt binary data, only 1 octets, should be 0.\nData: nd\n");
}

TEST_F(DecoderTest, XxencodedFile) {
    const std::string data = test::randomBytes(4000, 6);
    const std::string encoded = uuFile("x.png", data, true);
    EXPECT_EQ(encoded.substr(17, 1), "h");  // 45 in the xx alphabet
    EXPECT_EQ(decode(kHeader + encoded), Decoder::kOk);
    EXPECT_EQ(quillmoor::test::readFile(out.file("x.png")), data);
}

TEST_F(DecoderTest, ContentTransferEncodingAheadOfBeginMeansMime) {
    // A transfer-encoding header before begin makes the article MIME. So the uuencoded part is
    // never written and gets no slot.
    EXPECT_EQ(decode("Subject: x\r\nContent-Transfer-Encoding: 7bit\r\n\r\n" +
                     uuFile("u.bin", test::randomBytes(100, 7))),
              Decoder::kOk);
    EXPECT_EQ(decoder.getResultCount(), 0u);
    EXPECT_FALSE(quillmoor::test::fileExists(out.file("u.bin")));
}

TEST_F(DecoderTest, MimePartsOfNineBytesOrMoreAreWritten) {
    const std::string data = test::randomBytes(9, 8);
    // Only the image part yields a result. The text/plain part is decoded but leaves no slot.
    std::string text = wire(
        "Subject: x\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
        "Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nYWJjZGVmZ2g=\n--b\n"
        "Content-Type: image/png; name=\"p.png\"\nContent-Transfer-Encoding: base64\n\n");
    text += test::base64(data) + "--b--\r\n";
    EXPECT_EQ(decoder.decode(&text), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(decoder.getResultAt(0).getName(), "p.png");
    EXPECT_EQ(decoder.getResultAt(0).getExtension(), "png");
    EXPECT_EQ(quillmoor::test::readFile(out.file("p.png")), data);
}

TEST_F(DecoderTest, RepostIsRemovedAndReportedAndNumberingShowsInTheName) {
    const std::string data = test::randomBytes(1500, 9);
    // Both 1500 and 1100 give 1 after >> 10, so the second post is a repost. 3000 gives 2 and is
    // new, and because Pic.JPG exists its output is numbered.
    ASSERT_EQ(decode(kHeader + uuFile("Pic.JPG", data)), Decoder::kOk);
    EXPECT_EQ(decoder.getResultAt(0).getDisposition(), FileStat::kNewFile);
    ASSERT_EQ(decode(kHeader + uuFile("pic.jpg", data.substr(0, 1100))), Decoder::kOk);
    const FileStat& repost = decoder.getResultAt(0);
    EXPECT_EQ(repost.getDisposition(), FileStat::kRepost);
    EXPECT_FALSE(quillmoor::test::fileExists(repost.getFullPath()));
    // A different size class is new, and the taken name is numbered.
    ASSERT_EQ(decode(kHeader + uuFile("Pic.JPG", data + data)), Decoder::kOk);
    EXPECT_EQ(decoder.getResultAt(0).getDisposition(), FileStat::kNewFile);
    EXPECT_EQ(decoder.getResultAt(0).getName(), "Pic000.JPG");
    EXPECT_EQ(decoder.getResultAt(0).getExtension(), "jpg");
    // A new decoder sees both entries again from the history file.
    Decoder second(work.file("decodes"));
    EXPECT_EQ(second.history().count(), 2u);
}

TEST_F(DecoderTest, NamesFromArticlesStayInTheOutputDirectory) {
    // Path parts, drive prefixes, a bare "..", and control characters all end as one file directly
    // inside the output directory.
    for (const char* name :
         {"../escape.bin", "/tmp/abs.bin", "C:\\win\\x.bin", "..", "a\x01.bin"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(decode(kHeader + uuFile(name, "some bytes")), Decoder::kOk);
        const std::string& path = decoder.getResultAt(0).getFullPath();
        EXPECT_EQ(path.rfind(out.path() + "/", 0), 0u);
        EXPECT_EQ(path.find('/', out.path().size() + 1), std::string::npos);
        EXPECT_TRUE(quillmoor::test::fileExists(path));
    }
}

TEST_F(DecoderTest, UnwritableDirectoryStopsSilentlyWithCodeZero) {
    // A missing output directory yields kOk and no slot, not an error code.
    decoder.setOutputDirectory(out.file("missing").c_str());
    EXPECT_EQ(decode(kHeader + uuFile("a.bin", "abcdef")), Decoder::kOk);
    EXPECT_EQ(decoder.getResultCount(), 0u);
}

TEST_F(DecoderTest, ManyFilesGrowTheResultSlots) {
    std::string text = kHeader;
    // Each of the nine files keeps its own slot, name and size; f8.bin has 10 + 8 bytes.
    for (int i = 0; i < 9; ++i) {
        text += uuFile("f" + std::to_string(i) + ".bin", test::randomBytes(10 + i, 20 + i));
    }
    EXPECT_EQ(decode(text), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 9u);
    EXPECT_EQ(decoder.getResultAt(8).getName(), "f8.bin");
    EXPECT_EQ(decoder.getResultAt(8).getSize(), 18u);
}

TEST_F(DecoderTest, NoOutputDirectoryMeansTheWorkingDirectory) {
    decoder.setOutputDirectory(nullptr);
    EXPECT_EQ(decoder.outputDirectory(), ".");
}

}  // namespace
}  // namespace quillmoor::decode
