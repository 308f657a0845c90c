/*
 * Fills the speed boxes and ties them to the hub's settings model in both directions. A choice
 * travels to the model as a list index, and the model's speedsChanged brings the stored values
 * back through showSpeeds(), which silences the boxes so that a refresh is not taken for a new
 * choice. The preset recall speed and motion sync go out on a button click and are not read back.
 */
#include "ui/speedpane.h"

#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "ui_speedpane.h"

#include <QSignalBlocker>

namespace {

// Both ends are included: numbers(0, 3) gives "0" to "3"; a first above last gives an empty list.
QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

SpeedPane::SpeedPane(CameraHub* hub, QWidget* parent)
    : QWidget(parent)
    , m_hub(hub)
    , ui(std::make_unique<Ui::SpeedPane>())
{
    ui->setupUi(this);
    ui->panSpeed->addItems(numbers(1, CameraHub::PanSpeedCount));
    ui->tiltSpeed->addItems(numbers(1, CameraHub::TiltSpeedCount));
    // Zoom and focus count from 0, so index and shown number agree; for pan and tilt above, index
    // 0 shows "1".
    ui->zoomSpeed->addItems(numbers(0, CameraHub::ZoomFocusSpeedCount - 1));
    ui->focusSpeed->addItems(numbers(0, CameraHub::ZoomFocusSpeedCount - 1));
    ui->presetSpeed->addItems(numbers(1, 24));
    ui->presetSpeed->setCurrentIndex(0);
    // Runs before the connections below, so filling the boxes writes nothing to the model.
    showSpeeds();

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    // toggled, not clicked: a lock set from code couples the speeds as well.
    connect(ui->panTiltLock, &QCheckBox::toggled, m_hub->settingsModel(), &CameraSettingsModel::setPanTiltLock);
    connect(ui->panSpeed, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setPanSpeedIndex);
    connect(ui->tiltSpeed, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setTiltSpeedIndex);
    connect(ui->zoomSpeed, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setZoomSpeedIndex);
    connect(ui->focusSpeed, indexChanged, m_hub->settingsModel(), &CameraSettingsModel::setFocusSpeedIndex);
    connect(m_hub->settingsModel(), &CameraSettingsModel::speedsChanged, this, &SpeedPane::showSpeeds);

    // The camera adds one to the index.
    connect(ui->applyPresetSpeedBtn, &QPushButton::clicked, m_hub,
            [this] { m_hub->settingsModel()->setCameraPresetCallSpeed(ui->presetSpeed->currentIndex()); });
    connect(ui->syncOnBtn, &QPushButton::clicked, m_hub, [this] { m_hub->settingsModel()->setMotionSync(true); });
    connect(ui->syncOffBtn, &QPushButton::clicked, m_hub, [this] { m_hub->settingsModel()->setMotionSync(false); });
}

SpeedPane::~SpeedPane() = default;

void SpeedPane::showSpeeds()
{
    const CameraHub::Speeds& speeds = m_hub->settingsModel()->speeds();
    // The blockers last until the function returns. Without them the first changed box would write
    // to the model while the others still show old values.
    const QSignalBlocker b1(ui->panSpeed), b2(ui->tiltSpeed), b3(ui->zoomSpeed), b4(ui->focusSpeed),
        b5(ui->panTiltLock);
    ui->panTiltLock->setChecked(speeds.locked);
    ui->panSpeed->setCurrentIndex(speeds.pan);
    ui->tiltSpeed->setCurrentIndex(speeds.tilt);
    ui->zoomSpeed->setCurrentIndex(speeds.zoom);
    ui->focusSpeed->setCurrentIndex(speeds.focus);
}
