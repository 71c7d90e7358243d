/*
 * Builds the "Post Processing" page: a command line, a browse button and an enable box. load fills
 * the widgets from copy_ and apply writes them back. Only a program picked with the browse button
 * is quoted by shellWord; text typed into the field is stored exactly as typed.
 */
#include "ui/config_pages/post_process_page.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/caption_label.h"
#include "ui/file_choosers.h"

namespace quillmoor::ui {

namespace {

// The command line is read by the shell: a chosen program whose path holds a blank or other
// special character is quoted so that it stays one word.
QString shellWord(const QString& path) {
    // A path made only of these characters needs no quoting: "/usr/bin/tool" comes back unchanged.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./+,:@%=-]+$"));
    if (plain.match(path).hasMatch()) {
        return path;
    }
    QString quoted = path;
    // Each single quote closes the quoting, adds an escaped quote and reopens it, so "it's"
    // becomes 'it'\''s'. A path such as "/opt/my tool" becomes '/opt/my tool'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

}  // namespace

CPostProcessPage::CPostProcessPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Post Processing"), parent),
      command_(textField()),
      commandBrowse_(browseButton(QStringLiteral("Browse for Post Processing Command"))),
      enable_(new QCheckBox(this)) {
    enable_->setToolTip(QStringLiteral("Enable Post Processing Downloaded Articles"));

    auto* grid = new QGridLayout(this);
    grid->addWidget(caption(QStringLiteral("Post Process Command:")), 0, 0);
    grid->addWidget(command_, 0, 1);
    grid->addWidget(commandBrowse_, 0, 2);
    grid->addWidget(caption(QStringLiteral("Enable Post Processing:")), 1, 0);
    grid->addWidget(enable_, 1, 1);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(2, 1);

    connect(commandBrowse_, &QPushButton::clicked, this, [this] {
        if (auto path = fileChoosers().openFile(
                this, command_->text(), QStringLiteral("bat"),
                QStringLiteral(
                    "MSDOS Batch Files (*.bat);;Executable Files (*.exe);;All Files (*)"))) {
            // The chosen path replaces the whole command line, so any arguments typed there are
            // lost.
            command_->setText(shellWord(*path));
        }
    });
}

void CPostProcessPage::load() {
    command_->setText(QString::fromStdString(copy_.PostProcessCommand));
    enable_->setChecked(copy_.PostProcessEnabled != 0);
}

void CPostProcessPage::apply() {
    copy_.PostProcessCommand = command_->text().toStdString();
    copy_.PostProcessEnabled = enable_->isChecked() ? 1 : 0;
}

}  // namespace quillmoor::ui
