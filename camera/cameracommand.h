#pragma once

#include <QMetaType>
#include <QtGlobal>

#include <bitset>

// One thing to tell a camera, as a value: its kind and up to four arguments. Every protocol
// translates the kinds it supports and ignores the rest; the factories below are the only way
// the arguments get their meaning, so callers never fill them by hand.
struct CameraCommand
{
    enum class Kind : quint8 {
        // a = pan direction (-1 left, 0 still, 1 right), b = tilt direction (-1 down, 0 still, 1 up),
        // c = pan speed, d = tilt speed; both directions 0 is the stop.
        PanTilt,
        Home,
        // a = direction (1 tele, -1 wide, 0 stop), b = speed.
        Zoom,
        // a = direction (1 near, -1 far, 0 stop), b = speed.
        Focus,
        AutoFocus, // a = on
        FocusLock, // a = on
        PresetSet, // a = preset number
        PresetRecall, // a = preset number
        PresetClear, // a = preset number
        PresetSpeed, // a = position in the preset-call speed list
        AeMode, // a = mode index
        Shutter, // a = value
        ShutterReset,
        Iris, // a = value
        IrisReset,
        Bright, // a = value
        BrightUp,
        BrightDown,
        BrightReset,
        WbMode, // a = mode index
        OnePush,
        Luminance, // a = level
        Contrast, // a = level
        Hue, // a = level
        ImageFlip, // a = on
        ImageMirror, // a = on
        MenuToggle,
        MenuEnter,
        MenuBack,
        MotionSync, // a = on
        LimitUpRight, // a = tilt position, b = pan position
        LimitDownLeft, // a = tilt position, b = pan position
        LimitClear, // a = 1 for the up-right corner, 0 for down-left
        TallyLamp, // a = on
    };
    static constexpr int KindCount = int(Kind::TallyLamp) + 1;

    Kind kind = Kind::PanTilt;
    int a = 0;
    int b = 0;
    int c = 0;
    int d = 0;

    bool operator==(const CameraCommand& o) const
    {
        return kind == o.kind && a == o.a && b == o.b && c == o.c && d == o.d;
    }
    bool operator!=(const CameraCommand& o) const { return !(*this == o); }

    // A drive or stop of pan/tilt, zoom or focus.
    bool isMotion() const { return kind == Kind::PanTilt || kind == Kind::Zoom || kind == Kind::Focus; }
    bool isStop() const { return isMotion() && a == 0 && (kind != Kind::PanTilt || b == 0); }

    static CameraCommand make(Kind kind, int a = 0, int b = 0, int c = 0, int d = 0)
    {
        CameraCommand command;
        command.kind = kind;
        command.a = a;
        command.b = b;
        command.c = c;
        command.d = d;
        return command;
    }

    static CameraCommand panTilt(int panDirection, int tiltDirection, int panSpeed, int tiltSpeed)
    {
        return make(Kind::PanTilt, qBound(-1, panDirection, 1), qBound(-1, tiltDirection, 1), panSpeed, tiltSpeed);
    }
    static CameraCommand moveTopOnce(int panSpeed, int tiltSpeed) { return panTilt(0, 1, panSpeed, tiltSpeed); }
    static CameraCommand moveBottomOnce(int panSpeed, int tiltSpeed) { return panTilt(0, -1, panSpeed, tiltSpeed); }
    static CameraCommand moveLeftOnce(int panSpeed, int tiltSpeed) { return panTilt(-1, 0, panSpeed, tiltSpeed); }
    static CameraCommand moveRightOnce(int panSpeed, int tiltSpeed) { return panTilt(1, 0, panSpeed, tiltSpeed); }
    static CameraCommand angleUpLeft(int panSpeed, int tiltSpeed) { return panTilt(-1, 1, panSpeed, tiltSpeed); }
    static CameraCommand angleUpRight(int panSpeed, int tiltSpeed) { return panTilt(1, 1, panSpeed, tiltSpeed); }
    static CameraCommand angleDownLeft(int panSpeed, int tiltSpeed) { return panTilt(-1, -1, panSpeed, tiltSpeed); }
    static CameraCommand angleDownRight(int panSpeed, int tiltSpeed) { return panTilt(1, -1, panSpeed, tiltSpeed); }
    static CameraCommand stopMoving(int panSpeed, int tiltSpeed) { return panTilt(0, 0, panSpeed, tiltSpeed); }
    static CameraCommand moveHome() { return make(Kind::Home); }

    static CameraCommand zoomInOnce(int speed) { return make(Kind::Zoom, 1, speed); }
    static CameraCommand zoomOutOnce(int speed) { return make(Kind::Zoom, -1, speed); }
    static CameraCommand stopZooming() { return make(Kind::Zoom); }
    static CameraCommand focusInOnce(int speed) { return make(Kind::Focus, 1, speed); }
    static CameraCommand focusOutOnce(int speed) { return make(Kind::Focus, -1, speed); }
    static CameraCommand stopFocusing() { return make(Kind::Focus); }
    static CameraCommand autoFocusChange(bool on) { return make(Kind::AutoFocus, on); }
    static CameraCommand setFocusLock(bool on) { return make(Kind::FocusLock, on); }

    static CameraCommand setPreset(int presetNum) { return make(Kind::PresetSet, presetNum); }
    static CameraCommand recallPreset(int presetNum) { return make(Kind::PresetRecall, presetNum); }
    static CameraCommand clearPreset(int presetNum) { return make(Kind::PresetClear, presetNum); }
    static CameraCommand setCallPresetSpeed(int index) { return make(Kind::PresetSpeed, index); }

    static CameraCommand setAeMode(int index) { return make(Kind::AeMode, index); }
    static CameraCommand changeShutter(int value) { return make(Kind::Shutter, value); }
    static CameraCommand resetShutter() { return make(Kind::ShutterReset); }
    static CameraCommand changeIris(int value) { return make(Kind::Iris, value); }
    static CameraCommand resetIris() { return make(Kind::IrisReset); }
    static CameraCommand changeBrightness(int value) { return make(Kind::Bright, value); }
    static CameraCommand increaseBrightness() { return make(Kind::BrightUp); }
    static CameraCommand reduceBrightness() { return make(Kind::BrightDown); }
    static CameraCommand resetBrightness() { return make(Kind::BrightReset); }
    static CameraCommand setWbMode(int index) { return make(Kind::WbMode, index); }
    static CameraCommand setOnePushTrigger() { return make(Kind::OnePush); }
    static CameraCommand setLuminance(int value) { return make(Kind::Luminance, value); }
    static CameraCommand setContrast(int value) { return make(Kind::Contrast, value); }
    static CameraCommand setHue(int value) { return make(Kind::Hue, value); }
    static CameraCommand imageFlip(bool on) { return make(Kind::ImageFlip, on); }
    static CameraCommand imageMirror(bool on) { return make(Kind::ImageMirror, on); }

    static CameraCommand osdMenuToggle() { return make(Kind::MenuToggle); }
    static CameraCommand osdMenuEnter() { return make(Kind::MenuEnter); }
    static CameraCommand osdMenuBack() { return make(Kind::MenuBack); }

    static CameraCommand setMotionSync(bool on) { return make(Kind::MotionSync, on); }
    static CameraCommand setUpRightLimit(int tiltPosition, int panPosition)
    {
        return make(Kind::LimitUpRight, tiltPosition, panPosition);
    }
    static CameraCommand setDownLeftLimit(int tiltPosition, int panPosition)
    {
        return make(Kind::LimitDownLeft, tiltPosition, panPosition);
    }
    static CameraCommand clearLimits(bool upRight) { return make(Kind::LimitClear, upRight); }
    static CameraCommand setTallyLamp(bool on) { return make(Kind::TallyLamp, on); }
};

// What a camera can do: the command kinds it carries out, and the services beside them.
struct CameraCapabilities
{
    std::bitset<CameraCommand::KindCount> commands;
    // Preset snapshots taken from the camera.
    bool snapshots = false;
    // It reports its status (positions, exposure) when asked.
    bool status = false;

    bool has(CameraCommand::Kind kind) const { return commands.test(size_t(kind)); }
    CameraCapabilities& add(std::initializer_list<CameraCommand::Kind> kinds)
    {
        for (CameraCommand::Kind kind : kinds)
            commands.set(size_t(kind));
        return *this;
    }
    static CameraCapabilities all()
    {
        CameraCapabilities caps;
        caps.commands.set();
        caps.snapshots = true;
        caps.status = true;
        return caps;
    }
    bool operator==(const CameraCapabilities& o) const
    {
        return commands == o.commands && snapshots == o.snapshots && status == o.status;
    }
    bool operator!=(const CameraCapabilities& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(CameraCommand)
