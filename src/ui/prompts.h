#pragma once

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace quillmoor::ui {

// The program's message boxes and tones go through here, so that tests can answer them.
struct Prompts {
    // A box with a warning icon and an OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> warning;
    // A box without an icon and an OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> plain;
    // A box with a stop icon and an OK button.
    std::function<void(QWidget* parent, const QString& caption, const QString& text)> stop;
    // A box with a question icon, Yes and No; true on Yes.
    std::function<bool(QWidget* parent, const QString& caption, const QString& text)> question;
    std::function<void(int hertz, int milliseconds)> tone;
};

// The handlers in force; they start as the real message boxes and the desktop's bell.
Prompts& prompts();

// How a question's box looks. The answer is still Yes or not Yes, so `question` answers every
// look and handlers installed by tests need not know of them.
enum class QuestionLook {
    YesNo,         // question icon, Yes and No
    WarningYesNo,  // warning icon, Yes and No
    YesNoCancel,   // question icon, Yes, No and Cancel; No and Cancel mean the same
};

// Asks through `question`; the real box takes the given look.
bool ask(QWidget* parent, const QString& caption, const QString& text, QuestionLook look);

// The shared warning: the text cut to 1023 characters, captioned "Quillmoor", owned by no
// window.
void ShowWarning(const std::string& text);

}  // namespace quillmoor::ui
