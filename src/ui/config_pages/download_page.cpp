/*
 * Builds the Download tab for the output path, download limit, size cull and logging. All controls
 * are made in the constructor, before the grid lays them out. load copies the settings into them
 * when the page is first shown, and apply copies them back when OK is pressed. Its two number
 * fields are checked by the base class before apply runs.
 */
#include "ui/config_pages/download_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

#include "ui/caption_label.h"
#include "ui/file_choosers.h"

namespace quillmoor::ui {

CDownloadPage::CDownloadPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Download"), parent),
      outputPath_(textField()),
      outputBrowse_(browseButton(QStringLiteral("Browse for Download Output Directory"))),
      maxDownload_(integerField()),
      minSizeCull_(integerField()),
      enableLogging_(new QCheckBox(this)),
      logFile_(textField()),
      logBrowse_(browseButton(QStringLiteral("Browse for Download Log File Name"))) {
    enableLogging_->setToolTip(QStringLiteral("Enable Logging of Downloading and Decoding"));

    // Column 0 holds the captions and column 1 the inputs. The path fields span into column 2,
    // which otherwise holds the units, and column 3 holds the browse buttons.
    auto* grid = new QGridLayout(this);
    grid->addWidget(caption(QStringLiteral("Output Path:")), 0, 0);
    grid->addWidget(outputPath_, 0, 1, 1, 2);
    grid->addWidget(outputBrowse_, 0, 3);
    grid->addWidget(caption(QStringLiteral("Max Download:")), 1, 0);
    grid->addWidget(maxDownload_, 1, 1);
    grid->addWidget(caption(QStringLiteral("MBytes")), 1, 2);
    grid->addWidget(caption(QStringLiteral("Min Size Cull:")), 2, 0);
    grid->addWidget(minSizeCull_, 2, 1);
    grid->addWidget(caption(QStringLiteral("kbytes")), 2, 2);
    grid->addWidget(caption(QStringLiteral("Enable Logging:")), 3, 0);
    grid->addWidget(enableLogging_, 3, 1);
    grid->addWidget(caption(QStringLiteral("Log File:")), 4, 0);
    grid->addWidget(logFile_, 4, 1, 1, 2);
    grid->addWidget(logBrowse_, 4, 3);
    grid->setColumnStretch(2, 1);
    // The empty row 5 takes all the spare height, so the rows stay packed at the top.
    grid->setRowStretch(5, 1);

    browseForDirectory(outputBrowse_, outputPath_);
    // The log file uses the open-file chooser, filtered for log files, rather than the directory
    // chooser used for the output path.
    connect(logBrowse_, &QPushButton::clicked, this, [this] {
        if (auto path = fileChoosers().openFile(
                this, logFile_->text(), QStringLiteral("log"),
                QStringLiteral("Log Files (*.log);;Text Files (*.txt);;All Files (*)"))) {
            logFile_->setText(*path);
        }
    });
}

void CDownloadPage::load() {
    outputPath_->setText(QString::fromStdString(copy_.OutputDir));
    setInteger(maxDownload_, copy_.MaxDownloadSize);
    setInteger(minSizeCull_, copy_.LineCullAmount);
    // Any nonzero stored value shows as checked, and apply writes back only 1 or 0.
    enableLogging_->setChecked(copy_.LoggingEnabled != 0);
    logFile_->setText(QString::fromStdString(copy_.LogFile));
}

void CDownloadPage::apply() {
    copy_.OutputDir = outputPath_->text().toStdString();
    copy_.MaxDownloadSize = integer(maxDownload_);
    copy_.LineCullAmount = integer(minSizeCull_);
    copy_.LoggingEnabled = enableLogging_->isChecked() ? 1 : 0;
    copy_.LogFile = logFile_->text().toStdString();
}

}  // namespace quillmoor::ui
