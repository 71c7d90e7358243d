// Articles made by real encoders (see fixtures/make_fixtures.sh) decode to the originals.

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <map>
#include <sstream>

#include "decode/decoder.h"
#include "decode/header.h"
#include "support/temp_dir.h"

namespace quillmoor::decode {
namespace {

// The fixture directory is set by the build; every fixture path is this value, a "/" and the file
// name.
const std::string kFixtures = QUILLMOOR_DECODE_FIXTURES;

// Inserts a CR before each LF that has none, so "a\nb\r\n" becomes "a\r\nb\r\n". CR LF pairs and
// bare CRs pass through unchanged, and an LF at index 0 counts as having no CR before it.
std::string wireArticle(const std::string& saved) {
    std::string out;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        if (saved[i] == '\n' && (i == 0 || saved[i - 1] != '\r')) {
            out += '\r';
        }
        out += saved[i];
    }
    return out;
}

// Hashes with libsodium, so sodium_init() must already have run, as SetUp() does. The result is
// lower-case hex with the high nibble first: a byte 0xA5 gives "a5", and a whole digest gives 64
// characters.
std::string sha256(const std::string& bytes) {
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    static const char* kHex = "0123456789abcdef";
    std::string hex;
    for (unsigned char b : digest) {
        hex += kHex[b >> 4];
        hex += kHex[b & 15];
    }
    return hex;
}

// Reads "sum name" pairs by whitespace. Each name loses everything up to its last "/" and then its
// last five characters, so "fixtures/sunset.jpg.orig" becomes the key "sunset.jpg". A name without
// "/" keeps its full length, because npos + 1 wraps to 0.
std::map<std::string, std::string> expectedSums() {
    std::map<std::string, std::string> sums;
    std::istringstream lines(test::readFile(kFixtures + "/SHA256SUMS"));
    std::string sum, name;
    while (lines >> sum >> name) {
        name = name.substr(name.rfind('/') + 1);
        sums[name.substr(0, name.size() - 5)] = sum;  // without ".orig"
    }
    return sums;
}

// Members are built in declaration order. work must come before decoder, whose history file lies
// in work; out stays a separate directory, so it receives nothing but decoded files.
class RoundTrip : public ::testing::Test {
protected:
    // Decodes the text and returns the sha256 of the one file it must give.
    std::string decodeOne(std::string text, const std::string& expectedName) {
        // The text is taken by value, so the pointer handed to decode() never reaches the caller's
        // string.
        EXPECT_EQ(decoder.decode(&text), Decoder::kOk);
        EXPECT_EQ(decoder.getResultCount(), 1u);
        // This stops before getResultAt(0) when there is no single result. The empty string it
        // returns can never equal a 64-character sum, so the caller's comparison fails as well.
        if (decoder.getResultCount() != 1) {
            return "";
        }
        const FileStat& result = decoder.getResultAt(0);
        EXPECT_EQ(result.getResult(), FileStat::kProduced);
        EXPECT_EQ(result.getName(), expectedName);
        EXPECT_EQ(result.getDisposition(), FileStat::kNewFile);
        // The file on disk must be as long as the size the result reports, and it is hashed from
        // disk rather than from memory.
        const std::string bytes = test::readFile(result.getFullPath());
        EXPECT_EQ(bytes.size(), result.getSize());
        return sha256(bytes);
    }

    test::TempDir out;
    test::TempDir work;
    Decoder decoder{work.file("decodes")};
    std::map<std::string, std::string> sums = expectedSums();

    void SetUp() override {
        // sodium_init() returns a negative value on failure; crypto_hash_sha256 is used only after
        // it succeeds.
        ASSERT_GE(sodium_init(), 0);
        decoder.setOutputDirectory(out.path().c_str());
    }
};

TEST_F(RoundTrip, SingleArticlesFromRealEncoders) {
    const std::pair<const char*, const char*> cases[] = {
        {"sharutils_uu.art", "sunset.jpg"},   {"sharutils_tiny.art", "tiny.bin"},
        {"uuenview_uu.art", "notes.pdf"},     {"uuenview_xx.art", "beach.png"},
        {"uuenview_mime.art", "song.mp3"},    {"mpack_base64.art", "photo.gif"},
        {"uuenview_yenc.art", "holiday.rar"},
    };
    // Each pair is a fixture article and the name of the original file, which is both the key into
    // sums and the name the decoder must report.
    for (const auto& [article, original] : cases) {
        SCOPED_TRACE(article);
        // Without this check, sums[original] would insert an empty sum and the comparison would
        // fail with no clear cause.
        ASSERT_TRUE(sums.count(original));
        EXPECT_EQ(decodeOne(wireArticle(test::readFile(kFixtures + "/" + article)), original),
                  sums[original]);
    }
}

TEST_F(RoundTrip, MultipartPostJoinedFromItsParts) {
    std::string joined;
    for (int part = 1; part <= 3; ++part) {
        const std::string article = wireArticle(
            test::readFile(kFixtures + "/archive_part" + std::to_string(part) + ".art"));
        // The first CR LF CR LF separates the header from the body. The header keeps its last
        // line's CR LF (blank + 2), and the body starts four characters later.
        const std::size_t blank = article.find("\r\n\r\n");
        ASSERT_NE(blank, std::string::npos);
        Header header(article.substr(0, blank + 2));
        ASSERT_TRUE(header.isMultiPart());
        EXPECT_EQ(header.getPartNumber(), part);
        EXPECT_EQ(header.getPartTotal(), 3);
        EXPECT_EQ(header.getPartName(), "archive.zip");
        EXPECT_EQ(header.getPartLine(), "archive.zip (");
        // Only the bodies are joined, in part order 1 to 3, and they are decoded as one text.
        joined += article.substr(blank + 4);
    }
    EXPECT_EQ(decodeOne(joined, "archive.zip"), sums["archive.zip"]);
}

TEST_F(RoundTrip, SecondDecodeOfTheSameArticleIsARepost) {
    const std::string article = wireArticle(test::readFile(kFixtures + "/sharutils_uu.art"));
    // The first decode writes sunset.jpg and records it in the history, which is what makes the
    // second decode a repost.
    decodeOne(article, "sunset.jpg");
    std::string again = article;
    ASSERT_EQ(decoder.decode(&again), Decoder::kOk);
    EXPECT_EQ(decoder.getResultAt(0).getDisposition(), FileStat::kRepost);
    // The repost is expected under a name with "000" before the extension, and no file by that
    // name may remain in the output directory.
    EXPECT_EQ(decoder.getResultAt(0).getName(), "sunset000.jpg");
    EXPECT_FALSE(test::fileExists(out.file("sunset000.jpg")));
}

}  // namespace
}  // namespace quillmoor::decode
