#pragma once

#include <QString>
#include <functional>
#include <optional>

class QWidget;

namespace quillmoor::ui {

// The file and directory choosers behind the property sheet's "..." buttons. They start as
// the real dialogs; tests replace them to answer without a window.
struct FileChoosers {
    // An open-file dialog starting at `start`; the chosen full path, or none on Cancel.
    // `filters` are Qt name filters separated by ";;".
    std::function<std::optional<QString>(QWidget* parent, const QString& start,
                                         const QString& defaultSuffix, const QString& filters)>
        openFile;
    // The "Path Selection" dialog opened at `initial`; its result, or none on Cancel.
    std::function<std::optional<QString>(QWidget* parent, const QString& initial)> choosePath;
};

FileChoosers& fileChoosers();

}  // namespace quillmoor::ui
