#pragma once

#include <QDialog>
#include <vector>

#include "core/settings.h"

class QTabWidget;

namespace quillmoor::ui {

class CConfigPage;

// "Quillmoor Properties": the property sheet over a copy of the settings, with OK and Cancel
// and no Apply. Its pages write into the copy on OK, each only if it was shown. The sheet keeps
// its screen position in the user profile when it is closed with its close box.
class CConfigDialog : public QDialog {
    Q_OBJECT

public:
    explicit CConfigDialog(core::Settings& copy, QWidget* parent = nullptr);

    static constexpr const char* kProfileSection = "Quillmoor";
    static constexpr const char* kProfileKey = "ConfigDlg";

    QTabWidget* pages() const { return pages_; }
    CConfigPage* page(int index) const;
    int pageCount() const { return static_cast<int>(pageList_.size()); }

public slots:
    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void addPage(CConfigPage* page);
    void currentChanged(int index);
    // The field that does not hold an integer gets the focus after the message.
    void refuse(QWidget* field);
    void restorePosition();
    void savePosition();

    core::Settings& copy_;
    QTabWidget* pages_;
    std::vector<CConfigPage*> pageList_;
    int current_ = 0;
    bool reverting_ = false;
};

}  // namespace quillmoor::ui
