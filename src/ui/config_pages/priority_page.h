#pragma once

#include "ui/config_pages/config_page.h"

class QSlider;

namespace quillmoor::ui {

// "Priority": the download threads' scheduling priority on a six-step slider, and the
// bandwidth limit.
class CPriorityPage : public CConfigPage {
    Q_OBJECT

public:
    explicit CPriorityPage(core::Settings& copy, QWidget* parent = nullptr);

    void apply() override;

    // Slider position 1 (top) to 6 for a stored ThreadPriority; one not in the table gives 4.
    static int positionFor(std::int32_t threadPriority);
    static std::int32_t priorityAt(int position);

    QSlider* slider() const { return slider_; }
    QLineEdit* bandwidth() const { return bandwidth_; }

protected:
    void load() override;

private:
    QSlider* slider_;
    QLineEdit* bandwidth_;
};

}  // namespace quillmoor::ui
