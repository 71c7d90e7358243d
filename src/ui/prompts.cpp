#include "ui/prompts.h"

#include <QApplication>
#include <QMessageBox>

namespace quillmoor::ui {

namespace {

constexpr std::size_t kWarningLength = 1023;

Prompts realPrompts() {
    Prompts real;
    real.warning = [](QWidget* parent, const QString& caption, const QString& text) {
        QMessageBox::warning(parent, caption, text);
    };
    real.question = [](QWidget* parent, const QString& caption, const QString& text) {
        return QMessageBox::question(parent, caption, text, QMessageBox::Yes | QMessageBox::No) ==
               QMessageBox::Yes;
    };
    // The desktop's bell has no pitch or length.
    real.tone = [](int, int) { QApplication::beep(); };
    return real;
}

}  // namespace

Prompts& prompts() {
    static Prompts handlers = realPrompts();
    return handlers;
}

void ShowWarning(const std::string& text) {
    prompts().warning(nullptr, QStringLiteral("Quillmoor"),
                      QString::fromStdString(text.substr(0, kWarningLength)));
}

}  // namespace quillmoor::ui
