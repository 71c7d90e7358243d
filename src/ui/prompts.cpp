/*
 * Supplies the real handlers behind prompts(): Qt message boxes and the desktop bell. They are
 * built once on first use and can be replaced field by field through the returned reference. ask
 * passes a box's look to the question handler through a file-level variable instead of an
 * argument, so the handler's signature stays the same for every look.
 */
#include "ui/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace quillmoor::ui {

namespace {

constexpr std::size_t kWarningLength = 1023;

// The look of the question being asked; prompts run on the window's thread only.
QuestionLook currentLook = QuestionLook::YesNo;

Prompts realPrompts() {
    Prompts real;
    real.warning = [](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox::warning(parent, caption, text);
    };
    real.plain = [](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, caption, text, QMessageBox::Ok, parent);
        box.exec();
    };
    real.stop = [](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox::critical(parent, caption, text);
    };
    real.question = [](QWidget* parent, const QString& caption, const QString& text) {
        // The look is read when the box opens. WarningYesNo swaps the icon, and YesNoCancel adds
        // Cancel, which gives false just as No or closing the box does.
        QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No;
        QMessageBox::Icon icon = QMessageBox::Question;
        if (currentLook == QuestionLook::WarningYesNo) {
            icon = QMessageBox::Warning;
        } else if (currentLook == QuestionLook::YesNoCancel) {
            buttons |= QMessageBox::Cancel;
        }
        QMessageBox box(icon, caption, text, buttons, parent);
        return box.exec() == QMessageBox::Yes;
    };
    // The desktop's bell has no pitch or length.
    real.tone = [](int, int) { QApplication::beep(); };
    return real;
}

}  // namespace

Prompts& prompts() {
    // Built on the first call; tests assign its fields to answer boxes without showing them.
    static Prompts handlers = realPrompts();
    return handlers;
}

bool ask(QWidget* parent, const QString& caption, const QString& text, QuestionLook look) {
    // The previous look is put back afterwards, so a look never outlasts the question it was set
    // for, even when asks are nested.
    const QuestionLook previous = currentLook;
    currentLook = look;
    const bool yes = prompts().question(parent, caption, text);
    currentLook = previous;
    return yes;
}

void ShowWarning(const std::string& text) {
    // The cut counts bytes of the std::string and is made before the conversion from UTF-8.
    prompts().warning(nullptr, QStringLiteral("Quillmoor"),
                      QString::fromStdString(text.substr(0, kWarningLength)));
}

}  // namespace quillmoor::ui
