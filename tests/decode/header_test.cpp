/*
 * Tests Header, built from raw header text. It cleans the Subject and From values and reads the
 * Lines value. It parses a part counter from the subject into number, total, the subject up to the
 * counter, and a part name. containsText() searches the text for a filter. isPartArticle() runs
 * the subject parse alone. The part accessors answer in any order, without isMultiPart() being
 * called first.
 */
#include "decode/header.h"

#include <gtest/gtest.h>

namespace quillmoor::decode {
namespace {

// partLine and partName are compared even when nothing parses; in those cases both are expected
// empty.
struct SubjectCase {
    const char* subject;
    bool parses;
    bool multipart;
    int number;
    int total;
    const char* partLine;
    const char* partName;
};

std::string headerWithSubject(const std::string& subject) {
    return "Lines: 10\r\nSubject: " + subject + "\r\n";
}

TEST(Header, SubjectFormsOfMultipartPosts) {
    // A counter is two numbers split by /, |, \, "of" in any case, or "fo", with or without spaces
    // or brackets. Here multipart holds only when the number is at least 1, the total above 1, and
    // the number not above the total. partName is the quoted name if there is one, otherwise the
    // last dotted word before the counter, otherwise partLine.
    const SubjectCase cases[] = {
        {"sunset.jpg (3/10)", true, true, 3, 10, "sunset.jpg (", "sunset.jpg"},
        {"Holiday pics - beach.jpg [03 of 10] (repost)", true, true, 3, 10,
         "Holiday pics - beach.jpg [", "beach.jpg"},
        {"archive.zip (1/1)", true, false, 1, 1, "archive.zip (", "archive.zip"},
        {"series info (0/5)", true, false, 0, 5, "series info (", "series info ("},
        {"file.jpg (5/3)", true, false, 5, 3, "file.jpg (", "file.jpg"},
        {"name [03/10]", true, true, 3, 10, "name [", "name ["},
        {"name 3/10", true, true, 3, 10, "name", "name"},
        {"name 3 of 10", true, true, 3, 10, "name", "name"},
        {"name [3 OF 10]", true, true, 3, 10, "name [", "name ["},
        {"name 3of10", true, true, 3, 10, "name", "name"},
        {"name 3|10", true, true, 3, 10, "name", "name"},
        {"name 3\\10", true, true, 3, 10, "name", "name"},
        {"name 3 fo 10", true, true, 3, 10, "name", "name"},
        {"a (1/2)", false, false, 0, 0, "", ""},
        {"file.jpg (2-5)", false, false, 0, 0, "", ""},
        {"12345/10", false, false, 0, 0, "", ""},
        {"[01/10] file.r01", false, false, 0, 0, "", ""},
        {"no counter at all", false, false, 0, 0, "", ""},
        {"\"holiday.rar\" yEnc (01/50)", true, true, 1, 50, "\"holiday.rar\" yEnc (",
         "holiday.rar"},
        {"[1/7] - \"holiday.rar\" yEnc (01/50)", true, true, 1, 50,
         "[1/7] - \"holiday.rar\" yEnc (", "holiday.rar"},
        {"My trip - \"beach day.part01.rar\" yEnc (12/50) 250 MB", true, true, 12, 50,
         "My trip - \"beach day.part01.rar\" yEnc (", "beach day.part01.rar"},
        {"\"a.b\" said \"x y.zip (3/4)", true, true, 3, 4, "\"a.b\" said \"x y.zip (", "y.zip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subject);
        // The subject is given with a trailing CR, as it appears inside a header line.
        const auto parsed = isPartArticle(std::string(c.subject) + "\r");
        EXPECT_EQ(parsed.has_value(), c.parses);
        Header header(headerWithSubject(c.subject));
        EXPECT_EQ(header.isMultiPart(), c.multipart);
        if (c.parses) {
            EXPECT_EQ(header.getPartNumber(), c.number);
            EXPECT_EQ(header.getPartTotal(), c.total);
        }
        EXPECT_EQ(header.getPartLine(), c.partLine);
        EXPECT_EQ(header.getPartName(), c.partName);
    }
}

TEST(Header, PartAnswersWithoutAskingIsMultiPartFirst) {
    Header header(headerWithSubject("pics - big.one.zip (2/4)"));
    EXPECT_EQ(header.getPartTotal(), 4);
    EXPECT_EQ(header.getPartNumber(), 2);
    EXPECT_EQ(header.getPartName(), "big.one.zip");
    EXPECT_TRUE(header.isMultiPart());
}

TEST(Header, ShortOrMissingSubjectIsNoMultipart) {
    // A subject that is too short, or not ended by a CR, leaves number and total at zero.
    for (const char* text : {"", "Lines: 3\r\n", "Subject: a 1/2\r\n", "Subject: x (2/3)"}) {
        SCOPED_TRACE(text);
        Header header(text);
        EXPECT_FALSE(header.isMultiPart());
        EXPECT_EQ(header.getPartNumber(), 0);
        EXPECT_EQ(header.getPartTotal(), 0);
    }
}

TEST(Header, LineCount) {
    // The value after the case-sensitive label, which may sit inside a longer name, is read as a
    // signed integer. Leading spaces and trailing junk are ignored, and overflow clamps to
    // INT_MAX.
    const std::pair<const char*, int> cases[] = {
        {"Lines: 1234\r\nSubject: x\r\n", 1234},
        {"Subject: x\r\nLines:", 0},
        {"Lines:  -7x", -7},
        {"Lines: abc", 0},
        {"lines: 12", 0},
        {"X-Count-Lines: 5", 5},
        {"Lines: 99999999999999", 2147483647},
    };
    for (const auto& [text, lines] : cases) {
        SCOPED_TRACE(text);
        Header header(text);
        EXPECT_EQ(header.getLines(), lines);
        EXPECT_EQ(header.getLines(), lines);
    }
}

TEST(Header, SubjectAndSenderAreCleaned) {
    Header header(
        "From:   Poster <p@example.invalid>\r\nSubject:\tpic\x80\xff.jpg (1/2)\r\nLines: 5\r\n");
    // Spaces after a label are skipped, but a tab is not. Tabs and bytes above 127 become
    // underscores. A value runs to the next CR, so without one From takes in the next line, its LF
    // turned into an underscore.
    EXPECT_EQ(header.getSubject(), "_pic__.jpg (1/2)");
    EXPECT_EQ(header.getFrom(), "Poster <p@example.invalid>");
    EXPECT_EQ(&header.getSubject(), &header.getSubject());

    Header bare("Subject: ab");  // 11 characters from the label: used
    EXPECT_EQ(bare.getSubject(), "ab");
    Header tooShort("Subject: a");  // 10 characters: not used
    EXPECT_EQ(tooShort.getSubject(), "");
    Header noCr("From: someone\nSubject: rest of it");
    EXPECT_EQ(noCr.getFrom(), "someone_Subject: rest of it");
    Header none("Lines: 5\r\n");
    EXPECT_EQ(none.getSubject(), "");
    EXPECT_EQ(none.getFrom(), "");
}

TEST(Header, LongSubjectIsCutTo1023Characters) {
    Header header("Subject: " + std::string(5000, 'x') + "\r\n");
    EXPECT_EQ(header.getSubject(), std::string(1023, 'x'));
}

TEST(Header, ContainsTextIgnoresCaseAndLowersTheFilter) {
    Header header("Subject: Holiday pics (1/2)\r\nX-Poster: Spam King\r\n");
    std::string filter = "PICS";
    // The filter is lowered in place and matched anywhere without case. An empty filter never
    // matches, and a 200-character one neither matches nor is lowered.
    EXPECT_TRUE(header.containsText(filter));
    EXPECT_EQ(filter, "pics");
    std::string other = "spam KING";
    EXPECT_TRUE(header.containsText(other));
    std::string absent = "Beach";
    EXPECT_FALSE(header.containsText(absent));
    EXPECT_EQ(absent, "beach");
    std::string empty;
    EXPECT_FALSE(header.containsText(empty));
    std::string longer(200, 'X');
    EXPECT_FALSE(header.containsText(longer));
    EXPECT_EQ(longer, std::string(200, 'X'));
}

TEST(Header, KeepsItsText) {
    Header header("Lines: 3\r\nSubject: a b c\r\n");
    EXPECT_EQ(header.getText(), "Lines: 3\r\nSubject: a b c\r\n");
}

}  // namespace
}  // namespace quillmoor::decode
