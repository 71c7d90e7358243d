/*
 * Shows one group's cull size, next article and skipped mark, and takes the two numbers back on OK
 * only when both parse. The caller passes the numbers to the constructor, sets the mark with
 * setSkipped, runs the dialog, and then reads the getters.
 */
#include "grouplist/ui/group_properties_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "grouplist/ui/dialog_widgets.h"

namespace quillmoor::grouplist::ui {

CGroupPropertiesDialog::CGroupPropertiesDialog(const QString& caption, std::int32_t cullSize,
                                               std::int64_t nextArticle, QWidget* parent)
    : QDialog(parent),
      cullSizeEdit_(integerField(true, this)),
      nextArticleEdit_(integerField(false, this)),
      skippedBox_(new QCheckBox(this)),
      cullSize_(cullSize),
      nextArticle_(nextArticle) {
    setWindowTitle(caption);
    cullSizeEdit_->setObjectName(QStringLiteral("cullSize"));
    nextArticleEdit_->setObjectName(QStringLiteral("nextArticle"));
    skippedBox_->setObjectName(QStringLiteral("skipped"));
    cullSizeEdit_->setText(QString::number(cullSize));
    nextArticleEdit_->setText(QString::number(nextArticle));

    const QColor colour = activeCaptionColour(this);
    auto* fields = new QGridLayout;
    fields->addWidget(colouredLabel(QStringLiteral("Cull Size:"), colour, this), 0, 0);
    fields->addWidget(cullSizeEdit_, 0, 1);
    fields->addWidget(colouredLabel(QStringLiteral("kbytes"), colour, this), 0, 2);
    fields->addWidget(colouredLabel(QStringLiteral("Next Article:"), colour, this), 1, 0);
    fields->addWidget(nextArticleEdit_, 1, 1);
    fields->addWidget(colouredLabel(QStringLiteral("Skipped:"), colour, this), 2, 0);
    fields->addWidget(skippedBox_, 2, 1);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // OK goes to the overridden accept so that both fields are checked; Cancel rejects without any
    // check.
    connect(buttons, &QDialogButtonBox::accepted, this, &CGroupPropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(buttons);
}

void CGroupPropertiesDialog::setSkipped(bool skipped) {
    skippedBox_->setChecked(skipped);
}

bool CGroupPropertiesDialog::skipped() const {
    // Reads the check box itself, so it reflects a click even when the dialog was cancelled,
    // unlike cullSize() and nextArticle().
    return skippedBox_->isChecked();
}

void CGroupPropertiesDialog::accept() {
    std::int32_t cullSize = 0;
    std::int64_t nextArticle = 0;
    // The cull size is checked first; when it fails, the next-article field is not read and the
    // focus goes to the cull size field.
    if (!exchangeInteger(cullSizeEdit_, cullSize) ||
        !exchangeInteger(nextArticleEdit_, nextArticle)) {
        return;
    }
    // The values are stored only after both parse, so a refused entry leaves the constructor's
    // values in place.
    cullSize_ = cullSize;
    nextArticle_ = nextArticle;
    QDialog::accept();
}

}  // namespace quillmoor::grouplist::ui
