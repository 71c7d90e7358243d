/*
 * Declares the "Post Processing" page, with accessors for its command field, its browse button and
 * its enable box.
 */
#pragma once

#include "ui/config_pages/config_page.h"

class QCheckBox;

namespace quillmoor::ui {

// "Post Processing": the command run on every decoded file.
class CPostProcessPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CPostProcessPage(core::Settings& copy, QWidget* parent = nullptr);

    void apply() override;

    QLineEdit* command() const { return command_; }
    QPushButton* commandBrowse() const { return commandBrowse_; }
    QCheckBox* enablePostProcessing() const { return enable_; }

protected:
    void load() override;

private:
    QLineEdit* command_;
    QPushButton* commandBrowse_;
    QCheckBox* enable_;
};

}  // namespace quillmoor::ui
