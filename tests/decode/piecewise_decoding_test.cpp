// The decoders fed a piece at a time against the same decoders given the whole text, and the
// vector kernels against the scalar rules they stand in for.

#include <gtest/gtest.h>

#include <random>

#include "decode/base64_decoder.h"
#include "decode/body_watch.h"
#include "decode/encoding_detection.h"
#include "decode/uu_decoder.h"
#include "decode/vector_decode.h"
#include "test_encoders.h"
#include "wire_text.h"

namespace quillmoor::decode {
namespace {

using test::asOnWire;

// Rewrites each CR LF in text as ending. A lone CR or LF is kept, and text without CR LF comes
// back unchanged.
std::string withLineEnds(std::string text, const std::string& ending) {
    std::string out;
    for (std::size_t at = 0;;) {
        const std::size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            return out + text.substr(at);
        }
        out += text.substr(at, end - at) + ending;
        at = end + 2;
    }
}

// Result of one uu run: the bytes written to the output, the input the decoder reported as
// consumed, and what finish returned.
struct UuRun {
    std::string bytes;
    std::size_t consumed = 0;
    std::size_t total = 0;
};

// Feeds the text in pieces of the given sizes, each piece joined to what the decoder left.
UuRun uuInPieces(const std::string& text, const std::vector<std::size_t>& cuts, UuAlphabet a) {
    UuRun run;
    FunctionOutput output([&](std::string_view b) { run.bytes.append(b); });
    UuStreamDecoder decoder(a, output);
    // held is the offset of the first character not yet consumed. Each piece runs from there to
    // the next cut, so text the decoder left is offered again with more behind it.
    std::size_t held = 0;
    for (std::size_t i = 0;; ++i) {
        // Cuts past the text are clamped, and once the cuts run out the rest of the text is the
        // last piece. last tells the decoder that no more text follows.
        const std::size_t end = i < cuts.size() ? std::min(cuts[i], text.size()) : text.size();
        const bool last = end == text.size();
        run.consumed += decoder.feed(std::string_view(text).substr(held, end - held), last);
        held = run.consumed;
        // The loop stops as soon as the decoder is done, even with text left over, so consumed can
        // be less than the text's length.
        if (decoder.done() || last) {
            break;
        }
    }
    run.total = decoder.finish();
    return run;
}

// Builds an article with two uu files, xx-encoded one time in four, the first of random length and
// line length. It then damages the article and converts its line ends to one of five styles, so
// the seeds cover broken lines and every line-end form.
std::string uuArticle(std::uint32_t seed) {
    std::mt19937 random(seed);
    const bool xx = random() % 4 == 0;
    std::string text = "Subject: x\r\n\r\nwords first\r\n";
    text += test::uuFile("a.bin", test::randomBytes(random() % 400, seed), xx, 1 + random() % 63);
    text += "after\r\n" + test::uuFile("b.bin", test::randomBytes(50, seed + 1), xx);
    // Damage: a line cut short, a count too large, a line of one character in the data.
    std::size_t at = text.find("\r\n", 40 + random() % std::max<std::size_t>(text.size() / 2, 1));
    if (at != std::string::npos && random() % 2) {
        text.insert(at, "\r\nM!!\r\n");
    }
    at = text.find("\r\n", random() % text.size());
    if (at != std::string::npos && random() % 3 == 0) {
        // Removes five characters just before a line end, cutting that line short; when the line
        // end is within five characters of the start, it removes them from the line end instead.
        text.erase(at > 5 ? at - 5 : at, 5);
    }
    const char* endings[] = {"\r\n", "\n", "\r", "\n\n", "\r\r\n"};
    return withLineEnds(text, endings[random() % 5]);
}

// The alphabet comes from detectSavedEncoding on the whole text. The run fed in one piece is the
// reference: uudecode on the wire form, from cursor 0, must give the same total and bytes. Forty
// splittings must then match its bytes and its consumed count, the first 20 cutting pieces of 1 to
// 9 characters and the rest up to 200.
TEST(UuStreamDecoder, PiecesGiveWhatTheWholeTextGives) {
    for (std::uint32_t seed = 0; seed < 60; ++seed) {
        const std::string text = uuArticle(seed);
        const UuAlphabet alphabet = detectSavedEncoding(text, true) == EncodingKind::kXxencode
                                        ? UuAlphabet::kXx
                                        : UuAlphabet::kUu;
        const UuRun whole = uuInPieces(text, {}, alphabet);
        std::size_t cursor = 0;
        std::string viaCursor;
        EXPECT_EQ(uudecode(asOnWire(text), cursor, alphabet, viaCursor), whole.total);
        EXPECT_EQ(viaCursor, whole.bytes);
        std::mt19937 random(seed);
        for (int round = 0; round < 40; ++round) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = 0; at < text.size();) {
                at += 1 + random() % (round < 20 ? 9 : 200);
                cuts.push_back(at);
            }
            const UuRun pieces = uuInPieces(text, cuts, alphabet);
            ASSERT_EQ(pieces.bytes, whole.bytes) << "seed " << seed << " round " << round;
            ASSERT_EQ(pieces.consumed, whole.consumed) << "seed " << seed;
            ASSERT_EQ(pieces.total, whole.bytes.size());
        }
    }
}

// For every single cut point, the decoder must give back the data and consume exactly up to
// closing, leaving the final 'end' and the 'tail' text unread.
TEST(UuStreamDecoder, StopsJustPastTheLineEndsAfterTheClosingLine) {
    const std::string data = test::randomBytes(100, 3);
    for (const char* ending : {"\r\n", "\n", "\r", "\r\n\r\n"}) {
        const std::string file = withLineEnds(test::uuFile("x", data), ending);
        const std::string text = file + "tail";
        // closing is the file's length less the word 'end' and one line ending. With the
        // '\r\n\r\n' ending, that is 7 characters short of the file's end.
        const std::size_t closing =
            file.size() - std::string("end").size() - std::string(ending).size();
        for (std::size_t cut = 1; cut < text.size(); ++cut) {
            const UuRun run = uuInPieces(text, {cut}, UuAlphabet::kUu);
            ASSERT_EQ(run.bytes, data) << "cut " << cut;
            ASSERT_EQ(run.consumed, closing) << "cut " << cut;
        }
    }
}

// What the whole-text decoder makes of the text, and of it fed in pieces.
std::string base64InPieces(const std::string& text, const std::vector<std::size_t>& cuts,
                           bool& ended) {
    std::string out;
    std::size_t held = 0;
    ended = false;
    for (std::size_t i = 0;; ++i) {
        const std::size_t end = i < cuts.size() ? std::min(cuts[i], text.size()) : text.size();
        const bool last = end == text.size();
        // base64StepCapacity gives the output room needed for a piece of this length.
        std::string buffer(base64StepCapacity(end - held), '\0');
        const Base64Step step =
            decodeBase64Step(std::string_view(text).substr(held, end - held), last,
                             reinterpret_cast<unsigned char*>(buffer.data()));
        out.append(buffer.data(), step.produced);
        // held moves only by what the step consumed, so an unfinished group comes back at the
        // start of the next piece.
        held += step.consumed;
        // Once the step reports the end of the data, the rest of the text is not fed.
        if (step.ended) {
            ended = true;
            return out;
        }
        EXPECT_FALSE(last) << "the last piece always ends the data";
        if (last) {
            return out;
        }
    }
}

// Three hundred rounds of random bytes, encoded with line lengths that are a multiple of four or
// one or two short of it. Fed whole and fed in 20 random splittings, the step decoder must match
// decodeBase64 every time.
TEST(Base64Step, PiecesGiveWhatTheWholeTextGives) {
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string text = test::base64(test::randomBytes(random() % 400, round),
                                        4 * (1 + random() % 25) - (round % 3));
        // Noise of every kind the decoder skips or stops at, padding included, anywhere.
        const std::size_t noise = random() % 6;
        for (std::size_t i = 0; i < noise; ++i) {
            text.insert(random() % (text.size() + 1), 1, "\t *!\r\n=-\x80"[random() % 9]);
        }
        // Every fourth round uses bare line feeds.
        if (round % 4 == 0) {
            text = withLineEnds(text, "\n");
        }
        const ByteBlock whole = decodeBase64(text);
        bool ended = false;
        EXPECT_EQ(base64InPieces(text, {}, ended), whole.view());
        for (int split = 0; split < 20; ++split) {
            std::vector<std::size_t> cuts;
            for (std::size_t at = 0; at < text.size();) {
                at += 1 + random() % (split < 10 ? 7 : 120);
                cuts.push_back(at);
            }
            ASSERT_EQ(base64InPieces(text, cuts, ended), whole.view()) << text;
        }
    }
}

TEST(Base64Step, RunsOfSkippedCharactersAreLetGo) {
    // Fed a piece at a time, the text held back stays short however long the run of
    // characters outside the alphabet, before more data or before the padding.
    for (const std::string after : {"QUJD\n", "=QUJD\n", "=\n"}) {
        const std::string text = "QUJD\n" + std::string(5000, ' ') + after;
        std::string out;
        std::size_t held = 0;
        std::size_t longest = 0;
        // Pieces end 100 characters apart, so each piece is the held-back text plus up to 100 new
        // characters. The bound of 200 therefore allows at most 100 held back, even inside the
        // 5000 spaces.
        for (std::size_t end = 100;; end = std::min(end + 100, text.size())) {
            const bool last = end == text.size();
            const std::string_view piece = std::string_view(text).substr(held, end - held);
            longest = std::max(longest, piece.size());
            std::string buffer(base64StepCapacity(piece.size()), '\0');
            const Base64Step step =
                decodeBase64Step(piece, last, reinterpret_cast<unsigned char*>(buffer.data()));
            out.append(buffer.data(), step.produced);
            held += step.consumed;
            if (step.ended) {
                break;
            }
        }
        EXPECT_EQ(out, decodeBase64(text).view()) << after;
        EXPECT_LE(longest, 200u) << after;
    }
}

// The same text with bare line feeds and in its wire form must decode alike, even with stray line
// feeds, '=' and tabs inserted at random.
TEST(Base64Step, CarriageReturnsBeforeLineFeedsChangeNothing) {
    std::mt19937 random(12);
    for (int round = 0; round < 200; ++round) {
        std::string text = withLineEnds(
            test::base64(test::randomBytes(random() % 200, round), 4 + 4 * (random() % 20)), "\n");
        for (int i = 0; i < 3; ++i) {
            text.insert(random() % (text.size() + 1), 1, "\n=\t"[random() % 3]);
        }
        EXPECT_EQ(decodeBase64(text).view(), decodeBase64(asOnWire(text)).view()) << text;
    }
}

// With true, detectSavedEncoding on the saved text must agree with detectEncoding on the wire
// form. With false and only a prefix, it may return nothing, but any answer it gives must be that
// same one.
TEST(DetectSavedEncoding, AgreesWithTheWireFormOnEveryPrefix) {
    std::string ninetyNine;
    for (int i = 0; i < 99; ++i) {
        ninetyNine += "just text\n";
    }
    const std::string cases[] = {
        "begin 644 a.bin\nM86)C\n",
        "begin 644 a.bin\r\nhdIr840\n",
        "\nbegin 644 a.bin\n\n\nABC\nM`\n",
        "Subject: x\nContent-Transfer-Encoding: base64\n\nAAAA\n",
        "let us begin with this\rM86)C\n",
        ninetyNine + "begin 644 a.bin\nM86)C\n",
        "\n" + ninetyNine + "Content-Transfer-Encoding: base64\n",
        ninetyNine.substr(10) + "Content-Transfer-Encoding: base64",
        "plain text only",
        "",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text.substr(0, 40));
        const EncodingKind expected = detectEncoding(asOnWire(text));
        EXPECT_EQ(detectSavedEncoding(text, true), expected);
        for (std::size_t cut = 0; cut < text.size(); ++cut) {
            const auto early = detectSavedEncoding(std::string_view(text).substr(0, cut), false);
            if (early) {
                ASSERT_EQ(*early, expected) << "cut " << cut;
            }
        }
    }
}

// Given a prefix and false, the function answers only once the begin line's line end is present.
// The name is then the word after the mode, without the spaces before it. With true, a begin line
// with no name counts as an answer with no name.
TEST(FindUuFileNameIn, AnswersOnlyWhenTheRestCannotChangeIt) {
    const std::string text = "xx begin 644   pic.jpg\nM86)C\n";
    for (std::size_t cut = 0; cut <= text.size(); ++cut) {
        std::optional<std::string> name;
        const bool answered = findUuFileNameIn(std::string_view(text).substr(0, cut), false, name);
        EXPECT_EQ(answered, cut > text.find('\n')) << "cut " << cut;
        if (answered) {
            EXPECT_EQ(name, "pic.jpg");
        }
    }
    std::optional<std::string> name;
    EXPECT_TRUE(findUuFileNameIn("begin 644", true, name));
    EXPECT_EQ(name, std::nullopt);
}

// Every way of splitting each text into three pieces must give the verdict the table lists. The
// false cases contain a dash line, a lone '-', or the word 'boundary=' with what follows it, and
// the verdict must hold even when these are split between pieces. Because of the &&, pass is not
// called again after it returns false.
TEST(BodyWatch, SeesDashesAndTheBoundaryWordWhereverThePiecesSplit) {
    const std::pair<std::string, bool> cases[] = {
        {"QUJD\nREVG\nR0hJ==\n", true},    {"QUJD\nboundar=x\noundary=\n", true},
        {"QUJD\nboundary=\"x\"\n", false}, {"boundary=", false},
        {"QUJD\nAAAA\n-- \nsig\n", false}, {"-", false},
        {"aboundary boundary==", false},
    };
    for (const auto& [text, plain] : cases) {
        SCOPED_TRACE(text);
        for (std::size_t first = 0; first <= text.size(); ++first) {
            for (std::size_t second = first; second <= text.size(); ++second) {
                BodyWatch watch;
                const bool passed = watch.pass(text.substr(0, first)) &&
                                    watch.pass(text.substr(first, second - first)) &&
                                    watch.pass(text.substr(second));
                ASSERT_EQ(passed, plain) << "split at " << first << " and " << second;
            }
        }
    }
}

// The vector levels this processor runs, each to be held to the same rules.
std::vector<VectorLevel> vectorLevels() {
    std::vector<VectorLevel> levels;
    for (VectorLevel level : {VectorLevel::kAvx2, VectorLevel::kAvx512}) {
        // Levels compare in order, so a level is run when it is no higher than what vectorLevel
        // reports.
        if (level <= vectorLevel()) {
            levels.push_back(level);
        }
    }
    return levels;
}

// Full-length uu lines, some of them spoilt in one of the ways that must stop the kernel.
TEST(VectorKernels, UuFullLinesAsTheScalarRulesReadThem) {
    if (vectorLevels().empty()) {
        GTEST_SKIP() << "no vector level";
    }
    // Scalar uu value of a character: '!' to '_' give 1 to 63, and anything else, space and '`'
    // included, gives 0.
    auto value = [](unsigned char c) -> unsigned { return c >= '!' && c <= '_' ? c - 32u : 0u; };
    std::mt19937 random(13);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        std::vector<std::size_t> starts;
        std::size_t spoilt = std::string::npos;  // the first line the kernel must not take
        // Six lines, each made of 'M', 60 data characters and a line end of one to three
        // characters taken from '\r\n\r\n'. A line is spoilt in one of four ways, each chosen one
        // time in twelve: count 'L', a CR or LF inside the data, a line end of 'x', or four
        // line-end characters.
        for (int line = 0; line < 6; ++line) {
            starts.push_back(text.size());
            std::string data(60, ' ');
            for (char& c : data) {
                // Odd rounds use only space through '`', and even rounds use any byte. CR and LF
                // become 'x', so only a spoilt line has a line end inside its data.
                c = static_cast<char>(round % 2 ? 32 + random() % 65 : random() % 256);
                if (c == '\r' || c == '\n') {
                    c = 'x';
                }
            }
            std::string ending = std::string("\r\n\r\n").substr(random() % 2, 1 + random() % 3);
            std::string count = "M";
            switch (random() % 12) {
                case 0:
                    count = "L";
                    break;
                case 1:
                    data[random() % 60] = random() % 2 ? '\r' : '\n';
                    break;
                case 2:
                    ending = "x";
                    break;
                case 3:
                    ending = "\n\r\n\r";
                    break;  // four line ends: more than it looks at
                default:
                    break;
            }
            // good restates those rules, and the first line that breaks them caps how many lines
            // the kernel may take.
            const bool good = count == "M" && data.find_first_of("\r\n") == std::string::npos &&
                              ending != "x" && ending.size() < 4;
            if (!good && spoilt == std::string::npos) {
                spoilt = starts.size() - 1;
            }
            text += count + data + ending;
        }
        starts.push_back(text.size());  // where the text after the lines starts
        text += std::string(64, 'A');
        // Up to 79 characters are cut from the end. A line is expected only if 65 characters from
        // its start lie within available, and counting stops at maxLines, at the spoilt line, or
        // at the first line that does not fit.
        const std::size_t available = text.size() - random() % 80;
        const std::size_t maxLines = 1 + random() % 6;
        std::size_t expected = 0;
        while (expected < maxLines && expected < spoilt && expected + 1 < starts.size() &&
               starts[expected] + 65 <= available) {
            ++expected;
        }
        for (VectorLevel level : vectorLevels()) {
            // Room for six lines of 45 bytes plus 64 spare.
            std::vector<unsigned char> out(6 * 45 + 64);
            std::size_t lines = 0;
            const std::size_t read =
                decodeUuFullLines(level, text.data(), available, maxLines, out.data(), lines);
            ASSERT_EQ(lines, expected) << "round " << round << " level " << int(level);
            // read must be the start of the line after the last one taken, so the taken lines'
            // line ends count as read.
            ASSERT_EQ(read, lines == 0 ? 0 : starts[lines]);
            // Each 60-character line is 15 groups of four characters with three bytes each, 45 in
            // all, checked against the scalar shifts.
            for (std::size_t line = 0; line < lines; ++line) {
                const char* q = text.data() + starts[line] + 1;
                for (std::size_t g = 0; g < 15; ++g, q += 4) {
                    const unsigned a = value(q[0]), b = value(q[1]), c = value(q[2]),
                                   d = value(q[3]);
                    const unsigned char* o = out.data() + line * 45 + g * 3;
                    ASSERT_EQ(o[0], static_cast<unsigned char>(a << 2 | b >> 4));
                    ASSERT_EQ(o[1], static_cast<unsigned char>(b << 4 | c >> 2));
                    ASSERT_EQ(o[2], static_cast<unsigned char>(c << 6 | d));
                }
            }
        }
    }
}

// Base64 lines of any length with line ends of any kind, and now and then some other
// character. What the kernel reads must decode as the scalar rules decode it, lie within reach
// with a character after it, and reach at least as far as reading block after block would:
// blocks read whole while one character lies beyond them, whole groups of the alphabet
// decoded, and line ends passed over between groups when a letter of the alphabet follows.
TEST(VectorKernels, Base64RunsAsTheirRulesSay) {
    if (vectorLevels().empty()) {
        GTEST_SKIP() << "no vector level";
    }
    const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    auto letter = [&](char c) { return alphabet.find(c) != std::string::npos; };
    std::mt19937 random(14);
    for (int round = 0; round < 4000; ++round) {
        std::string in;
        // Line lengths are multiples of four, except every fifth round, which is one short.
        const std::size_t lineLength = 4 * (1 + random() % 40) - (round % 5 == 0 ? 1 : 0);
        // Even rounds use one line end for every line, and odd rounds choose one per line.
        const bool sameEnds = round % 2 == 0;
        const std::string ending = std::string("\r\n\r\n").substr(random() % 2, 1 + random() % 3);
        while (in.size() < 600) {
            for (std::size_t i = 0; i < lineLength; ++i) {
                in += alphabet[random() % 64];
            }
            in +=
                sameEnds ? ending : std::string("\r\n\r\n").substr(random() % 2, 1 + random() % 3);
        }
        // Every character at some place; one of the alphabet or a line end changes little.
        in[random() % in.size()] = static_cast<char>(round % 256);
        // available runs from 33 up to the whole text.
        const std::size_t available = 33 + random() % (in.size() - 32);
        for (VectorLevel level : vectorLevels()) {
            // blockwise models reading block by block. A block of 32 or 64 letters is taken whole
            // when one more character lies within available. Otherwise only the whole groups
            // before the first non-letter are taken. A run of line ends after them is passed only
            // if those letters formed whole groups and a letter follows within available.
            const std::size_t block = level == VectorLevel::kAvx512 ? 64 : 32;
            std::size_t blockwise = 0;
            while (blockwise + block + 1 <= available) {
                std::size_t valid = 0;
                while (valid < block && letter(in[blockwise + valid])) {
                    ++valid;
                }
                blockwise += valid / 4 * 4;
                if (valid == block) {
                    continue;
                }
                std::size_t next = blockwise;
                while (valid % 4 == 0 && next < available &&
                       (in[next] == '\r' || in[next] == '\n')) {
                    ++next;
                }
                if (next == blockwise || next >= available || !letter(in[next])) {
                    break;
                }
                blockwise = next;
            }
            std::vector<unsigned char> out(in.size() + 64);
            std::size_t produced = 0;
            const std::size_t read =
                decodeBase64Run(level, in.data(), available, out.data(), produced);
            SCOPED_TRACE(testing::Message() << "round " << round << " level " << int(level));
            // The kernel may read further than the model, but it must stop before available, so at
            // least one character lies after what it read.
            ASSERT_GE(read, blockwise);
            ASSERT_LT(read, available);
            // Groups of four letters, and line ends only between groups and before a letter.
            std::size_t run = 0;
            for (std::size_t i = 0; i < read; ++i) {
                if (letter(in[i])) {
                    ++run;
                    continue;
                }
                ASSERT_TRUE(in[i] == '\r' || in[i] == '\n') << "at " << i;
                ASSERT_EQ(run % 4, 0u) << "at " << i;
                run = 0;
            }
            ASSERT_EQ(run % 4, 0u);
            // What was read ends on a letter or has a letter right after it, so line ends are
            // taken only when a letter follows them.
            ASSERT_TRUE(read == 0 || letter(in[read - 1]) || letter(in[read]));
            // The line feed appended marks the end of the text read, and the kernel's bytes must
            // equal what the scalar decoder makes of it.
            const ByteBlock decoded = decodeBase64(in.substr(0, read) + "\n");
            ASSERT_EQ(std::string(reinterpret_cast<char*>(out.data()), produced), decoded.view());
        }
    }
}

}  // namespace
}  // namespace quillmoor::decode
