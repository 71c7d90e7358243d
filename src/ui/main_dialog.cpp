/*
 * Main window of the downloader: it builds the statistics panels, the Start, Help and Config
 * buttons and the download tree, and runs a download controller thread that shares settings_,
 * state_, the tree model and the clock through a DownloadJob. Start launches that thread and the
 * icon animation. Stop, and closing during a run, clear state_.Running under RunLock so the run
 * winds down, and DownloadFinished restores the idle look. setStatusText maps each StatusField to
 * a panel title, the window title, the tray tip or a value label. Configuration is saved through a
 * ConfigurationWriter and window placement through an INI profile, while an application-wide event
 * filter takes the keyboard shortcuts.
 */
#include "ui/main_dialog.h"

#include <sys/stat.h>

#include <QApplication>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QStyle>
#include <QVBoxLayout>
#include <shared_mutex>
#include <thread>

#include "core/configuration.h"
#include "core/log.h"
#include "engine/download_controller.h"
#include "net/transport_flags.h"
#include "grouplist/ui/dialog_prompts.h"
#include "ui/about_dialog.h"
#include "ui/caption_label.h"
#include "ui/configuration_writer.h"
#include "ui/config_dialog.h"
#include "ui/desktop_associations.h"
#include "ui/download_tree_view.h"
#include "ui/file_viewer.h"
#include "ui/pictures.h"
#include "ui/prompts.h"
#include "ui/tray_icon.h"
#include "ui/tree_commands.h"
#include "ui/window_host.h"

namespace quillmoor::ui {

using engine::StatusField;

namespace {

// The start button's text doubles as the run flag: StartOrStop and updateToolTips compare against
// kStart, so the text set on the button must match it exactly.
constexpr const char* kStart = "&Start";
constexpr const char* kStop = "&Stop";
// Frame numbers for a back-and-forth cycle: the twelve steps climb from 1 to 7 and fall back to 2,
// so wrapping to 1 never shows 7 or 1 twice in a row. Each value is a 1-based index into frames_.
constexpr int kFramePhases[12] = {1, 2, 3, 4, 5, 6, 7, 6, 5, 4, 3, 2};
constexpr int kMargin = 8;

// Group box titles take "&" as a mnemonic; a server or group name is shown as it stands. An
// empty caption is a blank, so the title's line is kept and the rows never move.
QString plainTitle(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral(" ");
    }
    QString title = text;
    // A name such as "R&D" becomes "R&&D", which shows one ampersand instead of underlining the D.
    return title.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// The window placement lives in an INI file named after the program.
std::unique_ptr<QSettings> privateProfile() {
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("quillmoor"), QStringLiteral("quillmoor"));
}

// The help page installed with the program; from a build tree, the source tree's copy.
std::string installedHelpPage() {
    // Looks for a share tree beside the program's directory; the canonical path removes the "..".
    // When no copy is found there, the QUILLMOOR_SOURCE_HELP value is returned.
    const QString installed = QCoreApplication::applicationDirPath() +
                              QStringLiteral("/../share/quillmoor/help/help.html");
    if (QFileInfo::exists(installed)) {
        return QFileInfo(installed).canonicalFilePath().toStdString();
    }
    return QUILLMOOR_SOURCE_HELP;
}

}  // namespace

CMainDialog::CMainDialog(core::Clock& clock, QWidget* parent)
    : QDialog(parent),
      clock_(clock),
      host_(std::make_unique<WindowHost>(*this, settings_, state_)),
      writer_(std::make_unique<ConfigurationWriter>(core::kConfigurationFileName)) {
    // Configure passes a copy of the settings; the result is true only when the sheet is accepted,
    // so a cancel leaves the live settings untouched.
    propertySheet_ = [this](core::Settings& copy) {
        CConfigDialog sheet(copy, this);
        return sheet.exec() == QDialog::Accepted;
    };
    icon_ = programIcon();
    // Frame numbers 1 to 7 fill slots 0 to 6, matching the 1-based values tick reads from
    // kFramePhases.
    for (int frame = 1; frame <= 7; ++frame) {
        frames_[static_cast<std::size_t>(frame - 1)] = animationFrame(frame);
    }
    animation_.setInterval(kAnimationPeriodMs);
    connect(&animation_, &QTimer::timeout, this, &CMainDialog::tick);
    initialise();
}

CMainDialog::~CMainDialog() {
    // The run's threads use this window's state: they must be gone first. A run stops within
    // seconds of Running turning 0; one that does not (a pause between passes) ends with the
    // process, whose configuration has been written by Close.
    if (!waitForRunEnd(std::chrono::seconds(15))) {
        std::_Exit(0);
    }
    // Reached only once controllerDone_ is set, so the join waits no longer than the thread takes
    // to return.
    controller_.join();
    delete tree_;  // before the model it mirrors
    tree_ = nullptr;
}

// Settings are read first because the tray, the window, the tree and its fill all consult
// settings_; the window must be built before restorePlacement sizes it and before the tree is
// filled.
void CMainDialog::initialise() {
    setWindowTitle(QString::fromUtf8(kCaption));
    setWindowFlags(Qt::Window | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setWindowIcon(icon_);

    core::ReadConfiguration(settings_, core::kConfigurationFileName);
    core::SetLoggingEnabled(settings_.LoggingEnabled);
    // The group dialogs warn through the program's shared warning.
    grouplist::ui::dialogPrompts().warning = [](const QString& text) {
        ShowWarning(text.toStdString());
    };
    // The tray asks whether a run is active through this callback instead of reading state_
    // itself.
    tray_ = std::make_unique<CTrayIcon>(this, [this] { return state_.Running == 1; });
    connect(tray_.get(), &CTrayIcon::restoreRequested, this, &CMainDialog::restoreFromTray);
    connect(tray_.get(), &CTrayIcon::closeRequested, this, &QWidget::close);
    connect(tray_.get(), &CTrayIcon::aboutRequested, this, &CMainDialog::About);
    connect(tray_.get(), &CTrayIcon::stopDownloadRequested, this, [this] {
        // The tray's stop goes through StartOrStop only while a run is active and the button is
        // enabled, so a stop already under way is not requested again.
        if (state_.Running == 1 && startButton_->isEnabled()) {
            StartOrStop();
        }
    });
    if (settings_.HideOnMin) {
        tray_->add();
    }

    buildWindow();
    restorePlacement();

    qApp->installEventFilter(this);
    tree_->fill();
    updateToolTips();
    // The queued call starts the download once the event loop runs, which is after main has shown
    // the window.
    if (settings_.UnAttendedMode) {
        QMetaObject::invokeMethod(this, &CMainDialog::Start, Qt::QueuedConnection);
    }
}

CCaptionLabel* CMainDialog::captionLabel(const QString& text, QWidget* parent) {
    // Every caption label is kept in captionLabels_ and drawn in captionColour_, which buildWindow
    // takes from the palette before any panel is built.
    auto* label = new CCaptionLabel(captionColour_, text, parent);
    captionLabels_.push_back(label);
    return label;
}

QGroupBox* CMainDialog::buildStatisticsPanel(const char* prefix) {
    auto* box = new QGroupBox(plainTitle(QString()), leftColumn_);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    // Only the prefix's first letter matters: 'S' picks the server fields, and any other prefix
    // picks the group fields.
    const bool server = prefix[0] == 'S';
    const StatusField first = server ? StatusField::ServerExtractedCount
                                     : StatusField::GroupExtractedCount;
    const char* rows[] = {"Extracted:", "Culled:", "Filtered:", "Reposts:"};
    for (int row = 0; row < 4; ++row) {
        grid->addWidget(captionLabel(QString::fromUtf8(rows[row]), box), row, 0);
        auto* count = new QLabel(QStringLiteral("0"), box);
        count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Minimum widths fit "000000" and "000000.0", so growing values do not shift the columns
        // during a run.
        count->setMinimumWidth(count->fontMetrics().horizontalAdvance(QStringLiteral("000000")));
        grid->addWidget(count, row, 1);
        grid->addWidget(new QLabel(QStringLiteral(","), box), row, 2);
        auto* size = new QLabel(QStringLiteral("0.0"), box);
        size->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        size->setMinimumWidth(size->fontMetrics().horizontalAdvance(QStringLiteral("000000.0")));
        grid->addWidget(size, row, 3);
        grid->addWidget(captionLabel(QStringLiteral("Mbytes"), box), row, 4);
        // Each row takes two consecutive StatusField slots after the panel's first extracted
        // count. Row 2 (Filtered) puts its count at first+4 and its size at first+5, so the enum
        // must keep this count-then-size order for each row.
        const auto countField = static_cast<std::size_t>(first) + 2 * static_cast<std::size_t>(row);
        statusLabels_[countField] = count;
        statusLabels_[countField + 1] = size;
    }
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(3, 1);
    return box;
}

QGroupBox* CMainDialog::buildArticlePanel() {
    auto* box = new QGroupBox(plainTitle(QString()), leftColumn_);
    auto* grid = new QGridLayout(box);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(2);
    auto value = [box](const char* text, Qt::Alignment alignment) {
        auto* label = new QLabel(QString::fromUtf8(text), box);
        label->setAlignment(alignment | Qt::AlignVCenter);
        return label;
    };
    grid->addWidget(captionLabel(QStringLiteral("Lines:"), box), 0, 0);
    auto* lines = value("0", Qt::AlignLeft);
    // Lines and Subject span columns 1 to 4, the whole width beside their captions.
    grid->addWidget(lines, 0, 1, 1, 4);
    grid->addWidget(captionLabel(QStringLiteral("Subject:"), box), 1, 0);
    auto* subject = value("none", Qt::AlignLeft);
    // A long subject must not widen the window.
    subject->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    grid->addWidget(subject, 1, 1, 1, 4);
    grid->addWidget(captionLabel(QStringLiteral("Extraction:"), box), 2, 0);
    auto* extraction = value("0", Qt::AlignRight);
    extraction->setMinimumWidth(extraction->fontMetrics().horizontalAdvance(QStringLiteral("100")));
    grid->addWidget(extraction, 2, 1);
    grid->addWidget(captionLabel(QStringLiteral("%"), box), 2, 2);
    auto* rate = value("0.0", Qt::AlignRight);
    rate->setMinimumWidth(rate->fontMetrics().horizontalAdvance(QStringLiteral("000000.0")));
    grid->addWidget(rate, 2, 3);
    grid->addWidget(captionLabel(QStringLiteral("k/sec"), box), 2, 4);
    grid->setColumnStretch(3, 1);
    statusLabels_[static_cast<std::size_t>(StatusField::LinesValue)] = lines;
    statusLabels_[static_cast<std::size_t>(StatusField::SubjectValue)] = subject;
    statusLabels_[static_cast<std::size_t>(StatusField::ExtractionValue)] = extraction;
    statusLabels_[static_cast<std::size_t>(StatusField::RateValue)] = rate;
    return box;
}

// The left column is placed by hand and not through a layout on the dialog. The tree sits to its
// right, and placeTree sizes the tree to the window, so the column's size hint fixes both the
// tree's left edge and the window's minimum size.
void CMainDialog::buildWindow() {
    captionColour_ = palette().color(QPalette::Active, QPalette::Highlight);
    leftColumn_ = new QWidget(this);
    auto* column = new QVBoxLayout(leftColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    auto* banner = new QLabel(leftColumn_);
    banner->setPixmap(bannerPixmap());
    column->addWidget(banner);
    panels_[0] = buildStatisticsPanel("Server");
    panels_[1] = buildStatisticsPanel("Group");
    panels_[2] = buildArticlePanel();
    // The order of panels_ (0 server, 1 group, 2 article) is what setStatusText relies on for the
    // captions.
    for (QGroupBox* box : panels_) {
        column->addWidget(box);
    }
    column->addStretch(1);
    auto* buttons = new QHBoxLayout;
    startButton_ = new QPushButton(QString::fromUtf8(kStart), leftColumn_);
    helpButton_ = new QPushButton(QStringLiteral("&Help"), leftColumn_);
    configButton_ = new QPushButton(QStringLiteral("&Config"), leftColumn_);
    for (QPushButton* button : {startButton_, helpButton_, configButton_}) {
        // No button is a default button, so Enter never presses one; handleKey gives Enter to the
        // tree's view command.
        button->setAutoDefault(false);
        button->setDefault(false);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    connect(startButton_, &QPushButton::clicked, this, &CMainDialog::StartOrStop);
    connect(configButton_, &QPushButton::clicked, this, &CMainDialog::Configure);

    const QSize columnSize = leftColumn_->sizeHint();
    leftColumn_->setGeometry(kMargin, kMargin, columnSize.width(), columnSize.height());

    tree_ = new CDownloadTree(treeModel_, settings_, this);
    tree_->move(kMargin + columnSize.width() + kMargin, kMargin);
    connect(tree_, &CDownloadTree::labelEditingChanged, this,
            [this](bool editing) { labelEditing_ = editing; });
    commands_ = new TreeCommands(*tree_, settings_, state_, this);
    commands_->setDialogs(groupDialogs(settings_, this));
    // Tree commands save through writeConfigurationNow, so their changes are formatted under the
    // settings lock and written at once.
    commands_->setConfigurationWriter([this] { return writeConfigurationNow(); });
    connect(this, &CMainDialog::deleteItemRequested, commands_, &TreeCommands::Delete);
    connect(this, &CMainDialog::viewItemRequested, commands_, &TreeCommands::View);
    connect(this, &CMainDialog::moveItemUpRequested, commands_, &TreeCommands::MoveUp);
    connect(this, &CMainDialog::moveItemDownRequested, commands_, &TreeCommands::MoveDown);
    connect(helpButton_, &QPushButton::clicked, this, &CMainDialog::Help);

    // For a column 400 by 500, the minimum size is 544 by 516 (400 + 24 + 120, 500 + 16) and the
    // starting size is 724 by 516.
    setMinimumSize(columnSize.width() + 3 * kMargin + 120, columnSize.height() + 2 * kMargin);
    resize(columnSize.width() + 3 * kMargin + 300, columnSize.height() + 2 * kMargin);
}

QLabel* CMainDialog::statusLabel(StatusField field) const {
    return statusLabels_[static_cast<std::size_t>(field)];
}

void CMainDialog::setStatusText(StatusField field, const QString& text) {
    switch (field) {
        case StatusField::ServerCaption:
            panels_[0]->setTitle(plainTitle(text));
            return;
        case StatusField::GroupCaption:
            panels_[1]->setTitle(plainTitle(text));
            return;
        case StatusField::ArticleCaption:
            panels_[2]->setTitle(plainTitle(text));
            return;
        case StatusField::WindowCaption:
            setWindowTitle(text);
            return;
        case StatusField::TrayTip:
            tray_->setTip(text);
            return;
        // Any other field is a value label; a field with no stored label is skipped.
        default:
            if (QLabel* label = statusLabel(field)) {
                label->setText(text);
            }
            return;
    }
}

void CMainDialog::StartOrStop() {
    // The button text alone decides the action: "&Start" starts, and any other text stops.
    if (startButton_->text() == QLatin1String(kStart)) {
        Start();
    } else {
        Stop();
    }
}

void CMainDialog::Start() {
    // A new run begins with no stop pending, even when the start is then refused.
    state_.StopRequested = 0;
    std::string directory = core::snapshotValues(settings_).OutputDir;
    // One trailing '/' or '\' is removed before stat, so "out/" is checked as "out". An empty
    // path, or one stat cannot read, refuses the start.
    if (!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) {
        directory.pop_back();
    }
    struct stat info {};
    if (directory.empty() || ::stat(directory.c_str(), &info) != 0) {
        prompts().warning(this, QStringLiteral("Starting Download"),
                          QStringLiteral("The currently selected output directory does not exist!"));
        return;
    }
    // The run walks the tree model: it must be complete, and the last run's thread gone.
    tree_->waitForFill();
    controller_.join();

    // The job holds pointers into this window, which is why the destructor waits for the run to
    // end before members go.
    const engine::DownloadJob job{host_.get(), &treeModel_, &settings_, &state_, &clock_};
    // Running is set before the thread starts and reset if the thread cannot be started, together
    // with the animation and controllerDone_.
    state_.Running = 1;
    animation_.start();
    controllerDone_ = false;
    // controllerDone_ is cleared here and set by the thread once RunDownloadController returns;
    // waitForRunEnd polls it.
    const bool started = controller_.start(engine::kControllerStack, [this, job] {
        engine::RunDownloadController(job);
        controllerDone_ = true;
    });
    if (!started) {
        state_.Running = 0;
        animation_.stop();
        controllerDone_ = true;
        prompts().warning(this, QStringLiteral("Starting Download"),
                          QStringLiteral("The download could not be started."));
        return;
    }
    startButton_->setText(QString::fromUtf8(kStop));
    updateToolTips();
}

// Running and StopRequested change together while RunLock is held. The disabled button stays
// disabled until DownloadFinished, so updateToolTips shows the stopping state.
void CMainDialog::Stop() {
    state_.StopRequested = 0;
    state_.RunLock.acquire();
    state_.Running = 0;
    state_.StopRequested = 1;
    state_.RunLock.release();
    startButton_->setEnabled(false);
    updateToolTips();
    animation_.stop();
    showProgramIcon();
}

// Restores the idle look after a run. With closeProgram set, the close is queued, so this call
// returns before the close handler runs.
void CMainDialog::DownloadFinished(bool closeProgram) {
    configButton_->setEnabled(true);
    startButton_->setText(QString::fromUtf8(kStart));
    prompts().tone(700, 500);
    startButton_->setEnabled(true);
    animation_.stop();
    showProgramIcon();
    if (trayShown()) {
        tray_->setTip(QString::fromUtf8(CTrayIcon::kIdleTip));
    }
    setWindowTitle(QString::fromUtf8(kCaption));
    updateToolTips();
    if (closeProgram) {
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

// Formats while holding the shared lock and hands the text to the writer to store later.
// writeConfigurationNow also formats under the lock, but writes after releasing it and returns the
// writer's result.
void CMainDialog::SaveConfiguration() {
    std::shared_lock lock(settings_.guard);
    writer_->writeLater(core::FormatConfiguration(settings_));
}

bool CMainDialog::writeConfigurationNow() {
    std::string text;
    {
        std::shared_lock lock(settings_.guard);
        text = core::FormatConfiguration(settings_);
    }
    return writer_->writeNow(text);
}

// Polls controllerDone_ every 10 ms: true as soon as it is set, false once limit has passed.
bool CMainDialog::waitForRunEnd(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!controllerDone_) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The animation advances only during a run. The frame goes to the tray when the tray is shown,
// otherwise to the window icon only while minimised, and phase_ wraps after twelve steps; phase 7
// shows frame 6.
void CMainDialog::tick() {
    if (state_.Running != 1) {
        return;
    }
    const QPixmap& frame = frames_[static_cast<std::size_t>(kFramePhases[phase_] - 1)];
    if (trayShown()) {
        tray_->setPicture(frame);
    } else if (isMinimized()) {
        setWindowIcon(QIcon(frame));
    }
    phase_ = (phase_ + 1) % 12;
}

// With HideOnMin the tray carries the animation; the window keeps the program icon.
bool CMainDialog::trayShown() const { return settings_.HideOnMin && tray_->isAdded(); }

void CMainDialog::showProgramIcon() {
    if (trayShown()) {
        tray_->showProgramPicture();
    } else {
        setWindowIcon(icon_);
    }
}

void CMainDialog::restoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

// The start button has three states: text "&Start" is idle, "&Stop" while enabled is running, and
// disabled is stopping, between Stop and DownloadFinished.
void CMainDialog::updateToolTips() {
    configButton_->setToolTip(QStringLiteral("Configure Quillmoor"));
    helpButton_->setToolTip(QStringLiteral("View Quillmoor Help"));
    if (startButton_->text() == QLatin1String(kStart)) {
        startButton_->setToolTip(QStringLiteral("Start Article Download"));
    } else if (startButton_->isEnabled()) {
        startButton_->setToolTip(QStringLiteral("Stop Article Download"));
    } else {
        startButton_->setToolTip(QStringLiteral("Article Download (Stopping)"));
    }
}

void CMainDialog::Configure() {
    // The live settings are written first, so the copy read back from the file holds the values
    // the window holds now.
    writeConfigurationNow();
    core::Settings copy;
    core::ReadConfiguration(copy, core::kConfigurationFileName);
    if (!propertySheet_(copy)) {
        return;
    }
    core::SetLoggingEnabled(copy.LoggingEnabled);
    if (copy.HideOnMin != settings_.HideOnMin) {
        if (copy.HideOnMin) {
            tray_->add();
        } else {
            tray_->remove();
        }
    }
    // A refill is needed only when the output directory or ViewAllFiles changes; "out" in the copy
    // compares equal to "out/" in the live record.
    bool refill = false;
    {
        std::unique_lock lock(settings_.guard);
        // Compared as the live record will hold it, with its trailing "/".
        std::string outputDir = copy.OutputDir;
        core::AppendDirectorySeparator(outputDir);
        refill = settings_.OutputDir != outputDir || settings_.ViewAllFiles != copy.ViewAllFiles;
        // All three directories end with a separator in the live record, as Start and viewPath
        // expect.
        core::CopySettings(settings_, copy);
        core::AppendDirectorySeparator(settings_.OutputDir);
        core::AppendDirectorySeparator(settings_.PartsDir);
        core::AppendDirectorySeparator(settings_.NetscapeDir);
    }
    state_.SettingsChanged = 1;
    // The live record now holds the copy's values with the download list as the run has moved
    // it since the sheet opened; writing the copy would put back older harvest positions.
    writeConfigurationNow();
    if (refill) {
        tree_->fill();
    }
}

void CMainDialog::About() {
    CAboutDialog box(this);
    box.exec();
}

// Associations are looked up again on each press and live only as long as the viewer that uses
// them.
void CMainDialog::Help() {
    const std::unique_ptr<Associations> associations = desktopAssociations();
    FileViewer viewer(*associations, this);
    viewer.openHelp(installedHelpPage());
}

// Sets a default log file name only when none is set, so pressing the keys again changes nothing.
void CMainDialog::TrafficLogCommand() {
    if (net::TrafficLogName().empty()) {
        net::SetTrafficLogName("txrxlog.log");
    }
}

// Returns whether the key is claimed, and the filter then swallows it. A command runs only on
// KeyPress; ShortcutOverride only claims the key, so no shortcut takes it first. Escape and F1 are
// claimed with no command, so Escape does not close the dialog.
bool CMainDialog::handleKey(int key, Qt::KeyboardModifiers modifiers, bool press) {
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (labelEditing_) {
        // While a label is edited only these are taken; they do nothing.
        return (modifiers == Qt::NoModifier && (key == Qt::Key_Escape || enter)) ||
               (key == Qt::Key_F12 &&
                modifiers == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier));
    }
    std::function<void()> command;
    bool matched = false;
    if (modifiers == Qt::NoModifier) {
        if (key == Qt::Key_Delete) {
            command = [this] { emit deleteItemRequested(); };
        } else if (enter) {
            command = [this] { emit viewItemRequested(); };
        }
        matched = command || key == Qt::Key_Escape || key == Qt::Key_F1;
    } else if (modifiers == Qt::ShiftModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
        command = key == Qt::Key_Up ? std::function<void()>([this] { emit moveItemUpRequested(); })
                                    : std::function<void()>([this] { emit moveItemDownRequested(); });
        matched = true;
    } else if (key == Qt::Key_F12 && (modifiers == (Qt::ControlModifier | Qt::AltModifier) ||
                                      modifiers == (Qt::ControlModifier | Qt::ShiftModifier))) {
        command = [this] { TrafficLogCommand(); };
        matched = true;
    }
    if (matched && press && command) {
        command();
    }
    return matched;
}

bool CMainDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // The filter sees events for the whole application, so only keys sent to widgets inside
        // this window are handled.
        if (widget && widget->window() == this) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Keypad Enter carries KeypadModifier; masking it lets Enter match as NoModifier, like
            // Return.
            const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
            if (handleKey(key->key(), modifiers, event->type() == QEvent::KeyPress)) {
                event->accept();
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}

// A reject goes through close, so closeEvent's confirmation and saving run instead of the dialog
// only hiding.
void CMainDialog::reject() { close(); }

// Closing during a run needs the user's consent; Running is then cleared under RunLock. Placement
// and configuration are saved on every accepted close, with or without a run.
bool CMainDialog::confirmClose() {
    if (state_.Running == 1) {
        if (!prompts().question(this, QStringLiteral("Closing Quillmoor"),
                                QStringLiteral("Article Download is still in progress.\n"
                                               "Do you really want to close Quillmoor?"))) {
            return false;
        }
        animation_.stop();
        if (trayShown()) {
            tray_->showProgramPicture();
        }
        state_.RunLock.acquire();
        state_.Running = 0;
        state_.RunLock.release();
    }
    savePlacement();
    writeConfigurationNow();
    return true;
}

void CMainDialog::closeEvent(QCloseEvent* event) {
    if (confirmClose()) {
        event->accept();
    } else {
        event->ignore();
    }
}

void CMainDialog::placeTree() {
    if (!tree_) {
        return;
    }
    // The tree keeps its top-left corner; its right and bottom edges stay inside the window's
    // outer rectangle, frame included.
    const QRect outer = frameGeometry();
    // Until the window is shown, the corner is the window position plus the tree's offset, instead
    // of a mapped point.
    const QPoint corner = isVisible() ? tree_->mapToGlobal(QPoint(0, 0)) : pos() + tree_->pos();
    const int width = outer.x() + outer.width() - kTreeInset - corner.x();
    const int height = outer.y() + outer.height() - kTreeInset - corner.y();
    // An outer right edge at 1000 with the tree's corner at x 300 gives a width of 700 -
    // kTreeInset; negative sizes are clamped to 0.
    tree_->resize(std::max(0, width), std::max(0, height));
}

void CMainDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    placeTree();
    // Outside minimised and maximised states the program icon returns, replacing any frame tick
    // set while the window was minimised.
    if (!isMinimized() && !isMaximized()) {
        setWindowIcon(icon_);
    }
}

void CMainDialog::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    placeTree();  // the frame's size is known only once the window is placed
}

void CMainDialog::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::WindowStateChange) {
        return;
    }
    if (isMinimized()) {
        // With HideOnMin, the window is hidden only when the tray reports that it hides windows on
        // minimise.
        if (settings_.HideOnMin && tray_->hidesWindowWhenMinimised()) {
            // Hidden once the minimise has settled, so the desktop keeps no stale frame.
            QMetaObject::invokeMethod(this, &QWidget::hide, Qt::QueuedConnection);
        }
    } else if (!isMaximized()) {
        setWindowIcon(icon_);
        // With HideOnMin, a window restored from a minimised state is also raised and given focus.
        if (settings_.HideOnMin) {
            raise();
            activateWindow();
        }
    }
}

void CMainDialog::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    menu.addAction(QStringLiteral("&About Quillmoor"), this, &CMainDialog::About);
    menu.exec(event->globalPos());
}

// Placement is applied only when all six keys are stored; any missing key (read as -1) keeps the
// size buildWindow set.
void CMainDialog::restorePlacement() {
    const std::unique_ptr<QSettings> profile = privateProfile();
    profile->beginGroup(QStringLiteral("Version 0.01a"));
    int values[6];
    const char* keys[6] = {"flags", "showCmd", "x1", "y1", "x2", "y2"};
    for (int i = 0; i < 6; ++i) {
        values[i] = profile->value(QString::fromUtf8(keys[i]), -1).toInt();
        if (values[i] == -1) {
            return;
        }
    }
    const QRect screenArea = screen() ? screen()->geometry() : QRect(0, 0, 1024, 768);
    const int icon = style()->pixelMetric(QStyle::PM_LargeIconSize);
    // Left and top are clamped so that an icon-sized corner stays inside the screen's size; x1 of
    // 5000 on a 1920-wide screen with 32-pixel icons gives 1888. Width and height come from x2 -
    // left and y2 - top, but never below the minimum size.
    const int left = std::min(values[2], screenArea.width() - icon);
    const int top = std::min(values[3], screenArea.height() - icon);
    setGeometry(left, top, std::max(values[4] - left, minimumWidth()),
                std::max(values[5] - top, minimumHeight()));
    // showCmd 3 restores the window maximised and 2, 6 or 7 minimised; any other value leaves it
    // normal.
    if (values[1] == 3) {
        setWindowState(Qt::WindowMaximized);
    } else if (values[1] == 2 || values[1] == 6 || values[1] == 7) {
        setWindowState(Qt::WindowMinimized);
    }
}

// Stores the normal, unmaximised rectangle as two corners, so restorePlacement rebuilds the same
// geometry. showCmd records 3 for maximised, 2 for minimised and 1 otherwise, and flags is written
// as 0.
void CMainDialog::savePlacement() {
    QRect normal = normalGeometry();
    if (!normal.isValid()) {
        normal = geometry();
    }
    const int showCmd = isMaximized() ? 3 : isMinimized() ? 2 : 1;
    const std::unique_ptr<QSettings> profile = privateProfile();
    profile->beginGroup(QStringLiteral("Version 0.01a"));
    profile->setValue(QStringLiteral("flags"), 0);
    profile->setValue(QStringLiteral("showCmd"), showCmd);
    profile->setValue(QStringLiteral("x1"), normal.left());
    profile->setValue(QStringLiteral("y1"), normal.top());
    profile->setValue(QStringLiteral("x2"), normal.left() + normal.width());
    profile->setValue(QStringLiteral("y2"), normal.top() + normal.height());
}

}  // namespace quillmoor::ui
