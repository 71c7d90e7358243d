/*
 * Tests the filter page of the configuration sheet, which edits a list of filter strings loaded
 * from the file named in the settings copy. The FilterPageTest fixture builds on SheetTest's
 * temporary directory, prompt log and stubbed file chooser. It writes a three-line a.flt and shows
 * the page as a real window, so focus changes drive the page's file-name handling. Tests cover
 * loading, add, replace and delete with their questions, switching files with a save question, the
 * enabling check box and failed writes. The SheetTest cases at the end run the whole sheet modally
 * and check what OK writes back.
 */
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>

#include "sheet_support.h"
#include "ui/config_pages/filter_page.h"

namespace quillmoor::test {
namespace {

// Builds a QStringList from UTF-8 literals to compare with entries().
QStringList texts(std::initializer_list<const char*> list) {
    QStringList result;
    for (const char* text : list) {
        result.append(QString::fromUtf8(text));
    }
    return result;
}

// The filter page on its own, shown as a window so that focus changes are real.
class FilterPageTest : public SheetTest {
protected:
    void SetUp() override {
        SheetTest::SetUp();
        // A relative name, which resolves inside the temporary directory because SheetTest::SetUp
        // has already moved the working directory there.
        copy.FilterFile = "a.flt";
        writeFile(dir.file("a.flt"), "spam\nabc\nbuy now\n");
    }

    ui::CFilterPage& open() {
        // Replaces any earlier page, so a test can reopen after rewriting the file or changing the
        // copy and get a freshly loaded list.
        page = std::make_unique<ui::CFilterPage>(copy);
        page->show();
        page->showPage();
        // Waits until the window is exposed so the later focus and key events reach it.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        return *page;
    }

    // Clears first, then adds each row with Select so several rows can be selected together; an
    // empty list leaves nothing selected.
    void select(std::initializer_list<int> rows) {
        page->list()->clearSelection();
        for (int row : rows) {
            page->list()->setCurrentRow(row, QItemSelectionModel::Select);
        }
    }

    void typeEntry(const char* text) {
        // Cleared first so the keystrokes replace the text rather than append to it.
        page->currentEntry()->clear();
        QTest::keyClicks(page->currentEntry(), text);
    }

    // Types a file name into "Filter File:" and moves the focus on, as a user does.
    void typeFileName(const char* name) {
        // The window must be active for setFocus to give the field real focus, and for leaving it
        // to count as a focus change.
        page->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(page.get()));
        page->fileName()->setFocus();
        // Selecting everything first makes the typed name replace the current one.
        page->fileName()->selectAll();
        QTest::keyClicks(page->fileName(), name);
        // Moving the focus away is what makes the page take the typed name; the short wait lets
        // the resulting events run.
        page->currentEntry()->setFocus();
        QTest::qWait(20);
    }

    std::unique_ptr<ui::CFilterPage> page;
};

TEST_F(FilterPageTest, LoadsTheStringsOfThreeCharactersOrMore) {
    // Short strings and blank lines are dropped, CRLF endings are stripped, and a last line
    // without a line feed is kept. A CR inside a line cuts it there, so "half\rway" gives only
    // "half". A leading # is kept as text, and an empty file gives no entries.
    const std::vector<std::pair<std::string, QStringList>> files = {
        {"ab\nabc\n\n", texts({"abc"})},
        {"one\r\ntwo\r\nx\r\nthree", texts({"one", "two", "three"})},
        {"half\rway\n#no comment\n", texts({"half", "#no comment"})},
        {"", QStringList()},
    };
    for (const auto& [content, expected] : files) {
        writeFile(dir.file("a.flt"), content);
        open();
        EXPECT_EQ(page->entries(), expected);
        // Loading alone never marks the list modified.
        EXPECT_FALSE(page->modified());
        EXPECT_TRUE(page->list()->isEnabled());
    }
    EXPECT_EQ(page->fileName()->text(), "a.flt");
    EXPECT_EQ(page->loadedFileName(), "a.flt");
    // With nothing typed and nothing selected, add, replace and delete are all disabled.
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->replaceButton()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());

    // A missing file is an empty list without a word; no name disables the editor.
    copy.FilterFile = "missing.flt";
    open();
    EXPECT_TRUE(page->entries().isEmpty());
    EXPECT_TRUE(page->list()->isEnabled());
    copy.FilterFile = "";
    open();
    EXPECT_FALSE(page->list()->isEnabled());
    EXPECT_FALSE(page->currentEntry()->isEnabled());
    // Neither the missing file nor the empty name raised a warning.
    EXPECT_TRUE(prompts.warnings.empty());
}

TEST_F(FilterPageTest, AddComparesExactlyAndRefusesDuplicates) {
    open();
    typeEntry("ABC");
    EXPECT_TRUE(page->addButton()->isEnabled());
    // The comparison is case-sensitive, so "ABC" is added beside "abc" at the end, becomes the
    // selection, and the entry field is cleared.
    page->addButton()->click();
    EXPECT_EQ(page->entries(), texts({"spam", "abc", "buy now", "ABC"}));
    EXPECT_TRUE(page->modified());
    ASSERT_EQ(page->list()->selectedItems().size(), 1);
    EXPECT_EQ(page->list()->selectedItems()[0]->text(), "ABC");
    EXPECT_EQ(page->currentEntry()->text(), "");

    // An exact duplicate is refused with a warning naming the string, and the list keeps its four
    // entries.
    typeEntry("abc");
    page->addButton()->click();
    ASSERT_EQ(prompts.warnings.size(), 1U);
    EXPECT_EQ(prompts.warnings[0].caption, "Adding Filter String");
    EXPECT_EQ(prompts.warnings[0].text, "The string abc already exists in the filter list.");
    EXPECT_EQ(page->entries().size(), 4);

    // An empty entry only sounds a tone, with no warning and no change.
    page->currentEntry()->clear();
    page->addButton()->click();
    EXPECT_EQ(prompts.tones, (std::vector<std::pair<int, int>>{{200, 200}}));
    EXPECT_EQ(page->entries().size(), 4);
}

TEST_F(FilterPageTest, SelectionDecidesWhatCanBeDone) {
    open();
    // One selected row copies its text into the entry field and enables all three buttons.
    select({1});
    EXPECT_EQ(page->currentEntry()->text(), "abc");
    EXPECT_TRUE(page->currentEntry()->isEnabled());
    EXPECT_TRUE(page->addButton()->isEnabled());
    EXPECT_TRUE(page->replaceButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());

    // With several rows selected, the entry field is emptied and disabled, and only delete stays
    // available.
    select({0, 2});
    EXPECT_EQ(page->currentEntry()->text(), "");
    EXPECT_FALSE(page->currentEntry()->isEnabled());
    EXPECT_FALSE(page->addButton()->isEnabled());
    EXPECT_FALSE(page->replaceButton()->isEnabled());
    EXPECT_TRUE(page->deleteButton()->isEnabled());

    // With no selection the entry field is enabled again, but there is nothing to delete.
    select({});
    EXPECT_TRUE(page->currentEntry()->isEnabled());
    EXPECT_FALSE(page->deleteButton()->isEnabled());
}

TEST_F(FilterPageTest, ReplaceAsksAndTakesTheCaretsPlace) {
    open();
    select({1});
    page->replaceButton()->click();  // the same text
    // Replacing a string with the same text only sounds a tone and asks nothing.
    EXPECT_EQ(prompts.tones.size(), 1U);
    EXPECT_TRUE(prompts.questions.empty());

    typeEntry("xyz");
    // The question names the old and the new text; the log's default answer is No, so the list and
    // the modified flag stay as loaded.
    page->replaceButton()->click();
    ASSERT_EQ(prompts.questions.size(), 1U);
    EXPECT_EQ(prompts.questions[0].caption, "Replacing Filter String");
    EXPECT_EQ(prompts.questions[0].text,
              "Are you sure you want to replace abc with xyz in the filter list.");
    EXPECT_EQ(page->entries(), texts({"spam", "abc", "buy now"}));
    EXPECT_FALSE(page->modified());

    prompts.answerYes = true;
    // With Yes, the new text takes row 1 and stays selected and current, and the entry field is
    // cleared.
    page->replaceButton()->click();
    EXPECT_EQ(page->entries(), texts({"spam", "xyz", "buy now"}));
    EXPECT_TRUE(page->modified());
    EXPECT_EQ(page->list()->selectedItems().size(), 1);
    EXPECT_EQ(page->list()->currentRow(), 1);
    EXPECT_EQ(page->currentEntry()->text(), "");
}

TEST_F(FilterPageTest, DeletingSeveralAsksAndKeepsTheOthersInOrder) {
    writeFile(dir.file("a.flt"), "one\ntwo\nthree\nfour\nfive\nsix\n");
    open();
    // Rows 1, 2 and 4 of six are selected; with more than one row, delete asks first, and No keeps
    // all six.
    select({1, 2, 4});
    page->deleteButton()->click();
    ASSERT_EQ(prompts.questions.size(), 1U);
    EXPECT_EQ(prompts.questions[0].caption, "Deleting");
    EXPECT_EQ(prompts.questions[0].text, "Are you sure you want to delete the selected items?");
    EXPECT_EQ(page->entries().size(), 6);

    prompts.answerYes = true;
    page->deleteButton()->click();
    // "two", "three" and "five" are gone, the rest keep their order, nothing stays selected and
    // the entry field is enabled again.
    EXPECT_EQ(page->entries(), texts({"one", "four", "six"}));
    EXPECT_TRUE(page->list()->selectedItems().isEmpty());
    EXPECT_TRUE(page->currentEntry()->isEnabled());
    EXPECT_TRUE(page->modified());

    // One entry goes without a question.
    select({2});
    page->deleteButton()->click();
    // Row 2 of one, four, six is "six".
    EXPECT_EQ(page->entries(), texts({"one", "four"}));
    EXPECT_EQ(prompts.questions.size(), 2U);
}

TEST_F(FilterPageTest, TypingAnotherFileAsksBeforeTheEditsAreLost) {
    writeFile(dir.file("b.flt"), "bbb\n");
    open();
    typeEntry("new one");
    page->addButton()->click();

    // The list holds an unsaved addition, so typing b.flt asks whether to save a.flt, and the log
    // answers No.
    typeFileName("b.flt");
    ASSERT_EQ(prompts.questions.size(), 1U);
    EXPECT_EQ(prompts.questions[0].caption, "Changing Filter File");
    EXPECT_EQ(prompts.questions[0].text, "Save Changes to a.flt?");
    // No: the old name comes back and the list is as it was.
    EXPECT_EQ(page->fileName()->text(), "a.flt");
    EXPECT_EQ(page->loadedFileName(), "a.flt");
    EXPECT_EQ(page->entries(), texts({"spam", "abc", "buy now", "new one"}));
    EXPECT_TRUE(page->modified());
    // No writes nothing: a.flt on disk still holds its original three lines.
    EXPECT_EQ(readFile(dir.file("a.flt")), "spam\nabc\nbuy now\n");

    prompts.answerYes = true;
    // With Yes, a.flt is written with a line feed after each string, then b.flt loads as an
    // unmodified list.
    typeFileName("b.flt");
    EXPECT_EQ(prompts.questions.size(), 2U);
    EXPECT_EQ(readFile(dir.file("a.flt")), "spam\nabc\nbuy now\nnew one\n");
    EXPECT_EQ(page->loadedFileName(), "b.flt");
    EXPECT_EQ(page->entries(), texts({"bbb"}));
    EXPECT_FALSE(page->modified());
    EXPECT_FALSE(page->addButton()->isEnabled());

    // An unedited list changes file without a question.
    typeFileName("a.flt");
    EXPECT_EQ(prompts.questions.size(), 2U);
    // Back on a.flt, the list shows the four strings saved above.
    EXPECT_EQ(page->entries().size(), 4);
}

TEST_F(FilterPageTest, BrowseTakesTheChosenFile) {
    writeFile(dir.file("b.flt"), "bbb\n");
    open();
    page->fileBrowse()->click();  // cancelled
    ASSERT_EQ(openFileCalls.size(), 1U);
    // The chooser starts from the loaded name and is given the flt suffix and the filter list.
    EXPECT_EQ(openFileCalls[0].start, "a.flt");
    EXPECT_EQ(openFileCalls[0].suffix, "flt");
    EXPECT_EQ(openFileCalls[0].filters, "Filter Files (*.flt);;All Files (*)");
    EXPECT_EQ(page->loadedFileName(), "a.flt");

    typeEntry("kept");
    page->addButton()->click();
    openFileAnswer = "a.flt";  // the loaded file: nothing happens
    page->fileBrowse()->click();
    // Choosing the file already loaded neither asks nor reloads, so the unsaved "kept" entry
    // remains.
    EXPECT_TRUE(prompts.questions.empty());
    EXPECT_TRUE(page->modified());

    // An absolute path to b.flt; the log still answers No, so the name and all four entries stay.
    openFileAnswer = QString::fromStdString(dir.file("b.flt"));
    page->fileBrowse()->click();  // No
    EXPECT_EQ(prompts.questions.size(), 1U);
    EXPECT_EQ(page->fileName()->text(), "a.flt");
    EXPECT_EQ(page->entries().size(), 4);

    prompts.answerYes = true;
    page->fileBrowse()->click();
    // With Yes, the field and the loaded name become the chosen path exactly as given, and a.flt
    // is saved with "kept" appended.
    EXPECT_EQ(page->fileName()->text(), openFileAnswer);
    EXPECT_EQ(page->loadedFileName(), openFileAnswer);
    EXPECT_EQ(page->entries(), texts({"bbb"}));
    EXPECT_EQ(readFile(dir.file("a.flt")), "spam\nabc\nbuy now\nkept\n");
}

TEST_F(FilterPageTest, TheCheckBoxWritesAtOnce) {
    // Starts unchecked; each click writes FilteringEnabled in the copy straight away, without
    // apply.
    copy.FilteringEnabled = 0;
    open();
    EXPECT_FALSE(page->enableFiltering()->isChecked());
    page->enableFiltering()->click();
    EXPECT_EQ(copy.FilteringEnabled, 1);
    page->enableFiltering()->click();
    EXPECT_EQ(copy.FilteringEnabled, 0);
}

TEST_F(FilterPageTest, AFileThatCannotBeWrittenLeavesTheListModified) {
    writeFile(dir.file("plain"), "x");  // a file where a directory would have to be
    open();
    typeEntry("unsaved");
    page->addButton()->click();
    // The name is set without moving the focus, and apply then writes the list to that path, which
    // fails because its parent is a regular file.
    page->fileName()->setText(QString::fromStdString(dir.file("plain/sub.flt")));
    page->apply();
    ASSERT_EQ(prompts.warnings.size(), 1U);
    EXPECT_EQ(prompts.warnings[0].caption, "Writing Filter File");
    EXPECT_EQ(prompts.warnings[0].text, "Could not write file " + dir.file("plain/sub.flt") + ".");
    // A failed write leaves the list marked modified, so the edits do not count as saved.
    EXPECT_TRUE(page->modified());
}

TEST_F(FilterPageTest, SaveQuestionWithAnUnwritableFileWarnsAndGoesOn) {
    writeFile(dir.file("plain"), "x");
    // Here the loaded file itself sits under a regular file and cannot be written.
    copy.FilterFile = dir.file("plain/a.flt");
    open();
    typeEntry("unsaved");
    page->addButton()->click();
    prompts.answerYes = true;
    // Saving after Yes fails with a warning naming the old file, but the switch to b.flt still
    // happens.
    typeFileName("b.flt");
    ASSERT_EQ(prompts.warnings.size(), 1U);
    EXPECT_EQ(prompts.warnings[0].text, "Could not write file " + dir.file("plain/a.flt") + ".");
    EXPECT_EQ(page->loadedFileName(), "b.flt");
}

TEST_F(SheetTest, OkWritesTheFilterListAndAnEmptyNameWritesNothing) {
    copy.FilterFile = "a.flt";
    copy.FilteringEnabled = 0;
    writeFile(dir.file("a.flt"), "ab\nabc\n\n");
    // Runs the whole sheet on the copy; page 1 is the filter page.
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(1);
        auto* page = qobject_cast<ui::CFilterPage*>(sheet.page(1));
        page->enableFiltering()->setChecked(true);
        okButton(sheet)->click();
    });
    // Written also when unchanged: the short line is gone.
    EXPECT_EQ(readFile(dir.file("a.flt")), "abc\n");
    // The check box change reached the copy through OK.
    EXPECT_EQ(copy.FilteringEnabled, 1);

    ui::CConfigDialog again(copy);
    run(again, [&] {
        again.pages()->setCurrentIndex(1);
        auto* page = qobject_cast<ui::CFilterPage*>(again.page(1));
        // Clearing the name and pressing OK stores an empty FilterFile, raises no warning and
        // leaves a.flt untouched.
        page->fileName()->setText("");
        okButton(again)->click();
    });
    EXPECT_EQ(copy.FilterFile, "");
    EXPECT_TRUE(prompts.warnings.empty());
    EXPECT_EQ(readFile(dir.file("a.flt")), "abc\n");
}

TEST_F(SheetTest, OkWithATypedFileNameTakesItBeforeWriting) {
    // Enter presses OK with the focus still in the field: the typed file is loaded first, so
    // the old list is not written over it.
    copy.FilterFile = "a.flt";
    writeFile(dir.file("a.flt"), "aaa\n");
    writeFile(dir.file("b.flt"), "bbb\nccc\n");
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(1);
        auto* page = qobject_cast<ui::CFilterPage*>(sheet.page(1));
        page->fileName()->setText("b.flt");
        okButton(sheet)->click();
    });
    // b.flt was loaded before the write, so it is written back as it was, and a.flt keeps its own
    // contents.
    EXPECT_EQ(copy.FilterFile, "b.flt");
    EXPECT_EQ(readFile(dir.file("b.flt")), "bbb\nccc\n");
    EXPECT_EQ(readFile(dir.file("a.flt")), "aaa\n");
}

TEST_F(SheetTest, OkKeepsALastLineWithoutALineFeed) {
    // The harvest skips such a line, but the page shows it, so that writing the list on OK
    // does not drop it from the file.
    copy.FilterFile = "a.flt";
    writeFile(dir.file("a.flt"), "first\nlast one");
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(1);
        okButton(sheet)->click();
    });
    // The unterminated last line comes back with a line feed added.
    EXPECT_EQ(readFile(dir.file("a.flt")), "first\nlast one\n");
}

TEST_F(SheetTest, FilterStringsInAnotherEncodingAreWrittenBackAsTheyWere) {
    copy.FilterFile = "a.flt";
    // These bytes are not valid UTF-8, yet they must survive loading and writing unchanged.
    const std::string latin1 = "caf\xe9 cr\xe8me\n";
    writeFile(dir.file("a.flt"), latin1 + "plain\n");
    ui::CConfigDialog sheet(copy);
    run(sheet, [&] {
        sheet.pages()->setCurrentIndex(1);
        okButton(sheet)->click();
    });
    EXPECT_EQ(readFile(dir.file("a.flt")), latin1 + "plain\n");
}

}  // namespace
}  // namespace quillmoor::test
