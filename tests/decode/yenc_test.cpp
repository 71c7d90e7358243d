// yEnc: the CRC and the vector kernels against plain reference rules, and the Decoder over
// articles from real encoders and hand-made damaged ones.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

#include "decode/crc32.h"
#include "decode/decoder.h"
#include "decode/encoding_detection.h"
#include "decode/header.h"
#include "decode/part_store.h"
#include "decode/vector_decode.h"
#include "decode/yenc_decoder.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "test_encoders.h"
#include "wire_text.h"

namespace quillmoor::decode {
namespace {

using quillmoor::test::crc32Reference;
using quillmoor::test::hex8;
using quillmoor::test::readFile;
using quillmoor::test::TempDir;
using quillmoor::test::writeFile;
using test::asOnWire;

TEST(Crc32, KnownValueAtEveryLevel) {
    // Both the table level and the level chosen for this machine must give the standard CRC-32
    // check value for "123456789". An empty input must leave the starting value 0 unchanged.
    for (CrcLevel level : {CrcLevel::kTable, crcLevel()}) {
        EXPECT_EQ(crc32Update(level, 0, "123456789", 9), 0xCBF43926u);
        EXPECT_EQ(crc32Update(level, 0, "", 0), 0u);
    }
}

TEST(Crc32, LevelsAgreeWithTheBitwiseReferenceOnEveryLengthAndAlignment) {
    // With only the table level there are no faster levels to compare against.
    if (crcLevel() == CrcLevel::kTable) {
        GTEST_SKIP() << "no carry-less multiply";
    }
    const std::string data = test::randomBytes(70000, 11);
    // The sizes sit around 16-, 64- and 256-byte boundaries and beyond, and the offsets 1, 5 and 8
    // misalign the start.
    const std::size_t sizes[] = {0,   1,   15,   16,   63,   64,   255,  256,  257,   300,  511,
                                 512, 513, 1000, 1023, 1024, 1100, 4096, 4099, 65536, 69990};
    for (std::size_t size : sizes) {
        for (std::size_t offset : {0, 1, 5, 8}) {
            SCOPED_TRACE(std::to_string(size) + " at " + std::to_string(offset));
            const std::string piece = data.substr(offset, size);
            const std::uint32_t expected = crc32Reference(piece);
            EXPECT_EQ(crc32Update(CrcLevel::kTable, 0, piece.data(), size), expected);
            EXPECT_EQ(crc32Update(CrcLevel::kClmul, 0, piece.data(), size), expected);
            // The wider kernel is compared only when this machine selects it.
            if (crcLevel() == CrcLevel::kVpclmul) {
                EXPECT_EQ(crc32Update(CrcLevel::kVpclmul, 0, piece.data(), size), expected);
            }
            // Carried on from a CRC of earlier data.
            const std::uint32_t head = crc32Update(0, "x", 1);
            EXPECT_EQ(crc32Update(CrcLevel::kClmul, head, piece.data(), size),
                      crc32Reference("x" + piece));
        }
    }
}

TEST(Crc32, CombineJoinsTheCrcsOfTwoPieces) {
    const std::string data = test::randomBytes(300000, 12);
    // Splits at 0 and at the full length leave one piece empty. crc32Combine() takes the second
    // piece's length and must return the CRC of the whole data.
    for (std::size_t split : {0, 1, 7, 128, 4096, 150000, 299999, 300000}) {
        SCOPED_TRACE(split);
        const std::uint32_t a = crc32Update(0, data.data(), split);
        const std::uint32_t b = crc32Update(0, data.data() + split, data.size() - split);
        EXPECT_EQ(crc32Combine(a, b, data.size() - split), crc32Reference(data));
    }
}

// The plain rules: CR and LF are dropped, "=" takes 64 more off the next character unless that
// is a line end (then the "=" alone is dropped). `pending` tells whether an "=" ends the text.
std::string plainDecode(std::string_view text, bool& pending) {
    std::string out;
    pending = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (c == '=') {
            if (i + 1 == text.size()) {
                pending = true;
                break;
            }
            if (text[i + 1] == '\r' || text[i + 1] == '\n') {
                continue;
            }
            // The pre-increment consumes the escaped character, so it is not read a second time as
            // an ordinary one.
            out += static_cast<char>(text[++i] - 64 - 42);
        } else {
            out += static_cast<char>(c - 42);
        }
    }
    return out;
}

// Relies on VectorLevel being ordered, so every level up to the one yencVectorLevel() reports is
// tested.
std::vector<VectorLevel> kernelLevels() {
    std::vector<VectorLevel> levels;
    for (VectorLevel level : {VectorLevel::kSsse3, VectorLevel::kAvx2, VectorLevel::kAvx512}) {
        if (level <= yencVectorLevel()) {
            levels.push_back(level);
        }
    }
    return levels;
}

// Texts mostly of data, with the characters that matter strewn in at a given density.
std::string strewnText(std::mt19937& random, std::size_t size, unsigned percent) {
    // "=" makes up three of the eight entries, so escapes, "==" pairs and "=y" keyword starts come
    // up often; "." stands for dot lines.
    static const char kSpecial[] = {'=', '=', '\r', '\n', 'y', '.', '=', 'y'};
    std::string text(size, '\0');
    for (char& c : text) {
        c = random() % 100 < percent ? kSpecial[random() % sizeof kSpecial]
                                     : static_cast<char>(random() & 0xFF);
    }
    return text;
}

TEST(YencKernels, ReadAsThePlainRulesSayAndStopWhereTheyMust) {
    const auto levels = kernelLevels();
    if (levels.empty()) {
        GTEST_SKIP() << "no vector level";
    }
    std::mt19937 random(5);
    for (VectorLevel level : levels) {
        for (int round = 0; round < 3000; ++round) {
            const std::size_t size = random() % 400;
            // Every third round strews special characters at 1% of positions, which leaves long
            // plain runs; the other rounds use 12%.
            const std::string text = strewnText(random, size, round % 3 == 0 ? 1 : 12);
            const bool lineStart = random() & 1;
            SCOPED_TRACE(std::to_string(static_cast<int>(level)) + " round " +
                         std::to_string(round));
            std::vector<unsigned char> out(size + 64);
            // produced starts at 99, so a kernel that fails to set it cannot match the expected
            // output by chance.
            std::size_t produced = 99;
            const std::size_t read =
                decodeYencRun(level, text.data(), size, lineStart, out.data(), produced);
            // The kernel may stop early, but whatever it read must decode exactly as the plain
            // rules decode that prefix.
            ASSERT_LE(read, size);
            bool pending;
            const std::string expected =
                plainDecode(std::string_view(text).substr(0, read), pending);
            // pending is set when the prefix ends in "=", which means the kernel consumed an
            // escape without the character it escapes.
            EXPECT_FALSE(pending) << "stopped just after an escaping =";
            ASSERT_EQ(std::string(reinterpret_cast<char*>(out.data()), produced), expected);
            // No "=y" line and no "==" was read through.
            for (std::size_t i = 0; i + 1 < read; ++i) {
                // Position 0 is a line start only when lineStart was passed; later positions are
                // line starts after a CR or an LF.
                const bool atLineStart =
                    i == 0 ? lineStart : text[i - 1] == '\r' || text[i - 1] == '\n';
                if (atLineStart && text[i] == '=' && text[i + 1] == 'y') {
                    ADD_FAILURE() << "read through a =y line at " << i;
                }
            }
            // Plain data is read block after block up to the last whole one.
            if (text.find_first_of("=") == std::string::npos) {
                const std::size_t block = level == VectorLevel::kAvx512 ? 64
                                          : level == VectorLevel::kAvx2   ? 32
                                                                          : 16;
                EXPECT_EQ(read, size > block ? (size - 1) / block * block : 0);
            }
        }
    }
}

// Decodes `text` into a file with the given level, in pieces of `piece` characters.
std::string decodeWith(const std::string& text, VectorLevel level, std::size_t piece,
                       YencOutcome& outcome) {
    TempDir dir;
    const std::string path = dir.file("out");
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    {
        // The decoder writes straight to fd; its scope ends before close(), so it is gone before
        // the descriptor is.
        YencStreamDecoder decoder(fd, "out", level);
        std::string held;
        // held carries the text feed() has not yet consumed. Each round adds one more piece, and
        // the loop stops once the decoder is done or the last piece has been fed.
        for (std::size_t at = 0; !decoder.done();) {
            held += text.substr(at, piece);
            at = std::min(text.size(), at + piece);
            const bool last = at == text.size();
            // feed() returns how much of held it consumed; only that much is erased, and last
            // tells it no more text will follow.
            held.erase(0, decoder.feed(held, last));
            if (last) {
                break;
            }
        }
        outcome = decoder.finish();
    }
    close(fd);
    return readFile(path);
}

TEST(YencStreamDecoder, EveryLevelAndEveryPieceSizeGivesTheSameFile) {
    std::string data = test::randomBytes(200000, 21);
    // Runs of bytes that must be escaped, and of those that give "=y" after an escape.
    for (std::size_t i = 1000; i < 1300; ++i) {
        data[i] = static_cast<char>(i % 2 ? 214 : 19);  // NUL and "=" once 42 is added
    }
    // Three parts of 70000, 70000 and 60000 bytes, joined as one text.
    const std::size_t partSize = 70000;
    std::string joined;
    for (std::size_t n : {1, 2, 3}) {
        joined += test::yencPart("f.bin", data, n, 3, partSize);
    }
    std::vector<VectorLevel> levels = kernelLevels();
    // The scalar path is appended so that it is compared too, even on machines with no vector
    // level.
    levels.push_back(VectorLevel::kScalar);
    const std::pair<std::string, std::string> texts[] = {
        {"single CR LF", test::yencFile("f.bin", data)},
        {"single LF, short lines", asOnWire(test::yencFile("f.bin", data, 61))},
        {"three parts", joined},
    };
    for (const auto& [what, text] : texts) {
        for (VectorLevel level : levels) {
            // Piece sizes of 7, 1000 and the whole text place piece ends inside escapes, inside
            // lines and nowhere at all.
            for (std::size_t piece : {std::size_t{7}, std::size_t{1000}, text.size()}) {
                SCOPED_TRACE(what + " level " + std::to_string(static_cast<int>(level)) +
                             " piece " + std::to_string(piece));
                YencOutcome outcome;
                const std::string out = decodeWith(text, level, piece, outcome);
                // A mismatch prints no file contents, which here run to 200000 bytes.
                EXPECT_TRUE(out == data);
                EXPECT_EQ(outcome.size, data.size());
                EXPECT_EQ(outcome.crcErrors + outcome.sizeErrors + outcome.missingParts, 0u);
            }
        }
    }
}

TEST(YencLines, Parameters) {
    // The name is expected to run to the end of the line with trailing spaces trimmed, while its
    // leading space and the inner "=" are kept.
    const YencLine begin =
        parseYencLine("=ybegin part=2 total=9 line=128 size=123456 name= my = file.bin  ");
    EXPECT_EQ(begin.part, 2u);
    EXPECT_EQ(begin.total, 9u);
    EXPECT_EQ(begin.size, 123456u);
    EXPECT_EQ(begin.name, " my = file.bin");
    EXPECT_FALSE(begin.partOnLine);
    const YencLine both =
        parseYencLine("=ybegin part=1 line=128 size=500 name=a b.rar=ypart begin=1 end=250");
    EXPECT_EQ(both.name, "a b.rar");
    EXPECT_TRUE(both.partOnLine);
    EXPECT_EQ(both.begin, 1u);
    EXPECT_EQ(both.end, 250u);
    const YencLine end = parseYencLine("=yend size=250 part=1 pcrc32=0aBc1234 crc32=ffffffff");
    EXPECT_EQ(end.size, 250u);
    // The hex digits of pcrc32 are read without regard to letter case.
    EXPECT_EQ(end.pcrc32, 0x0abc1234u);
    EXPECT_EQ(end.crc32, 0xffffffffu);
    // "size=" with no digits must give a size of 0.
    EXPECT_FALSE(parseYencLine("=yend size=").size);
}

// work is declared before log and decoder, which are built from its paths. The log capture is
// declared last, so it is built last and destroyed first.
class YencDecoderTest : public ::testing::Test {
protected:
    void SetUp() override { decoder.setOutputDirectory(out.path().c_str()); }
    int decode(std::string text) { return decoder.decode(&text); }
    std::string logged() const { return readFile(log); }
    const FileStat& result(std::uint32_t i = 0) const { return decoder.getResultAt(i); }
    std::string produced(std::uint32_t i = 0) const { return readFile(result(i).getFullPath()); }

    // Runs a shell command in the work directory; false when it failed.
    bool shell(const std::string& command) {
        // Runs inside the work directory and succeeds only when the command's exit status is 0.
        return std::system(("cd '" + work.path() + "' && " + command).c_str()) == 0;
    }
    static bool have(const std::string& tool) {
        // command -v succeeds only when the tool can be found; its output is discarded.
        return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
    }

    TempDir out;
    TempDir work;
    std::string log = work.file("quillmoor.log");
    Decoder decoder{work.file("decodes")};
    quillmoor::test::LogCapture logging{log};
};

const std::string kHead = "From: p@example.invalid\r\nSubject: a file\r\n\r\n";

TEST_F(YencDecoderTest, FilesFromUuenview) {
    if (!have("uuenview")) {
        GTEST_SKIP() << "uuenview is missing (scripts/lib/common.sh installs uudeview)";
    }
    const std::string one = test::randomBytes(20000, 30);
    writeFile(work.file("holiday.bin"), one);
    // The single-file output is renamed before holiday.bin is rewritten, because the multipart run
    // writes its files from holiday.001 onward again.
    ASSERT_TRUE(shell("uuenview -y holiday.bin -o >/dev/null 2>&1 && mv holiday.001 single"));
    const std::string data = test::randomBytes(300000, 31);
    writeFile(work.file("holiday.bin"), data);
    ASSERT_TRUE(shell("uuenview -y -200 holiday.bin -o >/dev/null 2>&1"));
    std::string parts;
    int count = 0;
    // Reads holiday.001, holiday.002 and so on until a number is missing, so count ends as the
    // number of parts.
    for (char name[32]; snprintf(name, sizeof name, "holiday.%03d", count + 1),
                        quillmoor::test::fileExists(work.file(name));
         ++count) {
        parts += readFile(work.file(name));
    }
    ASSERT_GT(count, 5);

    EXPECT_EQ(decode(asOnWire(kHead + readFile(work.file("single")))), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(result().getName(), "holiday.bin");
    EXPECT_TRUE(produced() == one);

    // The split post joined as the part store joins it: one file.
    EXPECT_EQ(decode(asOnWire(parts + "\r\n.\r\n")), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    // A holiday.bin with other bytes already exists from the first decode, so the joined file is
    // expected under holiday000.bin.
    EXPECT_EQ(result().getName(), "holiday000.bin");
    EXPECT_TRUE(produced() == data);
    EXPECT_EQ(result().getSize(), data.size());
    EXPECT_EQ(result().getCrcErrors() + result().getSizeErrors() + result().getMissingParts(), 0u);
    // Any yEnc problem would be logged with "yEnc" in the line; the log must hold none.
    EXPECT_EQ(logged().find("yEnc"), std::string::npos) << logged();
}

TEST_F(YencDecoderTest, FilesFromSabyenc) {
    if (std::system("/usr/bin/python3 -c 'import sabyenc3' >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "python3-sabyenc is missing (scripts/lib/common.sh installs it)";
    }
    const std::string data = test::randomBytes(250000, 32);
    writeFile(work.file("data"), data);
    // One article, and a post of three parts with their part CRCs.
    writeFile(work.file("encode.py"), R"(import sabyenc3, sys
data = open("data", "rb").read()
def body(piece, head, tail):
    encoded, crc = sabyenc3.encode(piece)
    return head + encoded + b"\r\n" + tail % crc
out = open("single", "wb")
out.write(body(data, b"=ybegin line=128 size=%d name=sab file.bin\r\n" % len(data),
               b"=yend size=%d crc32=%%08x\r\n" % len(data)))
size = 100000
for n in range(3):
    piece = data[n * size:(n + 1) * size]
    head = (b"=ybegin part=%d total=3 line=128 size=%d name=sab parts.bin\r\n" % (n + 1, len(data))
            + b"=ypart begin=%d end=%d\r\n" % (n * size + 1, n * size + len(piece)))
    tail = b"=yend size=%d part=%d pcrc32=%%08x\r\n" % (len(piece), n + 1)
    open("part%d" % (n + 1), "wb").write(body(piece, head, tail))
)");
    ASSERT_TRUE(shell("/usr/bin/python3 encode.py"));
    // The script already writes CR LF, so no conversion is needed here.
    EXPECT_EQ(decode(kHead + readFile(work.file("single"))), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(result().getName(), "sab file.bin");
    EXPECT_TRUE(produced() == data);
    EXPECT_EQ(decode(readFile(work.file("part1")) + readFile(work.file("part2")) +
                     readFile(work.file("part3")) + "\r\n.\r\n"),
              Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_TRUE(produced() == data);
    EXPECT_EQ(result().getCrcErrors() + result().getSizeErrors() + result().getMissingParts(), 0u);
    EXPECT_EQ(logged().find("yEnc"), std::string::npos) << logged();
}

TEST_F(YencDecoderTest, EscapesAndLineEnds) {
    struct Case {
        const char* what;
        std::string data;
        std::string expected;
    };
    // With 42 and 64 taken off, "=@" gives 64 - 106, that is 0xD6, and "=}" gives 0x13. Dot lines
    // are not unstuffed: ".." gives two bytes of 4. An "=y" that starts no keyword decodes as
    // 0x0F.
    const Case cases[] = {
        {"escaped NUL, LF, CR and =", "=@=J=M=}", "\xD6\xE0\xE3\x13"},
        {"escape before an ordinary character", "=a=k", "\xF7\x01"},
        {"== is an escaped =", "==k", "\xD3\x41"},
        {"lone = at a line end", "k=\r\nl=\nm", "\x41\x42\x43"},
        {"= before CR alone", "k=\rl", "\x41\x42"},
        {"bare LF and CR lines", "k\nl\rm\r\n\r\nn", "\x41\x42\x43\x44"},
        {"a dot line as the transport leaves it", ".k\r\n..\r\n", "\x04\x41\x04\x04"},
        {"=y that is no keyword is data", "=yk\r\n=y\r\nk", "\x0F\x41\x0F\x41"},
        {"= at the very end", "kl=", "\x41\x42"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Names of their own: files this small would be taken for reposts of each other.
        const std::string b = "=ybegin line=128 size=9 name=e" + std::to_string(n++) + ".bin\r\n";
        // When the data ends in "=", no =yend is appended, so that "=" is the very last character
        // of the article.
        EXPECT_EQ(decode(b + c.data + (c.data.back() == '=' ? "" : "\r\n=yend size=9\r\n")),
                  Decoder::kOk);
        ASSERT_EQ(decoder.getResultCount(), 1u);
        EXPECT_EQ(produced(), c.expected);
    }
}

TEST_F(YencDecoderTest, IsNeverTakenForUuencode) {
    // The =ybegin line holds "begin " and the data lines hold uu characters.
    const std::string text = kHead + test::yencFile("y.bin", "()*+,-./");
    // Both the detector for articles and the one for saved articles must report yEnc, even when a
    // "begin 644" line comes before the =ybegin line.
    EXPECT_EQ(detectEncoding(text), EncodingKind::kYenc);
    EXPECT_EQ(detectSavedEncoding(text, false), EncodingKind::kYenc);
    EXPECT_EQ(detectEncoding("begin 644 a.bin\r\n=ybegin line=1 size=1 name=a\r\n"),
              EncodingKind::kYenc);
    EXPECT_EQ(decode(text), Decoder::kOk);
    EXPECT_TRUE(produced() == "()*+,-./");
}

TEST_F(YencDecoderTest, ArticleWithATransferEncodingField) {
    // The field makes the article MIME; with no base64 part in it, the yEnc data still counts.
    const std::string data = test::randomBytes(3000, 40);
    const std::string head =
        "From: p@example.invalid\r\nSubject: \"m.bin\" yEnc (1/1)\r\nMIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: 8bit\r\n\r\n";
    // The detector reports MIME, yet decode() must still produce the yEnc file.
    EXPECT_EQ(detectEncoding(head + test::yencFile("m.bin", data)), EncodingKind::kMime);
    EXPECT_EQ(decode(head + test::yencFile("m.bin", data)), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(result().getName(), "m.bin");
    EXPECT_TRUE(produced() == data);
    // A uuencoded article under the same field stays as it was: nothing comes of it.
    EXPECT_EQ(decode(head + test::uuFile("u.bin", data)), Decoder::kOk);
    // The same field over uuencoded data must yield no result at all.
    EXPECT_EQ(decoder.getResultCount(), 0u);
}

TEST_F(YencDecoderTest, PartParametersOnTheYbeginLine) {
    const std::string data = test::randomBytes(5000, 33);
    std::string text;
    for (std::size_t n : {1, 2}) {
        std::string part = test::yencPart("p.bin", data, n, 2, 2500);
        // This finds the CR LF that ends the =ybegin line of each part.
        const std::size_t lineEnd = part.find("\r\n=ypart");
        part.erase(lineEnd, 2);  // "=ypart" joins the name's line
        text += part;
    }
    EXPECT_EQ(decode(text), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_EQ(result().getName(), "p.bin");
    EXPECT_TRUE(produced() == data);
    EXPECT_EQ(result().getCrcErrors() + result().getSizeErrors(), 0u);
}

TEST_F(YencDecoderTest, MissingPartsLeaveAGapAndAreReported) {
    const std::string data = test::randomBytes(10000, 34);
    // Parts 2 and 4 of 4 are missing: a hole in the middle, and the end comes from the size.
    EXPECT_EQ(decode(test::yencPart("gap.bin", data, 3, 4, 2500) +
                     test::yencPart("gap.bin", data, 1, 4, 2500)),
              Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    const std::string file = produced();
    ASSERT_EQ(file.size(), data.size());
    EXPECT_EQ(file.substr(0, 2500), data.substr(0, 2500));
    EXPECT_EQ(file.substr(2500, 2500), std::string(2500, '\0'));
    EXPECT_EQ(file.substr(5000, 2500), data.substr(5000, 2500));
    EXPECT_EQ(file.substr(7500), std::string(2500, '\0'));
    EXPECT_EQ(result().getSize(), data.size());
    EXPECT_EQ(result().getMissingParts(), 2u);
    EXPECT_EQ(result().getCrcErrors(), 0u);
    EXPECT_NE(logged().find("   yEnc part 2 of 4 of \"gap.bin\" is missing\n"), std::string::npos)
        << logged();
    EXPECT_NE(logged().find("   yEnc part 4 of 4 of \"gap.bin\" is missing\n"), std::string::npos);

    // Without total= (as uuenview writes parts) the gaps tell, the one at the end included.
    std::string noTotal;
    for (std::size_t n : {1, 3}) {
        std::string part = test::yencPart("nototal.bin", data, n, 4, 2500);
        // " total=4" is eight characters. Without it, the gaps are logged as byte ranges (0-based,
        // inclusive) rather than as part numbers.
        part.erase(part.find(" total=4"), 8);
        noTotal += part;
    }
    EXPECT_EQ(decode(noTotal), Decoder::kOk);
    EXPECT_EQ(produced().size(), data.size());
    EXPECT_EQ(result().getMissingParts(), 2u);
    EXPECT_NE(logged().find("   yEnc data of \"nototal.bin\" lacks bytes 2500 to 4999\n"),
              std::string::npos);
    EXPECT_NE(logged().find("   yEnc data of \"nototal.bin\" lacks bytes 7500 to 9999\n"),
              std::string::npos);
}

TEST_F(YencDecoderTest, DamageIsReportedAndTheFileKept) {
    const std::string data = test::randomBytes(3000, 35);
    std::string single = test::yencFile("bad.bin", data);
    // Writes whichever of 'a' and 'b' differs from the character at 200, so the encoded data is
    // certain to change.
    single[200] = single[200] == 'a' ? 'b' : 'a';
    std::string part = test::yencPart("badpart.bin", data, 1, 2, 1500) +
                       test::yencPart("badpart.bin", data, 2, 2, 1500);
    // A single changed character inside part 1 is expected to count as two CRC errors, and the log
    // line names part 1.
    part[300] = part[300] == 'a' ? 'b' : 'a';
    // The =ybegin line claims 3001 bytes while the data and =yend agree on 3000 with a correct
    // CRC, so only the size is in error.
    const std::string shortBegin = "=ybegin line=128 size=3001 name=short.bin\r\n" +
                                   test::yencLines(data) +
                                   "=yend size=3000 crc32=" + hex8(crc32Reference(data)) + "\r\n";
    // The data stops after 1000 encoded characters with no =yend, which is expected to count as
    // one size error.
    const std::string noEnd =
        "=ybegin line=128 size=3000 name=cut.bin\r\n" + test::yencLines(data).substr(0, 1000);
    struct Case {
        std::string text;
        std::uint32_t crcErrors, sizeErrors;
        const char* logLine;
    };
    const Case cases[] = {
        {single, 1, 0, "   yEnc CRC error in \"bad.bin\"\n"},
        {part, 2, 0, "   yEnc CRC error in part 1 of \"badpart.bin\"\n"},
        {shortBegin, 0, 1, "   yEnc size error in \"short.bin\" (3000 bytes, should be 3001)\n"},
        {noEnd, 0, 1, "   yEnc data of \"cut.bin\" ends without =yend\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.logLine);
        EXPECT_EQ(decode(c.text), Decoder::kOk);
        ASSERT_EQ(decoder.getResultCount(), 1u);
        // Damage is reported, but the file is still produced, new and not empty.
        EXPECT_EQ(result().getResult(), FileStat::kProduced);
        EXPECT_EQ(result().getDisposition(), FileStat::kNewFile);
        EXPECT_GT(produced().size(), 0u);
        EXPECT_EQ(result().getCrcErrors(), c.crcErrors);
        EXPECT_EQ(result().getSizeErrors(), c.sizeErrors);
        EXPECT_NE(logged().find(c.logLine), std::string::npos) << logged();
    }
}

TEST_F(YencDecoderTest, NamesHistoryAndReposts) {
    const std::string data = test::randomBytes(4000, 36);
    const std::string text = kHead + test::yencFile("C:\\dir\\my = holiday pic.jpg", data);
    EXPECT_EQ(decode(text), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    // The "C:\dir\" part is dropped and the "=" becomes "_"; the history line ends with the
    // cleaned name.
    EXPECT_EQ(result().getName(), "my _ holiday pic.jpg");  // "=" is cleaned like ":"
    EXPECT_EQ(result().getExtension(), "jpg");
    EXPECT_EQ(result().getDisposition(), FileStat::kNewFile);
    EXPECT_NE(readFile(work.file("decodes")).find(" my _ holiday pic.jpg\n"), std::string::npos);
    // The same file again (its name in other letter case) is a repost and is removed.
    EXPECT_EQ(decode(kHead + test::yencFile("MY = HOLIDAY PIC.JPG", data)), Decoder::kOk);
    EXPECT_EQ(result().getDisposition(), FileStat::kRepost);
    EXPECT_FALSE(quillmoor::test::fileExists(result().getFullPath()));
    // A name that cleans to nothing is no name.
    EXPECT_EQ(decode("=ybegin line=128 size=1 name=  \r\nk\r\n=yend size=1\r\n"),
              Decoder::kNoFileName);
}

TEST_F(YencDecoderTest, TwoFilesInOneArticleAndWhatFollows) {
    const std::string a = test::randomBytes(1000, 37), b = test::randomBytes(900, 38);
    // Two yEnc files with a signature between them, then a uuencoded file: three results, in the
    // order they appear.
    EXPECT_EQ(decode(kHead + test::yencFile("a.bin", a) + "-- \r\nsig\r\n" +
                     test::yencFile("b.bin", b) + test::uuFile("c.bin", a)),
              Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 3u);
    EXPECT_TRUE(produced(0) == a);
    EXPECT_TRUE(produced(1) == b);
    EXPECT_TRUE(produced(2) == a);
    EXPECT_EQ(result(2).getName(), "c.bin");
}

TEST_F(YencDecoderTest, PartsStoredOutOfOrderBecomeOneFile) {
    const std::string data = test::randomBytes(9000, 39);
    // The clock always returns the same value, so the store's time never changes between runs.
    PartStore store{[] { return std::int64_t{1700000000}; }};
    const std::string partsDir = work.path() + "/";
    std::optional<std::string> joined;
    for (std::size_t n : {3, 1, 4, 2}) {
        const std::string subject = "[1/1] - \"store.bin\" yEnc (" + std::to_string(n) + "/4)";
        Header header("Subject: " + subject + "\r\n");
        ASSERT_TRUE(header.isMultiPart());
        EXPECT_EQ(header.getPartName(), "store.bin");
        PartInfo part{header.getPartNumber(), header.getPartTotal(), header.getPartName(),
                      header.getPartLine()};
        // The parts arrive in the order 3, 1, 4, 2. storePart() must return nothing until the
        // fourth distinct part is in, and then return the joined text.
        ASSERT_FALSE(joined);
        joined = store.storePart(part, test::yencPart("store.bin", data, n, 4, 2500), partsDir, 7);
    }
    ASSERT_TRUE(joined);
    // The joined text is decoded in place through its address.
    EXPECT_EQ(decoder.decode(&*joined), Decoder::kOk);
    ASSERT_EQ(decoder.getResultCount(), 1u);
    EXPECT_TRUE(produced() == data);
    EXPECT_EQ(result().getCrcErrors() + result().getSizeErrors() + result().getMissingParts(), 0u);
}

}  // namespace
}  // namespace quillmoor::decode
