#pragma once

#include <QString>
#include <functional>

class QWidget;

namespace quillmoor::grouplist::ui {

// The message boxes and the beep of the group dialogs go through here, so that the program
// can route them to its own warning and tests can answer them.
struct DialogPrompts {
    // The shared warning: captioned "Quillmoor", a warning icon, owned by no window.
    std::function<void(const QString& text)> warning;
    // A box with a stop icon and an OK button.
    std::function<void(QWidget* parent, const QString& text)> stop;
    std::function<void()> beep;
};

// The handlers in force; they start as real message boxes and the desktop's bell.
DialogPrompts& dialogPrompts();

}  // namespace quillmoor::grouplist::ui
