/*
 * Assembles the control window from its form and panes, and passes the calls of menus and other
 * input on to the hub's gate, settings model and preset controller. Construction builds the panes
 * first, then menus and preview, then sets the compact view and finally restores the stored state.
 * Camera selections go through the error router, whose failures reach the notice line or the
 * status bar depending on their origin. Methods that only show a view are kept apart from the
 * slots that also store the choice, so that starting up does not overwrite the settings.
 */
#include "ui/mainwindow.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "preview/boundingboxsettings.h"
#include "preview/previewwin.h"
#include "ui/aboutus.h"
#include "ui/appmessage.h"
#include "ui/cameraerrorrouter.h"
#include "ui/cameraselectpane.h"
#include "ui/exposurepane.h"
#include "ui/helpwin.h"
#include "ui/hotkeyhelp.h"
#include "ui/imagepane.h"
#include "ui/multicameras.h"
#include "ui/noticebar.h"
#include "ui/pantiltlimitdlg.h"
#include "ui/presetpane.h"
#include "ui/presetsettingdlg.h"
#include "ui/ptzpane.h"
#include "ui/speedpane.h"
#include "ui/statusbarpane.h"
#include "ui/tallydialog.h"
#include "ui/webserversettings.h"
#include "ui/xboxhelp.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QFileDialog>

MainWindow::MainWindow(CameraHub* hub, QWidget* parent)
    : QMainWindow(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Camvela App") + tr(" - ") + QStringLiteral("v" CAMVELA_VERSION));
    // Must come first: it creates the camera pane, status pane, notice and error router that later
    // steps and showNotice use through plain pointers.
    setupPanes();
    setupMenuBar();
    setupPreview();
    // A failed Start in the preview, or a map action there, answers in this window's notice.
    connect(previewWin, &PreviewWin::noticeRequested, this, [this](const QString& text) { showNotice(text); });
    loadMultiCameraNames();
    const Qt::WindowFlags ownedDialogFlags
        = Qt::Dialog | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    helpWin = new HelpWin(this);
    // Replaces the flags HelpWin set in its own constructor, adding the minimize and maximize
    // buttons.
    helpWin->setWindowFlags(ownedDialogFlags);
    presetSettingDlg = new PresetSettingDlg(m_hub, this);
    presetSettingDlg->setWindowFlags(ownedDialogFlags);
    // currentWinStatus starts at 1, so this call passes its guard, hides the right panel and
    // leaves 0. restoreWindowState then relies on that 0 to be able to switch to the advanced
    // view.
    showCompactView();
    restoreWindowState();
}

MainWindow::~MainWindow()
{
    // Deleted in the destructor's body, while the window's other members still exist. Either
    // pointer may be null, as delete then does nothing.
    delete boundingBoxSettingsWin;
    delete previewWin;
}

void MainWindow::setupPanes()
{
    // Compact view: the logo row, camera selection, then the pad and the presets in the "CONTROL"
    // group. The advanced view adds the right-hand column: speeds, exposure, image.
    m_cameraPane = new CameraSelectPane(m_hub, ui->leftPanel);
    // Inserting at the group's own index puts the pane directly above it: with the group at index
    // 1, the pane takes 1 and the group moves to 2.
    ui->leftColumn->insertWidget(ui->leftColumn->indexOf(ui->groupBox_2), m_cameraPane);
    m_ptzPane = new PtzPane(m_hub, ui->groupBox_2);
    m_presetPane = new PresetPane(m_hub, ui->groupBox_2);
    ui->controlLayout->addWidget(m_ptzPane);
    ui->controlLayout->addWidget(m_presetPane);
    // The focus boxes share the row of the preset modes, on its right.
    m_presetPane->addToModeRow(m_ptzPane->focusBoxes());

    m_speedPane = new SpeedPane(m_hub, ui->rightPanel);
    m_exposurePane = new ExposurePane(m_hub, ui->rightPanel);
    m_imagePane = new ImagePane(m_hub, ui->rightPanel);
    // Speeds go to row 0, exposure to 1 and image to 2, so anything the form already placed in the
    // column moves below them.
    int row = 0;
    for (QWidget* pane : {static_cast<QWidget*>(m_speedPane), static_cast<QWidget*>(m_exposurePane),
                          static_cast<QWidget*>(m_imagePane)})
        ui->rightColumn->insertWidget(row++, pane);

    m_statusPane = new StatusBarPane(m_hub, this);
    // The main window takes ownership of the pane as its status bar. The router on the next line
    // needs the pane, so the pane is made first.
    setStatusBar(m_statusPane);
    m_errors = new CameraErrorRouter(m_hub, m_statusPane, this);
    // A click in the pane counts as Desktop, so its failure appears in the notice; onSwitchCamera
    // passes Background for the same call.
    connect(m_cameraPane, &CameraSelectPane::cameraClicked, m_errors,
            [this](int cameraNum) { m_errors->selectCamera(cameraNum, CameraErrorRouter::Origin::Desktop); });

    // At the foot of the left column, just above the status bar: it pushes nothing that is already
    // on screen (the pad stays where the operator's hand is) and covers nothing.
    m_notice = new NoticeBar(ui->leftPanel);
    ui->leftColumn->addWidget(m_notice);
    // A notice is raised by the router and taken down again by it once the camera concerned has
    // recovered.
    connect(m_errors, &CameraErrorRouter::noticeRequested, m_notice, &NoticeBar::showNotice);
    connect(m_errors, &CameraErrorRouter::cameraRecovered, m_notice, &NoticeBar::dismissFor);
    setAppMessageNotice(m_notice);
}

void MainWindow::showNotice(const QString& text, int cameraNum)
{
    qCWarning(lcApp).noquote() << text;
    m_notice->showNotice(text, cameraNum);
}

void MainWindow::restoreWindowState()
{
    // Without settings the window stays in the compact view the constructor has just set.
    AppSettings* settings = m_hub->settings();
    if (!settings)
        return;
    // Calls the plain view method, not the clicked slot, since the value is already stored.
    if (settings->getWindowView() == 1)
        showAdvancedView();
    const bool statusBarShown = settings->getStatusBarShown();
    // setChecked does not emit triggered, so onStatusBarToggle does not run and nothing is written
    // back. The pane's visibility therefore has to be set separately.
    ui->actionStatusBar->setChecked(statusBarShown);
    m_statusPane->setVisible(statusBarShown);
    if (settings->getPreviewShown()) {
        ui->actionPreviewWindow->setChecked(true);
        openPreview();
    }
}

void MainWindow::setupMenuBar()
{
    connect(ui->actionCompactMode, &QAction::triggered, this, &MainWindow::onCompactViewClicked);
    connect(ui->actionAdvancedMode, &QAction::triggered, this, &MainWindow::onAdvancedViewClicked);
    connect(ui->actionStatusBar, &QAction::triggered, this, &MainWindow::onStatusBarToggle);
    connect(ui->actionPanTiltLimitSetting, &QAction::triggered, this, &MainWindow::onPanTiltLimitSettingClicked);
    connect(ui->actionMultiCameras, &QAction::triggered, this, &MainWindow::onMultiCameraClicked);
    connect(ui->actionSnapshotPath, &QAction::triggered, this, &MainWindow::onSnapshotPathClicked);
    connect(ui->actionAboutUs, &QAction::triggered, this, &MainWindow::onAboutUsClicked);
    connect(ui->actionXboxHelp, &QAction::triggered, this, &MainWindow::onXboxHelpClicked);
    connect(ui->actionHotKeyHelp, &QAction::triggered, this, &MainWindow::onHotkeyHelpClicked);
    connect(ui->actionHelp, &QAction::triggered, this, &MainWindow::onHelpClicked);
    connect(ui->actionPresetSetting, &QAction::triggered, this, &MainWindow::onPresetSettingDlgClicked);
    connect(ui->actionWebServerSetting, &QAction::triggered, this, &MainWindow::onWebServerSettingsClicked);
    connect(ui->actionJoyStick, &QAction::triggered, this, &MainWindow::onJoyStickClicked);
    connect(ui->actionOscControl, &QAction::triggered, this, &MainWindow::oscSettingsRequested);
    // Through the event loop, so the settings and passwords still being written are not lost.
    connect(ui->actionExit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

void MainWindow::loadMultiCameraNames() { m_cameraPane->loadCameraNames(); }

void MainWindow::setTallyControl(AppSettings* settings, ObsWrapper* obs, VMixWrapper* vmix,
                                 std::function<void()> changed)
{
    auto* action = new QAction(tr("Tally..."), this);
    action->setObjectName(QStringLiteral("actionTally"));
    // Call this once, as each call adds another entry. setWatchControl inserts at the same place,
    // directly before the preset entry, so the one called later ends up closer to it.
    ui->menuMenu->insertAction(ui->actionPresetSetting, action);
    // The pointers are captured as they are, so settings, obs and vmix must outlive the menu
    // entry. The dialog is built anew for each opening, and an empty changed is skipped.
    connect(action, &QAction::triggered, this, [this, settings, obs, vmix, changed] {
        TallyDialog dialog(m_hub, settings, obs, vmix, this);
        if (dialog.exec() == QDialog::Accepted && changed)
            changed();
    });
}

void MainWindow::setWatchControl(AppSettings* settings)
{
    auto* action = new QAction(tr("Watch All Cameras"), this);
    action->setObjectName(QStringLiteral("actionWatchAllCameras"));
    action->setCheckable(true);
    // Needs settings that are not null. The stored state is set before toggled is connected, so
    // loading it neither writes the setting nor updates the hub.
    action->setChecked(settings->getWatchAllCameras());
    action->setToolTip(tr("Keep a link to every camera, so each button's light shows whether it answers"));
    ui->menuMenu->insertAction(ui->actionPresetSetting, action);
    connect(action, &QAction::toggled, this, [this, settings](bool on) {
        // Stored first, so that the new value is already in place when the hub updates its links.
        settings->setWatchAllCameras(on);
        m_hub->updateWatching();
    });
}

CameraWrapper* MainWindow::getCurrentCam() const { return m_hub->currentCamera(); }

void MainWindow::setCurrentCam(CameraWrapper* cam) { m_hub->setCurrentCamera(cam); }

bool MainWindow::isCameraConnected() const { return m_hub->isConnected(); }

bool MainWindow::log(const QString& message) { return m_hub->log(message); }

// Numbers outside 1 to 4, such as 0 or 5, are ignored without a message. A failed selection goes
// to the status line, because it did not come from a click in this window.
void MainWindow::onSwitchCamera(int cameraNum)
{
    // The controller has four camera buttons.
    if (cameraNum >= 1 && cameraNum <= 4)
        m_errors->selectCamera(cameraNum, CameraErrorRouter::Origin::Background);
}

// This and the moves below pass the speed on unchanged and marked as Desktop. Nothing is checked
// here, neither range nor connection; that is left to the gate.
void MainWindow::moveTop(int speed) { m_hub->gate()->moveTop(CameraHub::Origin::Desktop, speed); }

void MainWindow::moveBottom(int speed) { m_hub->gate()->moveBottom(CameraHub::Origin::Desktop, speed); }

void MainWindow::moveLeft(int speed) { m_hub->gate()->moveLeft(CameraHub::Origin::Desktop, speed); }

void MainWindow::moveRight(int speed) { m_hub->gate()->moveRight(CameraHub::Origin::Desktop, speed); }

void MainWindow::moveHome() { m_hub->gate()->moveHome(CameraHub::Origin::Desktop); }

void MainWindow::zoomIn(int speed) { m_hub->gate()->zoomIn(CameraHub::Origin::Desktop, speed); }

void MainWindow::zoomOut(int speed) { m_hub->gate()->zoomOut(CameraHub::Origin::Desktop, speed); }

void MainWindow::focusIn(int speed) { m_hub->gate()->focusIn(CameraHub::Origin::Desktop, speed); }

void MainWindow::focusOut(int speed) { m_hub->gate()->focusOut(CameraHub::Origin::Desktop, speed); }

void MainWindow::setCameraPresetCallSpeed(int speed) { m_hub->settingsModel()->setCameraPresetCallSpeed(speed); }

void MainWindow::onStopMoving() { m_hub->gate()->stopMoving(); }

void MainWindow::setAutoFocus(bool on)
{
    // Like a click on the box, but only while a camera is connected.
    if (m_hub->isConnected())
        m_hub->settingsModel()->setAutoFocus(on);
}

// Uses the same model step as ImagePane::stepSlider, but without needing a slider to choose it.
void MainWindow::onLuminanceChangeTriggered(bool increase) { m_hub->settingsModel()->stepLuminance(increase); }

void MainWindow::onHueChangeTriggered(bool increase) { m_hub->settingsModel()->stepHue(increase); }

void MainWindow::setPreset(int presetNum, const QString& title) { m_hub->presets()->setPreset(presetNum, title); }

void MainWindow::recallPreset(int presetNum) { m_hub->presets()->recallPreset(presetNum); }

void MainWindow::loadPresetSettings(int presetNum, int step) { m_hub->presets()->loadPresetSettings(presetNum, step); }

void MainWindow::removePresetSettings(int presetNum) { m_hub->presets()->removePresetSettings(presetNum); }

void MainWindow::loadPresetTitleByCamera() { m_presetPane->loadPresetTitleByCamera(); }

bool MainWindow::didNewImgDownloaded() const { return m_hub->didNewImgDownloaded(); }

void MainWindow::setNewImgDownloaded(bool value) { m_hub->setNewImgDownloaded(value); }

// Views

void MainWindow::showCompactView()
{
    // Acts only when coming from the advanced view, so a repeated call does not resize the window.
    if (currentWinStatus != 1)
        return;
    ui->rightPanel->hide();
    m_statusPane->setReadingsVisible(false);
    // Comes after the panel is hidden, because adjustSize measures only what is visible.
    adjustSize();
    currentWinStatus = 0;
}

void MainWindow::showAdvancedView()
{
    if (currentWinStatus != 0)
        return;
    ui->rightPanel->show();
    m_statusPane->setReadingsVisible(true);
    adjustSize();
    currentWinStatus = 1;
}

void MainWindow::setWindowSize(int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    adjustSize();
}

void MainWindow::onCompactViewClicked()
{
    // The constructor calls showCompactView directly for a reason: storing 0 there would wipe out
    // a saved advanced view before restoreWindowState reads it.
    showCompactView();
    if (AppSettings* settings = m_hub->settings())
        settings->setWindowView(0);
}

void MainWindow::onAdvancedViewClicked()
{
    showAdvancedView();
    // restoreWindowState looks for this 1 at the next start. Without settings the view still
    // changes but is not remembered.
    if (AppSettings* settings = m_hub->settings())
        settings->setWindowView(1);
}

void MainWindow::onStatusBarToggle()
{
    // triggered arrives after the action has changed its tick, so this is already the new state.
    const bool shown = ui->actionStatusBar->isChecked();
    m_statusPane->setVisible(shown);
    if (AppSettings* settings = m_hub->settings())
        settings->setStatusBarShown(shown);
}

void MainWindow::onPanTiltLimitSettingClicked()
{
    // Checked before the dialog is built, so without a camera the operator gets only the notice.
    if (!m_hub->isConnected()) {
        showNotice(tr("No camera connected — choose a camera and wait for its light to turn green"));
        return;
    }
    PanTiltLimitDlg dlg(m_hub, this);
    dlg.exec();
}

// Dialogs

void MainWindow::onMultiCameraClicked()
{
    // Asked afresh each time the dialog opens: USB cameras come and go.
    MultiCameras dlg(m_hub, m_listUsbDevices ? m_listUsbDevices() : QStringList());
    // Without a USB lister the dialog gets an empty list. Cancelling emits nothing, so the cameras
    // are not rebuilt.
    if (dlg.exec() == QDialog::Accepted)
        emit cameraListSaved();
}

void MainWindow::onSnapshotPathClicked()
{
    AppSettings* settings = m_hub->settings();
    if (!settings)
        return;
    // Also the value stored when the dialog is cancelled, so it has to be a usable folder by then.
    QString folder = settings->getSnapshotPath();
    if (folder.isEmpty())
        folder = AppSettings::downloadsFolder();
    QFileDialog dialog(this, tr("Choose a path to save snapshot"), folder);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Qt's own dialog takes the window's dark backgrounds; its labels must be light to be read.
    dialog.setStyleSheet(QStringLiteral("QLabel{color:#ffffff;}"));
    QString chosen;
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        chosen = dialog.selectedFiles().constFirst();
    // Cancelling keeps the earlier folder. If none was stored, it stores the downloads folder, so
    // the path is no longer empty after the first opening.
    settings->setSnapshotPath(chosen.isEmpty() ? folder : chosen);
}

void MainWindow::onAboutUsClicked()
{
    // Lives only for this call: exec returns when the dialog is closed, and the dialog is then
    // destroyed. The two help dialogs below work the same way.
    AboutUs dlg;
    dlg.exec();
}

void MainWindow::onXboxHelpClicked()
{
    XBoxHelp dlg;
    dlg.exec();
}

void MainWindow::onHotkeyHelpClicked()
{
    HotkeyHelp dlg;
    dlg.exec();
}

// show returns at once and the dialog is kept, so closing it only hides it until the next call.
// The preset settings dialog is handled alike.
void MainWindow::onHelpClicked() { helpWin->show(); }

void MainWindow::onPresetSettingDlgClicked() { presetSettingDlg->show(); }

void MainWindow::setWebServiceControl(AppSettings* settings, WebServiceControl* services)
{
    // Only the pointers are kept, so both objects must outlive their use here. Until both are set,
    // the menu entry does nothing.
    m_webSettings = settings;
    m_webServices = services;
}

void MainWindow::onWebServerSettingsClicked()
{
    if (!m_webSettings || !m_webServices)
        return;
    WebServerSettings dialog(m_webSettings, m_webServices);
    dialog.exec();
}

void MainWindow::onJoyStickClicked() { emit joystickSettingsRequested(); }
