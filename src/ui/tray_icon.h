#pragma once

#include <QIcon>
#include <QObject>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QAction;
class QMenu;
class QPixmap;
class QWidget;

namespace quillmoor::ui {

// Whether minimising the window hides it: only with HideOnMin set and a tray on the desktop,
// since without one a hidden window could not be brought back.
bool hideWhenMinimised(bool hideOnMin, bool trayAvailable);

// The program's icon in the desktop's tray, present while HideOnMin is set. It shows the
// program icon or an animation frame and a tip, and answers the mouse: on a minimised window a
// right click opens the tray menu and a double click asks for Restore; on a shown window either
// only brings the window forward with a short tone. The window's thread owns it.
class CTrayIcon : public QObject {
    Q_OBJECT

public:
    using Probe = std::function<bool()>;

    static constexpr const char* kIdleTip = "Quillmoor v0.01a";
    static constexpr int kMaxTipLength = 63;

    // `running` tells whether a run is in progress (it enables "&Stop Download" when the menu
    // opens); `available` whether the desktop has a tray, by default as Qt finds it.
    CTrayIcon(QWidget* window, Probe running, Probe available = {});
    ~CTrayIcon() override;

    bool available() const;
    // Shows the icon with the program picture and the idle tip.
    void add();
    void remove();
    bool isAdded() const { return added_; }
    // Whether minimising the window should hide it now.
    bool hidesWindowWhenMinimised() const { return hideWhenMinimised(added_, available()); }

    // Changes of picture and tip have no effect while the icon is not added.
    void setPicture(const QPixmap& picture);
    void showProgramPicture();
    void setTip(const QString& tip);
    QString tip() const;
    QIcon picture() const;

    // What a mouse event over the icon does; the real icon's events come here.
    void activate(QSystemTrayIcon::ActivationReason reason);

    QMenu* menu() const { return menu_.get(); }
    QAction* restoreAction() const { return restore_; }
    QAction* closeAction() const { return close_; }
    QAction* stopDownloadAction() const { return stopDownload_; }
    QAction* aboutAction() const { return about_; }

signals:
    void restoreRequested();
    void closeRequested();
    void stopDownloadRequested();
    void aboutRequested();

private:
    void bringWindowForward();

    QWidget* window_;
    Probe running_;
    Probe available_;
    QSystemTrayIcon tray_;
    std::unique_ptr<QMenu> menu_;
    QAction* restore_ = nullptr;
    QAction* close_ = nullptr;
    QAction* stopDownload_ = nullptr;
    QAction* about_ = nullptr;
    QIcon programIcon_;
    bool added_ = false;
};

}  // namespace quillmoor::ui
