/*
 * Builds the About box. A row holds the program's 48-pixel picture and a label with the name and
 * version, and that label takes the row's spare width through its stretch of 1. Below it an OK
 * button accepts the dialog.
 */
#include "ui/about_dialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/pictures.h"

namespace quillmoor::ui {

CAboutDialog::CAboutDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About Quillmoor"));
    auto* layout = new QVBoxLayout(this);
    auto* row = new QHBoxLayout;
    auto* picture = new QLabel(this);
    picture->setPixmap(programPixmap(48));
    row->addWidget(picture);
    row->addWidget(new QLabel(QStringLiteral("Quillmoor v1.31"), this), 1);
    layout->addLayout(row);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

}  // namespace quillmoor::ui
