#pragma once

#include <QDialog>

#include "core/settings.h"

class QTabWidget;

namespace quillmoor::ui {

// "Quillmoor Properties": the property sheet over a copy of the settings, with OK and Cancel
// and no Apply.
class CConfigDialog : public QDialog {
    Q_OBJECT

public:
    explicit CConfigDialog(core::Settings& copy, QWidget* parent = nullptr);

    QTabWidget* pages() const { return pages_; }

private:
    core::Settings& copy_;
    QTabWidget* pages_;
};

}  // namespace quillmoor::ui
