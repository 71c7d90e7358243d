/*
 * Runs a group-list retrieval on a detached thread and shows its progress. The thread talks back
 * through View, which posts queued calls onto the dialog, while a timer polls the shared
 * RetrievalState for the count and the latest line. The retrieval starts on the first show. Every
 * close passes through done, which marks the dialog closed, sets the abort flag and stops the
 * timer. The state is shared, so it stays alive on the thread after the dialog is gone.
 */
#include "grouplist/ui/groups_on_server_dialog.h"

#include <QCoreApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/posix_thread.h"
#include "grouplist/ui/dialog_prompts.h"
#include "grouplist/ui/dialog_widgets.h"

namespace quillmoor::grouplist::ui {

namespace {

// Stack size handed to the thread that runs the retrieval.
constexpr std::size_t kRetrievalStack = 81920;
constexpr std::size_t kLastGroupLength = 255;
const QColor kDarkBlue(2, 2, 134);

// The latest line up to its first blank, when that is a printable name.
QString shownName(const std::string& line) {
    // Takes the text up to the first blank, at most 255 bytes; a line without a blank is taken
    // whole up to that cap.
    const std::string name = line.substr(0, std::min(line.find(' '), kLastGroupLength));
    // Every byte must lie strictly between space and 127, so an empty name, control characters or
    // non-ASCII bytes give an empty string, and the timer then leaves the last shown name as it
    // was.
    const bool printable = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) > ' ' && static_cast<unsigned char>(c) < 127;
    });
    return printable ? QString::fromStdString(name) : QString();
}

}  // namespace

// The retrieval's calls, turned into events for the dialog. The state's lock is held and the
// abort flag clear at every call, so the dialog exists: it sets the flag under the lock
// before it goes.
class CGroupsOnServerDialog::View final : public RetrievalView {
public:
    explicit View(CGroupsOnServerDialog* dialog) : dialog_(dialog) {}

    void setStatus(const std::string& text) override {
        setLabel(&CGroupsOnServerDialog::status_, text);
    }
    void setSoFar(const std::string& text) override {
        setLabel(&CGroupsOnServerDialog::soFar_, text);
    }
    void setLastGroup(const std::string& text) override {
        setLabel(&CGroupsOnServerDialog::lastGroup_, text);
    }
    void stopTimer() override {
        post([](CGroupsOnServerDialog* dialog) { dialog->stopTimer(); });
    }
    void reportNoConnection(const std::string& server) override {
        const QString name = QString::fromStdString(server);
        post([name](CGroupsOnServerDialog* dialog) { dialog->reportNoConnection(name); });
    }
    void showWarning(const std::string& text) override {
        // No dialog needed: the warning has no owner window.
        const QString message = QString::fromStdString(text);
        // Queued on the application object rather than the dialog, so the warning still appears if
        // the dialog has already been destroyed.
        QMetaObject::invokeMethod(
            qApp, [message] { dialogPrompts().warning(message); }, Qt::QueuedConnection);
    }
    void close() override {
        post([](CGroupsOnServerDialog* dialog) {
            // The user may have closed the dialog before this event runs; closed_ keeps done from
            // running a second time.
            if (!dialog->closed_) {
                dialog->reject();
            }
        });
    }

private:
    template <typename Action>
    void post(Action action) {
        CGroupsOnServerDialog* dialog = dialog_;
        // The dialog is the context object, so the action runs on the dialog's thread, and Qt
        // drops it if the dialog is deleted before delivery.
        QMetaObject::invokeMethod(
            dialog, [dialog, action] { action(dialog); }, Qt::QueuedConnection);
    }
    // A pointer to a label member lets one helper set any of the three labels; the text is
    // converted before posting, so the event carries its own copy.
    void setLabel(QLabel* CGroupsOnServerDialog::*label, const std::string& text) {
        const QString value = QString::fromStdString(text);
        post([label, value](CGroupsOnServerDialog* dialog) { (dialog->*label)->setText(value); });
    }

    CGroupsOnServerDialog* dialog_;
};

CGroupsOnServerDialog::CGroupsOnServerDialog(const QString& server, std::string workingDirectory,
                                             QWidget* parent)
    : QDialog(parent),
      server_(server),
      workingDirectory_(std::move(workingDirectory)),
      status_(colouredLabel(QStringLiteral("Initialising..."), kDarkBlue, this)),
      soFar_(new QLabel(this)),
      lastGroup_(new QLabel(this)),
      abortButton_(new QPushButton(QStringLiteral("&Abort"), this)),
      state_(std::make_shared<RetrievalState>()) {
    // An empty address shows "(no server)" as the title.
    setWindowTitle(server.isEmpty() ? QStringLiteral("(no server)") : server);
    status_->setObjectName(QStringLiteral("status"));
    soFar_->setObjectName(QStringLiteral("soFar"));
    lastGroup_->setObjectName(QStringLiteral("lastGroup"));
    // Leaves room for twelve digits and twenty-four wide letters, so the labels do not resize the
    // dialog as the count and the names grow.
    soFar_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('0')) * 12);
    lastGroup_->setMinimumWidth(fontMetrics().horizontalAdvance(QLatin1Char('m')) * 24);
    // Enter closes the dialog as OK, as a dialog without an OK button does; it must not
    // press Abort.
    abortButton_->setAutoDefault(false);
    connect(abortButton_, &QPushButton::clicked, this, [this] {
        abortButton_->setEnabled(false);
        // Abort ends the dialog through reject and so through done, which sets the abort flag.
        reject();
    });

    auto* fields = new QGridLayout;
    fields->addWidget(status_, 0, 0, 1, 2);
    fields->addWidget(colouredLabel(QStringLiteral("So Far:"), kDarkBlue, this), 1, 0);
    fields->addWidget(soFar_, 1, 1);
    fields->addWidget(colouredLabel(QStringLiteral("Last Group:"), kDarkBlue, this), 2, 0);
    fields->addWidget(lastGroup_, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(abortButton_, 0, Qt::AlignHCenter);
}

CGroupsOnServerDialog::~CGroupsOnServerDialog() {
    // Also sets the abort flag when the dialog is destroyed without passing through done.
    state_->abort();
}

void CGroupsOnServerDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // showEvent runs on every show; started_ keeps a second show from starting another retrieval.
    if (!started_) {
        started_ = true;
        startRetrieval();
    }
}

void CGroupsOnServerDialog::startRetrieval() {
    timerId_ = startTimer(kTimerMs);
    // startTimer returns 0 when no timer could be allocated; the retrieval still runs, and only
    // the So Far and Last Group labels stay unchanged.
    if (timerId_ == 0) {
        dialogPrompts().warning(
            QStringLiteral("Failed to allocate a timer, status will not update"));
    }
    // The thread gets its own copies of the state and view pointers, the server and the directory,
    // so none of them depends on the dialog staying alive.
    auto state = state_;
    auto view = std::make_shared<View>(this);
    engine::PosixThread thread;
    const bool started = thread.start(kRetrievalStack, [state, view, server = server_.toStdString(),
                                                        directory = workingDirectory_] {
        GroupListRetrieval(server, directory, *state, *view).run();
    });
    if (started) {
        thread.detach();
    } else {
        // When no thread starts, the status says so and the dialog stays open until the user
        // closes it.
        status_->setText(QStringLiteral("No Connection"));
    }
}

void CGroupsOnServerDialog::stopTimer() {
    // Zero means no timer is running, so a second call, first from the view and again from done,
    // does nothing.
    if (timerId_ != 0) {
        killTimer(timerId_);
        timerId_ = 0;
    }
}

void CGroupsOnServerDialog::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timerId_) {
        QDialog::timerEvent(event);
        return;
    }
    const int received = state_->received();
    // Until the first group arrives, the labels stay as they are.
    if (received > 0) {
        soFar_->setText(QString::number(received));
        const QString name = shownName(state_->latestLine());
        if (!name.isEmpty()) {
            lastGroup_->setText(name);
        }
    }
}

void CGroupsOnServerDialog::keyPressEvent(QKeyEvent* event) {
    // Both the main Return key and the keypad Enter accept; every other key, Escape included, goes
    // to QDialog.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CGroupsOnServerDialog::reportNoConnection(const QString& server) {
    dialogPrompts().stop(this, QStringLiteral("Could not connect to server %1.").arg(server));
    status_->setText(QStringLiteral("No Connection"));
    dialogPrompts().beep();
    dialogPrompts().warning(QStringLiteral("Failed to connect to %1").arg(server));
    // The prompt handlers may run nested event loops, during which the dialog can be closed, so
    // reject is called only if closed_ is still clear.
    if (!closed_) {
        reject();
    }
}

void CGroupsOnServerDialog::done(int result) {
    // closed_ is set first so that queued close and no-connection events see it. The abort comes
    // before QDialog::done, so the thread stops at its next check whatever the result.
    closed_ = true;
    state_->abort();
    stopTimer();
    QDialog::done(result);
}

QString CGroupsOnServerDialog::statusText() const {
    return status_->text();
}

QString CGroupsOnServerDialog::soFarText() const {
    return soFar_->text();
}

QString CGroupsOnServerDialog::lastGroupText() const {
    return lastGroup_->text();
}

}  // namespace quillmoor::grouplist::ui
