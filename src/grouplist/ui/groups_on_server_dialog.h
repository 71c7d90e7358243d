#pragma once

#include <QDialog>
#include <memory>
#include <string>

#include "grouplist/group_list_retrieval.h"

class QLabel;
class QPushButton;

namespace quillmoor::grouplist::ui {

// "Groups on Server": fetches a server's group list into its groups file on a thread of its
// own and shows how far it has come. The thread closes the dialog when it ends; Abort, Escape,
// Enter and the close box end the dialog at once and leave the thread to notice the abort
// flag at its next test, after which it ends without writing.
//
// The thread owns its connection and outlives the dialog if it must; it reaches the dialog
// only through events posted while it holds the retrieval's lock with the abort flag clear,
// and every close sets the flag under that lock.
class CGroupsOnServerDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr int kTimerMs = 1500;

    CGroupsOnServerDialog(const QString& server, std::string workingDirectory,
                          QWidget* parent = nullptr);
    ~CGroupsOnServerDialog() override;

    // Closes the dialog; a close with OK is the user's Enter.
    void done(int result) override;

    QString statusText() const;
    QString soFarText() const;
    QString lastGroupText() const;

protected:
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    class View;
    void startRetrieval();
    void stopTimer();
    void reportNoConnection(const QString& server);

    QString server_;
    std::string workingDirectory_;
    QLabel* status_;
    QLabel* soFar_;
    QLabel* lastGroup_;
    QPushButton* abortButton_;
    std::shared_ptr<RetrievalState> state_;
    int timerId_ = 0;
    bool started_ = false;
    bool closed_ = false;
};

}  // namespace quillmoor::grouplist::ui
