#include "control/camerahub.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "camera/ipcamera.h"
#include "control/applog.h"
#include "control/presetcontroller.h"
#include "control/texttables.h"

#include <QTimer>

namespace {

QString banner(const QString& word) { return QString(35, QLatin1Char('-')) + word + QString(36, QLatin1Char('-')); }

bool inRange(int value, int count) { return value >= 0 && value < count; }

} // namespace

CameraHub::CameraHub(AppSettings* settings, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_reconnectTimer(new QTimer(this))
    , m_attemptTimer(new QTimer(this))
    , m_presets(new PresetController(this, settings, this))
{
    m_reconnectTimer->setSingleShot(true);
    m_attemptTimer->setSingleShot(true);
    m_attemptTimer->setInterval(ReconnectAttemptTimeoutMs);
    connect(m_reconnectTimer, &QTimer::timeout, this, &CameraHub::attemptReconnect);
    connect(m_attemptTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcApp) << "reconnection attempt timed out";
        scheduleReconnect();
    });
}

CameraHub::~CameraHub() = default;

// Cameras and selection

void CameraHub::setCameras(const QList<CameraWrapper*>& cameras)
{
    m_cameras.clear();
    for (CameraWrapper* camera : cameras)
        m_cameras.append(camera);
    if (m_current && !cameras.contains(m_current.data())) {
        m_reconnectTimer->stop();
        m_attemptTimer->stop();
        m_current = nullptr;
        m_link = Link::Disconnected;
        m_fill = FillState::Normal;
        emit linkChanged(m_link);
        m_presets->reloadTitles();
    }
}

QList<CameraWrapper*> CameraHub::cameras() const
{
    QList<CameraWrapper*> list;
    for (const QPointer<CameraWrapper>& camera : m_cameras)
        list.append(camera.data());
    return list;
}

int CameraHub::currentCameraNum() const
{
    if (!m_current)
        return 0;
    for (int i = 0; i < m_cameras.size(); ++i) {
        if (m_cameras.at(i) == m_current)
            return i + 1;
    }
    return 0;
}

void CameraHub::setCurrentCamera(CameraWrapper* camera)
{
    m_current = camera;
    if (m_link != Link::Disconnected) {
        m_link = Link::Disconnected;
        emit linkChanged(m_link);
    }
    m_presets->reloadTitles();
}

CameraWrapper* CameraHub::connectedCamera() const { return isConnected() ? m_current.data() : nullptr; }

CameraWrapper* CameraHub::sendingCamera() const
{
    return m_fill == FillState::FirstCycleComplete ? nullptr : connectedCamera();
}

bool CameraHub::isReconnectEnabled() const { return m_settings && m_settings->getAutoReconnect(); }

void CameraHub::selectCamera(int cameraNum)
{
    // An unconfigured slot would connect to this machine; the current camera stays as it is.
    CameraWrapper* next = m_cameras.value(cameraNum - 1);
    if (next && next->getType() == IP_CAMERA && IPCamera::isUnconfiguredAddress(next->getCameraId())) {
        qCInfo(lcApp) << "camera" << cameraNum << "is not configured";
        emit cameraNotConfigured(cameraNum);
        return;
    }
    emit selectionChanged(cameraNum);
    m_reconnectTimer->stop();
    m_attemptTimer->stop();

    if (CameraWrapper* previous = m_current.data()) {
        // Let go first: the camera's report of its own disconnection, now or once its socket has
        // flushed (possibly when it is current again), is then no longer the current one's.
        if (m_link == Link::Connected)
            dropCurrent(false);
        m_current = nullptr;
        m_link = Link::Disconnected;
        previous->disconnectCamera();
    }

    m_current = m_cameras.value(cameraNum - 1);
    m_link = Link::Disconnected;
    m_presets->reloadTitles();
    if (m_current)
        m_current->connectCamera();
}

// Camera reports

CameraWrapper* CameraHub::reporter() const { return qobject_cast<CameraWrapper*>(sender()); }

bool CameraHub::isCurrentReport() const
{
    CameraWrapper* from = reporter();
    return m_current && (!from || from == m_current);
}

void CameraHub::onCameraConnected()
{
    if (!isCurrentReport())
        return;
    m_reconnectTimer->stop();
    m_attemptTimer->stop();
    m_reconnectDelayMs = ReconnectFirstDelayMs;
    log(banner(QStringLiteral("Connected")));
    m_link = Link::Connected;
    setFocusButtonsEnabled(false);
    m_fill = FillState::AwaitingFirstCycle;
    loadSpeeds();
    emit linkChanged(m_link);
    emit deviceInfoChanged(m_current->getDeviceName(), m_current->getSerialNumber());
}

void CameraHub::onCameraDisconnected()
{
    if (!isCurrentReport())
        return;
    if (m_link == Link::Reconnecting) {
        // An attempt that failed.
        if (m_attemptTimer->isActive())
            scheduleReconnect();
        return;
    }
    if (m_link != Link::Connected)
        return;
    dropCurrent(isReconnectEnabled());
}

void CameraHub::onCameraError()
{
    if (isCurrentReport() && m_link == Link::Reconnecting && m_attemptTimer->isActive())
        scheduleReconnect();
}

bool CameraHub::shouldReportError(CameraWrapper* camera) const
{
    return !(camera && camera == m_current && m_link == Link::Reconnecting);
}

void CameraHub::dropCurrent(bool keepForReconnect)
{
    log(banner(QStringLiteral("Disconnected")));
    m_fill = FillState::Normal;
    setFocusButtonsEnabled(false);
    if (keepForReconnect) {
        log(banner(QStringLiteral("Reconnecting")));
        qCInfo(lcApp) << "camera" << m_current->getCameraId() << "lost; reconnecting";
        m_link = Link::Reconnecting;
        m_reconnectDelayMs = ReconnectFirstDelayMs;
        m_reconnectTimer->start(m_reconnectDelayMs);
    } else {
        m_link = Link::Disconnected;
        m_current = nullptr;
    }
    emit linkChanged(m_link);
}

void CameraHub::scheduleReconnect()
{
    m_attemptTimer->stop();
    if (m_link != Link::Reconnecting || m_reconnectTimer->isActive())
        return;
    m_reconnectDelayMs = qMin(m_reconnectDelayMs * 2, int(ReconnectMaxDelayMs));
    m_reconnectTimer->start(m_reconnectDelayMs);
}

void CameraHub::attemptReconnect()
{
    if (m_link != Link::Reconnecting || !m_current)
        return;
    qCInfo(lcApp) << "reconnecting to" << m_current->getCameraId();
    m_attemptTimer->start();
    // A fresh session: whatever the dropped one left behind goes.
    m_current->disconnectCamera();
    m_current->connectCamera();
}

void CameraHub::onCameraReadOneCycle()
{
    if (!isCurrentReport() || !isConnected())
        return;
    if (m_fill == FillState::AwaitingFirstCycle)
        m_fill = FillState::FirstCycleComplete;
}

void CameraHub::onCameraStatusUpdated()
{
    if (!isCurrentReport() || !isConnected())
        return;
    CameraWrapper* cam = m_current.data();
    // The camera counts shutters from 1; a 0 reads as the first entry.
    if (cam->shutter == 0)
        cam->shutter = 1;
    const bool fill = m_fill == FillState::FirstCycleComplete;
    if (fill)
        fillFromCamera(cam);
    // Still FirstCycleComplete while the views take the values, so nothing they do is sent back.
    emit statusUpdated(fill);
    if (fill)
        m_fill = FillState::Normal;
}

void CameraHub::fillFromCamera(CameraWrapper* cam)
{
    using namespace ControlRules;
    // A value the lists do not hold leaves that control as it is.
    if (inRange(cam->hue, LevelMax + 1))
        m_exposure.hue = cam->hue;
    if (inRange(cam->contrast, LevelMax + 1))
        m_exposure.contrast = cam->contrast;
    if (inRange(cam->luminance, LevelMax + 1))
        m_exposure.luminance = cam->luminance;
    if (const auto index = aeModeIndexFromCode(cam->aeMode))
        m_exposure.aeMode = *index;
    if (inRange(cam->shutter - 1, shutters.size()))
        m_exposure.shutter = cam->shutter - 1;
    if (inRange(cam->iris, irises.size()))
        m_exposure.iris = cam->iris;
    if (inRange(cam->bright, brightnessLevels.size()))
        m_exposure.bright = cam->bright;
    if (const auto index = wbModeIndexFromCode(cam->wbMode))
        m_exposure.wbMode = *index;
    m_onePushAvailable = m_exposure.wbMode == OnePushWbIndex;
    m_autoFocus = cam->autoFocusOn;
    m_focusButtonsEnabled = !cam->autoFocusOn;
    emit exposureChanged();
    emit onePushAvailableChanged(m_onePushAvailable);
    emit focusStateChanged();
}

void CameraHub::onCameraNameGetFinished()
{
    if (!isCurrentReport() || !isConnected())
        return;
    emit deviceInfoChanged(m_current->getDeviceName(), m_current->getSerialNumber());
}

void CameraHub::onCameraDownloadFinished(int presetNum)
{
    m_newImgDownloaded = true;
    emit imageDownloaded(presetNum);
}

bool CameraHub::log(const QString& message) { return AppLog(AppLog::defaultPath()).append(message); }

// Pan, tilt, zoom and focus

void CameraHub::moveTop(int tiltSpeed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->moveTopOnce(0, tiltSpeed);
}

void CameraHub::moveBottom(int tiltSpeed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->moveBottomOnce(0, tiltSpeed);
}

void CameraHub::moveLeft(int panSpeed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->moveLeftOnce(panSpeed, 0);
}

void CameraHub::moveRight(int panSpeed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->moveRightOnce(panSpeed, 0);
}

void CameraHub::angleUpLeft()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->angleUpLeft(panSpeed(), tiltSpeed());
}

void CameraHub::angleUpRight()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->angleUpRight(panSpeed(), tiltSpeed());
}

void CameraHub::angleDownLeft()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->angleDownLeft(panSpeed(), tiltSpeed());
}

void CameraHub::angleDownRight()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->angleDownRight(panSpeed(), tiltSpeed());
}

void CameraHub::stopMoving()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->stopMoving(panSpeed(), tiltSpeed());
}

void CameraHub::moveAt(int panDirection, int tiltDirection, int panSpeed, int tiltSpeed)
{
    CameraWrapper* cam = connectedCamera();
    if (!cam)
        return;
    using Move = void (CameraWrapper::*)(int, int);
    // Rows: tilt up, level, down; columns: pan left, none, right.
    static constexpr Move moves[3][3] = {
        {&CameraWrapper::angleUpLeft, &CameraWrapper::moveTopOnce, &CameraWrapper::angleUpRight},
        {&CameraWrapper::moveLeftOnce, &CameraWrapper::stopMoving, &CameraWrapper::moveRightOnce},
        {&CameraWrapper::angleDownLeft, &CameraWrapper::moveBottomOnce, &CameraWrapper::angleDownRight},
    };
    const int row = tiltDirection > 0 ? 0 : tiltDirection < 0 ? 2 : 1;
    const int column = panDirection < 0 ? 0 : panDirection > 0 ? 2 : 1;
    (cam->*moves[row][column])(panSpeed, tiltSpeed);
}

void CameraHub::moveHome()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->moveHome();
}

void CameraHub::zoomIn(int speed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->zoomInOnce(speed);
}

void CameraHub::zoomOut(int speed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->zoomOutOnce(speed);
}

void CameraHub::stopZooming()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->stopZooming();
}

void CameraHub::focusIn(int speed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->focusInOnce(speed);
}

void CameraHub::focusOut(int speed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->focusOutOnce(speed);
}

void CameraHub::stopFocusing()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->stopFocusing();
}

void CameraHub::setCameraPresetCallSpeed(int speed)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->setCallPresetSpeed(speed);
}

void CameraHub::setMotionSync(bool on)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->setMotionSync(on);
}

// Speeds and locks

void CameraHub::loadSpeeds()
{
    if (!m_settings || !m_current)
        return;
    // The stored values as they are: coupling them again would overwrite what was stored.
    const QString id = m_current->getCameraId();
    m_speeds.locked = m_settings->getPanTiltLockVal(id);
    const int pan = m_settings->getPanSpeed(id);
    const int tilt = m_settings->getTiltSpeed(id);
    const int zoom = m_settings->getZoomSpeed(id);
    const int focus = m_settings->getFocusSpeed(id);
    if (inRange(pan, PanSpeedCount))
        m_speeds.pan = pan;
    if (inRange(tilt, TiltSpeedCount))
        m_speeds.tilt = tilt;
    if (inRange(zoom, ZoomFocusSpeedCount))
        m_speeds.zoom = zoom;
    if (inRange(focus, ZoomFocusSpeedCount))
        m_speeds.focus = focus;
    emit speedsChanged();
}

void CameraHub::storeSpeeds()
{
    CameraWrapper* cam = connectedCamera();
    if (!cam || !m_settings)
        return;
    const QString id = cam->getCameraId();
    const Speeds stored {m_settings->getPanSpeed(id), m_settings->getTiltSpeed(id), m_settings->getZoomSpeed(id),
                         m_settings->getFocusSpeed(id), m_settings->getPanTiltLockVal(id)};
    // Only what changed is written, so untouched keys keep their defaults.
    if (stored.pan != m_speeds.pan)
        m_settings->setPanSpeed(id, m_speeds.pan);
    if (stored.tilt != m_speeds.tilt)
        m_settings->setTiltSpeed(id, m_speeds.tilt);
    if (stored.zoom != m_speeds.zoom)
        m_settings->setZoomSpeed(id, m_speeds.zoom);
    if (stored.focus != m_speeds.focus)
        m_settings->setFocusSpeed(id, m_speeds.focus);
    if (stored.locked != m_speeds.locked)
        m_settings->setPanTiltLockVal(id, m_speeds.locked);
}

void CameraHub::setPanSpeedIndex(int index)
{
    if (!inRange(index, PanSpeedCount))
        return;
    if (m_speeds.locked) {
        index = ControlRules::lockedSpeedIndex(index);
        m_speeds.tilt = index;
    }
    m_speeds.pan = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraHub::setTiltSpeedIndex(int index)
{
    if (!inRange(index, TiltSpeedCount))
        return;
    m_speeds.tilt = index;
    if (m_speeds.locked)
        m_speeds.pan = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraHub::setZoomSpeedIndex(int index)
{
    if (!inRange(index, ZoomFocusSpeedCount))
        return;
    m_speeds.zoom = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraHub::setFocusSpeedIndex(int index)
{
    if (!inRange(index, ZoomFocusSpeedCount))
        return;
    m_speeds.focus = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraHub::setPanTiltLock(bool locked)
{
    m_speeds.locked = locked;
    if (locked) {
        m_speeds.pan = ControlRules::LockedSpeedIndex;
        m_speeds.tilt = ControlRules::LockedSpeedIndex;
    }
    storeSpeeds();
    emit speedsChanged();
}

// Focus

void CameraHub::setFocusButtonsEnabled(bool enabled)
{
    if (m_focusButtonsEnabled == enabled)
        return;
    m_focusButtonsEnabled = enabled;
    emit focusStateChanged();
}

void CameraHub::setFocusLock(bool locked)
{
    m_focusLocked = locked;
    if (CameraWrapper* cam = connectedCamera()) {
        cam->setFocusLock(locked);
        m_autoFocusAvailable = !locked;
        // Unlocked, the manual buttons follow the camera's own focus mode.
        m_focusButtonsEnabled = !locked && !cam->autoFocusOn;
    }
    emit focusStateChanged();
}

void CameraHub::setAutoFocus(bool on)
{
    m_autoFocus = on;
    if (CameraWrapper* cam = sendingCamera()) {
        m_focusButtonsEnabled = !on;
        cam->autoFocusChange(on);
    }
    emit focusStateChanged();
}

// Exposure, picture and white balance

ControlRules::ExposureRows CameraHub::exposureRows() const
{
    return ControlRules::exposureRowsFor(m_exposure.aeMode).value_or(ControlRules::ExposureRows {});
}

void CameraHub::setAeMode(int index)
{
    if (!ControlRules::exposureRowsFor(index) || index == m_exposure.aeMode)
        return;
    m_exposure.aeMode = index;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->setAeMode(index);
}

void CameraHub::setShutter(int index)
{
    if (!inRange(index, shutters.size()) || index == m_exposure.shutter)
        return;
    m_exposure.shutter = index;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->changeShutter(index);
}

void CameraHub::setIris(int index)
{
    if (!inRange(index, irises.size()) || index == m_exposure.iris)
        return;
    m_exposure.iris = index;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->changeIris(index);
}

void CameraHub::setBrightness(int index)
{
    if (!inRange(index, brightnessLevels.size()) || index == m_exposure.bright)
        return;
    m_exposure.bright = index;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->changeBrightness(index);
}

void CameraHub::stepShutter(int delta)
{
    // At either end nothing changes and nothing is sent.
    if (isConnected())
        setShutter(qBound(0, m_exposure.shutter + delta, int(shutters.size()) - 1));
}

void CameraHub::stepIris(int delta)
{
    if (isConnected())
        setIris(qBound(0, m_exposure.iris + delta, int(irises.size()) - 1));
}

void CameraHub::increaseBrightness()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->increaseBrightness();
}

void CameraHub::reduceBrightness()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->reduceBrightness();
}

void CameraHub::applyScene(int aeMode, int shutter, int iris)
{
    setAeMode(aeMode);
    setShutter(shutter);
    setIris(iris);
}

void CameraHub::setLuminance(int value)
{
    if (!inRange(value, LevelMax + 1) || value == m_exposure.luminance)
        return;
    m_exposure.luminance = value;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->setLuminance(value);
}

void CameraHub::setContrast(int value)
{
    if (!inRange(value, LevelMax + 1) || value == m_exposure.contrast)
        return;
    m_exposure.contrast = value;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->setContrast(value);
}

void CameraHub::setHue(int value)
{
    if (!inRange(value, LevelMax + 1) || value == m_exposure.hue)
        return;
    m_exposure.hue = value;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->setHue(value);
}

void CameraHub::stepLevel(int* level, bool increase, void (CameraHub::*setter)(int))
{
    m_levelTriggers = (m_levelTriggers + 1) % 3;
    if (m_levelTriggers != 0)
        return;
    (this->*setter)(qBound(0, *level + (increase ? 1 : -1), int(LevelMax)));
}

void CameraHub::stepLuminance(bool increase) { stepLevel(&m_exposure.luminance, increase, &CameraHub::setLuminance); }

void CameraHub::stepContrast(bool increase) { stepLevel(&m_exposure.contrast, increase, &CameraHub::setContrast); }

void CameraHub::stepHue(bool increase) { stepLevel(&m_exposure.hue, increase, &CameraHub::setHue); }

void CameraHub::setWbMode(int index)
{
    if (!inRange(index, wbModes.size()) || index == m_exposure.wbMode)
        return;
    m_exposure.wbMode = index;
    emit exposureChanged();
    if (CameraWrapper* cam = sendingCamera())
        cam->setWbMode(index);
    if (isConnected() && m_onePushAvailable != (index == OnePushWbIndex)) {
        m_onePushAvailable = index == OnePushWbIndex;
        emit onePushAvailableChanged(m_onePushAvailable);
    }
}

void CameraHub::triggerOnePush()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->setOnePushTrigger();
}

// On-screen menu and orientation

void CameraHub::osdMenuToggle()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->osdMenuToggle();
}

void CameraHub::osdMenuEnter()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->osdMenuEnter();
}

void CameraHub::osdMenuBack()
{
    if (CameraWrapper* cam = connectedCamera())
        cam->osdMenuBack();
}

void CameraHub::imageFlip(bool on)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->imageFlip(on);
}

void CameraHub::imageMirror(bool on)
{
    if (CameraWrapper* cam = connectedCamera())
        cam->imageMirror(on);
}
