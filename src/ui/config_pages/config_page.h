#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/settings.h"

class QLineEdit;
class QPushButton;

namespace quillmoor::ui {

class CCaptionLabel;

// One tab of the property sheet over the working copy of the settings. A page puts the
// copy's values into its controls the first time it is shown and writes them back on OK
// only if it was shown, so a page never visited leaves its settings as they were read.
class CConfigPage : public QWidget {
    Q_OBJECT

public:
    CConfigPage(core::Settings& copy, const QString& title, QWidget* parent = nullptr);

    QString title() const { return title_; }
    bool wasShown() const { return shown_; }

    // Values to controls, once.
    void showPage();
    // The first integer field whose text is not an integer, or none.
    QLineEdit* invalidField() const;
    // The user is leaving the page, or pressing OK while on it; its fields hold integers.
    virtual void leaving() {}
    // Controls to the copy; called on OK for a shown page whose fields hold integers.
    virtual void apply() = 0;

    // The text of an integer field as "%d" reads it for a whole field: an optional sign and
    // digits, with white space around them, within 32 bits.
    static std::optional<std::int32_t> readInteger(const QString& text);

protected:
    virtual void load() = 0;

    // A label in the active caption's colour, or in the colour given.
    CCaptionLabel* caption(const QString& text, QWidget* parent = nullptr);
    CCaptionLabel* caption(const QString& text, const QColor& colour, QWidget* parent = nullptr);
    // A field that takes only digits as typed (pasted text is checked on leaving).
    QLineEdit* integerField(QWidget* parent = nullptr);
    // A text field for a path or command of the settings record.
    QLineEdit* textField(QWidget* parent = nullptr);
    QPushButton* browseButton(const QString& toolTip, QWidget* parent = nullptr);
    // The button runs "Path Selection" from the field's text and puts the chosen path there.
    void browseForDirectory(QPushButton* button, QLineEdit* field);

    static void setInteger(QLineEdit* field, std::int32_t value);
    // The field's value; apply runs only when every field reads.
    static std::int32_t integer(const QLineEdit* field);

    core::Settings& copy_;

private:
    QString title_;
    QColor captionColour_;
    bool shown_ = false;
    std::vector<QLineEdit*> integerFields_;
};

}  // namespace quillmoor::ui
