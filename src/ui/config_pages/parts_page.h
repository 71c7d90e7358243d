#pragma once

#include "ui/config_pages/config_page.h"

class QCheckBox;

namespace quillmoor::ui {

// "Parts": where the parts of multipart posts wait, for how long, and how many parts a post
// may have.
class CPartsPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CPartsPage(core::Settings& copy, QWidget* parent = nullptr);

    void apply() override;

    QLineEdit* partsPath() const { return partsPath_; }
    QPushButton* partsBrowse() const { return partsBrowse_; }
    QLineEdit* maxPartAge() const { return maxPartAge_; }
    QLineEdit* maxNumParts() const { return maxNumParts_; }
    QCheckBox* enableParts() const { return enableParts_; }

protected:
    void load() override;

private:
    QLineEdit* partsPath_;
    QPushButton* partsBrowse_;
    QLineEdit* maxPartAge_;
    QLineEdit* maxNumParts_;
    QCheckBox* enableParts_;
};

}  // namespace quillmoor::ui
