#include "ui/config_dialog.h"

#include <QDialogButtonBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace quillmoor::ui {

CConfigDialog::CConfigDialog(core::Settings& copy, QWidget* parent)
    : QDialog(parent), copy_(copy), pages_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Quillmoor Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

}  // namespace quillmoor::ui
