#pragma once

#include <QDialog>

namespace quillmoor::ui {

// The program's single top-level window.
class CMainDialog : public QDialog {
    Q_OBJECT

public:
    explicit CMainDialog(QWidget* parent = nullptr);
};

}  // namespace quillmoor::ui
