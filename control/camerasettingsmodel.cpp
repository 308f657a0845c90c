/*
 * Holds the operator's values for the current camera and turns changes into commands. An exposure
 * setter checks its range, drops a value already known, stores the new one, signals, and then
 * sends if the hub supplies a camera. Reports travel the other way through fillFromCamera(), which
 * writes the fields directly so that nothing is echoed back. The known bits link both directions:
 * forgetExposure() clears them when the values no longer stand for a camera, and a report or a
 * setter sets them again one by one. Speeds are not sent from here; they are stored per camera id
 * and read through the accessors.
 */
#include "control/camerasettingsmodel.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "control/texttables.h"

namespace {

// The count itself is excluded: with 24 positions, 23 passes while 24 and -1 do not.
bool inRange(int value, int count) { return value >= 0 && value < count; }

// Preset-call speed positions 0-23.
constexpr int PresetCallSpeedCount = 24;

// A value brought into its range; what was changed is logged.
int bounded(const char* what, int value, int low, int high)
{
    // qBound takes the value in the middle. For preset calls, 30 becomes 23 and -2 becomes 0.
    const int result = qBound(low, value, high);
    if (result != value)
        qCWarning(lcApp) << what << "speed" << value << "clamped to" << result;
    return result;
}

// Values outside their lists are refused, and said so.
bool accepted(const char* what, int value, int count)
{
    if (inRange(value, count))
        return true;
    qCWarning(lcApp) << what << value << "refused: outside 0 -" << count - 1;
    return false;
}

} // namespace

// The hub is also the QObject parent, so it deletes this model and m_hub stays valid for the
// model's normal lifetime.
CameraSettingsModel::CameraSettingsModel(CameraHub* hub)
    : QObject(hub)
    , m_hub(hub)
{ }

// Can be null; loadSpeeds() and storeSpeeds() test for that before use.
AppSettings* CameraSettingsModel::settings() const { return m_hub->settings(); }

// Each status field is optional, and one that was not reported keeps both its value and its known
// bit. All three signals go out at the end, even if no value changed, so listeners read a complete
// state.
void CameraSettingsModel::fillFromCamera(CameraWrapper* cam)
{
    using namespace ControlRules;
    const CameraStatus& s = cam->status();
    // A value unknown or not in the lists leaves that control as it is.
    const auto take = [this](int* value, Exposure::Field field, int reported) {
        *value = reported;
        m_exposure.known |= field;
    };
    // The added one turns the highest level into a count, so 0 to 14 are accepted.
    if (s.hue && inRange(*s.hue, LevelMax + 1))
        take(&m_exposure.hue, Exposure::Hue, *s.hue);
    if (s.contrast && inRange(*s.contrast, LevelMax + 1))
        take(&m_exposure.contrast, Exposure::Contrast, *s.contrast);
    if (s.luminance && inRange(*s.luminance, LevelMax + 1))
        take(&m_exposure.luminance, Exposure::Luminance, *s.luminance);
    // The camera reports a mode code, while the model holds a position in the mode list. A code
    // without a position gives an empty result and is skipped.
    if (const auto index = s.aeMode ? aeModeIndexFromCode(*s.aeMode) : std::nullopt)
        take(&m_exposure.aeMode, Exposure::AeMode, *index);
    // The camera counts shutters from 1; a 0 reads as the first entry.
    if (s.shutter && inRange(qMax(int(*s.shutter), 1) - 1, shutters.size()))
        take(&m_exposure.shutter, Exposure::Shutter, qMax(int(*s.shutter), 1) - 1);
    if (s.iris && inRange(*s.iris, irises.size()))
        take(&m_exposure.iris, Exposure::Iris, *s.iris);
    if (s.bright && inRange(*s.bright, brightnessLevels.size()))
        take(&m_exposure.bright, Exposure::Bright, *s.bright);
    if (const auto index = s.wbMode ? wbModeIndexFromCode(*s.wbMode) : std::nullopt)
        take(&m_exposure.wbMode, Exposure::WbMode, *index);
    // Follows the mode now held, which is the earlier one if the camera reported none that is in
    // the list.
    m_onePushAvailable = m_exposure.wbMode == OnePushWbIndex;
    // Without a reported focus mode, the mode and the manual buttons both stay as they were.
    if (s.autoFocusOn) {
        m_autoFocus = *s.autoFocusOn;
        m_focusButtonsEnabled = !*s.autoFocusOn;
    }
    emit exposureChanged();
    emit onePushAvailableChanged(m_onePushAvailable);
    emit focusStateChanged();
}

void CameraSettingsModel::forgetExposure()
{
    m_exposure = Exposure {};
    // A fresh Exposure counts every field as known, so the bits must be cleared separately.
    // Otherwise choosing index 0 for the next camera would match the default 0 and never be sent.
    m_exposure.known = 0;
    emit exposureChanged();
}

void CameraSettingsModel::setCameraPresetCallSpeed(int speed)
{
    // A speed out of range is clamped here rather than refused, and nothing is kept in the model,
    // so repeating a speed sends it again.
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(
            cam, CameraCommand::setCallPresetSpeed(bounded("preset call", speed, 0, PresetCallSpeedCount - 1)));
}

void CameraSettingsModel::setMotionSync(bool on)
{
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::setMotionSync(on));
}

// Speeds and locks

void CameraSettingsModel::loadSpeeds()
{
    // The current camera is enough for reading, so its speeds can be shown before it is connected.
    // storeSpeeds() needs a connected one.
    CameraWrapper* current = m_hub->currentCamera();
    if (!settings() || !current)
        return;
    // The stored values as they are: coupling them again would overwrite what was stored.
    const QString id = current->getCameraId();
    m_speeds.locked = settings()->getPanTiltLockVal(id);
    const int pan = settings()->getPanSpeed(id);
    const int tilt = settings()->getTiltSpeed(id);
    const int zoom = settings()->getZoomSpeed(id);
    const int focus = settings()->getFocusSpeed(id);
    // A stored position outside its list is ignored, and the position held so far remains.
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

void CameraSettingsModel::storeSpeeds()
{
    // Without a connected camera the new speeds live only in memory, and the next loadSpeeds() may
    // replace them.
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || !settings())
        return;
    const QString id = cam->getCameraId();
    // The initialisers follow the declaration order of Speeds: pan, tilt, zoom, focus, locked.
    // Reordering those members would silently compare the wrong values.
    const Speeds stored {settings()->getPanSpeed(id), settings()->getTiltSpeed(id), settings()->getZoomSpeed(id),
                         settings()->getFocusSpeed(id), settings()->getPanTiltLockVal(id)};
    // Only what changed is written, so untouched keys keep their defaults.
    if (stored.pan != m_speeds.pan)
        settings()->setPanSpeed(id, m_speeds.pan);
    if (stored.tilt != m_speeds.tilt)
        settings()->setTiltSpeed(id, m_speeds.tilt);
    if (stored.zoom != m_speeds.zoom)
        settings()->setZoomSpeed(id, m_speeds.zoom);
    if (stored.focus != m_speeds.focus)
        settings()->setFocusSpeed(id, m_speeds.focus);
    if (stored.locked != m_speeds.locked)
        settings()->setPanTiltLockVal(id, m_speeds.locked);
}

void CameraSettingsModel::setPanSpeedIndex(int index)
{
    if (!inRange(index, PanSpeedCount))
        return;
    // Pan has 24 positions and tilt only 20, so a pan index such as 22 has no tilt counterpart.
    // While locked, both axes therefore take the result of lockedSpeedIndex().
    if (m_speeds.locked) {
        index = ControlRules::lockedSpeedIndex(index);
        m_speeds.tilt = index;
    }
    m_speeds.pan = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraSettingsModel::setTiltSpeedIndex(int index)
{
    if (!inRange(index, TiltSpeedCount))
        return;
    m_speeds.tilt = index;
    // Every tilt index, 0 to 19, is also a valid pan index, so it can be copied without
    // conversion.
    if (m_speeds.locked)
        m_speeds.pan = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraSettingsModel::setZoomSpeedIndex(int index)
{
    // An index outside the list is dropped without a log entry or a signal, as in the other speed
    // setters.
    if (!inRange(index, ZoomFocusSpeedCount))
        return;
    m_speeds.zoom = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraSettingsModel::setFocusSpeedIndex(int index)
{
    if (!inRange(index, ZoomFocusSpeedCount))
        return;
    m_speeds.focus = index;
    storeSpeeds();
    emit speedsChanged();
}

void CameraSettingsModel::setPanTiltLock(bool locked)
{
    m_speeds.locked = locked;
    // Locking moves both axes to one common position at once. Unlocking leaves them where they
    // are, free to move apart again.
    if (locked) {
        m_speeds.pan = ControlRules::LockedSpeedIndex;
        m_speeds.tilt = ControlRules::LockedSpeedIndex;
    }
    storeSpeeds();
    emit speedsChanged();
}

// Focus

void CameraSettingsModel::setFocusButtonsEnabled(bool enabled)
{
    // No signal follows when the state is already right, unlike the other focus methods, which
    // always emit.
    if (m_focusButtonsEnabled == enabled)
        return;
    m_focusButtonsEnabled = enabled;
    emit focusStateChanged();
}

void CameraSettingsModel::setFocusLock(bool locked)
{
    // The lock is remembered even without a connected camera; availability and buttons change only
    // when the command can be sent. On unlocking, a camera that has not reported its focus mode
    // counts as manual, so the buttons become usable.
    m_focusLocked = locked;
    if (CameraWrapper* cam = m_hub->connectedCamera()) {
        CommandGate::sendTo(cam, CameraCommand::setFocusLock(locked));
        m_autoFocusAvailable = !locked;
        // Unlocked, the manual buttons follow the camera's own focus mode.
        m_focusButtonsEnabled = !locked && !cam->status().autoFocusOn.value_or(false);
    }
    emit focusStateChanged();
}

void CameraSettingsModel::setAutoFocus(bool on)
{
    // There is no comparison with the held mode, so repeating a mode sends it again. The buttons
    // change only along with a command.
    m_autoFocus = on;
    if (CameraWrapper* cam = m_hub->sendingCamera()) {
        m_focusButtonsEnabled = !on;
        CommandGate::sendTo(cam, CameraCommand::autoFocusChange(on));
    }
    emit focusStateChanged();
}

// Exposure, picture and white balance

ControlRules::ExposureRows CameraSettingsModel::exposureRows() const
{
    // An AE mode that has no rule falls back to default-constructed rows.
    return ControlRules::exposureRowsFor(m_exposure.aeMode).value_or(ControlRules::ExposureRows {});
}

void CameraSettingsModel::setAeMode(int index)
{
    // Equality alone is not enough to skip: after forgetExposure() the field reads 0 but is
    // unknown, so choosing index 0 must still go through.
    if (!accepted("AE mode", index, int(aeModes.size()))
        || (m_exposure.isKnown(Exposure::AeMode) && index == m_exposure.aeMode))
        return;
    // Value and known bit are set before the signal, so a listener reads the new state, and one
    // that calls back with the same index is stopped by the check above.
    m_exposure.aeMode = index;
    m_exposure.known |= Exposure::AeMode;
    emit exposureChanged();
    // When the hub gives no sending camera, the value is still held and marked known; just the
    // command is left out.
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::setAeMode(index));
}

void CameraSettingsModel::setShutter(int index)
{
    // The index is a zero-based position in the shutter list, the same form fillFromCamera()
    // stores after shifting the reported number: a reported 5 is held as 4.
    if (!accepted("shutter", index, shutters.size())
        || (m_exposure.isKnown(Exposure::Shutter) && index == m_exposure.shutter))
        return;
    m_exposure.shutter = index;
    m_exposure.known |= Exposure::Shutter;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::changeShutter(index));
}

void CameraSettingsModel::setIris(int index)
{
    if (!accepted("iris", index, irises.size()) || (m_exposure.isKnown(Exposure::Iris) && index == m_exposure.iris))
        return;
    m_exposure.iris = index;
    m_exposure.known |= Exposure::Iris;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::changeIris(index));
}

void CameraSettingsModel::setBrightness(int index)
{
    // This sets an absolute position, unlike increaseBrightness() and reduceBrightness(), which
    // leave the held value alone.
    if (!accepted("brightness", index, brightnessLevels.size())
        || (m_exposure.isKnown(Exposure::Bright) && index == m_exposure.bright))
        return;
    m_exposure.bright = index;
    m_exposure.known |= Exposure::Bright;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::changeBrightness(index));
}

// The clamped index goes through setShutter(), whose equality check drops it at the ends: from the
// last entry, a step of +1 yields the same index.
void CameraSettingsModel::stepShutter(int delta)
{
    // At either end nothing changes and nothing is sent; from an unknown value there is no step.
    if (m_hub->isConnected() && m_exposure.isKnown(Exposure::Shutter))
        setShutter(qBound(0, m_exposure.shutter + delta, int(shutters.size()) - 1));
}

void CameraSettingsModel::stepIris(int delta)
{
    // A step larger than the remaining distance lands on the end: from index 1, -3 gives 0 and is
    // sent.
    if (m_hub->isConnected() && m_exposure.isKnown(Exposure::Iris))
        setIris(qBound(0, m_exposure.iris + delta, int(irises.size()) - 1));
}

void CameraSettingsModel::increaseBrightness()
{
    // A relative command: the resulting level is not computed here, so the held brightness stays
    // unchanged until a report or setBrightness() updates it.
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::increaseBrightness());
}

void CameraSettingsModel::reduceBrightness()
{
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::reduceBrightness());
}

void CameraSettingsModel::applyScene(int aeMode, int shutter, int iris)
{
    // The three setters work independently, so a refused or unchanged value does not keep the
    // others from being sent.
    setAeMode(aeMode);
    setShutter(shutter);
    setIris(iris);
}

void CameraSettingsModel::setLuminance(int value)
{
    // The limit is passed as a count, so 14 is accepted and 15 is refused with a log entry.
    if (!accepted("luminance", value, LevelMax + 1)
        || (m_exposure.isKnown(Exposure::Luminance) && value == m_exposure.luminance))
        return;
    m_exposure.luminance = value;
    m_exposure.known |= Exposure::Luminance;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::setLuminance(value));
}

void CameraSettingsModel::setContrast(int value)
{
    if (!accepted("contrast", value, LevelMax + 1)
        || (m_exposure.isKnown(Exposure::Contrast) && value == m_exposure.contrast))
        return;
    m_exposure.contrast = value;
    m_exposure.known |= Exposure::Contrast;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::setContrast(value));
}

void CameraSettingsModel::setHue(int value)
{
    if (!accepted("hue", value, LevelMax + 1) || (m_exposure.isKnown(Exposure::Hue) && value == m_exposure.hue))
        return;
    m_exposure.hue = value;
    m_exposure.known |= Exposure::Hue;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::setHue(value));
}

void CameraSettingsModel::stepLevel(int* level, bool increase, void (CameraSettingsModel::*setter)(int))
{
    // The count runs 1, 2, 0, and the step happens on 0. The counter is shared, so two luminance
    // triggers followed by one contrast trigger step the contrast.
    m_levelTriggers = (m_levelTriggers + 1) % 3;
    if (m_levelTriggers != 0)
        return;
    (this->*setter)(qBound(0, *level + (increase ? 1 : -1), int(LevelMax)));
}

void CameraSettingsModel::stepLuminance(bool increase)
{
    // The pointer is only read, to compute the target. The setter does the storing, signalling and
    // sending, and drops a step past 0 or 14 when that level is already known.
    stepLevel(&m_exposure.luminance, increase, &CameraSettingsModel::setLuminance);
}

void CameraSettingsModel::stepContrast(bool increase)
{
    stepLevel(&m_exposure.contrast, increase, &CameraSettingsModel::setContrast);
}

void CameraSettingsModel::stepHue(bool increase) { stepLevel(&m_exposure.hue, increase, &CameraSettingsModel::setHue); }

void CameraSettingsModel::setWbMode(int index)
{
    if (!accepted("white balance", index, wbModes.size())
        || (m_exposure.isKnown(Exposure::WbMode) && index == m_exposure.wbMode))
        return;
    m_exposure.wbMode = index;
    m_exposure.known |= Exposure::WbMode;
    emit exposureChanged();
    if (CameraWrapper* cam = m_hub->sendingCamera())
        CommandGate::sendTo(cam, CameraCommand::setWbMode(index));
    // Signalled only when availability flips: going from index 3 to 0 turns it off, while going
    // from 0 to 1 leaves it off silently. Without a connection the flag waits for
    // fillFromCamera().
    if (m_hub->isConnected() && m_onePushAvailable != (index == OnePushWbIndex)) {
        m_onePushAvailable = index == OnePushWbIndex;
        emit onePushAvailableChanged(m_onePushAvailable);
    }
}

void CameraSettingsModel::triggerOnePush()
{
    // The white balance mode is not checked here; callers can consult onePushAvailable() first.
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::setOnePushTrigger());
}

// On-screen menu and orientation

void CameraSettingsModel::osdMenuToggle()
{
    // Whether the menu is open is not tracked in the model, so every call simply sends the toggle.
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::osdMenuToggle());
}

void CameraSettingsModel::osdMenuEnter()
{
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::osdMenuEnter());
}

void CameraSettingsModel::osdMenuBack()
{
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::osdMenuBack());
}

void CameraSettingsModel::imageFlip(bool on)
{
    // Flip and mirror are not remembered, so there is nothing to compare with and each call sends
    // its command.
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::imageFlip(on));
}

void CameraSettingsModel::imageMirror(bool on)
{
    if (CameraWrapper* cam = m_hub->connectedCamera())
        CommandGate::sendTo(cam, CameraCommand::imageMirror(on));
}
