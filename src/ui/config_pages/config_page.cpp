/*
 * Gives each property page its shared behaviour. Subclasses build their controls through the
 * factory helpers. integerField records every numeric field, so invalidField can check them in the
 * order they were made. showPage calls load the first time only, and the dialog calls leaving and
 * apply only once invalidField finds nothing. readInteger is the one parser for integer fields,
 * used both for checking and for reading values.
 */
#include "ui/config_pages/config_page.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>

#include "ui/caption_label.h"
#include "ui/file_choosers.h"

namespace quillmoor::ui {

namespace {

// The path selection dialog takes an initial path of at most this length.
constexpr int kInitialPathLength = 1023;

// Lets only digits through as they are typed, as an edit box for numbers does; editing and
// shortcut keys (which carry no printable text or a modifier) pass.
class DigitsOnly : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            const QString text = key->text();
            const bool command =
                key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
            // A key is refused only when it carries printable text that is not a digit and no
            // command modifier, so Backspace, arrow keys and Ctrl+V still get through.
            if (!command && !text.isEmpty() && text.at(0).isPrint() && !text.at(0).isDigit()) {
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

CConfigPage::CConfigPage(core::Settings& copy, const QString& title, QWidget* parent)
    : QWidget(parent),
      copy_(copy),
      title_(title),
      captionColour_(QApplication::palette().color(QPalette::Active, QPalette::Highlight)) {}

void CConfigPage::showPage() {
    if (!shown_) {
        shown_ = true;
        load();
    }
}

QLineEdit* CConfigPage::invalidField() const {
    for (QLineEdit* field : integerFields_) {
        if (!readInteger(field->text())) {
            return field;
        }
    }
    return nullptr;
}

std::optional<std::int32_t> CConfigPage::readInteger(const QString& text) {
    // The pattern makes the whole field hold one signed number, and toInt then rejects anything
    // outside 32 bits. Examples: " -42 " gives -42; "12a" fails the pattern; "3000000000" matches
    // the pattern but toInt fails, so it gives none.
    static const QRegularExpression whole(QStringLiteral("^\\s*[+-]?\\d+\\s*$"));
    if (!whole.match(text).hasMatch()) {
        return std::nullopt;
    }
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

CCaptionLabel* CConfigPage::caption(const QString& text, QWidget* parent) {
    return caption(text, captionColour_, parent);
}

CCaptionLabel* CConfigPage::caption(const QString& text, const QColor& colour, QWidget* parent) {
    return new CCaptionLabel(colour, text, parent ? parent : this);
}

QLineEdit* CConfigPage::integerField(QWidget* parent) {
    auto* field = new QLineEdit(parent ? parent : this);
    // The filter is parented to the field, so it is deleted along with it.
    field->installEventFilter(new DigitsOnly(field));
    integerFields_.push_back(field);
    return field;
}

QLineEdit* CConfigPage::textField(QWidget* parent) {
    auto* field = new QLineEdit(parent ? parent : this);
    // Typing stops at the settings record's path length limit.
    field->setMaxLength(static_cast<int>(core::kMaxPathLength));
    return field;
}

QPushButton* CConfigPage::browseButton(const QString& toolTip, QWidget* parent) {
    auto* button = new QPushButton(QStringLiteral("..."), parent ? parent : this);
    button->setAutoDefault(false);
    button->setToolTip(toolTip);
    // The button is as wide as four dots plus 16 pixels of padding, whatever the font.
    const int width = button->fontMetrics().horizontalAdvance(QStringLiteral("....")) + 16;
    button->setFixedWidth(width);
    return button;
}

void CConfigPage::browseForDirectory(QPushButton* button, QLineEdit* field) {
    connect(button, &QPushButton::clicked, this, [this, field] {
        // The starting text is cut to 1023 characters. If the chooser is cancelled, the field is
        // left as it was.
        if (auto path = fileChoosers().choosePath(this, field->text().left(kInitialPathLength))) {
            field->setText(*path);
        }
    });
}

void CConfigPage::setInteger(QLineEdit* field, std::int32_t value) {
    field->setText(QString::number(value));
}

std::int32_t CConfigPage::integer(const QLineEdit* field) {
    // The 0 is reached only if apply runs while a field does not read as an integer, which the
    // dialog's checks prevent.
    return readInteger(field->text()).value_or(0);
}

}  // namespace quillmoor::ui
