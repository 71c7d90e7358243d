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
    field->setValidator(new QRegularExpressionValidator(pattern, field));
    return field;
}

std::optional<std::int32_t> parseIntegerField(const QString& text) {
    const QString trimmed = text.trimmed();
    qsizetype position = 0;
    bool negative = false;
    if (position < trimmed.size() && (trimmed[position] == '-' || trimmed[position] == '+')) {
        negative = trimmed[position] == '-';
        ++position;
    }
    if (position == trimmed.size()) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (; position < trimmed.size(); ++position) {
        const QChar c = trimmed[position];
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + (c.unicode() - '0');
        if (value > std::int64_t{1} << 31) {
            return std::nullopt;
        }
    }
    value = negative ? -value : value;
    if (value > INT32_MAX || value < INT32_MIN) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(value);
}

bool exchangeInteger(QLineEdit* field, std::int32_t& value) {
    const auto parsed = parseIntegerField(field->text());
    if (!parsed) {
        dialogPrompts().warning(QStringLiteral("Please enter an integer."));
        field->setFocus();
        field->selectAll();
        return false;
    }
    value = *parsed;
    return true;
}

}  // namespace quillmoor::grouplist::ui
