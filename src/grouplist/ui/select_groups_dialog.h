#pragma once

#include <QDialog>
#include <QStringList>
#include <atomic>
#include <memory>
#include <string>
#include <unordered_set>

#include "engine/posix_thread.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace quillmoor::core {
struct Settings;
}

namespace quillmoor::grouplist::ui {

// "Select News Groups": picks names from a server's groups file, which a loader thread reads
// in the background, leaving out the groups the server already has in the download list.
// ">>" and "<<" move names between the server list and the sorted "Selected:" list; "&Filter"
// reloads with a substring filter; "&Refresh" fetches the list from the server first.
//
// The loader reaches the dialog only through posted events; the dialog stops it and waits for
// it before it starts another or goes away, and ignores events of a loader it has stopped.
class CSelectGroupsDialog : public QDialog {
    Q_OBJECT

public:
    CSelectGroupsDialog(const core::Settings& settings, const QString& address,
                        std::string workingDirectory, QWidget* parent = nullptr);
    ~CSelectGroupsDialog() override;

    // The chosen names in list order, joined by single blanks; empty until OK.
    QString groupsText() const { return result_; }
    bool loading() const { return loading_; }
    QStringList offeredNames() const;
    QStringList selectedNames() const;

    void accept() override;
    void reject() override;

private:
    class Loader;
    void startLoader();
    void stopLoader();
    void setLoadingControls(bool loading);
    void moveToSelected();
    void moveToServerList();
    void applyFilter();
    void refresh();

    QString address_;
    std::string workingDirectory_;
    std::unordered_set<std::string> included_;  // the hidden list, lower case
    std::string filter_;
    QString result_;

    QListWidget* serverList_;
    QListWidget* selectedList_;
    QGroupBox* groupBox_;
    QLabel* refreshed_;
    QLabel* groupCount_;
    QLabel* loadingText_;
    QLabel* percent_;
    QLineEdit* filterEdit_;
    QPushButton* filterButton_;
    QPushButton* refreshButton_;

    engine::PosixThread loaderThread_;
    std::atomic<int> stop_{0};
    int generation_ = 0;  // of the loader whose events count
    bool loading_ = false;
};

}  // namespace quillmoor::grouplist::ui
