#pragma once

#include <QDialog>
#include <cstdint>
#include <string>

class QLineEdit;

namespace quillmoor::core {
struct Settings;
}

namespace quillmoor::grouplist::ui {

// "Add New Group(s) for ...": group names for one server, typed or picked with "..." from the
// server's group list, with a cull size and a next article number. OK is refused while a
// name, exactly as typed, is already a group of the server in the download list.
class CNewGroupsDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr std::int32_t kInitialCullSize = 25;

    CNewGroupsDialog(const core::Settings& settings, const QString& address,
                     std::string workingDirectory, QWidget* parent = nullptr);

    // Valid after OK.
    QString groupsText() const { return groupsText_; }
    std::int32_t cullSize() const { return cullSize_; }
    std::int64_t nextArticle() const { return nextArticle_; }

    void accept() override;

private:
    void selectGroups();

    const core::Settings& settings_;
    QString address_;
    std::string workingDirectory_;
    QLineEdit* groupsEdit_;
    QLineEdit* cullSizeEdit_;
    QLineEdit* nextArticleEdit_;
    QString groupsText_;
    std::int32_t cullSize_ = kInitialCullSize;
    std::int64_t nextArticle_ = 0;
};

}  // namespace quillmoor::grouplist::ui
