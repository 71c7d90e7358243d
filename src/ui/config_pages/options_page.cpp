/*
 * Builds the "Options" page: a group for file viewing and hiding the window, and a group for
 * unattended runs. load sets the widgets from copy_, and only apply writes them back into it.
 */
#include "ui/config_pages/options_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ui/caption_label.h"

namespace quillmoor::ui {

COptionsPage::COptionsPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Options"), parent) {
    // The choices' texts are caption labels beside text-less buttons, in the captions' colour.
    auto* viewing = new QGroupBox(QStringLiteral("File Viewing"), this);
    auto* viewingGrid = new QGridLayout(viewing);
    // Both radio buttons share the group box, so checking one clears the other.
    newFilesOnly_ = new QRadioButton(viewing);
    allFiles_ = new QRadioButton(viewing);
    hideOnMin_ = new QCheckBox(viewing);
    hideOnMin_->setToolTip(QStringLiteral("Hide Window (In System Tray) when Minimised"));
    viewingGrid->addWidget(newFilesOnly_, 0, 0);
    viewingGrid->addWidget(
        caption(QStringLiteral("View only new files downloaded in the current session"), viewing),
        0, 1);
    viewingGrid->addWidget(allFiles_, 1, 0);
    viewingGrid->addWidget(
        caption(QStringLiteral("View all files contained in the target download directories"),
                viewing),
        1, 1);
    viewingGrid->addWidget(hideOnMin_, 2, 0);
    viewingGrid->addWidget(caption(QStringLiteral("Hide Window when Minimised"), viewing), 2, 1);
    viewingGrid->setColumnStretch(1, 1);

    auto* unattendedBox = new QGroupBox(QStringLiteral("Unattended Mode"), this);
    auto* unattendedGrid = new QGridLayout(unattendedBox);
    unattended_ = new QCheckBox(unattendedBox);
    unattended_->setToolTip(QStringLiteral("Enable Cycle Downloading (Unattended Mode)"));
    loops_ = integerField(unattendedBox);
    wait_ = integerField(unattendedBox);
    // Room for ten digits plus a 12-pixel margin, given to both fields so that they line up.
    const int fieldWidth =
        loops_->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) + 12;
    loops_->setFixedWidth(fieldWidth);
    wait_->setFixedWidth(fieldWidth);
    unattendedGrid->addWidget(unattended_, 0, 0);
    // The caption spans columns 1 to 3, over the loop and wait rows beneath it.
    unattendedGrid->addWidget(caption(QStringLiteral("Run in Un-Attended Mode"), unattendedBox), 0,
                              1, 1, 3);
    unattendedGrid->addWidget(caption(QStringLiteral("Loop"), unattendedBox), 1, 1);
    unattendedGrid->addWidget(loops_, 1, 2);
    unattendedGrid->addWidget(caption(QStringLiteral("times before finishing"), unattendedBox), 1,
                              3);
    unattendedGrid->addWidget(caption(QStringLiteral("Wait"), unattendedBox), 2, 1);
    unattendedGrid->addWidget(wait_, 2, 2);
    unattendedGrid->addWidget(caption(QStringLiteral("seconds between each loop"), unattendedBox),
                              2, 3);
    // Only the trailing caption column stretches, so each field stays beside its words.
    unattendedGrid->setColumnStretch(3, 1);

    auto* column = new QVBoxLayout(this);
    column->addWidget(viewing);
    column->addWidget(unattendedBox);
    column->addStretch(1);
}

void COptionsPage::load() {
    (copy_.ViewAllFiles != 0 ? allFiles_ : newFilesOnly_)->setChecked(true);
    hideOnMin_->setChecked(copy_.HideOnMin != 0);
    unattended_->setChecked(copy_.UnAttendedMode != 0);
    setInteger(loops_, copy_.NumLoops);
    setInteger(wait_, copy_.InterLoopWait);
}

void COptionsPage::apply() {
    copy_.HideOnMin = hideOnMin_->isChecked() ? 1 : 0;
    // ViewAllFiles becomes 0 only when "new files only" is checked; every other state stores 1.
    copy_.ViewAllFiles = newFilesOnly_->isChecked() ? 0 : 1;
    copy_.UnAttendedMode = unattended_->isChecked() ? 1 : 0;
    copy_.NumLoops = integer(loops_);
    copy_.InterLoopWait = integer(wait_);
}

}  // namespace quillmoor::ui
