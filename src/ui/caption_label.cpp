#include "ui/caption_label.h"

#include <QPainter>

namespace quillmoor::ui {

namespace {
constexpr int kMaxTextLength = 255;
}

CCaptionLabel::CCaptionLabel(const QColor& colour, const QString& text, QWidget* parent)
    : QLabel(text, parent), colour_(colour) {}

void CCaptionLabel::paintEvent(QPaintEvent*) {
    // No fill: group boxes shade their inside, and the face behind the label shows through.
    QPainter painter(this);
    painter.setPen(colour_);
    painter.setFont(parentWidget() ? parentWidget()->font() : font());
    const Qt::Alignment horizontal = alignment() & Qt::AlignHorizontal_Mask;
    painter.drawText(rect(), static_cast<int>(horizontal | Qt::AlignVCenter) | Qt::TextDontClip,
                     text().left(kMaxTextLength));
}

}  // namespace quillmoor::ui
