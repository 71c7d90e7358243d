/*
 * Checks how MimeMessage splits a raw article into parts and reports each part's transfer class,
 * file name, decoded data and size. It also checks the free helpers the parser uses:
 * classifyTransferEncoding, findText and decodeBase64. Each article is written with bare line
 * feeds and passed through wire() before parsing. Each MimeMessage test calls parse once and then
 * reads parts by index, using the part count that parse returns.
 */
#include "decode/mime_message.h"

#include <gtest/gtest.h>

#include "decode/base64_decoder.h"
#include "decode/text_util.h"
#include "decode/uu_decoder.h"
#include "wire_text.h"

namespace quillmoor::decode {
namespace {

using test::wire;

// The table shows how values are matched. 'base64' matches in any case, but the uuencode spellings
// match only in lower case, so 'X-UUENCODE' falls through to kOther. An empty value also gives
// kOther, and so does a missing header (nullopt).
TEST(TransferClass, FirstMatchingRuleWins) {
    const std::pair<const char*, TransferClass> cases[] = {
        {"base64", TransferClass::kBase64},
        {"BASE64", TransferClass::kBase64},
        {"x-uuencode", TransferClass::kUuencode},
        {"x-uue", TransferClass::kUuencode},
        {"X-UUENCODE", TransferClass::kOther},
        {"7bit", TransferClass::k7bit},
        {"8bit", TransferClass::k8bit},
        {"x-binhex", TransferClass::kBinHex},
        {"quoted-printable", TransferClass::kQuotedPrintable},
        {"binary", TransferClass::kBinary},
        {"", TransferClass::kOther},
    };
    for (const auto& [value, kind] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(classifyTransferEncoding(std::string(value)), kind);
    }
    EXPECT_EQ(classifyTransferEncoding(std::nullopt), TransferClass::kOther);
}

// A single-part article. The name comes from the name= parameter of Content-Type, and getPartSize
// reports the 13 bytes the base64 body decodes to.
TEST(MimeMessage, SinglePartBase64Article) {
    std::string text = wire(
        "Subject: x\nContent-Type: image/jpeg; name=\"x.jpg\"\n"
        "Content-Transfer-Encoding: base64\n\nSGVsbG8sIHdvcmxkIQ==\n");
    MimeMessage message;
    ASSERT_EQ(message.parse(text), 1);
    EXPECT_EQ(message.getPartFileName(0), "x.jpg");
    EXPECT_EQ(message.getPartClass(0), TransferClass::kBase64);
    EXPECT_EQ(message.getPartData(0), "Hello, world!");
    EXPECT_EQ(message.getPartSize(0), 13);
}

// The preamble gives no part. The two '--XyZ' lines open the two data parts, and the text after
// '--XyZ--' becomes a third part of class kOther with no data.
TEST(MimeMessage, MultipartMixedGivesAPartAfterTheClosingDelimiter) {
    std::string text = wire(
        "Content-Type: multipart/mixed; boundary=\"XyZ\"\n\npreamble\n--XyZ\n"
        "Content-Type: text/plain\nContent-Transfer-Encoding: 7bit\n\nhello there\n--XyZ\n"
        "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\n\nAAECAwQFBgcICQ==\n"
        "--XyZ--\nepilogue\n");
    MimeMessage message;
    ASSERT_EQ(message.parse(text), 3);
    EXPECT_EQ(message.getPartClass(0), TransferClass::k7bit);
    // A 7bit part keeps its own line end, as CR LF.
    EXPECT_EQ(message.getPartData(0), "hello there\r\n");
    EXPECT_EQ(message.getPartClass(1), TransferClass::kBase64);
    // With no name= on Content-Type, the name comes from the filename= parameter of
    // Content-Disposition.
    EXPECT_EQ(message.getPartFileName(1), "data.bin");
    EXPECT_EQ(message.getPartData(1), std::string("\0\1\2\3\4\5\6\7\10\11", 10));
    EXPECT_EQ(message.getPartClass(2), TransferClass::kOther);
    EXPECT_EQ(message.getPartSize(2), 0);
}

// The name= parameter sits on a continuation line that starts with a tab, yet it is still read as
// part of Content-Type.
TEST(MimeMessage, FoldedContentTypeGivesTheName) {
    std::string text = wire(
        "Content-Type: image/gif;\n\tname=\"a.gif\"\nContent-Transfer-Encoding: base64\n\n"
        "R0lGODlhAQABAAAAACw=\n");
    MimeMessage message;
    ASSERT_EQ(message.parse(text), 1);
    EXPECT_EQ(message.getPartFileName(0), "a.gif");
    // After parsing, the text holds two spaces where the folded line broke, followed by the tab.
    EXPECT_NE(text.find("image/gif;  \tname"), std::string::npos);
}

// Each article has one part. With no name parameter, the name is 'NoFileName' plus an extension.
// The extension comes from the Content-Type subtype ('jpeg', 'octet-stream'), except that
// 'text/plain' gives '.txt'. Without Content-Type the decoded data chooses it ('.gif', '.jpg',
// '.zip'), and data it does not know leaves the bare 'NoFileName'. A uuencoded part whose begin
// line has no name gets '.unk'.
TEST(MimeMessage, NamesAreCompletedFromTypeOrData) {
    // Slashes in the subtype become '_'. A backslash-separated path keeps only the text after the
    // last backslash. An unquoted name runs to the end of the header, with ';' and '=' turned into
    // '_'. The lower-case 'Content-type' header is not read, so that case gets no extension.
    const std::pair<const char*, const char*> cases[] = {
        {"Content-Type: image/jpeg\nContent-Transfer-Encoding: base64\n\nAAAAAAAAAAAA\n",
         "NoFileName.jpeg"},
        {"Content-Type: text/plain\nContent-Transfer-Encoding: base64\n\nAAAAAAAAAAAA\n",
         "NoFileName.txt"},
        {"Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64\n\nAAAA\n",
         "NoFileName.octet-stream"},
        {"Content-Transfer-Encoding: base64\n\nR0lGODlhAQABAAAAACw=\n", "NoFileName.gif"},
        {"Content-Transfer-Encoding: base64\n\n/9j/4AAQSkZJRg==\n", "NoFileName.jpg"},
        {"Content-Transfer-Encoding: base64\n\nUEsDBAoAAAAA\n", "NoFileName.zip"},
        {"Content-Transfer-Encoding: base64\n\nQUJDREVGR0hJ\n", "NoFileName"},
        {"Content-Transfer-Encoding: x-uuencode\n\nbegin 644\n", "NoFileName.unk"},
        {"Content-Type: a/b/../../x\nContent-Transfer-Encoding: base64\n\nAAAA\n",
         "NoFileName.b_.._.._x"},
        {"Content-Type: image/png; name=\"C:\\dir\\shot.png\"\n"
         "Content-Transfer-Encoding: base64\n\nAAAA\n",
         "shot.png"},
        {"Content-type: image/png\nContent-Transfer-Encoding: base64\n\nAAAA\n", "NoFileName"},
        {"Content-Type: image/png; name=plain.png; x=1\nContent-Transfer-Encoding: "
         "base64\n\nAAAA\n",
         "plain.png_ x_1"},
    };
    for (const auto& [article, name] : cases) {
        SCOPED_TRACE(article);
        std::string text = wire(article);
        MimeMessage message;
        message.parse(text);
        EXPECT_EQ(message.getPartFileName(0), name);
    }
}

// A '-- ' signature line in a single-part article is recorded as a boundary marker, and the base64
// part then reports a size of 0.
TEST(MimeMessage, SignatureLineWithoutBoundaryBecomesAMarker) {
    std::string text = wire(
        "Subject: x\nContent-Transfer-Encoding: base64\nContent-Type: image/jpeg\n\n"
        "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVo=\n-- \nsigned\n");
    MimeMessage message;
    ASSERT_EQ(message.parse(text), 1);
    ASSERT_EQ(message.boundaryMarkers().size(), 1u);
    EXPECT_EQ(message.boundaryMarkers()[0], "-- ");
    EXPECT_EQ(message.getPartSize(0), 0);
}

// The article starts at a '--cut' line with no multipart header above it. The dash lines alone
// make 'cut' the boundary, which gives two data parts plus the empty part after '--cut--'.
TEST(MimeMessage, LostTopHeaderIsRecognisedByItsDashLines) {
    std::string text = wire(
        "--cut\nContent-Transfer-Encoding: base64\nContent-Type: image/png; name=\"p.png\"\n\n"
        "AAECAwQFBgcICQ==\n--cut\nContent-Transfer-Encoding: base64\n\nCgsMDQ4PEBESEw==\n"
        "--cut--\n");
    MimeMessage message;
    ASSERT_EQ(message.parse(text), 3);
    EXPECT_EQ(message.getPartFileName(0), "p.png");
    EXPECT_EQ(message.getPartSize(0), 10);
    // The second part has no Content-Type, yet its data still decodes.
    EXPECT_EQ(message.getPartData(1), std::string("\12\13\14\15\16\17\20\21\22\23", 10));
}

TEST(MimeMessage, UuencodedPartLinesAreCheckedAndDecoded) {
    // "#86)C" is "abc"; the one-byte line "!80``" is "a"; bad counts are passed over.
    std::string text = wire(
        "Content-Type: application/octet-stream; name=\"u.bin\"\n"
        "Content-Transfer-Encoding: x-uuencode\n\nbegin 644 u.bin\n#86)C\nM86)C\n!80``\n`\n"
        "end\n");
    MimeMessage message;
    message.parse(text);
    EXPECT_EQ(message.getPartClass(0), TransferClass::kUuencode);
    // 4 = 3 bytes from the '#' line + 1 from the '!' line. The 'M' line claims 45 bytes but
    // carries only four characters, so it adds none.
    EXPECT_EQ(message.getPartData(0), "abca");
    EXPECT_EQ(message.getPartSize(0), 4);
}

// Found by fuzzing: an empty text reached the substring search with no storage at all.
TEST(MimeMessage, EmptyTextIsOnePartWithNothingInIt) {
    MimeMessage message;
    // parse also takes a pointer and a length. A null pointer with length 0 still yields one empty
    // part with the default name.
    ASSERT_EQ(message.parse(nullptr, 0), 1);
    EXPECT_EQ(message.getPartSize(0), 0);
    EXPECT_EQ(message.getPartFileName(0), "NoFileName");
}

// findText must match std::string_view::find, npos included, for every start position up to one
// past the end. The cases include the empty needle and texts where the needle repeats
// ('boundary=boundary=', '---').
TEST(FindText, AgreesWithPlainFind) {
    const std::string texts[] = {"",
                                 "a",
                                 "Content-",
                                 "xContent-Type: x\r\nContent-Disposition: y",
                                 "boundary=boundary=",
                                 "uuencodeuuencode",
                                 "ab--cd---",
                                 "--"};
    const std::string needles[] = {
        "", "-", "--", "Content-", "Content-Disposition: ", "boundary=", "uuencode", "\r\n", "x"};
    for (const auto& text : texts) {
        for (const auto& needle : needles) {
            for (std::size_t from = 0; from <= text.size() + 1; ++from) {
                SCOPED_TRACE(text + " / " + needle + " / " + std::to_string(from));
                EXPECT_EQ(findText(text, needle, from), std::string_view(text).find(needle, from));
            }
        }
    }
    // A default-constructed view has no storage at all, and searching it must give npos.
    EXPECT_EQ(findText(std::string_view(), "Content-"), std::string_view::npos);
}

// Padding sets how many bytes the last group gives: '==' gives one byte and '=' gives two.
// Characters outside the alphabet, line ends among them, are skipped. A three-letter group with no
// padding gives nothing, and an '=' before any group ends the data, so '=QUJD' yields no bytes.
TEST(Base64, PaddingDecidesTheBytesOfTheLastGroup) {
    const std::pair<const char*, std::string> cases[] = {
        {"QQ==", "A"},
        {"QUI=", "AB"},
        {"QUJD", "ABC"},
        {"Q\r\nU\r\nJ\r\nD", "ABC"},
        {"QU*J!D", "ABC"},
        {"QUJDRA", "ABC"},  // "RA" is cut short by the end of the text
        {"QUJ", ""},
        {"=QUJD", ""},
        {"QUJDREVG\r\n", "ABCDEF"},
    };
    for (const auto& [text, bytes] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decodeBase64(text).view(), bytes);
    }
}

}  // namespace
}  // namespace quillmoor::decode
