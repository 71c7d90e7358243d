/*
 * Runs the "Select News Groups" dialog: a background PosixThread reads the server's groups file
 * through loadGroupsFile, and the nested Loader turns each of its callbacks into a queued call on
 * the dialog's thread. Every start goes through startLoader, which first calls stopLoader to set
 * the shared stop_ flag, join the thread and advance generation_. Queued calls that carry an older
 * generation are discarded, so a reload never mixes the names of two loaders. Names move between
 * the two lists by row, and accept stops the loader before it joins the selected list into
 * result_.
 */
#include "grouplist/ui/select_groups_dialog.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <mutex>
#include <shared_mutex>

#include "core/settings.h"
#include "grouplist/group_file_loader.h"
#include "grouplist/groups_file.h"
#include "grouplist/sorted_name_list.h"
#include "grouplist/ui/dialog_widgets.h"
#include "grouplist/ui/groups_on_server_dialog.h"

namespace quillmoor::grouplist::ui {

namespace {

// Stack size handed to loaderThread_.start for the loader thread.
constexpr std::size_t kLoaderStack = 4096;

// Rows of the list's selected entries, last first, so that taking them keeps the others'
// rows valid.
std::vector<int> selectedRowsDescending(const QListWidget* list) {
    std::vector<int> rows;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->isSelected()) {
            rows.push_back(row);
        }
    }
    // Rows were gathered ascending; reversing gives, for selected rows 1 and 3, the order {3, 1}.
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// Moves the selected names, in list order, to the other list (which sorts them if it sorts).
void moveSelectedNames(QListWidget* from, QListWidget* to) {
    const std::vector<int> rows = selectedRowsDescending(from);
    // Walking the descending rows backwards adds the names in list order. The takes below then go
    // last row first, so taking row 3 before row 1 leaves row 1 where it was.
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        to->addItem(from->item(*row)->text());
    }
    for (const int row : rows) {
        // takeItem hands the item over to the caller, so it is deleted here.
        delete from->takeItem(row);
    }
}

// Every item's text in row order; for the sorting selected list this is its sorted order.
QStringList texts(const QListWidget* list) {
    QStringList names;
    names.reserve(list->count());
    for (int row = 0; row < list->count(); ++row) {
        names.push_back(list->item(row)->text());
    }
    return names;
}

}  // namespace

// The loader's calls, turned into events for the dialog. The dialog joins the loader before
// it goes, and drops the events of a loader it has stopped by their generation.
class CSelectGroupsDialog::Loader final : public LoaderView {
public:
    // Holds only the dialog pointer and the generation that was current when startLoader made it;
    // the thread's lambda owns the Loader through a shared_ptr.
    Loader(CSelectGroupsDialog* dialog, int generation)
        : dialog_(dialog), generation_(generation) {}

    void showHeading(const std::string& refreshed, const std::string& groups) override {
        // Strings are converted on the loader thread, so the queued call only sets label text.
        post([refreshed = QString::fromStdString(refreshed),
              groups = QString::fromStdString(groups)](CSelectGroupsDialog* dialog) {
            // An empty refresh text leaves the label as it is, "(never)" at first.
            if (!refreshed.isEmpty()) {
                dialog->refreshed_->setText(refreshed);
            }
            dialog->groupCount_->setText(groups);
        });
    }
    void showProgress() override {
        post([](CSelectGroupsDialog* dialog) {
            dialog->percent_->setText(QStringLiteral("0%"));
            dialog->loadingText_->show();
            dialog->percent_->show();
        });
    }
    void addNames(std::vector<std::string> names, const std::string& percent) override {
        // The QStringList is built off the GUI thread; there each name then becomes one item,
        // appended in the order received.
        QStringList batch;
        batch.reserve(static_cast<qsizetype>(names.size()));
        for (const auto& name : names) {
            batch.push_back(QString::fromStdString(name));
        }
        post([batch = std::move(batch),
              percent = QString::fromStdString(percent)](CSelectGroupsDialog* dialog) {
            for (const auto& name : batch) {
                auto* item = new QListWidgetItem(name);
                // The placeholder is no group: it must never reach the download list.
                if (name == QLatin1String(kNoGroupList)) {
                    item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
                }
                dialog->serverList_->addItem(item);
            }
            // An empty percent keeps the last one shown.
            if (!percent.isEmpty()) {
                dialog->percent_->setText(percent);
            }
        });
    }
    // The success flag is not used: any end of loading clears loading_ and re-enables Refresh and
    // Filter.
    void finish(bool) override {
        post([](CSelectGroupsDialog* dialog) {
            dialog->loading_ = false;
            dialog->setLoadingControls(false);
        });
    }

private:
    template <typename Action>
    void post(Action action) {
        // Copies of the pointer and the generation are captured, so the queued call never touches
        // this Loader, which may be gone by the time it runs.
        CSelectGroupsDialog* dialog = dialog_;
        const int generation = generation_;
        QMetaObject::invokeMethod(
            dialog,
            [dialog, generation, action = std::move(action)] {
                // generation_ is read on the dialog's thread, the same thread where stopLoader
                // changes it.
                if (dialog->generation_ == generation) {
                    action(dialog);
                }
            },
            Qt::QueuedConnection);
    }

    CSelectGroupsDialog* dialog_;
    int generation_;
};

// loadingText_ and percent_ start null because colouredLabel needs the caption colour, which is
// only taken in the body.
CSelectGroupsDialog::CSelectGroupsDialog(const core::Settings& settings, const QString& address,
                                         std::string workingDirectory, QWidget* parent)
    : QDialog(parent),
      address_(address),
      workingDirectory_(std::move(workingDirectory)),
      serverList_(new QListWidget(this)),
      selectedList_(new QListWidget(this)),
      groupBox_(new QGroupBox(address, this)),
      refreshed_(new QLabel(QStringLiteral("(never)"), groupBox_)),
      groupCount_(new QLabel(QStringLiteral("(none)"), groupBox_)),
      loadingText_(nullptr),
      percent_(nullptr),
      filterEdit_(new QLineEdit(this)),
      filterButton_(new QPushButton(QStringLiteral("&Filter"), this)),
      refreshButton_(new QPushButton(QStringLiteral("&Refresh"), this)) {
    setWindowTitle(QStringLiteral("Select News Groups"));
    const QColor colour = activeCaptionColour(this);
    loadingText_ = colouredLabel(QStringLiteral("(Loading List)"), colour, this);
    percent_ = colouredLabel(QString(), colour, this);

    serverList_->setObjectName(QStringLiteral("serverList"));
    selectedList_->setObjectName(QStringLiteral("selectedList"));
    refreshed_->setObjectName(QStringLiteral("refreshed"));
    groupCount_->setObjectName(QStringLiteral("groupCount"));
    loadingText_->setObjectName(QStringLiteral("loadingText"));
    percent_->setObjectName(QStringLiteral("percent"));
    filterEdit_->setObjectName(QStringLiteral("filter"));
    filterButton_->setObjectName(QStringLiteral("filterButton"));
    refreshButton_->setObjectName(QStringLiteral("refreshButton"));
    // Both lists allow Ctrl and Shift multi-selection; uniform item sizes spare the list from
    // measuring each of what may be many rows.
    for (QListWidget* list : {serverList_, selectedList_}) {
        list->setSelectionMode(QAbstractItemView::ExtendedSelection);
        list->setUniformItemSizes(true);
    }
    // Only the selected list sorts; names moved back to the server list are appended at its end.
    selectedList_->setSortingEnabled(true);
    for (QPushButton* button : {filterButton_, refreshButton_}) {
        button->setAutoDefault(false);
    }

    auto* add = new QPushButton(QStringLiteral(">>"), this);
    auto* remove = new QPushButton(QStringLiteral("<<"), this);
    add->setObjectName(QStringLiteral("addButton"));
    remove->setObjectName(QStringLiteral("removeButton"));
    auto* ok = new QPushButton(QStringLiteral("&OK"), this);
    auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
    ok->setObjectName(QStringLiteral("okButton"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    // OK is the default button and every other button has autoDefault off, so Enter, also in the
    // filter field, presses OK rather than a focused button.
    ok->setDefault(true);
    for (QPushButton* button : {add, remove, cancel}) {
        button->setAutoDefault(false);
    }
    connect(add, &QPushButton::clicked, this, &CSelectGroupsDialog::moveToSelected);
    connect(remove, &QPushButton::clicked, this, &CSelectGroupsDialog::moveToServerList);
    connect(filterButton_, &QPushButton::clicked, this, &CSelectGroupsDialog::applyFilter);
    connect(refreshButton_, &QPushButton::clicked, this, &CSelectGroupsDialog::refresh);
    connect(ok, &QPushButton::clicked, this, &CSelectGroupsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &CSelectGroupsDialog::reject);

    auto* boxLayout = new QGridLayout(groupBox_);
    boxLayout->addWidget(colouredLabel(QStringLiteral("Refreshed:"), colour, groupBox_), 0, 0);
    boxLayout->addWidget(refreshed_, 0, 1);
    boxLayout->addWidget(colouredLabel(QStringLiteral("Groups:"), colour, groupBox_), 1, 0);
    boxLayout->addWidget(groupCount_, 1, 1);

    auto* moves = new QVBoxLayout;
    moves->addStretch();
    moves->addWidget(add);
    moves->addWidget(remove);
    moves->addStretch();

    auto* right = new QVBoxLayout;
    right->addWidget(groupBox_);
    right->addWidget(colouredLabel(QStringLiteral("Selected:"), colour, this));
    right->addWidget(selectedList_);

    auto* lists = new QHBoxLayout;
    lists->addWidget(serverList_, 1);
    lists->addLayout(moves);
    lists->addLayout(right, 1);

    auto* filterRow = new QHBoxLayout;
    filterRow->addWidget(colouredLabel(QStringLiteral("Groups Flter:"), colour, this));
    filterRow->addWidget(filterEdit_, 1);
    filterRow->addWidget(filterButton_);
    filterRow->addWidget(refreshButton_);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(loadingText_);
    bottom->addWidget(percent_);
    bottom->addStretch();
    bottom->addWidget(ok);
    bottom->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(filterRow);
    layout->addLayout(bottom);

    {
        // The settings are read under a shared lock and copied; the dialog keeps no reference to
        // them.
        std::shared_lock lock(settings.guard);
        if (const core::ServerEntry* server = settings.findServer(address.toStdString())) {
            for (const auto& group : server->groups) {
                std::string name = group->name;
                // Stored lower case, the form in which the set goes to the loader in its request.
                lowercaseInPlace(name);
                included_.insert(std::move(name));
            }
        }
    }
    // Hidden until the loader's showProgress shows them.
    loadingText_->hide();
    percent_->hide();
    startLoader();
}

CSelectGroupsDialog::~CSelectGroupsDialog() {
    stopLoader();
}

void CSelectGroupsDialog::startLoader() {
    // stopLoader joins any earlier thread first, so stop_ can be cleared for the new one without
    // reviving the old one.
    stopLoader();
    stop_ = 0;
    loading_ = true;
    setLoadingControls(true);
    // The request carries copies of the path, the filter and the hidden set, so of the dialog the
    // thread reads only stop_.
    LoaderRequest request{groupsFilePath(workingDirectory_, address_.toStdString()), filter_,
                          included_};
    // Made with the generation that stopLoader has just advanced, so only this loader's calls get
    // through.
    auto view = std::make_shared<Loader>(this, generation_);
    // stop_ is passed by address; it lives in the dialog, whose destructor joins the thread before
    // the member goes.
    if (!loaderThread_.start(kLoaderStack, [request = std::move(request), view, stop = &stop_] {
            loadGroupsFile(request, *stop, *view);
        })) {
        // A thread that never started will never call finish, so the controls are restored here.
        loading_ = false;
        setLoadingControls(false);
    }
}

void CSelectGroupsDialog::stopLoader() {
    // Joining waits until loadGroupsFile sees stop_ and returns.
    if (loaderThread_.running()) {
        stop_ = 1;
        loaderThread_.join();
    }
    // Whatever the stopped loader has posted and not yet been shown is dropped.
    ++generation_;
    // The labels are hidden directly because the finish call that would have hidden them is now
    // dropped.
    loading_ = false;
    loadingText_->hide();
    percent_->hide();
}

// Only turning loading off hides the labels; turning it on leaves them to showProgress.
void CSelectGroupsDialog::setLoadingControls(bool loading) {
    refreshButton_->setEnabled(!loading);
    filterButton_->setEnabled(!loading);
    if (!loading) {
        loadingText_->hide();
        percent_->hide();
    }
}

void CSelectGroupsDialog::moveToSelected() {
    moveSelectedNames(serverList_, selectedList_);
}

void CSelectGroupsDialog::moveToServerList() {
    moveSelectedNames(selectedList_, serverList_);
}

void CSelectGroupsDialog::applyFilter() {
    filter_ = filterEdit_->text().toStdString();
    // The new loader refills the server list from the start, so it is emptied first; the selected
    // list is kept.
    serverList_->clear();
    startLoader();
}

void CSelectGroupsDialog::refresh() {
    stopLoader();
    setLoadingControls(true);
    // The filter is cleared before the modal progress dialog fetches the list, so the reload below
    // offers every group.
    filterEdit_->clear();
    filter_.clear();
    CGroupsOnServerDialog progress(address_, workingDirectory_, this);
    // When the progress dialog is accepted, the method returns with only Refresh enabled and no
    // loader running.
    if (progress.exec() == QDialog::Accepted) {
        refreshButton_->setEnabled(true);
        return;
    }
    serverList_->clear();
    startLoader();
}

void CSelectGroupsDialog::accept() {
    // The loader is stopped first, so no queued call can change the lists after the result is
    // taken; the names are joined in the selected list's sorted order.
    stopLoader();
    result_ = texts(selectedList_).join(QLatin1Char(' '));
    QDialog::accept();
}

void CSelectGroupsDialog::reject() {
    // Stops and joins the loader before closing, so loading_ is false and any calls still queued
    // are dropped.
    stopLoader();
    QDialog::reject();
}

QStringList CSelectGroupsDialog::offeredNames() const {
    // The loaded names minus those moved to the selected list, plus those moved back.
    return texts(serverList_);
}

QStringList CSelectGroupsDialog::selectedNames() const {
    return texts(selectedList_);
}

}  // namespace quillmoor::grouplist::ui
