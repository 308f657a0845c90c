#pragma once

#include "camera/cameracommand.h"
#include "control/motionrecord.h"

#include <QList>
#include <QObject>
#include <QString>

class CameraHub;
class CameraWrapper;

// The one door every way in acts through, each call naming where it came from: it bounds every
// value, refuses what the current camera cannot do, locks the moves of a live camera for every way
// in but the desktop, and records each drive with its camera and way in so that whatever ends the
// intent sends the stop to the camera that got the drive.
class CommandGate : public QObject
{
    Q_OBJECT

public:
    using Origin = MotionRecord::Origin;

    explicit CommandGate(CameraHub* hub);

    // Pan, tilt, zoom and focus. Speeds are the camera's values; an axis that moves gets at least
    // speed 1 (zoom and focus excepted: their 0 is the slowest drive). A stop goes to the cameras
    // recorded as driving that axis (to the current one when none is), whichever camera is current
    // by then, and is never locked.
    void moveTop(Origin origin, int tiltSpeed);
    void moveBottom(Origin origin, int tiltSpeed);
    void moveLeft(Origin origin, int panSpeed);
    void moveRight(Origin origin, int panSpeed);
    // The diagonals at the window's speeds.
    void angleUpLeft(Origin origin);
    void angleUpRight(Origin origin);
    void angleDownLeft(Origin origin);
    void angleDownRight(Origin origin);
    // Pan and tilt at once with both speeds given: directions are signs (right and up positive),
    // one of the eight moves or, with both zero, a stop.
    void moveAt(Origin origin, int panDirection, int tiltDirection, int panSpeed, int tiltSpeed);
    void stopMoving();
    void moveHome(Origin origin);
    void zoomIn(Origin origin, int speed);
    void zoomOut(Origin origin, int speed);
    void stopZooming();
    // Focus drives are never locked: they do not move the picture's framing.
    void focusIn(Origin origin, int speed);
    void focusOut(Origin origin, int speed);
    void stopFocusing();

    // A preset recall on the current camera through its restore chain, or on any other slot whose
    // link is up; bounded and locked like a move.
    bool recallPreset(Origin origin, int presetNum);
    bool recallPresetOn(Origin origin, int cameraNum, int presetNum);

    // True, with the reason in lastRefusal() and refused() emitted, when a move or preset recall of
    // the current camera from this way in must not go out now.
    bool isMoveLocked(Origin origin);
    QString lastRefusal() const { return m_lastRefusal; }

    // A setting command (preset store or clear, limits, ...) to the connected camera. Drives and
    // recalls are refused here: they go through the calls above, which record and lock them.
    bool sendCommand(const CameraCommand& command);
    // Hands a command to a camera that can carry it out; false (and logged) otherwise.
    static bool sendTo(CameraWrapper* cam, const CameraCommand& command);

    // Ends recorded drives with their stops: those of one way in (the window losing the keyboard,
    // a controller unplugged, a key released inside a text field), or all of them (a switch, a
    // rebuilt list, quitting).
    void endMotionFrom(Origin origin, const QString& why);
    void endAllMotion(const QString& why);
    // Ends the drives of one way in on one axis only; false when it had none.
    bool endMotionFrom(Origin origin, MotionRecord::Axis axis);
    const MotionRecord& motion() const { return m_motion; }

signals:
    // A command was refused; the text says why (for the status line or whoever asked).
    void refused(const QString& reason);

private:
    // The camera a drive may go to now (connected, not locked, able to), recorded as driving `axis`.
    CameraWrapper* driveCamera(Origin origin, MotionRecord::Axis axis, bool lockable = true);
    void sendStops(const QList<MotionRecord::Drive>& drives);
    // Takes the drives of `axis` and returns the cameras its stop goes to.
    QList<CameraWrapper*> stopTargets(MotionRecord::Axis axis);
    void endDrives(const QList<MotionRecord::Drive>& drives, const QString& why);

    CameraHub* m_hub;
    MotionRecord m_motion;
    QString m_lastRefusal;
};
