#pragma once

#include "camera/visca/viscacommand.h"

#include <QByteArray>

struct CameraCommand;

// The VISCA packets of camera 1 (header 0x81), each ending with 0xFF. Out-of-range arguments
// are reduced (speed and preset bytes modulo 255, speed nibbles kept to 8 bits), never rejected.
class ViscaCommands
{
public:
    // The packet of a command value.
    static QByteArray encode(const CameraCommand& command);

    static QByteArray moveTopOnce(int panSpeed, int tiltSpeed);
    static QByteArray moveLeftOnce(int panSpeed, int tiltSpeed);
    static QByteArray moveBottomOnce(int panSpeed, int tiltSpeed);
    static QByteArray moveRightOnce(int panSpeed, int tiltSpeed);
    static QByteArray angleUpLeft(int panSpeed, int tiltSpeed);
    static QByteArray angleUpRight(int panSpeed, int tiltSpeed);
    static QByteArray angleDownRight(int panSpeed, int tiltSpeed);
    static QByteArray angleDownLeft(int panSpeed, int tiltSpeed);
    static QByteArray stopMoving(int panSpeed, int tiltSpeed);
    static QByteArray moveHome();

    static QByteArray zoomInOnce(int zoomSpeed);
    static QByteArray zoomOutOnce(int zoomSpeed);
    static QByteArray stopZooming();
    static QByteArray focusInOnce(int focusSpeed);
    static QByteArray focusOutOnce(int focusSpeed);
    static QByteArray stopFocusing();
    static QByteArray autoFocusChange(bool on);
    static QByteArray setFocusLock(bool on);

    static QByteArray clearPreset(int presetNum);
    static QByteArray setPreset(int presetNum);
    static QByteArray recallPreset(int presetNum);
    static QByteArray setCallPresetSpeed(int index);

    static QByteArray changeIris(int value);
    static QByteArray resetIris();
    static QByteArray changeShutter(int index);
    static QByteArray resetShutter();
    static QByteArray changeBrightness(int value);
    static QByteArray increaseBrightness();
    static QByteArray reduceBrightness();
    static QByteArray resetBrightness();
    static QByteArray setAeMode(int index);

    static QByteArray setWbMode(int index);
    static QByteArray setOnePushTrigger();
    static QByteArray setLuminance(int value);
    static QByteArray setContrast(int value);
    static QByteArray setHue(int value);
    static QByteArray imageFlip(bool on);
    static QByteArray imageMirror(bool on);

    static QByteArray osdMenuToggle();
    static QByteArray osdMenuEnter();
    static QByteArray osdMenuBack();

    static QByteArray setMotionSync(bool on);
    static QByteArray setUpRightLimit(int tiltPosition, int panPosition);
    static QByteArray setDownLeftLimit(int tiltPosition, int panPosition);
    static QByteArray clearLimits(bool upRight);
    // The camera's tally lamp.
    static QByteArray setTallyLamp(bool on);

    // The 5-byte inquiry expecting a reply of this type; empty for DIRECT_COMMAND.
    static QByteArray inquiry(COMMANDTYPE type);

    // VISCA speed ranges of a pan/tilt drive. Some cameras refuse a drive with a speed outside them,
    // such as the 00 of the axis that does not move.
    static constexpr int MaxPanSpeed = 0x18;
    static constexpr int MaxTiltSpeed = 0x17;

    // 81 01 06 01 VV WW d1 d2 FF, the stop included.
    static bool isPanTiltDrive(const QByteArray& packet);

    // The motion a drive or stop command is about: a newer one for the same axis makes one that is
    // still waiting pointless.
    enum class Axis { None, PanTilt, Zoom, Focus };
    static Axis axisOf(const QByteArray& packet);
    // The stop of its axis: pan/tilt d1 d2 = 03 03, zoom or focus 00.
    static bool isStop(const QByteArray& packet);
    // Absolute level settings (shutter, iris, bright, luminance, contrast, hue): the bytes that name
    // the level, the same for every value of it; empty for anything else.
    static QByteArray levelKind(const QByteArray& packet);
    // The packet with its speeds moved into the VISCA ranges (00 becomes 01), or empty when it
    // carries no speed out of range.
    static QByteArray withSpeedsInRange(const QByteArray& packet);
};
