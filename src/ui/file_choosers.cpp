/*
 * Provides the process-wide set of file and directory choosers. The open-file chooser runs a
 * QFileDialog, and the directory chooser runs CDirDialog. Both return std::nullopt on Cancel, and
 * fileChoosers hands out one shared, replaceable instance.
 */
#include "ui/file_choosers.h"

#include <QFileDialog>
#include <QFileInfo>

#include "ui/dir_dialog.h"

namespace quillmoor::ui {

namespace {

std::optional<QString> runOpenFileDialog(QWidget* parent, const QString& start,
                                         const QString& defaultSuffix, const QString& filters) {
    QFileDialog dialog(parent, QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // A log or filter file that does not exist yet may be named here.
    dialog.setFileMode(QFileDialog::AnyFile);
    // "Logs (*.log);;All (*)" becomes two filters.
    dialog.setNameFilters(filters.split(QStringLiteral(";;")));
    dialog.setDefaultSuffix(defaultSuffix);
    if (!start.isEmpty()) {
        const QFileInfo info(start);
        // The start's directory is opened and its name preselected, even if the file does not
        // exist.
        dialog.setDirectory(info.absolutePath());
        dialog.selectFile(info.fileName());
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    // Only the first selected file is returned.
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> runPathSelection(QWidget* parent, const QString& initial) {
    CDirDialog dialog(initial, parent);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The text as the dialog's box held it, trailing "/" included.
    return dialog.path();
}

}  // namespace

FileChoosers& fileChoosers() {
    // Built once on first use; a replaced member stays in place for all later callers.
    static FileChoosers choosers{runOpenFileDialog, runPathSelection};
    return choosers;
}

}  // namespace quillmoor::ui
