#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <optional>

class QLabel;
class QLineEdit;
class QWidget;

namespace quillmoor::grouplist::ui {

// Fixed labels of the group dialogs paint their text in a colour of their own.
QLabel* colouredLabel(const QString& text, const QColor& colour, QWidget* parent);
// The desktop's active caption colour, which the group dialogs' labels use.
QColor activeCaptionColour(const QWidget* widget);

// An integer field; `digitsOnly` fields take no sign.
QLineEdit* integerField(bool digitsOnly, QWidget* parent);

// The value exchange of an integer field: white space, an optional sign, decimal digits and
// white space again, within 32 bits (64 bits for `wide` fields such as article numbers).
// Anything else is no integer.
std::optional<std::int64_t> parseIntegerField(const QString& text, bool wide = false);

// Reads the field into `value`; when it holds no integer, shows "Please enter an integer.",
// puts the focus on the field and returns false, so that the dialog stays open.
bool exchangeInteger(QLineEdit* field, std::int32_t& value);
bool exchangeInteger(QLineEdit* field, std::int64_t& value);

}  // namespace quillmoor::grouplist::ui
