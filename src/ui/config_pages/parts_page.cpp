/*
 * Builds the "Parts" page: the directory that holds parts, how many days unused parts are kept,
 * the largest part count an article may have, and an enable box. load fills the widgets from
 * copy_, and apply writes them back, storing the box as 1 or 0.
 */
#include "ui/config_pages/parts_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/caption_label.h"

namespace quillmoor::ui {

CPartsPage::CPartsPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Parts"), parent),
      partsPath_(textField()),
      partsBrowse_(browseButton(QStringLiteral("Browse for Part Storage Directory"))),
      maxPartAge_(integerField()),
      maxNumParts_(integerField()),
      enableParts_(new QCheckBox(this)) {
    enableParts_->setToolTip(QStringLiteral("Enable Processing of Multipart Articles"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(caption(QStringLiteral("Path to Store Parts:")), 0, 0);
    // The path spans columns 1 and 2, so it is as wide as a number field and its unit caption
    // together.
    grid->addWidget(partsPath_, 0, 1, 1, 2);
    grid->addWidget(partsBrowse_, 0, 3);
    grid->addWidget(caption(QStringLiteral("Days to Keep Unused Parts:")), 1, 0);
    grid->addWidget(maxPartAge_, 1, 1);
    grid->addWidget(caption(QStringLiteral("days")), 1, 2);
    grid->addWidget(caption(QStringLiteral("Ignore Articles with more parts than:")), 2, 0);
    grid->addWidget(maxNumParts_, 2, 1);
    grid->addWidget(caption(QStringLiteral("parts")), 2, 2);
    grid->addWidget(caption(QStringLiteral("Enable Part Processing:")), 3, 0);
    grid->addWidget(enableParts_, 3, 1);
    // Only the unit column stretches, which keeps the number fields narrow.
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(4, 1);

    // Ties partsBrowse_ to partsPath_ through the base page's helper.
    browseForDirectory(partsBrowse_, partsPath_);
}

void CPartsPage::load() {
    partsPath_->setText(QString::fromStdString(copy_.PartsDir));
    setInteger(maxPartAge_, copy_.MaxPartAge);
    setInteger(maxNumParts_, copy_.MaxNumParts);
    // Any non-zero PartsEnabled checks the box.
    enableParts_->setChecked(copy_.PartsEnabled != 0);
}

void CPartsPage::apply() {
    copy_.PartsDir = partsPath_->text().toStdString();
    copy_.MaxPartAge = integer(maxPartAge_);
    copy_.MaxNumParts = integer(maxNumParts_);
    copy_.PartsEnabled = enableParts_->isChecked() ? 1 : 0;
}

}  // namespace quillmoor::ui
