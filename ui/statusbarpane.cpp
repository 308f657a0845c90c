#include "ui/statusbarpane.h"

#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/controlrules.h"
#include "ui_statusbarpane.h"

StatusBarPane::StatusBarPane(CameraHub* hub, QWidget* parent)
    : QStatusBar(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::StatusBarPane>())
{
    ui->setupUi(this);
    // Permanent, so that messages shown on the bar never cover them; the device name gets twice the room.
    const std::pair<QLabel*, int> labels[] = {
        {ui->panStatus, 1},  {ui->tiltStatus, 1},   {ui->zoomStatus, 1},   {ui->focusStatus, 1}, {ui->shutterStatus, 1},
        {ui->irisStatus, 1}, {ui->brightStatus, 1}, {ui->devNameLabel, 2}, {ui->serialNum, 1},   {ui->onlineStatus, 1},
    };
    for (const auto& [label, stretch] : labels)
        addPermanentWidget(label, stretch);
    hide();

    connect(m_hub, &CameraHub::statusUpdated, this, &StatusBarPane::showReadings);
    // The words come from the current camera's state, as its light's do.
    connect(m_hub, &CameraHub::linkChanged, this, &StatusBarPane::showLink);
    connect(m_hub, &CameraHub::cameraStateChanged, this, &StatusBarPane::showLink);
    connect(m_hub, &CameraHub::camerasChanged, this, &StatusBarPane::showLink);
    // Also sent once another camera is chosen, whose state may read as the previous one's did.
    connect(m_hub, &CameraHub::statusUpdated, this, &StatusBarPane::showLink);
    connect(m_hub, &CameraHub::deviceInfoChanged, this, [this](const QString& name, const QString& serial) {
        ui->devNameLabel->setText(name);
        ui->serialNum->setText(serial);
    });
}

StatusBarPane::~StatusBarPane() = default;

void StatusBarPane::setReadingsVisible(bool visible)
{
    for (QLabel* label : {ui->panStatus, ui->tiltStatus, ui->zoomStatus, ui->focusStatus, ui->shutterStatus,
                          ui->irisStatus, ui->brightStatus})
        label->setVisible(visible);
}

void StatusBarPane::showReadings()
{
    // No current camera: nothing it said may stay on show.
    CameraWrapper* cam = m_hub->currentCamera();
    const CameraStatus status = cam ? cam->status() : CameraStatus {};
    using namespace ControlRules;
    const auto asInt = [](const std::optional<quint8>& v) { return v ? std::optional<int>(*v) : std::nullopt; };
    // A camera with positions of its own range (ONVIF) shows them as such.
    const auto position = [](const QString& name, const std::optional<CameraStatus::Digits>& digits,
                             const std::optional<double>& normalised) {
        return normalised ? normalisedText(name, *normalised) : positionText(name, digits);
    };
    ui->panStatus->setText(position(QStringLiteral("Pan"), status.pan, status.panNormalised));
    ui->tiltStatus->setText(position(QStringLiteral("Tilt"), status.tilt, status.tiltNormalised));
    ui->zoomStatus->setText(position(QStringLiteral("Zoom"), status.zoom, status.zoomNormalised));
    ui->focusStatus->setText(positionText(QStringLiteral("Focus"), status.focus));
    ui->irisStatus->setText(irisText(asInt(status.iris)));
    ui->shutterStatus->setText(shutterText(asInt(status.shutter)));
    ui->brightStatus->setText(brightText(asInt(status.bright)));
}

void StatusBarPane::showLink()
{
    const int num = m_hub->currentCameraNum();
    ui->onlineStatus->setText(num == 0 ? tr("Disconnected") : CameraHub::cameraStateText(m_hub->cameraState(num)));
    // A link being brought back is the same camera: its name and serial stay.
    if (m_hub->link() == CameraHub::Link::Disconnected) {
        ui->devNameLabel->setText(tr("Device Name"));
        ui->serialNum->setText(tr("Serial Number"));
    }
}
