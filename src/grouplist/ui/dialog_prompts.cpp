/*
 * Builds the default message-box and bell handlers once and hands out the shared DialogPrompts,
 * whose handlers callers can replace.
 */
#include "grouplist/ui/dialog_prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace quillmoor::grouplist::ui {

namespace {

constexpr int kWarningLength = 1023;

DialogPrompts realPrompts() {
    DialogPrompts real;
    // The box has no parent, so it is made application-modal, and its text is cut to 1023
    // characters.
    real.warning = [](const QString& text) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Quillmoor"),
                        text.left(kWarningLength), QMessageBox::Ok);
        box.setWindowModality(Qt::ApplicationModal);
        box.exec();
    };
    real.stop = [](QWidget* parent, const QString& text) {
        QMessageBox::critical(parent, QStringLiteral("Quillmoor"), text);
    };
    real.beep = [] { QApplication::beep(); };
    return real;
}

}  // namespace

DialogPrompts& dialogPrompts() {
    // A function-local static, built on the first call; assigning to its members changes the
    // handlers for every later prompt.
    static DialogPrompts handlers = realPrompts();
    return handlers;
}

}  // namespace quillmoor::grouplist::ui
