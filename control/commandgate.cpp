/*
 * Turns requests from the different ways in into camera commands. A drive passes through
 * driveCamera(), which finds the connected camera, asks isMoveLocked() and the capabilities, and
 * records the drive in m_motion; the caller then hands the command to sendTo(). Stops go the other
 * way: they take the recorded drives out of m_motion and go to the cameras named there, without
 * asking the lock. Home and preset recalls are held back on a live camera too, but are not
 * recorded as drives here.
 */
#include "control/commandgate.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"

#include <optional>

namespace {

// VISCA speed ranges: pan 01-18h, tilt 01-17h, zoom and focus 0-7.
constexpr int MaxPanSpeed = 0x18;
constexpr int MaxTiltSpeed = 0x17;
constexpr int MaxZoomFocusSpeed = 7;

// A speed brought into its range; what was changed is logged, as every way in comes through here.
int bounded(const char* what, int value, int low, int high)
{
    // For example, pan 30 comes back as 24 and tilt 30 as 23, each with a warning; a value in
    // range passes silently.
    const int result = qBound(low, value, high);
    if (result != value)
        qCWarning(lcApp) << what << "speed" << value << "clamped to" << result;
    return result;
}

// The axis that moves: a 00 would be a drive the camera refuses or never ends.
int panDriven(int speed) { return bounded("pan", speed, 1, MaxPanSpeed); }
int tiltDriven(int speed) { return bounded("tilt", speed, 1, MaxTiltSpeed); }
// 00 stays: it is what the still axis of a drive and a stop carry.
int panStopBounded(int speed) { return speed == 0 ? 0 : bounded("pan", speed, 1, MaxPanSpeed); }
// Only an exact 0 is let through; a negative speed still becomes 1.
int tiltStopBounded(int speed) { return speed == 0 ? 0 : bounded("tilt", speed, 1, MaxTiltSpeed); }
// Here 0 is a valid drive, so the lower bound is 0 and not 1: -2 gives 0, and 9 gives 7.
int zoomFocusBounded(const char* what, int speed) { return bounded(what, speed, 0, MaxZoomFocusSpeed); }

} // namespace

CommandGate::CommandGate(CameraHub* hub)
    : QObject(hub)
    , m_hub(hub)
{ }

bool CommandGate::isMoveLocked(Origin origin)
{
    const int num = m_hub->currentCameraNum();
    AppSettings* settings = m_hub->settings();
    // Any one of these lets the move go: the desktop as origin, no settings, the lockout switched
    // off, or a camera that is not on program. Past this line the refusal is stored and announced,
    // so asking has side effects.
    if (origin == Origin::Desktop || !settings || !settings->getTallyLockout() || !m_hub->tally()->isOnProgram(num))
        return false;
    m_lastRefusal = tr("Camera '%1' is live: moves locked").arg(m_hub->currentCamera()->getCameraName());
    qCInfo(lcApp).noquote() << m_lastRefusal;
    emit refused(m_lastRefusal);
    return true;
}

bool CommandGate::recallPreset(Origin origin, int presetNum)
{
    // The lock is asked last, so an invalid preset or a missing camera fails without a refusal
    // being announced.
    if (!m_hub->connectedCamera() || !PresetController::isValidPreset(presetNum) || isMoveLocked(origin))
        return false;
    m_hub->presets()->recallPreset(presetNum);
    return true;
}

bool CommandGate::recallPresetOn(Origin origin, int cameraNum, int presetNum)
{
    if (!PresetController::isValidPreset(presetNum))
        return false;
    if (cameraNum == m_hub->currentCameraNum())
        return recallPreset(origin, presetNum);
    CameraWrapper* camera = m_hub->linkedCamera(cameraNum);
    AppSettings* settings = m_hub->settings();
    // isMoveLocked() looks at the current camera only, so the same conditions are checked here for
    // cameraNum. A refusal on this path is told by the return value alone.
    const bool live = m_hub->tally()->isOnProgram(cameraNum) && settings && settings->getTallyLockout();
    if (!camera || (live && origin != Origin::Desktop))
        return false;
    sendTo(camera, CameraCommand::recallPreset(presetNum));
    return true;
}

bool CommandGate::sendTo(CameraWrapper* cam, const CameraCommand& command)
{
    // Callers pass connectedCamera() or a drive's camera unchecked, so null is turned away here.
    // True means the command was handed to send(), not that the camera has carried it out.
    if (!cam)
        return false;
    if (!cam->capabilities().has(command.kind)) {
        qCDebug(lcApp) << "command" << int(command.kind) << "not sent:" << cam->getCameraId() << "cannot do it";
        return false;
    }
    cam->send(command);
    return true;
}

bool CommandGate::sendCommand(const CameraCommand& command)
{
    // This call is given no origin, so neither the lock nor the motion record could be applied to
    // these kinds.
    if (command.isMotion() || command.kind == CameraCommand::Kind::Home
        || command.kind == CameraCommand::Kind::PresetRecall) {
        qCWarning(lcApp) << "command" << int(command.kind) << "refused: moves go through the drives";
        return false;
    }
    return sendTo(m_hub->connectedCamera(), command);
}

// A non-null result means the drive is already recorded, so the caller must go on to send it. Null
// covers no connected camera, a locked move and a missing capability alike.
CameraWrapper* CommandGate::driveCamera(Origin origin, MotionRecord::Axis axis, bool lockable)
{
    CameraWrapper* cam = m_hub->connectedCamera();
    if (!cam || (lockable && isMoveLocked(origin)))
        return nullptr;
    // A drive the camera cannot carry out is not recorded: no stop would ever be due.
    const CameraCommand::Kind kind = axis == MotionRecord::Axis::PanTilt ? CameraCommand::Kind::PanTilt
        : axis == MotionRecord::Axis::Zoom                               ? CameraCommand::Kind::Zoom
                                                                         : CameraCommand::Kind::Focus;
    if (!cam->capabilities().has(kind))
        return nullptr;
    m_motion.driving(cam, axis, origin);
    return cam;
}

void CommandGate::moveTop(Origin origin, int tiltSpeed)
{
    // Pan is the still axis and carries 0; a tilt speed of 0 is raised to 1, and 30 is cut to 23.
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam, CameraCommand::moveTopOnce(0, tiltDriven(tiltSpeed)));
}

void CommandGate::moveBottom(Origin origin, int tiltSpeed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam, CameraCommand::moveBottomOnce(0, tiltDriven(tiltSpeed)));
}

void CommandGate::moveLeft(Origin origin, int panSpeed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam, CameraCommand::moveLeftOnce(panDriven(panSpeed), 0));
}

void CommandGate::moveRight(Origin origin, int panSpeed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam, CameraCommand::moveRightOnce(panDriven(panSpeed), 0));
}

void CommandGate::angleUpLeft(Origin origin)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam,
               CameraCommand::angleUpLeft(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
}

void CommandGate::angleUpRight(Origin origin)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam,
               CameraCommand::angleUpRight(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
}

void CommandGate::angleDownLeft(Origin origin)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam,
               CameraCommand::angleDownLeft(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
}

void CommandGate::angleDownRight(Origin origin)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt))
        sendTo(cam,
               CameraCommand::angleDownRight(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
}

void CommandGate::sendStops(const QList<MotionRecord::Drive>& drives)
{
    for (const MotionRecord::Drive& drive : drives) {
        // The drive's own camera, not the current one. A null is dropped by sendTo(), and the loop
        // goes on with the next drive.
        CameraWrapper* cam = drive.camera.data();
        switch (drive.axis) {
        case MotionRecord::Axis::PanTilt:
            // The stop carries the window's speeds, as the release of a pad button does.
            sendTo(cam,
                   CameraCommand::stopMoving(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
            break;
        case MotionRecord::Axis::Zoom:
            sendTo(cam, CameraCommand::stopZooming());
            break;
        case MotionRecord::Axis::Focus:
            sendTo(cam, CameraCommand::stopFocusing());
            break;
        }
    }
}

void CommandGate::stopMoving()
{
    for (CameraWrapper* cam : stopTargets(MotionRecord::Axis::PanTilt))
        sendTo(cam, CameraCommand::stopMoving(m_hub->settingsModel()->panSpeed(), m_hub->settingsModel()->tiltSpeed()));
}

QList<CameraWrapper*> CommandGate::stopTargets(MotionRecord::Axis axis)
{
    // The cameras that got the drive, even if another is current now; with none recorded the
    // current camera still gets its stop, for a move begun where nothing recorded it.
    QList<CameraWrapper*> targets;
    // If camera A was driven and B is current now, only A gets the stop. With nothing recorded for
    // the axis, the stop goes to B, provided it is connected.
    for (const MotionRecord::Drive& drive : m_motion.take(axis))
        targets.append(drive.camera.data());
    if (targets.isEmpty() && m_hub->connectedCamera())
        targets.append(m_hub->connectedCamera());
    return targets;
}

void CommandGate::moveAt(Origin origin, int panDirection, int tiltDirection, int panSpeed, int tiltSpeed)
{
    if (panDirection == 0 && tiltDirection == 0) {
        // A stop always goes out, so a move begun before the camera went live can end; it keeps
        // the speeds it is given in range too.
        for (CameraWrapper* cam : stopTargets(MotionRecord::Axis::PanTilt))
            sendTo(cam, CameraCommand::stopMoving(panStopBounded(panSpeed), tiltStopBounded(tiltSpeed)));
        return;
    }
    CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::PanTilt);
    if (!cam)
        return;
    // A moving axis gets at least speed 1; the still one keeps what it is given, in range.
    const int pan = panDirection != 0 ? panDriven(panSpeed) : panStopBounded(panSpeed);
    // For example, directions 1 and 0 with speeds 0 and 30 give pan 1 and tilt 23: the moving axis
    // is raised to 1, the still one cut to its maximum.
    const int tilt = tiltDirection != 0 ? tiltDriven(tiltSpeed) : tiltStopBounded(tiltSpeed);
    sendTo(cam, CameraCommand::panTilt(panDirection, tiltDirection, pan, tilt));
}

void CommandGate::moveHome(Origin origin)
{
    // Home is sent without an entry in m_motion, so no stop falls due for it. The camera is tested
    // before the lock, so without one no refusal is announced.
    if (CameraWrapper* cam = m_hub->connectedCamera(); cam && !isMoveLocked(origin))
        sendTo(cam, CameraCommand::moveHome());
}

void CommandGate::zoomIn(Origin origin, int speed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::Zoom))
        sendTo(cam, CameraCommand::zoomInOnce(zoomFocusBounded("zoom", speed)));
}

void CommandGate::zoomOut(Origin origin, int speed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::Zoom))
        sendTo(cam, CameraCommand::zoomOutOnce(zoomFocusBounded("zoom", speed)));
}

void CommandGate::stopZooming()
{
    for (CameraWrapper* cam : stopTargets(MotionRecord::Axis::Zoom))
        sendTo(cam, CameraCommand::stopZooming());
}

void CommandGate::focusIn(Origin origin, int speed)
{
    // The false skips isMoveLocked(), so a focus drive goes out on a live camera and announces no
    // refusal.
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::Focus, false))
        sendTo(cam, CameraCommand::focusInOnce(zoomFocusBounded("focus", speed)));
}

void CommandGate::focusOut(Origin origin, int speed)
{
    if (CameraWrapper* cam = driveCamera(origin, MotionRecord::Axis::Focus, false))
        sendTo(cam, CameraCommand::focusOutOnce(zoomFocusBounded("focus", speed)));
}

void CommandGate::stopFocusing()
{
    for (CameraWrapper* cam : stopTargets(MotionRecord::Axis::Focus))
        sendTo(cam, CameraCommand::stopFocusing());
}

void CommandGate::endMotionFrom(Origin origin, const QString& why)
{
    // No axis is given, so drives on any axis are ended. Unlike stopMoving(), this does not fall
    // back to the connected camera: with nothing recorded, nothing is sent.
    endDrives(m_motion.take(std::nullopt, origin), why);
}

bool CommandGate::endMotionFrom(Origin origin, MotionRecord::Axis axis)
{
    // Kept in a list because the result is needed after the stops are sent; it says whether drives
    // were recorded, not whether the stops went out.
    const QList<MotionRecord::Drive> drives = m_motion.take(axis, origin);
    sendStops(drives);
    return !drives.isEmpty();
}

void CommandGate::endAllMotion(const QString& why) { endDrives(m_motion.take(), why); }

void CommandGate::endDrives(const QList<MotionRecord::Drive>& drives, const QString& why)
{
    // Without a recorded drive there is nothing to stop, and the log stays quiet.
    if (drives.isEmpty())
        return;
    qCInfo(lcApp).noquote() << "stopping" << drives.size() << "drive(s):" << why;
    sendStops(drives);
}
