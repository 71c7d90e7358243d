/*
 * Collects one or more group names for a server, with their cull size and next article, and
 * refuses the entry when a named group is already in the download list. The browse button opens
 * CSelectGroupsDialog with the same settings, address and working directory, and copies its chosen
 * text into the field. accept checks the numbers, then checks the text against the settings under
 * a read lock, and only then stores the values and closes.
 */
#include "grouplist/ui/new_groups_dialog.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>
#include <shared_mutex>

#include "core/settings.h"
#include "grouplist/download_list_edits.h"
#include "grouplist/ui/dialog_prompts.h"
#include "grouplist/ui/dialog_widgets.h"
#include "grouplist/ui/select_groups_dialog.h"

namespace quillmoor::grouplist::ui {

CNewGroupsDialog::CNewGroupsDialog(const core::Settings& settings, const QString& address,
                                   std::string workingDirectory, QWidget* parent)
    : QDialog(parent),
      settings_(settings),
      address_(address),
      workingDirectory_(std::move(workingDirectory)),
      groupsEdit_(new QLineEdit(this)),
      cullSizeEdit_(integerField(true, this)),
      nextArticleEdit_(integerField(false, this)) {
    setWindowTitle(QStringLiteral("Add new group(s) for %1").arg(address));
    groupsEdit_->setObjectName(QStringLiteral("groups"));
    cullSizeEdit_->setObjectName(QStringLiteral("cullSize"));
    nextArticleEdit_->setObjectName(QStringLiteral("nextArticle"));
    // New groups start with kInitialCullSize and a next article of 0.
    cullSizeEdit_->setText(QString::number(kInitialCullSize));
    nextArticleEdit_->setText(QStringLiteral("0"));

    auto* browse = new QPushButton(QStringLiteral("..."), this);
    browse->setObjectName(QStringLiteral("browseButton"));
    // Not auto-default, so Enter goes to the dialog's default button even when this button has the
    // focus.
    browse->setAutoDefault(false);
    connect(browse, &QPushButton::clicked, this, &CNewGroupsDialog::selectGroups);

    const QColor colour = activeCaptionColour(this);
    auto* fields = new QGridLayout;
    fields->addWidget(colouredLabel(QStringLiteral("Group(s):"), colour, this), 0, 0);
    fields->addWidget(groupsEdit_, 0, 1, 1, 2);
    fields->addWidget(browse, 0, 3);
    fields->addWidget(colouredLabel(QStringLiteral("Cull Size:"), colour, this), 1, 0);
    fields->addWidget(cullSizeEdit_, 1, 1);
    fields->addWidget(colouredLabel(QStringLiteral("kbytes"), colour, this), 1, 2);
    fields->addWidget(colouredLabel(QStringLiteral("Next Article:"), colour, this), 2, 0);
    fields->addWidget(nextArticleEdit_, 2, 1);
    // Column 1 takes the spare width, so the group field widens with the dialog.
    fields->setColumnStretch(1, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CNewGroupsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void CNewGroupsDialog::selectGroups() {
    CSelectGroupsDialog select(settings_, address_, workingDirectory_, this);
    // A cancelled selection leaves the typed text as it was.
    if (select.exec() == QDialog::Accepted) {
        groupsEdit_->setText(select.groupsText());
    }
}

void CNewGroupsDialog::accept() {
    std::int32_t cullSize = 0;
    std::int64_t nextArticle = 0;
    if (!exchangeInteger(cullSizeEdit_, cullSize) ||
        !exchangeInteger(nextArticleEdit_, nextArticle)) {
        return;
    }
    const std::string text = groupsEdit_->text().toStdString();
    const std::string address = address_.toStdString();
    std::optional<std::string> included;
    {
        // The read lock covers only the search and ends before the warning box opens, so it is not
        // held while the user reads the message.
        std::shared_lock lock(settings_.guard);
        included = findIncludedGroup(settings_, address, text);
    }
    // A group already in the list keeps the dialog open with every field as typed.
    if (included) {
        dialogPrompts().warning(QString::fromStdString(alreadyIncludedMessage(*included, address)));
        return;
    }
    // Read again from the field as a QString, so the caller gets the text as typed rather than the
    // std::string used for the search.
    groupsText_ = groupsEdit_->text();
    cullSize_ = cullSize;
    nextArticle_ = nextArticle;
    QDialog::accept();
}

}  // namespace quillmoor::grouplist::ui
