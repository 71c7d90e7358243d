// Decoder::decodeFile() reads a saved article a piece at a time and decodes large bodies as it
// reads them; whatever the article and however small the pieces, it must leave exactly what
// decode() leaves for the article's text with every LF turned into CR LF: results, files,
// history and log.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "decode/decoder.h"
#include "support/log_capture.h"
#include "support/temp_dir.h"
#include "test_encoders.h"
#include "wire_text.h"

namespace quillmoor::decode {
namespace {

using quillmoor::test::readFile;
using quillmoor::test::TempDir;
using test::asOnWire;

// Drops every CR, not only those before an LF, so "a\r\nb\rc" becomes "a\nbc". This is how an
// article gets its saved, LF-only form.
std::string lf(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

// Everything a run of decodes leaves behind, with the directory left out of paths.
struct Outcome {
    // One line per decode: the return code, then for each result its result, disposition, name,
    // path relative to the output directory, size and extension.
    std::vector<std::string> results;
    // Entries of the form "name: contents" for every file in the output directory, sorted so that
    // directory order cannot matter.
    std::vector<std::string> files;
    // The full text of the decoder's history file after all the articles.
    std::string history;
    // The captured log with every occurrence of the output directory's path removed; it stays
    // empty if no log file was written.
    std::string log;

    // Compares all four members. The two runs use different temporary directories, which is why
    // paths are stripped before this comparison.
    bool operator==(const Outcome&) const = default;
};

// Lets gtest print both outcomes on a mismatch. File contents are binary, so only their first 60
// characters are shown.
std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    for (const auto& r : o.results)
        out << "result " << r << "\n";
    for (const auto& f : o.files)
        out << "file " << f.substr(0, 60) << "\n";
    return out << "history:\n" << o.history << "log:\n" << o.log;
}

// Decodes the articles one after another with one Decoder: from memory in their CR LF form
// when `readSize` is 0, else from saved files read `readSize` bytes at a time.
Outcome run(const std::vector<std::string>& articles, std::size_t readSize) {
    // Each run gets a fresh directory, history and log. The memory run and every file run
    // therefore start from the same empty state and cannot see one another's files.
    TempDir work;
    const std::string out = work.file("out");
    mkdir(out.c_str(), 0755);
    Outcome outcome;
    {
        quillmoor::test::LogCapture logging(work.file("log"));
        Decoder decoder(work.file("decodes"));
        decoder.setOutputDirectory(out.c_str());
        for (const std::string& article : articles) {
            int code;
            if (readSize == 0) {
                // The memory path feeds exactly the CR LF form that decodeFile() must reproduce
                // from the saved file.
                std::string text = asOnWire(article);
                code = decoder.decode(&text);
            } else {
                // Every article is rewritten to the same file and opened anew. The descriptor is
                // closed after each decode, so no position is carried over to the next article.
                quillmoor::test::writeFile(work.file("article"), article);
                const int fd = open(work.file("article").c_str(), O_RDONLY);
                code = decoder.decodeFile(fd, readSize);
                close(fd);
            }
            std::string line = "code " + std::to_string(code);
            for (std::uint32_t i = 0; i < decoder.getResultCount(); ++i) {
                const FileStat& r = decoder.getResultAt(i);
                std::string path = r.getFullPath();
                // rfind(out, 0) == 0 is a starts-with test. The temporary directory's path is cut
                // off so results from different runs compare equal.
                if (path.rfind(out, 0) == 0) {
                    path.erase(0, out.size());
                }
                line += " | " + std::to_string(r.getResult()) + " " +
                        std::to_string(r.getDisposition()) + " " + r.getName() + " " + path + " " +
                        std::to_string(r.getSize()) + " " + r.getExtension();
            }
            outcome.results.push_back(line);
        }
    }
    DIR* dir = opendir(out.c_str());
    // readdir order is unspecified, which is why the list is sorted below.
    while (dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            outcome.files.push_back(name + ": " + readFile(out + "/" + name));
        }
    }
    closedir(dir);
    std::sort(outcome.files.begin(), outcome.files.end());
    outcome.history = readFile(work.file("decodes"));
    // A run that logged nothing may leave no log file, and the log then stays empty.
    if (quillmoor::test::fileExists(work.file("log"))) {
        outcome.log = readFile(work.file("log"));
        // The output directory differs between runs, so every occurrence of its path is removed,
        // not just the first.
        for (std::size_t at; (at = outcome.log.find(out)) != std::string::npos;) {
            outcome.log.erase(at, out.size());
        }
    }
    return outcome;
}

// A size of 1 splits the text at every byte. The odd sizes 3 and 61 move piece ends across line
// ends and escapes, and the last size is the reader's own full piece.
constexpr std::size_t kReadSizes[] = {1, 3, 16, 61, 1000, ArticleText::kReadSize};

// The memory run is the reference. The ASSERT returns from this helper at the first differing read
// size, so a single article reports one mismatch rather than six.
void expectSameAsFromMemory(const std::vector<std::string>& articles, const std::string& what) {
    const Outcome expected = run(articles, 0);
    for (std::size_t readSize : kReadSizes) {
        ASSERT_EQ(run(articles, readSize), expected) << what << ", read size " << readSize;
    }
}

// Line ends here are LF only; both paths of run() add the CRs.
const std::string kHead = "From: p@example.invalid\nSubject: pictures\n\n";

// Builds a single-part base64 header that carries the file name both in the Subject and in the
// name parameter.
std::string mimeHead(const std::string& name) {
    return "From: p@example.invalid\nSubject: " + name +
           "\nMIME-Version: 1.0\nContent-Type: application/octet-stream; name=\"" + name +
           "\"\nContent-Transfer-Encoding: base64\n\n";
}

TEST(SavedArticle, UuencodedArticles) {
    const std::string a = test::randomBytes(3000, 1), b = test::randomBytes(100, 2);
    // The cases cover LF, CR LF and bare CR ends, xxencode, short lines, text cut before "end"
    // (after 2000 characters), bad data lines, a missing name, empty and blank-only articles,
    // "begin" inside prose, and what follows the data.
    const std::pair<std::string, std::string> cases[] = {
        {"one file", kHead + lf(test::uuFile("a.bin", a))},
        {"CR LF line ends", kHead + test::uuFile("a.bin", a)},
        {"bare CR line ends", kHead + "x\r" + test::uuFile("a.bin", a).substr(0, 400) + "\n"},
        {"two files and a signature",
         kHead + lf(test::uuFile("a.bin", a) + "words\r\n" + test::uuFile("b.dat", b)) +
             "-- \nsig\n"},
        {"xxencode", kHead + lf(test::uuFile("x.bin", a, true))},
        {"short lines", kHead + lf(test::uuFile("s.bin", a, false, 7))},
        {"no closing line", kHead + lf(test::uuFile("a.bin", a)).substr(0, 2000)},
        {"corrupt lines",
         kHead + "begin 644 c.bin\nM86)C\nMabc\n" + lf(test::uuLines(b, 45)) + "`\nend\n"},
        {"no file name", kHead + "begin 644\nM86)C\n`\nend\n"},
        {"nothing encoded", kHead + "just words\n"},
        {"empty", ""},
        {"blank lines only", "\n\n\r\n"},
        {"begin in the text first",
         kHead + "let us begin with pictures\n" + lf(test::uuFile("a.bin", b))},
        {"then a MIME part", kHead + lf(test::uuFile("a.bin", b)) +
                                 "Content-Type: text/plain; name=\"t.txt\"\n"
                                 "Content-Transfer-Encoding: base64\n\nAAAA\n"},
        {"no line end at the end", kHead + lf(test::uuFile("a.bin", b)) + "tail"},
    };
    // Each case is decoded on its own by a fresh Decoder, so cases cannot affect one another.
    for (const auto& [what, article] : cases) {
        expectSameAsFromMemory({article}, what);
    }
}

TEST(SavedArticle, YencArticles) {
    std::string a = test::randomBytes(20000, 5);
    // After 42 is added, 214 becomes NUL and 19 becomes "=", so the first 400 bytes are 200 pairs
    // that both need escaping. This packs escapes where the small piece sizes split them.
    for (std::size_t i = 0; i < 400; i += 2) {
        a[i] = static_cast<char>(214);  // escaped: "=@" over and over, across every piece size
        a[i + 1] = static_cast<char>(19);
    }
    const std::string b = test::randomBytes(700, 6);
    std::string parts, gapped, damaged;
    // parts holds all four 5000-byte parts; gapped leaves out part 3 and so has a hole in the
    // middle.
    for (std::size_t n : {1, 2, 3, 4}) {
        parts += test::yencPart("p.bin", a, n, 4, 5000);
        if (n != 3) {
            gapped += test::yencPart("g.bin", a, n, 4, 5000);
        }
    }
    damaged = test::yencFile("d.bin", a);
    // Writes whichever of 'q' and 'r' differs from the character already there, so the encoded
    // text is certain to change.
    damaged[3000] = damaged[3000] == 'q' ? 'r' : 'q';
    std::string onBeginLine = parts;
    // Removes the CR LF before every "=ypart", so each part's =ypart parameters share the =ybegin
    // line.
    for (std::size_t at; (at = onBeginLine.find("\r\n=ypart")) != std::string::npos;) {
        onBeginLine.erase(at, 2);
    }
    const std::pair<std::string, std::string> cases[] = {
        {"one file", kHead + lf(test::yencFile("a.bin", a))},
        {"CR LF line ends", kHead + test::yencFile("a.bin", a)},
        {"short lines", kHead + lf(test::yencFile("a.bin", a, 17))},
        {"a joined post", parts + "\r\n.\r\n"},
        {"a joined post, =ypart on the =ybegin line", lf(onBeginLine)},
        {"a missing part", lf(gapped) + ".\n"},
        {"a damaged byte", kHead + lf(damaged)},
        {"two files, then uuencode",
         kHead + lf(test::yencFile("a.bin", a) + "words\r\n" + test::yencFile("b.bin", b) +
                    test::uuFile("c.bin", b))},
        {"no =yend", kHead + lf(test::yencFile("a.bin", a)).substr(0, 9000)},
        {"= at the very end", kHead + "=ybegin line=128 size=3 name=e.bin\nab="},
        {"under a transfer-encoding field",
         "Subject: m\nContent-Transfer-Encoding: 8bit\n\n" + lf(test::yencFile("m.bin", b))},
    };
    // Each of these yEnc cases is decoded alone, in memory and from the saved file at every read
    // size.
    for (const auto& [what, article] : cases) {
        expectSameAsFromMemory({article}, what);
    }
}

TEST(SavedArticle, RepostsAndNameClashesAcrossArticles) {
    const std::string a = test::randomBytes(3000, 3);
    // The same 3000 bytes appear uuencoded and base64-encoded, and other carries 9000 different
    // bytes under the same name.
    const std::string uu = kHead + lf(test::uuFile("same.bin", a));
    const std::string mime = mimeHead("same.bin") + lf(test::base64(a));
    const std::string other = mimeHead("same.bin") + lf(test::base64(test::randomBytes(9000, 4)));
    // All five articles go through one Decoder. Later ones meet the history and the files left by
    // earlier ones: the same bytes twice, the same bytes in a second encoding, and different bytes
    // under the same name twice. Naming and repost handling must therefore match across read
    // sizes.
    expectSameAsFromMemory({uu, uu, mime, other, other}, "same names");
}

TEST(SavedArticle, MimeArticles) {
    const std::string a = test::randomBytes(5000, 5);
    const std::string body = lf(test::base64(a));
    // Several cases put "--", "boundary=" or header fields inside the body, where a piece end can
    // split the word the reader decides by.
    const std::pair<std::string, std::string> cases[] = {
        {"one base64 part", mimeHead("a.bin") + body},
        {"CR LF line ends", asOnWire(mimeHead("a.bin") + body)},
        {"signature", mimeHead("a.bin") + body + "-- \nsig\n"},
        {"text after the padding", mimeHead("a.bin") + lf(test::base64(a + "x")) + "more=words\n"},
        {"boundary word in the body", mimeHead("a.bin") + body + "boundary=\"x\"\n"},
        // A "--" line splits the message there: the body ends before it.
        {"dash line in the body",
         mimeHead("a.bin") + body.substr(0, 3000) + "\n--cut\n" + body.substr(3000)},
        // A boundary parameter anywhere makes the first line a boundary line, so the
        // transfer encoding field on it no longer opens the fields: the body then starts
        // with the blank line, and the signature of a JPEG goes unseen.
        {"boundary word moves the body start",
         "Content-Transfer-Encoding: base64\n\n/9j/" + body.substr(0, 4000) + "\nboundary=y\n"},
        {"dashes in the body start",
         "Content-Transfer-Encoding: base64\n\n/9j/" + body.substr(0, 4000) + "\n-x-\n"},
        {"boundary word cut at a piece",
         mimeHead("a.bin") + body.substr(0, 4000) + "boundary=" + body.substr(4000)},
        {"field in the body", mimeHead("a.bin") + body.substr(0, 3000) +
                                  "\nContent-Type: image/gif\n" + body.substr(3000)},
        {"folded field",
         "Subject: f\nContent-Type: application/octet-stream;\n name=\"f.bin\"\n"
         "Content-Transfer-Encoding: base64\n\n" +
             body},
        {"no name", "Subject: n\nContent-Transfer-Encoding: base64\n\n" + body},
        {"no blank line", "Subject: n\nContent-Transfer-Encoding: base64\n" + body},
        {"blank lines before the body", mimeHead("a.bin") + "\n\n\r\n" + body},
        {"tiny body", mimeHead("t.bin") + "QUJD\n" + std::string(70000, ' ') + "\n"},
        {"body of junk", mimeHead("j.bin") + std::string(100000, '*') + "\n"},
        {"7bit part", "Subject: t\nContent-Transfer-Encoding: 7bit\n\n" + std::string(70000, 'w')},
        {"uuencode part",
         "Subject: t\nContent-Type: x/y; name=\"u.bin\"\n"
         "Content-Transfer-Encoding: x-uuencode\n\n" +
             lf(test::uuFile("u", a))},
        {"multipart",
         "Subject: m\nContent-Type: multipart/mixed; boundary=\"XX\"\n\n--XX\n"
         "Content-Type: application/octet-stream; name=\"p.bin\"\n"
         "Content-Transfer-Encoding: base64\n\n" +
             body + "--XX--\n"},
        {"dashes in the head", "Subject: a -- b\nContent-Transfer-Encoding: base64\n\n" + body},
        {"padding then more groups", mimeHead("a.bin") + "QUJDRA\n=QUJD=\n" + body},
        {"large", mimeHead("l.bin") + lf(test::base64(test::randomBytes(400000, 6)))},
    };
    // Each MIME case is decoded on its own and compared across every read size.
    for (const auto& [what, article] : cases) {
        expectSameAsFromMemory({article}, what);
    }
}

TEST(SavedArticle, BoundaryWordAcrossPieces) {
    const std::string body = lf(test::base64(test::randomBytes(3000, 7)));
    // From 0 to 19 spaces shift "boundary=y" across the piece ends of every read size, so the word
    // is split at every offset.
    for (std::size_t shift = 0; shift < 20; ++shift) {
        expectSameAsFromMemory({"Content-Transfer-Encoding: base64\n\n/9j/" + body +
                                std::string(shift, ' ') + "boundary=y\n"},
                               "shift " + std::to_string(shift));
    }
}

// Articles cut, joined and sprinkled with the characters the readers decide by.
TEST(SavedArticle, DamagedArticles) {
    // Line ends, escape and dash characters, uu length characters and whole opening lines: the
    // inputs the readers branch on.
    const char* inserts[] = {"\n",
                             "\r",
                             "\r\n",
                             "-",
                             "=",
                             "--",
                             "boundary=",
                             " ",
                             "`",
                             "M",
                             "\n\n",
                             "begin 644 m.bin\n",
                             "Content-Transfer-Encoding: base64\n",
                             "Content-Type: a/b; name=x\n"};
    // A fixed seed makes every round, and its reported number, the same on every run.
    std::mt19937 random(21);
    for (int round = 0; round < 120; ++round) {
        const std::string data = test::randomBytes(200 + random() % 3000, round);
        // Odd rounds are base64 MIME and even rounds are uuencode. A round divisible by 6 uses
        // xxencode, and uu lines hold between 1 and 63 as the fourth argument.
        std::string article =
            round % 2 ? mimeHead("d.bin") + lf(test::base64(data))
                      : kHead + lf(test::uuFile("d.bin", data, round % 6 == 0, 1 + random() % 63));
        const int edits = 1 + random() % 4;
        for (int e = 0; e < edits; ++e) {
            // at may equal the size, so an insertion can land at the very end; erase clamps its
            // count at the end of the string.
            const std::size_t at = random() % (article.size() + 1);
            // One edit in four removes up to 199 characters; the rest insert one of the strings
            // above.
            if (random() % 4 == 0) {
                article.erase(at, random() % 200);
            } else {
                article.insert(at, inserts[random() % std::size(inserts)]);
            }
        }
        expectSameAsFromMemory({article}, "round " + std::to_string(round));
    }
}

TEST(SavedArticle, UnreadableFileIsAnError) {
    TempDir work;
    Decoder decoder(work.file("decodes"));
    decoder.setOutputDirectory(work.path().c_str());
    // A directory opens with O_DIRECTORY, but reading from it fails, so decodeFile() meets the
    // error on its first read.
    const int fd = open(work.path().c_str(), O_RDONLY | O_DIRECTORY);
    // errno is cleared first, so EISDIR can only have come from decodeFile().
    errno = 0;
    EXPECT_EQ(decoder.decodeFile(fd), -1);
    EXPECT_EQ(errno, EISDIR);
    close(fd);
}

}  // namespace
}  // namespace quillmoor::decode
