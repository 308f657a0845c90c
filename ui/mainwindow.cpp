#include "ui/mainwindow.h"

#include "app/appsettings.h"
#include "app/camvelaapp.h"
#include "base/logcategories.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "ui/applog.h"
#include "ui/controlrules.h"
#include "ui/texttables.h"
#include "ui_mainwindow.h"

#include <QLabel>
#include <QStatusBar>

#include <cstdlib>

int startFlag = 2;
int sliderFreq = 0;

namespace {

const QString IdleButtonStyle = QStringLiteral(
    "QPushButton{background : grey;padding : 5px;border-radius : 3px;}QPushButton:pressed{background : "
    "#474747;}QPushButton:hover{background : #c9c9c9;}");
const QString SelectedButtonStyle = QStringLiteral(
    "QPushButton{background : #4f4f4f;padding : 5px;border-radius : 3px;}QPushButton:pressed{background : "
    "#474747;}QPushButton:hover{background : #c9c9c9;}");

constexpr int CameraButtonCount = 8;
constexpr int CameraNameLength = 10;
constexpr int PicturePresetCount = 6;
constexpr int OnePushIndex = 3;

QString banner(const QString& word) { return QString(35, QLatin1Char('-')) + word + QString(36, QLatin1Char('-')); }

QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

void setIndexInRange(QComboBox* combo, int index)
{
    // A value the list does not hold leaves the combo as it is rather than blank.
    if (index >= 0 && index < combo->count())
        combo->setCurrentIndex(index);
}

void setValueInRange(QSlider* slider, int value)
{
    if (value >= slider->minimum() && value <= slider->maximum())
        slider->setValue(value);
}

} // namespace

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    setWindowTitle(tr("Camvela App") + tr(" - ") + tr("v1.4"));
    connectSignals();
    initUi();
    setupMenuBar();
    setupStatusBar();
    loadMultiCameraNames();
    cameraConnected = false;
    currentCam = nullptr;
    showCompactView();
}

MainWindow::~MainWindow() = default;

// Setup

void MainWindow::connectSignals()
{
    using Slot = void (MainWindow::*)();
    const std::pair<QPushButton*, Slot> moves[] = {
        {ui->MoveLeft, &MainWindow::onMoveLeft},
        {ui->MoveRight, &MainWindow::onMoveRight},
        {ui->MoveTop, &MainWindow::onMoveTop},
        {ui->MoveBottom, &MainWindow::onMoveBottom},
        {ui->angleUpLeft, &MainWindow::onAngleUpLeft},
        {ui->angleUpRight, &MainWindow::onAngleUpRight},
        {ui->angleDownLeft, &MainWindow::onAngleDownLeft},
        {ui->angleDownRight, &MainWindow::onAngleDownRight},
    };
    for (const auto& [button, slot] : moves) {
        connect(button, &QPushButton::pressed, this, slot);
        connect(button, &QPushButton::released, this, &MainWindow::onStopMoving);
    }
    connect(ui->MoveHome, &QPushButton::pressed, this, &MainWindow::onMoveHome);
    connect(ui->ZoomIn, &QPushButton::pressed, this, &MainWindow::onZoomIn);
    connect(ui->ZoomOut, &QPushButton::pressed, this, &MainWindow::onZoomOut);
    connect(ui->ZoomIn, &QPushButton::released, this, &MainWindow::onStopZooming);
    connect(ui->ZoomOut, &QPushButton::released, this, &MainWindow::onStopZooming);
    connect(ui->focusIn, &QPushButton::pressed, this, &MainWindow::onFocusIn);
    connect(ui->focusOut, &QPushButton::pressed, this, &MainWindow::onFocusOut);
    connect(ui->focusIn, &QPushButton::released, this, &MainWindow::onStopFocusing);
    connect(ui->focusOut, &QPushButton::released, this, &MainWindow::onStopFocusing);
    connect(ui->lockFocus, &QCheckBox::pressed, this, &MainWindow::onFocusLockClicked);
    connect(ui->autoFocus, &QCheckBox::clicked, this, &MainWindow::onAutoFocusChanged);

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    connect(ui->panTiltLock, &QCheckBox::stateChanged, this, &MainWindow::onPanTiltLockClicked);
    connect(ui->panSpeed, indexChanged, this, &MainWindow::onPanSpeedChanged);
    connect(ui->tiltSpeed, indexChanged, this, &MainWindow::onTiltSpeedChanged);
    connect(ui->zoomSpeed, indexChanged, this, &MainWindow::onZoomSpeedChanged);
    connect(ui->focusSpeed, indexChanged, this, &MainWindow::onFocusSpeedChanged);
    connect(ui->applyPresetSpeedBtn, &QPushButton::clicked, this, &MainWindow::onSetPresetSpeedBtnClicked);
    connect(ui->syncOnBtn, &QPushButton::clicked, this, &MainWindow::onMotionSyncOnClicked);
    connect(ui->syncOffBtn, &QPushButton::clicked, this, &MainWindow::onMotionSyncOffClicked);

    const Slot cameraSlots[CameraButtonCount] = {
        &MainWindow::onCam1Clicked, &MainWindow::onCam2Clicked, &MainWindow::onCam3Clicked, &MainWindow::onCam4Clicked,
        &MainWindow::onCam5Clicked, &MainWindow::onCam6Clicked, &MainWindow::onCam7Clicked, &MainWindow::onCam8Clicked,
    };
    for (int i = 0; i < CameraButtonCount; ++i)
        connect(cameraButton(i + 1), &QPushButton::clicked, this, cameraSlots[i]);

    connect(ui->aeModeSelect, indexChanged, this, &MainWindow::onAeModeSelected);
    connect(ui->shutterUp, &QPushButton::clicked, this, &MainWindow::onShutterUpClicked);
    connect(ui->shutterDown, &QPushButton::clicked, this, &MainWindow::onShutterDownClicked);
    connect(ui->shutterCombo, indexChanged, this, &MainWindow::onShutterComboChanged);
    connect(ui->irisUp, &QPushButton::clicked, this, &MainWindow::onIrisUpClicked);
    connect(ui->irisDown, &QPushButton::clicked, this, &MainWindow::onIrisDownClicked);
    connect(ui->irisCombo, indexChanged, this, &MainWindow::onIrisComboChanged);
    connect(ui->brightUp, &QPushButton::clicked, this, &MainWindow::onBrightUpClicked);
    connect(ui->brightDown, &QPushButton::clicked, this, &MainWindow::onBrightDownClicked);
    connect(ui->brightCombo, indexChanged, this, &MainWindow::onBrightComboChanged);
    connect(ui->lowLightBtn, &QPushButton::clicked, this, &MainWindow::onLowLightBtnClicked);
    connect(ui->sportsDayBtn, &QPushButton::clicked, this, &MainWindow::onSportsDayBtnClicked);
    connect(ui->sportsNightBtn, &QPushButton::clicked, this, &MainWindow::onSportsNightBtnClicked);
    connect(ui->luminanceSlider, &QSlider::valueChanged, this, &MainWindow::onLuminanceSliderMoved);
    connect(ui->contrastSlider, &QSlider::valueChanged, this, &MainWindow::onContrastSliderMoved);
    connect(ui->hueSlider, &QSlider::valueChanged, this, &MainWindow::onHueSliderMoved);
    connect(ui->wbCombo, indexChanged, this, &MainWindow::onWBModeSelected);
    connect(ui->onePushTriggerBtn, &QPushButton::clicked, this, &MainWindow::onOnePushTriggerBtnClicked);
    connect(ui->osdMenuBtn, &QPushButton::clicked, this, &MainWindow::onOsdMenuClicked);
    connect(ui->osdEnterBtn, &QPushButton::clicked, this, &MainWindow::onOsdEnterClicked);
    connect(ui->osdBackBtn, &QPushButton::clicked, this, &MainWindow::onOsdBackClicked);
    connect(ui->imgFlipBtn, &QCheckBox::clicked, this, &MainWindow::onImageFlip);
    connect(ui->imgMirrorBtn, &QCheckBox::clicked, this, &MainWindow::onImageMirror);
}

void MainWindow::initUi()
{
    ui->onePushTriggerBtn->setEnabled(false);

    ui->panSpeed->addItems(numbers(1, 24));
    ui->panSpeed->setCurrentIndex(4);
    ui->tiltSpeed->addItems(numbers(1, 20));
    ui->tiltSpeed->setCurrentIndex(4);
    ui->zoomSpeed->addItems(numbers(0, 7));
    ui->zoomSpeed->setCurrentIndex(5);
    ui->focusSpeed->addItems(numbers(0, 7));
    ui->focusSpeed->setCurrentIndex(5);
    ui->presetSpeed->addItems(numbers(1, 24));
    ui->presetSpeed->setCurrentIndex(0);

    ui->aeModeSelect->addItems(aeModes);
    ui->shutterCombo->addItems(shutters);
    ui->irisCombo->addItems(irises);
    ui->brightCombo->addItems(brightnessLevels);
    ui->wbCombo->addItems(wbModes);
}

void MainWindow::setupMenuBar()
{
    connect(ui->actionCompactMode, &QAction::triggered, this, &MainWindow::onCompactViewClicked);
    connect(ui->actionAdvancedMode, &QAction::triggered, this, &MainWindow::onAdvancedViewClicked);
    connect(ui->actionStatusBar, &QAction::triggered, this, &MainWindow::onStatusBarToggle);
    connect(ui->actionPanTiltLimitSetting, &QAction::triggered, this, &MainWindow::onPanTiltLimitSettingClicked);
    // At once: no window is closed and no camera is told first.
    connect(ui->actionExit, &QAction::triggered, this, [] { std::exit(0); });
}

void MainWindow::setupStatusBar()
{
    const struct
    {
        QLabel** label;
        const char* name;
        const char* text;
        int stretch;
    } labels[] = {
        {&panStatus, "panStatus", "Pan", 1},
        {&tiltStatus, "tiltStatus", "Tilt", 1},
        {&zoomStatus, "zoomStatus", "Zoom", 1},
        {&focusStatus, "focusStatus", "Focus", 1},
        {&shutterStatus, "shutterStatus", "Shutter", 1},
        {&irisStatus, "irisStatus", "Iris", 1},
        {&brightStatus, "brightStatus", "Bright", 1},
        {&devNameLabel, "devNameLabel", "Device Name", 2},
        {&serialNum, "serialNum", "Serial Number", 1},
        {&onlineStatus, "onlineStatus", "Disconnected", 1},
    };
    for (const auto& entry : labels) {
        auto* label = new QLabel(QString::fromLatin1(entry.text), ui->statusBar);
        label->setObjectName(QString::fromLatin1(entry.name));
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        ui->statusBar->addPermanentWidget(label, entry.stretch);
        *entry.label = label;
    }
    ui->statusBar->hide();
}

void MainWindow::loadMultiCameraNames()
{
    const QList<CameraWrapper*> cameras = camvelaApp() ? camvelaApp()->getCameraList() : QList<CameraWrapper*>();
    for (int i = 0; i < CameraButtonCount && i < cameras.size(); ++i)
        cameraButton(i + 1)->setText(cameras.at(i)->getCameraName().left(CameraNameLength));
}

// Helpers

CameraWrapper* MainWindow::getCurrentCam() const { return currentCam.data(); }

void MainWindow::setCurrentCam(CameraWrapper* cam) { currentCam = cam; }

CameraWrapper* MainWindow::reportingCamera() const { return qobject_cast<CameraWrapper*>(sender()); }

CameraWrapper* MainWindow::connectedCam() const { return cameraConnected ? currentCam.data() : nullptr; }

CameraWrapper* MainWindow::sendingCam() const { return startFlag == 1 ? nullptr : connectedCam(); }

AppSettings* MainWindow::settings() const { return camvelaApp() ? camvelaApp()->getAppSettings() : nullptr; }

QPushButton* MainWindow::cameraButton(int cameraNum) const
{
    QPushButton* const buttons[CameraButtonCount] = {
        ui->connectCam1, ui->connectCam2, ui->connectCam3, ui->connectCam4,
        ui->connectCam5, ui->connectCam6, ui->connectCam7, ui->connectCam8,
    };
    return buttons[cameraNum - 1];
}

QPushButton* MainWindow::presetButton(int presetNum) const
{
    QPushButton* const buttons[] = {
        ui->mem1, ui->mem2, ui->mem3, ui->mem4, ui->mem5, ui->mem6, ui->mem7, ui->mem8, ui->mem9,
    };
    return buttons[presetNum - 1];
}

int MainWindow::panSpeedValue() const { return ui->panSpeed->currentIndex() + 1; }

int MainWindow::tiltSpeedValue() const { return ui->tiltSpeed->currentIndex() + 1; }

int MainWindow::zoomSpeedValue() const { return ui->zoomSpeed->currentIndex(); }

int MainWindow::focusSpeedValue() const { return ui->focusSpeed->currentIndex(); }

void MainWindow::setFocusButtonsEnabled(bool enabled)
{
    ui->focusIn->setEnabled(enabled);
    ui->focusOut->setEnabled(enabled);
}

bool MainWindow::log(const QString& message) { return AppLog(AppLog::defaultPath()).append(message); }

// Camera selection

void MainWindow::setDefaultColor()
{
    for (int n = 1; n <= CameraButtonCount; ++n)
        cameraButton(n)->setStyleSheet(IdleButtonStyle);
}

void MainWindow::selectCamera(int cameraNum)
{
    setDefaultColor();
    cameraButton(cameraNum)->setStyleSheet(SelectedButtonStyle);

    if (CameraWrapper* previous = currentCam.data()) {
        previous->disconnectCamera();
        // A socket still flushing reports its disconnection later, possibly once this camera is
        // current again; the window lets go of it now and ignores that late report.
        if (cameraConnected && currentCam == previous)
            handleDisconnection();
    }

    const QList<CameraWrapper*> cameras = camvelaApp() ? camvelaApp()->getCameraList() : QList<CameraWrapper*>();
    currentCam = cameras.value(cameraNum - 1);
    if (currentCam)
        currentCam->connectCamera();
}

void MainWindow::onCam1Clicked() { selectCamera(1); }

void MainWindow::onCam2Clicked() { selectCamera(2); }

void MainWindow::onCam3Clicked() { selectCamera(3); }

void MainWindow::onCam4Clicked() { selectCamera(4); }

void MainWindow::onCam5Clicked() { selectCamera(5); }

void MainWindow::onCam6Clicked() { selectCamera(6); }

void MainWindow::onCam7Clicked() { selectCamera(7); }

void MainWindow::onCam8Clicked() { selectCamera(8); }

void MainWindow::onSwitchCamera(int cameraNum)
{
    // The controller has four camera buttons.
    if (cameraNum >= 1 && cameraNum <= 4)
        selectCamera(cameraNum);
}

// Camera reports

void MainWindow::onCameraConnected()
{
    CameraWrapper* reporter = reportingCamera();
    if ((reporter && reporter != currentCam) || !currentCam)
        return;
    log(banner(QStringLiteral("Connected")));
    cameraConnected = true;
    setFocusButtonsEnabled(false);
    startFlag = 0;
    loadSettings();
    onlineStatus->setText(tr("Connected"));
    devNameLabel->setText(currentCam->getDeviceName());
    serialNum->setText(currentCam->getSerialNumber());
}

void MainWindow::onCameraDisconnected()
{
    CameraWrapper* reporter = reportingCamera();
    // A camera given up on at selection reports after the window moved on.
    if ((reporter && reporter != currentCam) || !cameraConnected)
        return;
    handleDisconnection();
}

void MainWindow::handleDisconnection()
{
    log(banner(QStringLiteral("Disconnected")));
    cameraConnected = false;
    setFocusButtonsEnabled(false);
    currentCam = nullptr;
    startFlag = 2;
    onlineStatus->setText(tr("Disconnected"));
    devNameLabel->setText(tr("Device Name"));
    serialNum->setText(tr("Serial Number"));
}

void MainWindow::onCameraReadOneCycle()
{
    CameraWrapper* reporter = reportingCamera();
    if ((reporter && reporter != currentCam) || !cameraConnected)
        return;
    if (startFlag == 0)
        startFlag = 1;
}

void MainWindow::onCameraStatusUpdated()
{
    CameraWrapper* reporter = reportingCamera();
    if ((reporter && reporter != currentCam) || !cameraConnected)
        return;
    displayStatus();
}

void MainWindow::onCameraNameGetFinished()
{
    CameraWrapper* reporter = reportingCamera();
    if ((reporter && reporter != currentCam) || !connectedCam())
        return;
    devNameLabel->setText(currentCam->getDeviceName());
    serialNum->setText(currentCam->getSerialNumber());
}

void MainWindow::onCameraDownloadFinished(int presetNum)
{
    newImgDownloaded = true;
    if (presetNum < 1 || presetNum > PicturePresetCount || !currentCam)
        return;
    const QString path = getDownloadImagePath(currentCam->getCameraId(), presetNum);
    presetButton(presetNum)->setStyleSheet(QStringLiteral("QPushButton{\n\theight : 40px;\n\timage : url('") + path
                                           + QStringLiteral("');\n}"));
}

void MainWindow::displayStatus()
{
    CameraWrapper* cam = currentCam.data();
    if (!cam)
        return;
    using namespace ControlRules;
    panStatus->setText(positionText(QStringLiteral("Pan"), cam->panPosition));
    tiltStatus->setText(positionText(QStringLiteral("Tilt"), cam->tiltPosition));
    zoomStatus->setText(positionText(QStringLiteral("Zoom"), cam->zoomPosition));
    focusStatus->setText(positionText(QStringLiteral("Focus"), cam->focusPosition));
    irisStatus->setText(irisText(cam->iris));
    if (cam->shutter == 0)
        cam->shutter = 1;
    shutterStatus->setText(shutterText(cam->shutter));
    brightStatus->setText(brightText(cam->bright));

    if (startFlag != 1)
        return;
    // startFlag stays 1 while filling, so none of these changes is sent back to the camera.
    setValueInRange(ui->hueSlider, cam->hue);
    setValueInRange(ui->contrastSlider, cam->contrast);
    setValueInRange(ui->luminanceSlider, cam->luminance);
    if (const auto index = aeModeIndexFromCode(cam->aeMode))
        ui->aeModeSelect->setCurrentIndex(*index);
    setIndexInRange(ui->shutterCombo, cam->shutter - 1);
    setIndexInRange(ui->irisCombo, cam->iris);
    setIndexInRange(ui->brightCombo, cam->bright);
    if (const auto index = wbModeIndexFromCode(cam->wbMode))
        ui->wbCombo->setCurrentIndex(*index);
    ui->autoFocus->setChecked(cam->autoFocusOn);
    setFocusButtonsEnabled(!cam->autoFocusOn);
    startFlag = 2;
}

// Pan, tilt, zoom and focus

void MainWindow::onMoveLeft()
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveLeftOnce(panSpeedValue(), 0);
}

void MainWindow::onMoveRight()
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveRightOnce(panSpeedValue(), 0);
}

void MainWindow::onMoveTop()
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveTopOnce(0, tiltSpeedValue());
}

void MainWindow::onMoveBottom()
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveBottomOnce(0, tiltSpeedValue());
}

void MainWindow::onAngleUpLeft()
{
    if (CameraWrapper* cam = connectedCam())
        cam->angleUpLeft(panSpeedValue(), tiltSpeedValue());
}

void MainWindow::onAngleUpRight()
{
    if (CameraWrapper* cam = connectedCam())
        cam->angleUpRight(panSpeedValue(), tiltSpeedValue());
}

void MainWindow::onAngleDownLeft()
{
    if (CameraWrapper* cam = connectedCam())
        cam->angleDownLeft(panSpeedValue(), tiltSpeedValue());
}

void MainWindow::onAngleDownRight()
{
    if (CameraWrapper* cam = connectedCam())
        cam->angleDownRight(panSpeedValue(), tiltSpeedValue());
}

void MainWindow::onStopMoving()
{
    if (CameraWrapper* cam = connectedCam())
        cam->stopMoving(panSpeedValue(), tiltSpeedValue());
}

void MainWindow::onMoveHome() { moveHome(); }

void MainWindow::onZoomIn() { zoomIn(zoomSpeedValue()); }

void MainWindow::onZoomOut() { zoomOut(zoomSpeedValue()); }

void MainWindow::onStopZooming()
{
    if (CameraWrapper* cam = connectedCam())
        cam->stopZooming();
}

void MainWindow::onFocusIn() { focusIn(focusSpeedValue()); }

void MainWindow::onFocusOut() { focusOut(focusSpeedValue()); }

void MainWindow::onStopFocusing()
{
    if (CameraWrapper* cam = connectedCam())
        cam->stopFocusing();
}

void MainWindow::moveTop(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveTopOnce(0, speed);
}

void MainWindow::moveBottom(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveBottomOnce(0, speed);
}

void MainWindow::moveLeft(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveLeftOnce(speed, 0);
}

void MainWindow::moveRight(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveRightOnce(speed, 0);
}

void MainWindow::moveHome()
{
    if (CameraWrapper* cam = connectedCam())
        cam->moveHome();
}

void MainWindow::zoomIn(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->zoomInOnce(speed);
}

void MainWindow::zoomOut(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->zoomOutOnce(speed);
}

void MainWindow::focusIn(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->focusInOnce(speed);
}

void MainWindow::focusOut(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->focusOutOnce(speed);
}

void MainWindow::setCameraPresetCallSpeed(int speed)
{
    if (CameraWrapper* cam = connectedCam())
        cam->setCallPresetSpeed(speed);
}

void MainWindow::onFocusLockClicked()
{
    // Runs on press, before the box toggles: checked means the focus is locked now.
    CameraWrapper* cam = connectedCam();
    if (!cam)
        return;
    if (ui->lockFocus->isChecked()) {
        cam->setFocusLock(false);
        ui->autoFocus->setEnabled(true);
        setFocusButtonsEnabled(!cam->autoFocusOn);
    } else {
        cam->setFocusLock(true);
        ui->autoFocus->setEnabled(false);
        setFocusButtonsEnabled(false);
    }
}

void MainWindow::onAutoFocusChanged() { applyAutoFocus(ui->autoFocus->isChecked()); }

void MainWindow::setAutoFocus(bool on)
{
    if (!connectedCam())
        return;
    ui->autoFocus->setChecked(on);
    applyAutoFocus(on);
}

void MainWindow::applyAutoFocus(bool on)
{
    CameraWrapper* cam = sendingCam();
    if (!cam)
        return;
    setFocusButtonsEnabled(!on);
    cam->autoFocusChange(on);
}

void MainWindow::autoFocusClick() { ui->autoFocus->click(); }

void MainWindow::onPanTiltLockClicked()
{
    const bool locked = ui->panTiltLock->isChecked();
    if (locked) {
        ui->panSpeed->setCurrentIndex(ControlRules::LockedSpeedIndex);
        ui->tiltSpeed->setCurrentIndex(ControlRules::LockedSpeedIndex);
    }
    if (connectedCam() && settings())
        settings()->setPanTiltLockVal(currentCam->getCameraId(), locked);
}

void MainWindow::onPanSpeedChanged(int index)
{
    if (index < 0)
        return;
    if (ui->panTiltLock->isChecked()) {
        index = ControlRules::lockedSpeedIndex(index);
        // Setting the index a combo already shows emits nothing, which ends the coupling.
        ui->panSpeed->setCurrentIndex(index);
        ui->tiltSpeed->setCurrentIndex(index);
    }
    if (connectedCam() && settings())
        settings()->setPanSpeed(currentCam->getCameraId(), index);
}

void MainWindow::onTiltSpeedChanged(int index)
{
    if (index < 0)
        return;
    if (ui->panTiltLock->isChecked())
        ui->panSpeed->setCurrentIndex(index);
    if (connectedCam() && settings())
        settings()->setTiltSpeed(currentCam->getCameraId(), index);
}

void MainWindow::onZoomSpeedChanged(int index)
{
    if (index >= 0 && connectedCam() && settings())
        settings()->setZoomSpeed(currentCam->getCameraId(), index);
}

void MainWindow::onFocusSpeedChanged(int index)
{
    if (index >= 0 && connectedCam() && settings())
        settings()->setFocusSpeed(currentCam->getCameraId(), index);
}

void MainWindow::loadSettings()
{
    AppSettings* store = settings();
    if (!currentCam || !store)
        return;
    const QString id = currentCam->getCameraId();
    ui->panTiltLock->setChecked(store->getPanTiltLockVal(id));
    setIndexInRange(ui->panSpeed, store->getPanSpeed(id));
    setIndexInRange(ui->tiltSpeed, store->getTiltSpeed(id));
    setIndexInRange(ui->zoomSpeed, store->getZoomSpeed(id));
    setIndexInRange(ui->focusSpeed, store->getFocusSpeed(id));
}

void MainWindow::onSetPresetSpeedBtnClicked()
{
    // The camera adds one to the index.
    setCameraPresetCallSpeed(ui->presetSpeed->currentIndex());
}

void MainWindow::onMotionSyncOnClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->setMotionSync(true);
}

void MainWindow::onMotionSyncOffClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->setMotionSync(false);
}

// Exposure, image, white balance and on-screen menu

void MainWindow::onAeModeSelected(int index)
{
    const auto rows = ControlRules::exposureRowsFor(index);
    if (!rows)
        return;
    for (QWidget* w : {static_cast<QWidget*>(ui->shutterUp), static_cast<QWidget*>(ui->shutterDown),
                       static_cast<QWidget*>(ui->shutterCombo)})
        w->setEnabled(rows->shutter);
    for (QWidget* w :
         {static_cast<QWidget*>(ui->irisUp), static_cast<QWidget*>(ui->irisDown), static_cast<QWidget*>(ui->irisCombo)})
        w->setEnabled(rows->iris);
    for (QWidget* w : {static_cast<QWidget*>(ui->brightUp), static_cast<QWidget*>(ui->brightDown),
                       static_cast<QWidget*>(ui->brightCombo)})
        w->setEnabled(rows->bright);
    if (CameraWrapper* cam = sendingCam())
        cam->setAeMode(index);
}

void MainWindow::stepCombo(QComboBox* combo, int delta)
{
    if (!connectedCam())
        return;
    // The combo's slot sends the new index; at either end nothing changes and nothing is sent.
    combo->setCurrentIndex(qBound(0, combo->currentIndex() + delta, combo->count() - 1));
}

void MainWindow::onShutterUpClicked() { stepCombo(ui->shutterCombo, +1); }

void MainWindow::onShutterDownClicked() { stepCombo(ui->shutterCombo, -1); }

void MainWindow::onShutterComboChanged(int index)
{
    CameraWrapper* cam = sendingCam();
    if (cam && index >= 0)
        cam->changeShutter(index);
}

void MainWindow::onIrisUpClicked() { stepCombo(ui->irisCombo, +1); }

void MainWindow::onIrisDownClicked() { stepCombo(ui->irisCombo, -1); }

void MainWindow::onIrisComboChanged(int index)
{
    CameraWrapper* cam = sendingCam();
    if (cam && index >= 0)
        cam->changeIris(index);
}

void MainWindow::onBrightUpClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->increaseBrightness();
}

void MainWindow::onBrightDownClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->reduceBrightness();
}

void MainWindow::onBrightComboChanged(int index)
{
    CameraWrapper* cam = sendingCam();
    if (cam && index >= 0)
        cam->changeBrightness(index);
}

void MainWindow::applyScene(int aeMode, int shutter, int iris)
{
    // Each change runs its slot, so only a combo that actually changes sends.
    ui->aeModeSelect->setCurrentIndex(aeMode);
    ui->shutterCombo->setCurrentIndex(shutter);
    ui->irisCombo->setCurrentIndex(iris);
}

void MainWindow::onLowLightBtnClicked() { applyScene(1, 1, 12); }

void MainWindow::onSportsDayBtnClicked() { applyScene(1, 6, 5); }

void MainWindow::onSportsNightBtnClicked() { applyScene(1, 4, 12); }

void MainWindow::onLuminanceSliderMoved(int pos)
{
    if (CameraWrapper* cam = sendingCam())
        cam->setLuminance(pos);
}

void MainWindow::onContrastSliderMoved(int pos)
{
    if (CameraWrapper* cam = sendingCam())
        cam->setContrast(pos);
}

void MainWindow::onHueSliderMoved(int pos)
{
    if (CameraWrapper* cam = sendingCam())
        cam->setHue(pos);
}

void MainWindow::setSliderValue(QSlider* slider, bool increase)
{
    // The joystick repeats fast; one step per three triggers, over all sliders together.
    sliderFreq = (sliderFreq + 1) % 3;
    if (sliderFreq != 0)
        return;
    const int value = qBound(slider->minimum(), slider->value() + (increase ? 1 : -1), slider->maximum());
    slider->setValue(value);
}

void MainWindow::onLuminanceChangeTriggered(bool increase) { setSliderValue(ui->luminanceSlider, increase); }

void MainWindow::onContrastChangeTriggered(bool increase) { setSliderValue(ui->contrastSlider, increase); }

void MainWindow::onHueChangeTriggered(bool increase) { setSliderValue(ui->hueSlider, increase); }

void MainWindow::onWBModeSelected(int index)
{
    if (index < 0)
        return;
    if (CameraWrapper* cam = sendingCam())
        cam->setWbMode(index);
    if (connectedCam())
        ui->onePushTriggerBtn->setEnabled(index == OnePushIndex);
}

void MainWindow::onOnePushTriggerBtnClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->setOnePushTrigger();
}

void MainWindow::onOsdMenuClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->osdMenuToggle();
}

void MainWindow::onOsdEnterClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->osdMenuEnter();
}

void MainWindow::onOsdBackClicked()
{
    if (CameraWrapper* cam = connectedCam())
        cam->osdMenuBack();
}

void MainWindow::onImageFlip(bool checked)
{
    if (CameraWrapper* cam = connectedCam())
        cam->imageFlip(checked);
}

void MainWindow::onImageMirror(bool checked)
{
    if (CameraWrapper* cam = connectedCam())
        cam->imageMirror(checked);
}

// Window

void MainWindow::showCompactView()
{
    if (currentWinStatus != 1)
        return;
    ui->rightPanel->hide();
    for (QLabel* label : {panStatus, tiltStatus, zoomStatus, focusStatus, shutterStatus, irisStatus, brightStatus})
        label->hide();
    adjustSize();
    currentWinStatus = 0;
}

void MainWindow::showAdvancedView()
{
    if (currentWinStatus != 0)
        return;
    ui->rightPanel->show();
    for (QLabel* label : {panStatus, tiltStatus, zoomStatus, focusStatus, shutterStatus, irisStatus, brightStatus})
        label->show();
    adjustSize();
    currentWinStatus = 1;
}

void MainWindow::setWindowSize(int width, int height)
{
    Q_UNUSED(width)
    Q_UNUSED(height)
    adjustSize();
}

void MainWindow::onCompactViewClicked() { showCompactView(); }

void MainWindow::onAdvancedViewClicked() { showAdvancedView(); }

void MainWindow::onStatusBarToggle() { ui->statusBar->setVisible(ui->actionStatusBar->isChecked()); }

void MainWindow::onPanTiltLimitSettingClicked()
{
    if (!cameraConnected) {
        CamvelaApp::showMessage(tr("No camera connected"));
        return;
    }
    qCDebug(lcApp) << "pan/tilt limit dialog is not part of this build";
}
