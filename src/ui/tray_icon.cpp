/*
 * Wraps a QSystemTrayIcon with its own menu and forwards the menu's actions as signals for the
 * window to act on. Picture and tip changes take effect only between add() and remove(). Mouse
 * events reach activate(), which either brings the window forward, asks for Restore or opens the
 * menu.
 */
#include "ui/tray_icon.h"

#include <QCursor>
#include <QMenu>
#include <QPixmap>
#include <QWidget>

#include "ui/pictures.h"
#include "ui/prompts.h"

namespace quillmoor::ui {

bool hideWhenMinimised(bool hideOnMin, bool trayAvailable) {
    return hideOnMin && trayAvailable;
}

CTrayIcon::CTrayIcon(QWidget* window, Probe running, Probe available)
    : window_(window),
      running_(std::move(running)),
      available_(available ? std::move(available) : Probe(&QSystemTrayIcon::isSystemTrayAvailable)),
      menu_(std::make_unique<QMenu>()),
      programIcon_(programPixmap(16)) {
    restore_ = menu_->addAction(QStringLiteral("&Restore"));
    close_ = menu_->addAction(QStringLiteral("&Close"));
    stopDownload_ = menu_->addAction(QStringLiteral("&Stop Download"));
    menu_->addSeparator();
    about_ = menu_->addAction(QStringLiteral("&About Quillmoor"));
    menu_->setDefaultAction(restore_);
    // Stop Download starts disabled and is set again from the running probe each time the menu
    // opens.
    stopDownload_->setEnabled(false);

    connect(restore_, &QAction::triggered, this, &CTrayIcon::restoreRequested);
    connect(close_, &QAction::triggered, this, &CTrayIcon::closeRequested);
    connect(stopDownload_, &QAction::triggered, this, &CTrayIcon::stopDownloadRequested);
    connect(about_, &QAction::triggered, this, &CTrayIcon::aboutRequested);
    // The menu is opened here rather than by the tray, which would open it on a shown window.
    connect(&tray_, &QSystemTrayIcon::activated, this, &CTrayIcon::activate);
}

CTrayIcon::~CTrayIcon() {
    // Hiding in the destructor takes the icon off the tray before the object goes.
    tray_.hide();
}

bool CTrayIcon::available() const {
    return available_();
}

void CTrayIcon::add() {
    tray_.setIcon(programIcon_);
    tray_.setToolTip(QString::fromUtf8(kIdleTip));
    tray_.show();
    added_ = true;
}

void CTrayIcon::remove() {
    tray_.hide();
    added_ = false;
}

void CTrayIcon::setPicture(const QPixmap& picture) {
    if (added_) {
        tray_.setIcon(QIcon(picture));
    }
}

void CTrayIcon::showProgramPicture() {
    if (added_) {
        tray_.setIcon(programIcon_);
    }
}

void CTrayIcon::setTip(const QString& tip) {
    if (added_) {
        // Longer tips are cut to their first 63 characters.
        tray_.setToolTip(tip.left(kMaxTipLength));
    }
}

QString CTrayIcon::tip() const {
    return tray_.toolTip();
}

QIcon CTrayIcon::picture() const {
    return tray_.icon();
}

void CTrayIcon::bringWindowForward() {
    window_->raise();
    window_->activateWindow();
}

void CTrayIcon::activate(QSystemTrayIcon::ActivationReason reason) {
    // Single and middle clicks are ignored.
    if (reason != QSystemTrayIcon::Context && reason != QSystemTrayIcon::DoubleClick) {
        return;
    }
    if (!window_->isMinimized()) {
        bringWindowForward();
        prompts().tone(500, 100);
        return;
    }
    if (reason == QSystemTrayIcon::DoubleClick) {
        emit restoreRequested();
        return;
    }
    // When no running probe was given, the action stays disabled.
    stopDownload_->setEnabled(running_ && running_());
    window_->activateWindow();
    menu_->popup(QCursor::pos());
}

}  // namespace quillmoor::ui
