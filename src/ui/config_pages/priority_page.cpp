#include "ui/config_pages/priority_page.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "core/c_number.h"
#include "ui/caption_label.h"

namespace quillmoor::ui {

namespace {

// One step of the slider: its caption and the ThreadPriority value it stores.
struct Step {
    const char* label;
    std::int32_t priority;
};

// Listed top to bottom: slider position = index + 1, so position 1 is 2 and position 6 is -15.
constexpr std::array<Step, 6> kSteps{{
    {"Maximum Possible Priority", 2},
    {"High Priority", 1},
    {"Normal Priority", 0},
    {"Low Priority", -1},
    {"Minimum Priority", -2},
    {"Idle Only", -15},
}};

// Position 4 is the "Low Priority" step.
constexpr int kFallbackPosition = 4;

}  // namespace

CPriorityPage::CPriorityPage(core::Settings& copy, QWidget* parent)
    : CConfigPage(copy, QStringLiteral("Priority"), parent),
      slider_(new QSlider(Qt::Vertical, this)),
      bandwidth_(new QLineEdit(this)) {
    auto* box = new QGroupBox(QStringLiteral("Download Thread Priority"), this);
    slider_->setParent(box);
    slider_->setRange(1, static_cast<int>(kSteps.size()));
    slider_->setSingleStep(1);
    slider_->setPageStep(1);
    // Position 1 stands at the top.
    slider_->setInvertedAppearance(true);
    slider_->setInvertedControls(true);
    slider_->setTickPosition(QSlider::TicksRight);
    slider_->setTickInterval(1);

    auto* labels = new QVBoxLayout;
    labels->setSpacing(0);
    for (const Step& step : kSteps) {
        // The idle step's caption alone gets its own colour.
        const bool idle = step.priority == -15;
        CCaptionLabel* label =
            idle ? caption(QString::fromUtf8(step.label), QColor(100, 100, 134), box)
                 : caption(QString::fromUtf8(step.label), box);
        // Each caption is one font line plus 8 pixels tall, the same row height the slider's
        // height is worked out from.
        label->setMinimumHeight(label->fontMetrics().height() + 8);
        labels->addWidget(label, 1);
    }
    auto* row = new QHBoxLayout(box);
    row->addWidget(slider_);
    row->addLayout(labels, 1);
    // The slider's ends sit at the middle of the first and last labels.
    const int half = (fontMetrics().height() + 8) / 2;
    slider_->setFixedHeight(
        static_cast<int>(kSteps.size()) * (fontMetrics().height() + 8) - 2 * half +
        slider_->style()->pixelMetric(QStyle::PM_SliderLength, nullptr, slider_));

    auto* grid = new QGridLayout(this);
    grid->addWidget(box, 0, 0, 1, 3);
    grid->addWidget(caption(QStringLiteral("Limit bandwidth to:")), 1, 0);
    grid->addWidget(bandwidth_, 1, 1);
    grid->addWidget(caption(QStringLiteral("bytes / second (average)")), 1, 2);
    grid->setColumnStretch(2, 1);
    grid->setRowStretch(2, 1);
}

int CPriorityPage::positionFor(std::int32_t threadPriority) {
    for (std::size_t i = 0; i < kSteps.size(); ++i) {
        // The first step whose value matches gives its position, so 0 gives 3.
        if (kSteps[i].priority == threadPriority) {
            return static_cast<int>(i) + 1;
        }
    }
    return kFallbackPosition;
}

std::int32_t CPriorityPage::priorityAt(int position) {
    // Positions out of range are clamped: 0 reads as 1 (priority 2) and 9 reads as 6 (-15).
    const int index = std::clamp(position, 1, static_cast<int>(kSteps.size())) - 1;
    return kSteps[static_cast<std::size_t>(index)].priority;
}

void CPriorityPage::load() {
    slider_->setValue(positionFor(copy_.ThreadPriority));
    // One decimal place, so a limit of 2500 shows as "2500.0".
    bandwidth_->setText(QString::asprintf("%1.1f", copy_.BandWidthLimit));
}

void CPriorityPage::apply() {
    copy_.ThreadPriority = priorityAt(slider_->value());
    // Text that is not a number reads as 0: no limit.
    copy_.BandWidthLimit = core::parseCDouble(bandwidth_->text().toStdString());
}

}  // namespace quillmoor::ui
