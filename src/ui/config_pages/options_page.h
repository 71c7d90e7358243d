/*
 * Declares the "Options" page, with accessors that hand out its radio buttons, check boxes and two
 * number fields.
 */
#pragma once

#include "ui/config_pages/config_page.h"

class QCheckBox;
class QRadioButton;

namespace quillmoor::ui {

// "Options": which files the tree lists, hiding in the tray, and unattended runs.
class COptionsPage : public CConfigPage {
    Q_OBJECT

public:
    explicit COptionsPage(core::Settings& copy, QWidget* parent = nullptr);

    void apply() override;

    QRadioButton* newFilesOnly() const { return newFilesOnly_; }
    QRadioButton* allFiles() const { return allFiles_; }
    QCheckBox* hideOnMin() const { return hideOnMin_; }
    QCheckBox* unattended() const { return unattended_; }
    QLineEdit* loops() const { return loops_; }
    QLineEdit* wait() const { return wait_; }

protected:
    void load() override;

private:
    // The widgets start null and are created in the constructor's body, where their group boxes
    // are made first.
    QRadioButton* newFilesOnly_ = nullptr;
    QRadioButton* allFiles_ = nullptr;
    QCheckBox* hideOnMin_ = nullptr;
    QCheckBox* unattended_ = nullptr;
    QLineEdit* loops_ = nullptr;
    QLineEdit* wait_ = nullptr;
};

}  // namespace quillmoor::ui
