/*
 * Stores and recalls presets on the hub's camera, and keeps a name and optionally eight exposure
 * and picture values per preset in the settings, under the camera's id. Sending commands needs a
 * connected camera, while reading or changing the saved names and values needs only a current one.
 * A recall sends its command and then walks a chain of single-shot timers, each step setting at
 * most one value through the hub's settings model. Every chain ends with one restoreFinished
 * signal, unless the controller is destroyed first.
 */
#include "control/presetcontroller.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/controlrules.h"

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
    // Unlike setPresetModeActive, this emits even when the mode was already recall.
    m_presetMode = false;
    emit presetModeChanged(false);
}

bool PresetController::storeInCamera(int presetNum)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum))
        return false;
    // Preset 6 gets a picture, while 0 and 7 are stored without one. Name and values are not saved
    // here; that is left to savePresetSettings.
    if (presetNum >= 1 && presetNum <= PictureButtonCount)
        cam->downloadImage(presetNum);
    CommandGate::sendTo(cam, CameraCommand::setPreset(presetNum));
    return true;
}

bool PresetController::setPreset(int presetNum, const QString& title)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum))
        return false;
    cam->downloadImage(presetNum);
    CommandGate::sendTo(cam, CameraCommand::setPreset(presetNum));
    savePresetSettings(presetNum, title);
    return true;
}

void PresetController::savePresetSettings(int presetNum, const QString& title)
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (!cam || !m_settings || !isValidPreset(presetNum))
        return;
    const QString id = cam->getCameraId();
    m_settings->setPresetName(id, presetNum, title);
    // With storing off, values saved earlier for this preset stay as they are.
    if (m_storeExposure) {
        const CameraHub::Exposure& e = m_hub->settingsModel()->exposure();
        // The braces fill PresetExposure by position, so their order must follow its declaration.
        m_settings->setPresetExposure(
            id, presetNum, {e.aeMode, e.shutter, e.iris, e.bright, e.luminance, e.contrast, e.hue, e.wbMode});
    }
    emit presetNameChanged(presetNum, title);
}

void PresetController::recallPreset(int presetNum)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !isValidPreset(presetNum))
        return;
    CommandGate::sendTo(cam, CameraCommand::recallPreset(presetNum));
    // With storeExposure off this ends at once with restoreFinished(presetNum, false), although
    // the recall command was already sent.
    loadPresetSettings(presetNum, 0);
}

// Binds the chain to the camera connected now. A step above 0 starts part-way: 4 restores only
// luminance, contrast, hue and white balance.
void PresetController::loadPresetSettings(int presetNum, int step)
{
    restoreStep(m_hub->connectedCamera(), presetNum, step);
}

// The timer's lambda holds its own QPointer copy, so a camera deleted between two steps reads as
// null in the check below.
void PresetController::restoreStep(const QPointer<CameraWrapper>& camera, int presetNum, int step)
{
    // A chain belongs to the camera it started on: once another camera is current, or this one
    // is no longer connected, its remaining steps would restore the wrong camera or nothing.
    if (!m_storeExposure || !camera || camera != m_hub->connectedCamera() || !m_settings) {
        emit restoreFinished(presetNum, false);
        return;
    }

    const QString id = camera->getCameraId();
    // Read again at each step, so saving the preset while a chain runs changes what its remaining
    // steps restore.
    const PresetExposure stored = m_settings->presetExposure(id, presetNum);
    const int aeMode = stored.aeMode;
    // The rows the exposure mode uses, as the window enables them.
    const ControlRules::ExposureRows rows
        = ControlRules::exposureRowsFor(aeMode).value_or(ControlRules::ExposureRows {});
    switch (step) {
    // The mode goes first, as it decides which of shutter, iris and brightness are restored after
    // it.
    case 0:
        m_hub->settingsModel()->setAeMode(aeMode);
        break;
    // A value the mode does not use is skipped, but its step still waits, so a full chain from 0
    // to 7 takes seven intervals.
    case 1:
        if (rows.shutter)
            m_hub->settingsModel()->setShutter(stored.shutter);
        break;
    case 2:
        if (rows.iris)
            m_hub->settingsModel()->setIris(stored.iris);
        break;
    case 3:
        if (rows.bright)
            m_hub->settingsModel()->setBrightness(stored.brightness);
        break;
    case 4:
        m_hub->settingsModel()->setLuminance(stored.luminance);
        break;
    case 5:
        m_hub->settingsModel()->setContrast(stored.contrast);
        break;
    case 6:
        m_hub->settingsModel()->setHue(stored.hue);
        break;
    // Returns instead of breaking, so no further timer is started after the last value.
    case LastRestoreStep:
        m_hub->settingsModel()->setWbMode(stored.wbMode);
        emit restoreFinished(presetNum, true);
        return;
    // A step outside 0 to 7 ends the chain as incomplete.
    default:
        emit restoreFinished(presetNum, false);
        return;
    }
    // Each chain keeps its own timer, so two recalls in quick succession both finish.
    QTimer::singleShot(m_timings.restoreStepMs, this,
                       [this, camera, presetNum, step] { restoreStep(camera, presetNum, step + 1); });
}

// Clears only the saved name and values: no command goes to the camera, and no signal is emitted.
void PresetController::removePresetSettings(int presetNum)
{
    CameraWrapper* cam = m_hub->currentCamera();
    if (!cam || !m_settings || !isValidPreset(presetNum))
        return;
    const QString id = cam->getCameraId();
    m_settings->setPresetName(id, presetNum, QString());
    m_settings->setPresetExposure(id, presetNum, PresetExposure {});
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
