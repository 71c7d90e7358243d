/*
 * Builds the server dialog in one of two modes and exposes its three fields. For a new server all
 * fields are editable and the address passed in is not used. For an existing server the address is
 * shown disabled and the focus starts on the user name. OK and Cancel go straight to QDialog, so
 * no field is checked; the caller reads the getters after exec.
 */
#include "grouplist/ui/host_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "grouplist/ui/dialog_widgets.h"

namespace quillmoor::grouplist::ui {

CHostDialog::CHostDialog(Mode mode, const QString& address, QWidget* parent)
    : QDialog(parent),
      addressEdit_(new QLineEdit(this)),
      userNameEdit_(new QLineEdit(this)),
      passwordEdit_(new QLineEdit(this)) {
    addressEdit_->setObjectName(QStringLiteral("address"));
    userNameEdit_->setObjectName(QStringLiteral("userName"));
    passwordEdit_->setObjectName(QStringLiteral("password"));
    // The password field shows mask characters instead of what is typed.
    passwordEdit_->setEchoMode(QLineEdit::Password);

    const QColor colour = activeCaptionColour(this);
    auto* fields = new QGridLayout;
    fields->addWidget(colouredLabel(QStringLiteral("Server Address:"), colour, this), 0, 0);
    fields->addWidget(addressEdit_, 0, 1);
    fields->addWidget(colouredLabel(QStringLiteral("Username:"), colour, this), 1, 0);
    fields->addWidget(userNameEdit_, 1, 1);
    fields->addWidget(colouredLabel(QStringLiteral("Password:"), colour, this), 2, 0);
    fields->addWidget(passwordEdit_, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);

    // Only ExistingServer puts the address in the field and the title; a disabled field still
    // returns its text from address().
    if (mode == Mode::ExistingServer) {
        addressEdit_->setText(address);
        addressEdit_->setEnabled(false);
        setWindowTitle(QStringLiteral("Properties for ") + address);
        userNameEdit_->setFocus();
    } else {
        setWindowTitle(QStringLiteral("Add Host for News Server"));
    }
}

void CHostDialog::setUserName(const QString& text) {
    userNameEdit_->setText(text);
}

void CHostDialog::setPassword(const QString& text) {
    passwordEdit_->setText(text);
}

QString CHostDialog::address() const {
    return addressEdit_->text();
}

QString CHostDialog::userName() const {
    return userNameEdit_->text();
}

QString CHostDialog::password() const {
    return passwordEdit_->text();
}

}  // namespace quillmoor::grouplist::ui
