#include "control/presetcontroller.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"

#include <QTimer>

PresetController::PresetController(CameraHub* hub, AppSettings* settings, QObject* parent)
    : PresetController(hub, settings, CameraTimings {}, parent)
{ }

PresetController::PresetController(CameraHub* hub, AppSettings* settings, const CameraTimings& timings, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_settings(settings)
    , m_timings(timings)
{
    connect(m_hub, &CameraHub::imageDownloaded, this, &PresetController::snapshotReady);
}

bool PresetController::isValidPreset(int presetNum)
{
    if (presetNum >= 0 && presetNum <= MaxPresetNum)
        return true;
    qCWarning(lcApp) << "preset" << presetNum << "refused: presets are 0 -" << MaxPresetNum;
    return false;
}

void PresetController::setPresetModeActive(bool active)
{
    if (!m_hub->isConnected() || m_presetMode == active)
        return;
    m_presetMode = active;
    emit presetModeChanged(m_presetMode);
}

void PresetController::returnRecallMode()
{
    m_presetMode = false;
    emit presetModeChanged(false);
}

bool PresetController::storeInCamera(int presetNum)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum))
        return false;
    if (presetNum >= 1 && presetNum <= PictureButtonCount)
        cam->downloadImage(presetNum);
    cam->setPreset(presetNum);
    return true;
}

void PresetController::setPreset(int presetNum, const QString& title)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum))
        return;
    cam->downloadImage(presetNum);
    cam->setPreset(presetNum);
    savePresetSettings(presetNum, title);
}

void PresetController::savePresetSettings(int presetNum, const QString& title)
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (!cam || !m_settings || !isValidPreset(presetNum))
        return;
    const QString id = cam->getCameraId();
    m_settings->setPresetName(id, presetNum, title);
    if (m_storeExposure) {
        const CameraHub::Exposure& e = m_hub->exposure();
        m_settings->setAeMode(id, presetNum, e.aeMode);
        m_settings->setShutterSpeed(id, presetNum, e.shutter);
        m_settings->setIris(id, presetNum, e.iris);
        m_settings->setBrightness(id, presetNum, e.bright);
        m_settings->setLuminance(id, presetNum, e.luminance);
        m_settings->setContrast(id, presetNum, e.contrast);
        m_settings->setHue(id, presetNum, e.hue);
        m_settings->setWbMode(id, presetNum, e.wbMode);
    }
    emit presetNameChanged(presetNum, title);
}

void PresetController::recallPreset(int presetNum)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum) || m_hub->isMoveLocked())
        return;
    cam->recallPreset(presetNum);
    loadPresetSettings(presetNum, 0);
}

void PresetController::loadPresetSettings(int presetNum, int step)
{
    restoreStep(m_hub->connectedCamera(), presetNum, step);
}

void PresetController::restoreStep(const QPointer<CameraWrapper>& camera, int presetNum, int step)
{
    // A chain belongs to the camera it started on: once another camera is current, or this one
    // is no longer connected, its remaining steps would restore the wrong camera or nothing.
    if (!m_storeExposure || !camera || camera != m_hub->connectedCamera() || !m_settings) {
        emit restoreFinished(presetNum, false);
        return;
    }

    const QString id = camera->getCameraId();
    const int aeMode = m_settings->getAeMode(id, presetNum);
    switch (step) {
    case 0:
        m_hub->setAeMode(aeMode);
        break;
    case 1:
        if (aeMode == 1 || aeMode == 2)
            m_hub->setShutter(m_settings->getShutterSpeed(id, presetNum));
        break;
    case 2:
        if (aeMode == 1 || aeMode == 3)
            m_hub->setIris(m_settings->getIris(id, presetNum));
        break;
    case 3:
        if (aeMode == 4)
            m_hub->setBrightness(m_settings->getBrightness(id, presetNum));
        break;
    case 4:
        m_hub->setLuminance(m_settings->getLuminance(id, presetNum));
        break;
    case 5:
        m_hub->setContrast(m_settings->getContrast(id, presetNum));
        break;
    case 6:
        m_hub->setHue(m_settings->getHue(id, presetNum));
        break;
    case LastRestoreStep:
        m_hub->setWbMode(m_settings->getWbMode(id, presetNum));
        emit restoreFinished(presetNum, true);
        return;
    default:
        emit restoreFinished(presetNum, false);
        return;
    }
    // Each chain keeps its own timer, so two recalls in quick succession both finish.
    QTimer::singleShot(m_timings.restoreStepMs, this,
                       [this, camera, presetNum, step] { restoreStep(camera, presetNum, step + 1); });
}

void PresetController::removePresetSettings(int presetNum)
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (!cam || !m_settings || !isValidPreset(presetNum))
        return;
    const QString id = cam->getCameraId();
    m_settings->setPresetName(id, presetNum, QString());
    m_settings->setAeMode(id, presetNum, 0);
    m_settings->setShutterSpeed(id, presetNum, 0);
    m_settings->setIris(id, presetNum, 0);
    m_settings->setBrightness(id, presetNum, 0);
    m_settings->setLuminance(id, presetNum, 0);
    m_settings->setContrast(id, presetNum, 0);
    m_settings->setHue(id, presetNum, 0);
    m_settings->setWbMode(id, presetNum, 0);
}

QString PresetController::presetName(int presetNum) const
{
    CameraWrapper* cam = m_hub->currentCamera();
    return cam && m_settings ? m_settings->getPresetName(cam->getCameraId(), presetNum) : QString();
}

QString PresetController::snapshotPath(int presetNum) const
{
    CameraWrapper* cam = m_hub->currentCamera();
    return cam ? readableSnapshotPath(cam->getCameraId(), presetNum) : QString();
}

void PresetController::reloadTitles() { emit presetTitlesReloaded(); }
