#include "ui/ptzpane.h"

#include "control/camerahub.h"
#include "ui/panechild.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSignalBlocker>

#include <functional>

namespace {

QStringList numbers(int first, int last)
{
    QStringList list;
    for (int i = first; i <= last; ++i)
        list.append(QString::number(i));
    return list;
}

} // namespace

PtzPane::PtzPane(QWidget* pad, QWidget* options, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_panSpeed(paneChild<QComboBox>(options, "panSpeed"))
    , m_tiltSpeed(paneChild<QComboBox>(options, "tiltSpeed"))
    , m_zoomSpeed(paneChild<QComboBox>(options, "zoomSpeed"))
    , m_focusSpeed(paneChild<QComboBox>(options, "focusSpeed"))
    , m_presetSpeed(paneChild<QComboBox>(options, "presetSpeed"))
    , m_panTiltLock(paneChild<QCheckBox>(options, "panTiltLock"))
    , m_lockFocus(paneChild<QCheckBox>(pad, "lockFocus"))
    , m_autoFocus(paneChild<QCheckBox>(pad, "autoFocus"))
    , m_focusIn(paneChild<QPushButton>(pad, "focusIn"))
    , m_focusOut(paneChild<QPushButton>(pad, "focusOut"))
{
    m_panSpeed->addItems(numbers(1, CameraHub::PanSpeedCount));
    m_tiltSpeed->addItems(numbers(1, CameraHub::TiltSpeedCount));
    m_zoomSpeed->addItems(numbers(0, CameraHub::ZoomFocusSpeedCount - 1));
    m_focusSpeed->addItems(numbers(0, CameraHub::ZoomFocusSpeedCount - 1));
    m_presetSpeed->addItems(numbers(1, 24));
    m_presetSpeed->setCurrentIndex(0);
    showSpeeds();
    showFocusState();

    using Action = void (CameraHub::*)();
    const std::pair<const char*, std::function<void()>> moves[] = {
        {"MoveLeft", [this] { m_hub->moveLeft(m_hub->panSpeed()); }},
        {"MoveRight", [this] { m_hub->moveRight(m_hub->panSpeed()); }},
        {"MoveTop", [this] { m_hub->moveTop(m_hub->tiltSpeed()); }},
        {"MoveBottom", [this] { m_hub->moveBottom(m_hub->tiltSpeed()); }},
        {"angleUpLeft", [this] { m_hub->angleUpLeft(); }},
        {"angleUpRight", [this] { m_hub->angleUpRight(); }},
        {"angleDownLeft", [this] { m_hub->angleDownLeft(); }},
        {"angleDownRight", [this] { m_hub->angleDownRight(); }},
    };
    for (const auto& [name, start] : moves) {
        QPushButton* button = paneChild<QPushButton>(pad, name);
        connect(button, &QPushButton::pressed, m_hub, start);
        connect(button, &QPushButton::released, m_hub, &CameraHub::stopMoving);
    }
    connect(paneChild<QPushButton>(pad, "MoveHome"), &QPushButton::pressed, m_hub, &CameraHub::moveHome);

    const struct
    {
        const char* name;
        std::function<void()> start;
        Action stop;
    } holds[] = {
        {"ZoomIn", [this] { m_hub->zoomIn(m_hub->zoomSpeed()); }, &CameraHub::stopZooming},
        {"ZoomOut", [this] { m_hub->zoomOut(m_hub->zoomSpeed()); }, &CameraHub::stopZooming},
        {"focusIn", [this] { m_hub->focusIn(m_hub->focusSpeed()); }, &CameraHub::stopFocusing},
        {"focusOut", [this] { m_hub->focusOut(m_hub->focusSpeed()); }, &CameraHub::stopFocusing},
    };
    for (const auto& hold : holds) {
        QPushButton* button = paneChild<QPushButton>(pad, hold.name);
        connect(button, &QPushButton::pressed, m_hub, hold.start);
        connect(button, &QPushButton::released, m_hub, hold.stop);
    }

    connect(m_lockFocus, &QCheckBox::clicked, m_hub, &CameraHub::setFocusLock);
    connect(m_autoFocus, &QCheckBox::clicked, m_hub, &CameraHub::setAutoFocus);
    connect(m_hub, &CameraHub::focusStateChanged, this, &PtzPane::showFocusState);

    const auto indexChanged = QOverload<int>::of(&QComboBox::currentIndexChanged);
    // toggled, not clicked: a lock set from code couples the speeds as well.
    connect(m_panTiltLock, &QCheckBox::toggled, m_hub, &CameraHub::setPanTiltLock);
    connect(m_panSpeed, indexChanged, m_hub, &CameraHub::setPanSpeedIndex);
    connect(m_tiltSpeed, indexChanged, m_hub, &CameraHub::setTiltSpeedIndex);
    connect(m_zoomSpeed, indexChanged, m_hub, &CameraHub::setZoomSpeedIndex);
    connect(m_focusSpeed, indexChanged, m_hub, &CameraHub::setFocusSpeedIndex);
    connect(m_hub, &CameraHub::speedsChanged, this, &PtzPane::showSpeeds);

    // The camera adds one to the index.
    connect(paneChild<QPushButton>(options, "applyPresetSpeedBtn"), &QPushButton::clicked, m_hub,
            [this] { m_hub->setCameraPresetCallSpeed(m_presetSpeed->currentIndex()); });
    connect(paneChild<QPushButton>(options, "syncOnBtn"), &QPushButton::clicked, m_hub,
            [this] { m_hub->setMotionSync(true); });
    connect(paneChild<QPushButton>(options, "syncOffBtn"), &QPushButton::clicked, m_hub,
            [this] { m_hub->setMotionSync(false); });
}

void PtzPane::showSpeeds()
{
    const CameraHub::Speeds& speeds = m_hub->speeds();
    const QSignalBlocker b1(m_panSpeed), b2(m_tiltSpeed), b3(m_zoomSpeed), b4(m_focusSpeed), b5(m_panTiltLock);
    m_panTiltLock->setChecked(speeds.locked);
    m_panSpeed->setCurrentIndex(speeds.pan);
    m_tiltSpeed->setCurrentIndex(speeds.tilt);
    m_zoomSpeed->setCurrentIndex(speeds.zoom);
    m_focusSpeed->setCurrentIndex(speeds.focus);
}

void PtzPane::showFocusState()
{
    m_lockFocus->setChecked(m_hub->isFocusLocked());
    m_autoFocus->setChecked(m_hub->isAutoFocus());
    m_autoFocus->setEnabled(m_hub->autoFocusAvailable());
    m_focusIn->setEnabled(m_hub->focusButtonsEnabled());
    m_focusOut->setEnabled(m_hub->focusButtonsEnabled());
}
