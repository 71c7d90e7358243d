/*
 * Drives the host and group-properties dialogs through their widgets, which the fixture's child
 * helper finds by object name, and checks that each dialog's accessors report what its widgets
 * hold. A host dialog is built in one of two modes, and the mode decides its title and whether the
 * address can be edited. A group-properties dialog takes a group name, a cull size and a
 * next-article number. Its accept validates the numeric fields, and the fixture's prompts.warnings
 * collects any warning shown along the way.
 */
#include <QCheckBox>

#include "dialog_fixture.h"
#include "grouplist/ui/group_properties_dialog.h"
#include "grouplist/ui/host_dialog.h"

namespace quillmoor::grouplist::ui {
namespace {

using Texts = std::vector<std::string>;
using HostDialogTest = DialogTest;
using GroupPropertiesDialogTest = DialogTest;

TEST_F(HostDialogTest, NewServerStartsEmptyAndReturnsItsThreeTexts) {
    CHostDialog dialog(CHostDialog::Mode::NewServer);
    EXPECT_EQ(dialog.windowTitle(), "Add Host for News Server");
    auto* address = child<QLineEdit>(&dialog, "address");
    auto* password = child<QLineEdit>(&dialog, "password");
    EXPECT_TRUE(address->isEnabled());
    EXPECT_EQ(address->text(), "");
    // The field masks what is typed, yet password() still returns the plain text, as checked
    // below.
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);

    address->setText("news.example.com");
    child<QLineEdit>(&dialog, "userName")->setText("alice");
    password->setText("secret");
    EXPECT_EQ(dialog.address(), "news.example.com");
    EXPECT_EQ(dialog.userName(), "alice");
    EXPECT_EQ(dialog.password(), "secret");
}

TEST_F(HostDialogTest, ExistingServerShowsItsAddressFixed) {
    CHostDialog dialog(CHostDialog::Mode::ExistingServer, "news.example.com");
    dialog.setUserName("alice");
    dialog.setPassword("secret");
    EXPECT_EQ(dialog.windowTitle(), "Properties for news.example.com");
    auto* address = child<QLineEdit>(&dialog, "address");
    // An existing server's address is shown but disabled, so only the user name and password can
    // change; these are set after construction.
    EXPECT_FALSE(address->isEnabled());
    EXPECT_EQ(address->text(), "news.example.com");
    EXPECT_EQ(child<QLineEdit>(&dialog, "userName")->text(), "alice");
    EXPECT_EQ(dialog.password(), "secret");
}

TEST_F(GroupPropertiesDialogTest, ValuesRoundTripUnchanged) {
    for (const bool skipped : {false, true}) {
        CGroupPropertiesDialog dialog("alt.binaries.test", 20, -100);
        dialog.setSkipped(skipped);
        // Each pass builds a fresh dialog, first with skipped false and then true, and accepts it
        // unedited so the values must come back as given.
        dialog.show();
        EXPECT_EQ(dialog.windowTitle(), "alt.binaries.test");
        EXPECT_EQ(child<QLineEdit>(&dialog, "cullSize")->text(), "20");
        EXPECT_EQ(child<QLineEdit>(&dialog, "nextArticle")->text(), "-100");
        EXPECT_EQ(child<QCheckBox>(&dialog, "skipped")->isChecked(), skipped);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.nextArticle(), -100);
        EXPECT_EQ(dialog.cullSize(), 20);
        EXPECT_EQ(dialog.skipped(), skipped);
    }
    EXPECT_EQ(prompts.warnings, Texts{});
}

TEST_F(GroupPropertiesDialogTest, EditedValuesAreTakenAndNonIntegersRefused) {
    CGroupPropertiesDialog dialog("alt.binaries.test", 20, 812);
    dialog.show();
    auto* nextArticle = child<QLineEdit>(&dialog, "nextArticle");
    // "8l2" has a letter among its digits, so accept refuses it: a warning appears, the dialog
    // stays open and nextArticle() keeps 812 until a later accept succeeds.
    nextArticle->setText("8l2");
    dialog.accept();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(prompts.warnings, Texts{"Please enter an integer."});
    EXPECT_EQ(dialog.nextArticle(), 812);

    nextArticle->setText("-50");
    // A zero cull size and a negative next article are both valid integers, so this accept closes
    // the dialog and takes all three edits.
    child<QLineEdit>(&dialog, "cullSize")->setText("0");
    child<QCheckBox>(&dialog, "skipped")->setChecked(true);
    dialog.accept();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.nextArticle(), -50);
    EXPECT_EQ(dialog.cullSize(), 0);
    EXPECT_TRUE(dialog.skipped());
}

}  // namespace
}  // namespace quillmoor::grouplist::ui
