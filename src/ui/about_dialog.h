#pragma once

#include <QDialog>

namespace quillmoor::ui {

// "About Quillmoor": the program's name and version, its picture and OK.
class CAboutDialog : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDialog(QWidget* parent = nullptr);
};

}  // namespace quillmoor::ui
