#pragma once

#include <QDialog>
#include <cstdint>

class QCheckBox;
class QLineEdit;

namespace quillmoor::grouplist::ui {

// "News Group Properties": the cull size, next article and skipped mark of one group.
class CGroupPropertiesDialog : public QDialog {
    Q_OBJECT

public:
    CGroupPropertiesDialog(const QString& caption, std::int32_t cullSize, std::int64_t nextArticle,
                           QWidget* parent = nullptr);

    // The caller sets the mark before showing the dialog.
    void setSkipped(bool skipped);

    std::int32_t cullSize() const { return cullSize_; }
    std::int64_t nextArticle() const { return nextArticle_; }
    bool skipped() const;

    void accept() override;

private:
    QLineEdit* cullSizeEdit_;
    QLineEdit* nextArticleEdit_;
    QCheckBox* skippedBox_;
    std::int32_t cullSize_;
    std::int64_t nextArticle_;
};

}  // namespace quillmoor::grouplist::ui
