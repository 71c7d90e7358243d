#pragma once

#include <QColor>
#include <QLabel>

namespace quillmoor::ui {

// A fixed label that paints its own text in a colour of its own.
class CCaptionLabel : public QLabel {
    Q_OBJECT

public:
    explicit CCaptionLabel(const QColor& colour, const QString& text = QString(),
                           QWidget* parent = nullptr);

    QColor colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour_;
};

}  // namespace quillmoor::ui
