/*
 * Helpers shared by the group dialogs: coloured labels, integer fields with a typing validator,
 * and a parser that turns a field's text into an integer within 32 or 64 bits. When the text is
 * not an integer, the exchange shows a warning and puts the focus back on the field.
 */
#include "grouplist/ui/dialog_widgets.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <cstdint>

#include "grouplist/ui/dialog_prompts.h"

namespace quillmoor::grouplist::ui {

QLabel* colouredLabel(const QString& text, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QColor activeCaptionColour(const QWidget* widget) {
    return widget->palette().color(QPalette::Active, QPalette::Highlight);
}

QLineEdit* integerField(bool digitsOnly, QWidget* parent) {
    auto* field = new QLineEdit(parent);
    const QRegularExpression pattern(digitsOnly ? QStringLiteral("[0-9]*")
                                                : QStringLiteral("[-+]?[0-9]*"));
    // The validator refuses typed text outside the pattern, so digitsOnly fields take no sign
    // while typing, though parseIntegerField would still accept one.
    field->setValidator(new QRegularExpressionValidator(pattern, field));
    return field;
}

std::optional<std::int64_t> parseIntegerField(const QString& text, bool wide) {
    const QString trimmed = text.trimmed();
    qsizetype position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == '-' || trimmed[position] == '+')) {
        negative = trimmed[position] == '-';
        ++position;
    }
    // An empty field, or one that holds only a sign, is no integer.
    if (position == trimmed.size()) {
        return std::nullopt;
    }
    const std::int64_t highest = wide ? INT64_MAX : INT32_MAX;
    std::int64_t value = 0;  // kept negative-or-zero for a minus sign, so the lowest value fits
    for (; position < trimmed.size(); ++position) {
        const QChar c = trimmed[position];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const int digit = c.unicode() - '0';
        if (negative) {
            // Checks the bound before multiplying. For 32 bits and "-2147483648", at the last
            // digit value is -214748364 and the bound is (-2147483648 + 8) / 10 = -214748364, so
            // it passes; with a last digit of 9 the bound is -214748363 and it fails.
            if (value < (-highest - 1 + digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 - digit;
        } else {
            // For "2147483648" the bound is (2147483647 - 8) / 10 = 214748363, which is below the
            // value 214748364, so the text is refused.
            if (value > (highest - digit) / 10) {
                return std::nullopt;
            }
            value = value * 10 + digit;
        }
    }
    return value;
}

namespace {

template <typename Integer>
bool exchange(QLineEdit* field, Integer& value) {
    // An eight-byte target is parsed with the 64-bit range and a four-byte one with the 32-bit
    // range, so the cast below keeps the value.
    const auto parsed = parseIntegerField(field->text(), sizeof(Integer) == 8);
    if (!parsed) {
        dialogPrompts().warning(QStringLiteral("Please enter an integer."));
        field->setFocus();
        field->selectAll();
        return false;
    }
    value = static_cast<Integer>(*parsed);
    return true;
}

}  // namespace

bool exchangeInteger(QLineEdit* field, std::int32_t& value) {
    return exchange(field, value);
}

bool exchangeInteger(QLineEdit* field, std::int64_t& value) {
    return exchange(field, value);
}

}  // namespace quillmoor::grouplist::ui
