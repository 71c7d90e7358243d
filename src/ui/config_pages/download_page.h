/*
 * Declares the "Download" settings page, whose widgets are built in the constructor from the
 * Settings copy it is given. load fills the widgets from that copy and apply writes them back into
 * it.
 */
#pragma once

#include "ui/config_pages/config_page.h"

class QCheckBox;

namespace quillmoor::ui {

// "Download": the output directory, the download limit, the size cull and the log.
class CDownloadPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CDownloadPage(core::Settings& copy, QWidget* parent = nullptr);

    void apply() override;

    // These accessors hand out the page's own widgets, so the page's code can be driven and
    // inspected from outside.
    QLineEdit* outputPath() const { return outputPath_; }
    QPushButton* outputBrowse() const { return outputBrowse_; }
    QLineEdit* maxDownload() const { return maxDownload_; }
    QLineEdit* minSizeCull() const { return minSizeCull_; }
    QCheckBox* enableLogging() const { return enableLogging_; }
    QLineEdit* logFile() const { return logFile_; }
    QPushButton* logBrowse() const { return logBrowse_; }

protected:
    void load() override;

private:
    QLineEdit* outputPath_;
    QPushButton* outputBrowse_;
    QLineEdit* maxDownload_;
    QLineEdit* minSizeCull_;
    QCheckBox* enableLogging_;
    QLineEdit* logFile_;
    QPushButton* logBrowse_;
};

}  // namespace quillmoor::ui
