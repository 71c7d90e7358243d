/*
 * Runs the property sheet over a settings copy owned by the caller. The six pages are added in tab
 * order. A page's controls are filled from the copy when it is first shown, either by showEvent or
 * by a tab change. currentChanged and accept both refuse to go on while a shown page has a field
 * that is not an integer. When OK succeeds, every page that was shown writes back into the copy.
 * The sheet's top-left corner is read from the INI user profile when it is built and written back
 * when it is closed.
 */
#include "ui/config_dialog.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QSettings>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>
#include <cstdio>
#include <memory>

#include "ui/config_pages/download_page.h"
#include "ui/config_pages/filter_page.h"
#include "ui/config_pages/options_page.h"
#include "ui/config_pages/parts_page.h"
#include "ui/config_pages/post_process_page.h"
#include "ui/config_pages/priority_page.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

namespace {

// The user profile: the same INI file as the window placement.
std::unique_ptr<QSettings> userProfile() {
    // A new QSettings is made for each access, so each read or write stands alone and no handle is
    // kept between them.
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quillmoor"), QStringLiteral("quillmoor"));
}

QString profileKey() {
    return QStringLiteral("%1/%2").arg(QLatin1String(CConfigDialog::kProfileSection),
                                       QLatin1String(CConfigDialog::kProfileKey));
}

}  // namespace

CConfigDialog::CConfigDialog(core::Settings& copy, QWidget* parent)
    : QDialog(parent), copy_(copy), pages_(new QTabWidget(this)) {
    setWindowTitle(QStringLiteral("Quillmoor Properties"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(pages_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CConfigDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    addPage(new CDownloadPage(copy_));
    addPage(new CFilterPage(copy_));
    addPage(new CPartsPage(copy_));
    addPage(new CPriorityPage(copy_));
    addPage(new CPostProcessPage(copy_));
    addPage(new COptionsPage(copy_));
    pages_->setCurrentIndex(0);
    // Connected only after the pages are added, so adding tabs cannot reach currentChanged before
    // current_ is settled.
    connect(pages_, &QTabWidget::currentChanged, this, &CConfigDialog::currentChanged);

    restorePosition();
}

void CConfigDialog::addPage(CConfigPage* page) {
    pageList_.push_back(page);
    pages_->addTab(page, page->title());
}

CConfigPage* CConfigDialog::page(int index) const {
    if (index < 0 || index >= pageCount()) {
        return nullptr;
    }
    return pageList_[static_cast<std::size_t>(index)];
}

void CConfigDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Loads whichever page is current (the first, at the start); the other pages load when first
    // selected.
    page(current_)->showPage();
}

void CConfigDialog::currentChanged(int index) {
    // setCurrentIndex below emits currentChanged again, and without this guard that call would run
    // the check a second time.
    if (reverting_) {
        return;
    }
    CConfigPage* leaving = page(current_);
    // A page never shown was never loaded, so it has nothing to check or take back.
    if (leaving->wasShown()) {
        if (QLineEdit* field = leaving->invalidField()) {
            // The page is not left: back to it before the message.
            reverting_ = true;
            pages_->setCurrentIndex(current_);
            reverting_ = false;
            refuse(field);
            return;
        }
        leaving->leaving();
    }
    current_ = index;
    page(current_)->showPage();
}

void CConfigDialog::refuse(QWidget* field) {
    prompts().warning(this, QStringLiteral("Quillmoor"),
                      QStringLiteral("Please enter an integer."));
    field->setFocus();
    if (auto* edit = qobject_cast<QLineEdit*>(field)) {
        edit->selectAll();
    }
}

void CConfigDialog::accept() {
    CConfigPage* active = page(current_);
    // A tab change checks only the page being left, so the page still open when OK is pressed is
    // checked here.
    if (active->wasShown()) {
        if (QLineEdit* field = active->invalidField()) {
            refuse(field);
            return;
        }
        active->leaving();
    }
    // Pages that were never shown are skipped, so their settings in the copy stay as they were
    // read.
    for (CConfigPage* shown : pageList_) {
        if (shown->wasShown()) {
            shown->apply();
        }
    }
    QDialog::accept();
}

void CConfigDialog::closeEvent(QCloseEvent* event) {
    savePosition();
    QDialog::closeEvent(event);
}

void CConfigDialog::restorePosition() {
    const std::string value = userProfile()->value(profileKey()).toString().toStdString();
    int left = 0;
    int top = 0;
    // The stored form is "(left,top)", for example "(120,80)". A missing or malformed value leaves
    // the default placement.
    if (!value.empty() && std::sscanf(value.c_str(), "(%d,%d)", &left, &top) == 2) {
        // The window's own top-left corner, frame left out: before the window is shown the
        // frame's size is not known, and a frame position would drift by it on every round.
        adjustSize();
        setGeometry(QRect(QPoint(left, top), size()));
    }
}

void CConfigDialog::savePosition() {
    // geometry() excludes the frame, which matches what restorePosition passes to setGeometry.
    const QPoint corner = geometry().topLeft();
    userProfile()->setValue(profileKey(),
                            QStringLiteral("(%1,%2)").arg(corner.x()).arg(corner.y()));
}

}  // namespace quillmoor::ui
