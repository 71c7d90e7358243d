#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;

namespace quillmoor::grouplist::ui {

// "Add Host for News Server": the address, user name and password of a new server, or the
// user name and password of one already in the download list (its address shown, fixed).
class CHostDialog : public QDialog {
    Q_OBJECT

public:
    enum class Mode { NewServer, ExistingServer };

    explicit CHostDialog(Mode mode, const QString& address = QString(), QWidget* parent = nullptr);

    // The caller fills these before showing the dialog.
    void setUserName(const QString& text);
    void setPassword(const QString& text);

    QString address() const;
    QString userName() const;
    QString password() const;

private:
    QLineEdit* addressEdit_;
    QLineEdit* userNameEdit_;
    QLineEdit* passwordEdit_;
};

}  // namespace quillmoor::grouplist::ui
