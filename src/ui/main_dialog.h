#pragma once

#include <QDialog>
#include <QIcon>
#include <QPixmap>
#include <QTimer>
#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/download_tree.h"
#include "core/settings.h"
#include "engine/host.h"
#include "engine/posix_thread.h"
#include "engine/run_state.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace quillmoor::ui {

class CCaptionLabel;
class ConfigurationWriter;
class CDownloadTree;
class CTrayIcon;
class TreeCommands;
class WindowHost;

// The program's single top-level window: the banner, the three status panels, the buttons
// and the download tree. It owns the live settings, the run state and the tree model, and it
// is the host of every run it starts.
class CMainDialog : public QDialog {
    Q_OBJECT

public:
    // Edits the copy of the settings; true when the sheet was closed with OK.
    using PropertySheet = std::function<bool(core::Settings& copy)>;

    explicit CMainDialog(core::Clock& clock = core::systemClock(), QWidget* parent = nullptr);
    ~CMainDialog() override;

    static constexpr const char* kCaption = "Quillmoor v1.31 - Fire & Forget Binary Downloading";
    static constexpr int kAnimationPeriodMs = 350;
    static constexpr int kTreeInset = 15;

    // Commands of the window.
    void StartOrStop();
    void Configure();
    void About();
    void Help();
    void TrafficLogCommand();

    // Host operations; called on the window's thread (the run's calls are queued).
    void DownloadFinished(bool closeProgram);
    // Queues the write of the live settings and download list; the disk is never waited for.
    void SaveConfiguration();
    // Writes them at once, after any write still queued.
    bool writeConfigurationNow();
    void setStatusText(engine::StatusField field, const QString& text);

    // Waits up to the given time for the controller thread of the last run to end.
    bool waitForRunEnd(std::chrono::milliseconds limit);

    void setPropertySheet(PropertySheet sheet) { propertySheet_ = std::move(sheet); }

    core::Settings& settings() { return settings_; }
    engine::RunState& runState() { return state_; }
    CDownloadTree* downloadTree() const { return tree_; }
    TreeCommands* treeCommands() const { return commands_; }
    CTrayIcon* trayIcon() const { return tray_.get(); }
    QPushButton* startButton() const { return startButton_; }
    QPushButton* helpButton() const { return helpButton_; }
    QPushButton* configButton() const { return configButton_; }
    QLabel* statusLabel(engine::StatusField field) const;
    QGroupBox* panel(int index) const { return panels_[static_cast<std::size_t>(index)]; }
    const std::vector<CCaptionLabel*>& captionLabels() const { return captionLabels_; }
    bool animating() const { return animation_.isActive(); }
    int animationPhase() const { return phase_; }
    bool labelEditing() const { return labelEditing_; }

signals:
    // The tree commands of the normal keyboard table.
    void deleteItemRequested();
    void viewItemRequested();
    void moveItemUpRequested();
    void moveItemDownRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void changeEvent(QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

public slots:
    void reject() override;

private:
    void buildWindow();
    QGroupBox* buildStatisticsPanel(const char* prefix);
    QGroupBox* buildArticlePanel();
    CCaptionLabel* captionLabel(const QString& text, QWidget* parent);
    void initialise();
    void Start();
    void Stop();
    bool confirmClose();
    void tick();
    void showProgramIcon();
    bool trayShown() const;
    void restoreFromTray();
    void updateToolTips();
    void placeTree();
    void restorePlacement();
    void savePlacement();
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, bool press);

    core::Clock& clock_;
    core::Settings settings_;
    engine::RunState state_;
    core::DownloadTree treeModel_;
    std::unique_ptr<WindowHost> host_;
    std::unique_ptr<ConfigurationWriter> writer_;
    std::unique_ptr<CTrayIcon> tray_;
    engine::PosixThread controller_;
    std::atomic<bool> controllerDone_{true};
    PropertySheet propertySheet_;

    QIcon icon_;
    std::array<QPixmap, 7> frames_;
    QTimer animation_;
    int phase_ = 0;
    bool labelEditing_ = false;
    bool closing_ = false;

    QWidget* leftColumn_ = nullptr;
    CDownloadTree* tree_ = nullptr;
    TreeCommands* commands_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* helpButton_ = nullptr;
    QPushButton* configButton_ = nullptr;
    std::array<QGroupBox*, 3> panels_{};
    std::array<QLabel*, 32> statusLabels_{};
    std::vector<CCaptionLabel*> captionLabels_;
    QColor captionColour_;
};

}  // namespace quillmoor::ui
