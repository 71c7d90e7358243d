#include "ui/main_dialog.h"

namespace quillmoor::ui {

CMainDialog::CMainDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Quillmoor v1.31 - Fire & Forget Binary Downloading"));
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
    resize(640, 420);
}

}  // namespace quillmoor::ui
