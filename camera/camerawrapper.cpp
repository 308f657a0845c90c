#include "camera/camerawrapper.h"

CameraWrapper::CameraWrapper()
    : CameraWrapper(IP_CAMERA, QString(), QString(), QString())
{ }

CameraWrapper::CameraWrapper(CAMERATYPE type, const QString& cameraId, const QString& cameraName,
                             const QString& deviceName, QObject* parent)
    : QObject(parent)
    , type(type)
    , cameraId(cameraId)
    , cameraName(cameraName)
    , deviceName(deviceName)
{ }

CameraWrapper::~CameraWrapper() = default;

void CameraWrapper::reportError(CameraError::Kind kind, const QString& text)
{
    emit clientError(text);
    emit clientFailed(CameraError {kind, text});
}

void CameraWrapper::setStatus(const CameraStatus& status)
{
    if (status == m_status)
        return;
    m_status = status;
    emit statusChanged(m_status);
}

void CameraWrapper::setResponding(bool responding)
{
    if (responding == m_responding)
        return;
    m_responding = responding;
    emit respondingChanged(responding);
}

void CameraWrapper::downloadImage(int) { }

CAMERATYPE CameraWrapper::getType() { return type; }

QString CameraWrapper::getCameraId() { return cameraId; }

QString CameraWrapper::getCameraName() { return cameraName; }

QString CameraWrapper::getDeviceName() { return deviceName; }

QString CameraWrapper::getSerialNumber() { return serialNumber; }

void CameraWrapper::connectCamera() { }

void CameraWrapper::disconnectCamera() { }

void CameraWrapper::moveTopOnce(int, int) { }

void CameraWrapper::moveLeftOnce(int, int) { }

void CameraWrapper::moveBottomOnce(int, int) { }

void CameraWrapper::moveRightOnce(int, int) { }

void CameraWrapper::stopMoving(int, int) { }

void CameraWrapper::stopZooming() { }

void CameraWrapper::moveHome() { }

void CameraWrapper::zoomInOnce(int) { }

void CameraWrapper::zoomOutOnce(int) { }

void CameraWrapper::osdMenuChange(int) { }

void CameraWrapper::angleUpLeft(int, int) { }

void CameraWrapper::angleUpRight(int, int) { }

void CameraWrapper::angleDownRight(int, int) { }

void CameraWrapper::angleDownLeft(int, int) { }

void CameraWrapper::autoFocusChange(bool) { }

void CameraWrapper::focusInOnce(int) { }

void CameraWrapper::focusOutOnce(int) { }

void CameraWrapper::stopFocusing() { }

void CameraWrapper::setPreset(int) { }

void CameraWrapper::recallPreset(int) { }

void CameraWrapper::changeIris(int) { }

void CameraWrapper::resetIris() { }

void CameraWrapper::changeShutter(int) { }

void CameraWrapper::resetShutter() { }

void CameraWrapper::changeBrightness(int) { }

void CameraWrapper::increaseBrightness() { }

void CameraWrapper::reduceBrightness() { }

void CameraWrapper::resetBrightness() { }

void CameraWrapper::setAeMode(int) { }

void CameraWrapper::setWbMode(int) { }

void CameraWrapper::getZoomInfo() { }

void CameraWrapper::getFocusInfo() { }

void CameraWrapper::getAFInfo() { }

void CameraWrapper::getZoomFocusInfo() { }

void CameraWrapper::getShutterInfo() { }

void CameraWrapper::getIrisInfo() { }

void CameraWrapper::getBrightInfo() { }

void CameraWrapper::getShutterIrisInfo() { }

void CameraWrapper::getPanTiltInfo() { }

void CameraWrapper::getLuminanceInfo() { }

void CameraWrapper::getContrastInfo() { }

void CameraWrapper::getHueInfo() { }

void CameraWrapper::getAeMode() { }

void CameraWrapper::getWBMode() { }

void CameraWrapper::setLuminance(int) { }

void CameraWrapper::setContrast(int) { }

void CameraWrapper::setHue(int) { }

void CameraWrapper::setOnePushTrigger() { }

void CameraWrapper::osdMenuToggle() { }

void CameraWrapper::osdMenuEnter() { }

void CameraWrapper::osdMenuBack() { }

void CameraWrapper::imageFlip(bool) { }

void CameraWrapper::imageMirror(bool) { }

void CameraWrapper::resetCamera() { }

void CameraWrapper::setCallPresetSpeed(int) { }

void CameraWrapper::setUpRightLimit(int, int) { }

void CameraWrapper::setDownLeftLimit(int, int) { }

void CameraWrapper::setFocusLock(bool) { }

void CameraWrapper::clearLimits(bool) { }

int CameraWrapper::getPanLeftAngle(int) { return 0; }

int CameraWrapper::getPanRightAngle(int) { return 0; }

int CameraWrapper::getTiltUpAngle(int) { return 0; }

int CameraWrapper::getTiltDownAngle(int) { return 0; }

void CameraWrapper::setMotionSync(bool) { }

void CameraWrapper::clearPreset(int) { }

void CameraWrapper::setTallyLamp(bool) { }

void CameraWrapper::setLightPolling(bool light) { m_lightPolling = light; }

int CameraWrapper::runPollStep(int step)
{
    switch (step) {
    case 0:
        getZoomInfo();
        break;
    case 1:
        getFocusInfo();
        break;
    case 2:
        getAFInfo();
        break;
    case 3:
        getShutterInfo();
        break;
    case 4:
        getIrisInfo();
        break;
    case 5:
        getBrightInfo();
        break;
    case 6:
        getPanTiltInfo();
        break;
    case 7:
        getLuminanceInfo();
        break;
    case 8:
        getContrastInfo();
        break;
    case 9:
        getHueInfo();
        break;
    case 10:
        getAeMode();
        break;
    default:
        getWBMode();
        break;
    }
    return step >= PollSteps - 1 ? 0 : step + 1;
}
