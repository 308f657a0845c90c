/*
 * Lets the operator steer one camera to an edge, shows the position it reports, and turns that
 * position into a limit. The camera is captured at construction, and every slot asks camera()
 * first, so nothing is sent once another camera is the connected one. Pad presses go out through
 * the command gate; positions come back with the hub's statusUpdated. Applying a limit uses the
 * latest reported status, fills the fields, updates the settings and sends the command.
 */
#include "ui/pantiltlimitdlg.h"

#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "camera/visca/viscaangles.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "ui_pantiltlimitdlg.h"

// The initialiser list dereferences the hub, so it must not be null; the camera it returns may be.
PanTiltLimitDlg::PanTiltLimitDlg(CameraHub* hub, QWidget* parent)
    : QDialog(parent)
    , m_hub(hub)
    , m_camera(hub->connectedCamera())
    , ui(std::make_unique<Ui::PanTiltLimitDlg>())
{
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint);
    showLimits();
    connect(m_hub, &CameraHub::statusUpdated, this, &PanTiltLimitDlg::panTiltChanged);
    connect(ui->moveUpBtn, &QPushButton::pressed, this, &PanTiltLimitDlg::moveUp);
    connect(ui->moveDownBtn, &QPushButton::pressed, this, &PanTiltLimitDlg::moveDown);
    connect(ui->moveLeftBtn, &QPushButton::pressed, this, &PanTiltLimitDlg::moveLeft);
    connect(ui->moveRightBtn, &QPushButton::pressed, this, &PanTiltLimitDlg::moveRight);
    for (QPushButton* arrow : {ui->moveUpBtn, ui->moveDownBtn, ui->moveLeftBtn, ui->moveRightBtn})
        connect(arrow, &QPushButton::released, this, &PanTiltLimitDlg::moveStop);
    connect(ui->moveHomeBtn, &QPushButton::pressed, this, &PanTiltLimitDlg::moveHome);
    connect(ui->rightUpBtn, &QPushButton::clicked, this, &PanTiltLimitDlg::applyUpRightLimit);
    connect(ui->leftDownBtn, &QPushButton::clicked, this, &PanTiltLimitDlg::applyDownLeftLimit);
}

// Defined here because the unique_ptr needs the complete Ui class to delete it, and the header
// only forward-declares that class.
PanTiltLimitDlg::~PanTiltLimitDlg() = default;

// Joins the bytes as hex text for hex2dec to parse. Each byte must be 0 to 15, since a larger one
// would print two characters and shift the rest. Digits 0, 9, 9, 0 become "0990", on the same
// scale as RightmostPan.
int PanTiltLimitDlg::positionOf(const std::array<quint8, 4>& digits)
{
    return hex2dec(QString::asprintf("%x%x%x%x", digits[0], digits[1], digits[2], digits[3]));
}

// The QPointer turns null by itself when the camera object is destroyed; the comparison covers a
// camera that still exists but is no longer connected.
CameraWrapper* PanTiltLimitDlg::camera() const
{
    // Another camera chosen from the browser meanwhile must not receive this one's limits.
    return m_camera && m_hub->connectedCamera() == m_camera ? m_camera.data() : nullptr;
}

void PanTiltLimitDlg::showLimits()
{
    AppSettings* settings = m_hub->settings();
    if (!m_camera || !settings)
        return;
    const PanTiltLimits limits = settings->panTiltLimits(m_camera->getCameraId());
    ui->leftLimitEdit->setText(QString::number(limits.left));
    ui->rightLimitEdit->setText(QString::number(limits.right));
    ui->downLimitEdit->setText(QString::number(limits.down));
    ui->upLimitEdit->setText(QString::number(limits.up));
}

// The direction arguments are horizontal, then vertical, with right and up positive; 0, 0 is the
// stop sent on release.
void PanTiltLimitDlg::moveUp()
{
    if (camera())
        m_hub->gate()->moveAt(CameraHub::Origin::Desktop, 0, 1, PadSpeed, PadSpeed);
}

void PanTiltLimitDlg::moveDown()
{
    if (camera())
        m_hub->gate()->moveAt(CameraHub::Origin::Desktop, 0, -1, PadSpeed, PadSpeed);
}

void PanTiltLimitDlg::moveLeft()
{
    if (camera())
        m_hub->gate()->moveAt(CameraHub::Origin::Desktop, -1, 0, PadSpeed, PadSpeed);
}

void PanTiltLimitDlg::moveRight()
{
    if (camera())
        m_hub->gate()->moveAt(CameraHub::Origin::Desktop, 1, 0, PadSpeed, PadSpeed);
}

void PanTiltLimitDlg::moveStop()
{
    if (camera())
        m_hub->gate()->moveAt(CameraHub::Origin::Desktop, 0, 0, PadSpeed, PadSpeed);
}

void PanTiltLimitDlg::moveHome()
{
    if (camera())
        m_hub->gate()->moveHome(CameraHub::Origin::Desktop);
}

void PanTiltLimitDlg::panTiltChanged()
{
    CameraWrapper* cam = camera();
    if (!cam)
        return;
    const CameraStatus& status = cam->status();
    // Both axes must be known; with one missing, both labels show the unknown text.
    if (!status.pan || !status.tilt) {
        ui->panLabel->setText(QStringLiteral("Pan :") + ControlRules::unknownText());
        ui->tiltLabel->setText(QStringLiteral("Tilt :") + ControlRules::unknownText());
        return;
    }
    const int pan = positionOf(*status.pan);
    const int tilt = positionOf(*status.tilt);
    // The side of centre picks both caption and conversion: digits F, F, 0, 0 go to panLeft as
    // 0xFF00, and 0, 1, 0, 0 to panRight as 0x0100. Exact centre counts as right, or as up for
    // tilt.
    ui->panLabel->setText(isBelowCentre(*status.pan)
                              ? QStringLiteral("Pan(Left) :") + QString::number(ViscaAngles::panLeft(pan))
                              : QStringLiteral("Pan(right) :") + QString::number(ViscaAngles::panRight(pan)));
    ui->tiltLabel->setText(isBelowCentre(*status.tilt)
                               ? QStringLiteral("Tilt(Down) :") + QString::number(ViscaAngles::tiltDown(tilt))
                               : QStringLiteral("Tilt(Up) :") + QString::number(ViscaAngles::tiltUp(tilt)));
}

void PanTiltLimitDlg::applyUpRightLimit()
{
    CameraWrapper* cam = camera();
    // A limit is taken from where the camera said it is; unknown, nothing is set.
    if (!cam || !cam->status().pan || !cam->status().tilt)
        return;
    const CameraStatus::Digits panDigits = *cam->status().pan;
    const CameraStatus::Digits tiltDigits = *cam->status().tilt;
    // Each axis is judged alone. Pan digits F, F, 0, 0 lie left of centre, so RightmostPan
    // replaces them, while tilt digits 0, 2, 0, 0 are kept as 0x0200.
    const int pan = isBelowCentre(panDigits) ? RightmostPan : positionOf(panDigits);
    const int tilt = isBelowCentre(tiltDigits) ? TopmostTilt : positionOf(tiltDigits);
    const int right = ViscaAngles::panRight(pan);
    const int up = ViscaAngles::tiltUp(tilt);
    ui->rightLimitEdit->setText(QString::number(right));
    ui->upLimitEdit->setText(QString::number(up));
    // The stored limits are read first so that left and down survive the write. Without settings
    // the command is still sent.
    if (AppSettings* settings = m_hub->settings()) {
        PanTiltLimits limits = settings->panTiltLimits(cam->getCameraId());
        limits.right = right;
        limits.up = up;
        settings->setPanTiltLimits(cam->getCameraId(), limits);
    }
    // The command takes raw positions, not the angles shown and stored, and tilt comes before pan.
    m_hub->gate()->sendCommand(CameraCommand::setUpRightLimit(tilt, pan));
}

void PanTiltLimitDlg::applyDownLeftLimit()
{
    CameraWrapper* cam = camera();
    if (!cam || !cam->status().pan || !cam->status().tilt)
        return;
    const CameraStatus::Digits panDigits = *cam->status().pan;
    const CameraStatus::Digits tiltDigits = *cam->status().tilt;
    // The test is the reverse of the up/right one: exact centre starts with 0, so it is replaced
    // by LeftmostPan here but kept as 0 there.
    const int pan = isBelowCentre(panDigits) ? positionOf(panDigits) : LeftmostPan;
    const int tilt = isBelowCentre(tiltDigits) ? positionOf(tiltDigits) : LowestTilt;
    const int left = ViscaAngles::panLeft(pan);
    const int down = ViscaAngles::tiltDown(tilt);
    ui->leftLimitEdit->setText(QString::number(left));
    ui->downLimitEdit->setText(QString::number(down));
    if (AppSettings* settings = m_hub->settings()) {
        PanTiltLimits limits = settings->panTiltLimits(cam->getCameraId());
        limits.left = left;
        limits.down = down;
        settings->setPanTiltLimits(cam->getCameraId(), limits);
    }
    m_hub->gate()->sendCommand(CameraCommand::setDownLeftLimit(tilt, pan));
}
