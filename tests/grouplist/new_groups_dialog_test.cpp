/*
 * Tests CNewGroupsDialog, which takes group names, a cull size and a next article number for one
 * server. accept() checks the names against the groups already included for that server and checks
 * both numbers as integers, staying open with a warning on any failure. The Browse button opens
 * CSelectGroupsDialog, whose chosen names replace the groups field. The fixture opens the dialog
 * and finds its three line edits by object name.
 */
#include "grouplist/ui/new_groups_dialog.h"
#include "dialog_fixture.h"
#include "grouplist/ui/select_groups_dialog.h"

namespace quillmoor::grouplist::ui {
namespace {

using Texts = std::vector<std::string>;

class NewGroupsDialogTest : public DialogTest {
protected:
    // Shows the dialog and looks up its fields; the pointers belong to the dialog, are valid only
    // while the returned dialog lives, and are replaced by each call.
    std::unique_ptr<CNewGroupsDialog> openDialog() {
        auto dialog = std::make_unique<CNewGroupsDialog>(settings, kServer, dir.path());
        dialog->show();
        groups = child<QLineEdit>(dialog.get(), "groups");
        cullSize = child<QLineEdit>(dialog.get(), "cullSize");
        nextArticle = child<QLineEdit>(dialog.get(), "nextArticle");
        return dialog;
    }

    QLineEdit* groups = nullptr;
    QLineEdit* cullSize = nullptr;
    QLineEdit* nextArticle = nullptr;
};

TEST_F(NewGroupsDialogTest, OpensForTheServerWithTheDefaultSizes) {
    auto dialog = openDialog();
    EXPECT_EQ(dialog->windowTitle(), "Add new group(s) for news.example.com");
    EXPECT_EQ(groups->text(), "");
    EXPECT_EQ(cullSize->text(), "25");
    EXPECT_EQ(nextArticle->text(), "0");
}

TEST_F(NewGroupsDialogTest, GroupAlreadyIncludedKeepsTheDialogOpenButOtherLetterCasePasses) {
    addGroups("alt.test");
    auto dialog = openDialog();
    groups->setText("alt.new alt.test");
    // alt.new passes, but alt.test is already included, so one warning names it and the dialog
    // stays open.
    dialog->accept();
    EXPECT_EQ(prompts.warnings, Texts{"alt.test is already included for news.example.com"});
    EXPECT_TRUE(dialog->isVisible());

    // The comparison is exact: the tree lowers the case only when it adds the group.
    groups->setText("Alt.Test");
    cullSize->setText("40");
    nextArticle->setText("-100");
    dialog->accept();
    // There is no second warning, since Alt.Test differs from alt.test by case; the numbers come
    // back as typed, sign kept.
    EXPECT_EQ(prompts.warnings.size(), 1u);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->groupsText(), "Alt.Test");
    EXPECT_EQ(dialog->cullSize(), 40);
    EXPECT_EQ(dialog->nextArticle(), -100);
}

TEST_F(NewGroupsDialogTest, IntegerFieldsTakeNothingButAnInteger) {
    struct Case {
        const char* cull;
        const char* next;
        bool accepted;
    };
    // The cull field accepts 2147483647 but not 99999999999, while the article field takes values
    // up to the signed 64-bit limits and rejects one past the largest. Surrounding blanks and a
    // leading plus pass; an empty field, a lone minus, trailing letters or a decimal point fail.
    const Case cases[] = {
        {"", "0", false},           {"25", "-", false},
        {"25", "12x", false},       {"99999999999", "1", false},
        {"2.5", "0", false},        {" 25 ", " -7 ", true},
        {"0", "-2147483648", true}, {"2147483647", "+3", true},
        // Article numbers of today's servers go beyond 32 bits.
        {"25", "5000000000", true}, {"25", "-9223372036854775808", true},
        {"25", "9223372036854775808", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cull) + " / " + c.next);
        // Warnings are cleared for each case, so each case is judged by its own prompt alone.
        prompts.warnings.clear();
        auto dialog = openDialog();
        groups->setText("alt.new");
        cullSize->setText(c.cull);
        nextArticle->setText(c.next);
        // Any failing field gives the one generic warning and keeps the dialog visible.
        dialog->accept();
        EXPECT_EQ(dialog->isVisible(), !c.accepted);
        EXPECT_EQ(prompts.warnings, c.accepted ? Texts{} : Texts{"Please enter an integer."});
    }
}

TEST_F(NewGroupsDialogTest, PickedNamesFillTheGroupsFieldAndCancelLeavesItAlone) {
    storeGroupsFile("Mar 27 1999/990327 091825\n3\nalt.a\nalt.b\ncomp.c\n");
    auto dialog = openDialog();
    groups->setText("alt.keep");
    auto* browse = child<QPushButton>(dialog.get(), "browseButton");

    // Waits for the picker to load, selects exactly the rows whose text is listed, moves them
    // across with Add, then closes with OK or Cancel.
    const auto pick = [](CSelectGroupsDialog* select, const QStringList& names, bool ok) {
        ASSERT_TRUE(settle([select] { return !select->loading(); }));
        auto* list = child<QListWidget>(select, "serverList");
        for (int row = 0; row < list->count(); ++row) {
            list->item(row)->setSelected(names.contains(list->item(row)->text()));
        }
        child<QPushButton>(select, "addButton")->click();
        child<QPushButton>(select, ok ? "okButton" : "cancelButton")->click();
    };
    onNextModal<CSelectGroupsDialog>(
        [&](CSelectGroupsDialog* select) { pick(select, {"alt.b"}, false); });
    browse->click();
    // Cancel keeps the field's earlier text.
    EXPECT_EQ(groups->text(), "alt.keep");

    onNextModal<CSelectGroupsDialog>([&](CSelectGroupsDialog* select) {
        pick(select, {"comp.c", "alt.a"}, true);
    });
    browse->click();
    // OK replaces alt.keep entirely; the picked names come back sorted and joined by a blank,
    // whatever order they were picked in.
    EXPECT_EQ(groups->text(), "alt.a comp.c");
}

}  // namespace
}  // namespace quillmoor::grouplist::ui
