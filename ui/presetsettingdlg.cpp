/*
 * Shows and edits one preset at a time, the one selected in the list, and offers a pad to move the
 * camera. Control passes through two stages: a widget calls a private slot, the slot emits a
 * signal of the dialog, and bindToControlLayer ties that signal to the preset controller or the
 * command gate. In the other direction, controller and hub signals refresh the picture and the
 * name. Those refreshes depend on curCam, the camera on display, which has to match the hub's
 * current camera before a preset is loaded.
 */
#include "ui/presetsettingdlg.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "ui_presetsettingdlg.h"

#include <QFile>

PresetSettingDlg::PresetSettingDlg(CameraHub* hub, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::PresetSettingDlg>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    // Filled before connectControls, so the selection change caused by adding the first item
    // reaches no slot.
    for (int n = 1; n <= PresetCount; ++n)
        ui->presetCmb->addItem(QString::number(n));
    connectControls();
    bindToControlLayer();
    onPresetCmbChanged(0);
}

PresetSettingDlg::~PresetSettingDlg() = default;

// The list holds 1 to 127 in order, so position 4 is preset 5. Reordering or filtering the items
// would break this sum and the index + 1 in onPresetCmbChanged.
int PresetSettingDlg::presetNum() const { return ui->presetCmb->currentIndex() + 1; }

void PresetSettingDlg::connectControls()
{
    connect(ui->setBtn, &QPushButton::clicked, this, &PresetSettingDlg::onSetBtnClicked);
    connect(ui->callBtn, &QPushButton::clicked, this, &PresetSettingDlg::onRecallBtnClicked);
    connect(ui->clearImageBtn, &QPushButton::clicked, this, &PresetSettingDlg::onClearImageBtnClicked);
    connect(ui->clearPresetBtn, &QPushButton::clicked, this, &PresetSettingDlg::onClearPresetBtnClicked);
    connect(ui->upBtn, &QPushButton::pressed, this, &PresetSettingDlg::onMoveUpBtnPressed);
    connect(ui->leftBtn, &QPushButton::pressed, this, &PresetSettingDlg::onMoveLeftBtnPressed);
    connect(ui->rightBtn, &QPushButton::pressed, this, &PresetSettingDlg::onMoveRightBtnPressed);
    connect(ui->downBtn, &QPushButton::pressed, this, &PresetSettingDlg::onMoveDownBtnPressed);
    connect(ui->inBtn, &QPushButton::pressed, this, &PresetSettingDlg::onZoomInBtnPressed);
    connect(ui->outBtn, &QPushButton::pressed, this, &PresetSettingDlg::onZoomOutBtnPressed);
    // Home acts on the press, whatever its slot is called, and has no release to go with it.
    connect(ui->homeBtn, &QPushButton::pressed, this, &PresetSettingDlg::onMoveHomeBtnClicked);
    connect(ui->upBtn, &QPushButton::released, this, &PresetSettingDlg::onMoveUpBtnReleased);
    connect(ui->leftBtn, &QPushButton::released, this, &PresetSettingDlg::onMoveLeftBtnReleased);
    connect(ui->rightBtn, &QPushButton::released, this, &PresetSettingDlg::onMoveRightBtnReleased);
    connect(ui->downBtn, &QPushButton::released, this, &PresetSettingDlg::onMoveDownBtnReleased);
    connect(ui->inBtn, &QPushButton::released, this, &PresetSettingDlg::onZoomInBtnReleased);
    connect(ui->outBtn, &QPushButton::released, this, &PresetSettingDlg::onZoomOutBtnReleased);
    connect(ui->presetCmb, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PresetSettingDlg::onPresetCmbChanged);
}

void PresetSettingDlg::bindToControlLayer()
{
    PresetController* presets = m_hub->presets();
    // The control layer sends nothing while no camera is connected; the two that reach the camera
    // or its files here check that themselves.
    connect(this, &PresetSettingDlg::setPreset, presets, &PresetController::setPreset);
    connect(this, &PresetSettingDlg::recallPreset, presets, &PresetController::recallPreset);
    // The path is asked for when the signal fires, not when it is connected. Removing a file that
    // does not exist just returns false, so clearing twice does no harm.
    connect(this, &PresetSettingDlg::clearImage, this, [this](int index) {
        if (m_hub->connectedCamera())
            QFile::remove(m_hub->presets()->snapshotPath(index));
    });
    // One check guards both steps, so the stored settings are not removed unless the clear command
    // was also handed to the gate.
    connect(this, &PresetSettingDlg::clearPreset, this, [this](int index) {
        if (m_hub->connectedCamera()) {
            m_hub->gate()->sendCommand(CameraCommand::clearPreset(index));
            m_hub->presets()->removePresetSettings(index);
        }
    });
    // The pad runs at the window's speeds.
    connect(this, &PresetSettingDlg::moveUpPress, m_hub,
            [this] { m_hub->gate()->moveTop(CameraHub::Origin::Desktop, m_hub->settingsModel()->tiltSpeed()); });
    // The speeds are read inside the lambda at each press, so a change made while the dialog is
    // open counts from the next press. Vertical moves take the tilt speed, horizontal ones the pan
    // speed.
    connect(this, &PresetSettingDlg::moveDownPress, m_hub,
            [this] { m_hub->gate()->moveBottom(CameraHub::Origin::Desktop, m_hub->settingsModel()->tiltSpeed()); });
    connect(this, &PresetSettingDlg::moveLeftPress, m_hub,
            [this] { m_hub->gate()->moveLeft(CameraHub::Origin::Desktop, m_hub->settingsModel()->panSpeed()); });
    connect(this, &PresetSettingDlg::moveRightPress, m_hub,
            [this] { m_hub->gate()->moveRight(CameraHub::Origin::Desktop, m_hub->settingsModel()->panSpeed()); });
    connect(this, &PresetSettingDlg::zoomInPress, m_hub,
            [this] { m_hub->gate()->zoomIn(CameraHub::Origin::Desktop, m_hub->settingsModel()->zoomSpeed()); });
    connect(this, &PresetSettingDlg::zoomOutPress, m_hub,
            [this] { m_hub->gate()->zoomOut(CameraHub::Origin::Desktop, m_hub->settingsModel()->zoomSpeed()); });
    connect(this, &PresetSettingDlg::moveHome, m_hub, [this] { m_hub->gate()->moveHome(CameraHub::Origin::Desktop); });
    // The four signals share one member-pointer type, which lets them sit in a single list.
    // Whichever arrow is released, the same stopMoving follows.
    for (auto release : {&PresetSettingDlg::moveUpRelease, &PresetSettingDlg::moveDownRelease,
                         &PresetSettingDlg::moveLeftRelease, &PresetSettingDlg::moveRightRelease})
        connect(this, release, m_hub->gate(), &CommandGate::stopMoving);
    connect(this, &PresetSettingDlg::zoomInRelease, m_hub->gate(), &CommandGate::stopZooming);
    connect(this, &PresetSettingDlg::zoomOutRelease, m_hub->gate(), &CommandGate::stopZooming);

    connect(presets, &PresetController::snapshotReady, this, &PresetSettingDlg::onImageChanged);
    // A name stored elsewhere (the window's buttons, the browser) must not be overwritten by a
    // stale one on the next Set.
    connect(presets, &PresetController::presetNameChanged, this, [this](int presetNum, const QString& name) {
        // The name is taken over only for the preset on display and while the displayed camera is
        // still current. The this-> is needed because the parameter hides the method of the same
        // name.
        if (curCam && curCam == m_hub->currentCamera() && presetNum == this->presetNum())
            ui->presetEdit->setText(name);
    });
    // Reloaded titles can differ for the same camera, so this forces a refresh. A link change
    // passes false and refreshes only if the camera differs, which keeps a half-typed name from
    // being overwritten.
    connect(presets, &PresetController::presetTitlesReloaded, this, [this] { followCurrentCamera(true); });
    // A disconnection lets go of the camera without a new selection.
    connect(m_hub, &CameraHub::linkChanged, this, [this] { followCurrentCamera(false); });
}

void PresetSettingDlg::followCurrentCamera(bool always)
{
    CameraWrapper* current = m_hub->currentCamera();
    if (always || current != curCam)
        onCameraChanged(current);
}

// The camera is stored before the refresh because onPresetCmbChanged compares curCam with the
// hub's current camera. A null camera is allowed: the refresh then returns early and leaves the
// display alone.
void PresetSettingDlg::onCameraChanged(CameraWrapper* cam)
{
    curCam = cam;
    // The preset the list shows, which is the one the buttons act on.
    onPresetCmbChanged(ui->presetCmb->currentIndex());
}

void PresetSettingDlg::onImageChanged(int presetNum)
{
    // Snapshots of other presets are ignored here; their picture is looked up when they are
    // selected.
    if (curCam && presetNum == this->presetNum())
        showPicture(presetNum);
}

void PresetSettingDlg::showPicture(int presetNum)
{
    // The picture is drawn by the style sheet from the snapshot's file path, so no pixmap is held
    // here.
    ui->imgLbl->setStyleSheet(QStringLiteral("QLabel{\timage : url('") + m_hub->presets()->snapshotPath(presetNum)
                              + QStringLiteral("');\n}"));
}

// Takes a list position, not a preset number: index 0 loads the picture and name of preset 1.
// Loading replaces whatever was typed in the name field.
void PresetSettingDlg::onPresetCmbChanged(int index)
{
    // With no camera the picture and the name stay as they are.
    if (!curCam || curCam != m_hub->currentCamera())
        return;
    showPicture(index + 1);
    ui->presetEdit->setText(m_hub->presets()->presetName(index + 1));
}

// The name goes out exactly as typed, even when empty.
void PresetSettingDlg::onSetBtnClicked() { emit setPreset(presetNum(), ui->presetEdit->text()); }

void PresetSettingDlg::onRecallBtnClicked() { emit recallPreset(presetNum()); }

void PresetSettingDlg::onClearImageBtnClicked() { emit clearImage(presetNum()); }

void PresetSettingDlg::onClearPresetBtnClicked() { emit clearPreset(presetNum()); }

// The pad slots from here down only forward. Press signals carry no speed, because the lambdas in
// bindToControlLayer add it.
void PresetSettingDlg::onMoveUpBtnPressed() { emit moveUpPress(); }

void PresetSettingDlg::onMoveLeftBtnPressed() { emit moveLeftPress(); }

void PresetSettingDlg::onMoveRightBtnPressed() { emit moveRightPress(); }

void PresetSettingDlg::onMoveDownBtnPressed() { emit moveDownPress(); }

void PresetSettingDlg::onZoomInBtnPressed() { emit zoomInPress(); }

void PresetSettingDlg::onZoomOutBtnPressed() { emit zoomOutPress(); }

void PresetSettingDlg::onMoveHomeBtnClicked() { emit moveHome(); }

// Each release must reach its signal, since that is what stops a movement begun by the press.
void PresetSettingDlg::onMoveUpBtnReleased() { emit moveUpRelease(); }

void PresetSettingDlg::onMoveLeftBtnReleased() { emit moveLeftRelease(); }

void PresetSettingDlg::onMoveRightBtnReleased() { emit moveRightRelease(); }

void PresetSettingDlg::onMoveDownBtnReleased() { emit moveDownRelease(); }

void PresetSettingDlg::onZoomInBtnReleased() { emit zoomInRelease(); }

void PresetSettingDlg::onZoomOutBtnReleased() { emit zoomOutRelease(); }
