#pragma once

#include <QHash>
#include <QtGlobal>

// Everything the simulated camera reports. Pan, tilt and the limits are the 16-bit two's-complement
// patterns the pan/tilt inquiry carries (left of and below centre count down from 0xFFFF).
struct SimCameraState
{
    int pan = 0;
    int tilt = 0;
    int zoom = 0;
    int focus = 0x1000;
    bool autoFocus = true;
    int aeMode = 0x00; // mode byte: 00 auto, 03 manual, 0A shutter priority, 0B iris priority, 0D bright
    int shutter = 1;
    int iris = 8;
    int bright = 7;
    int luminance = 7;
    int contrast = 7;
    int hue = 7;
    int wbMode = 0x00; // mode byte as sent
    bool flip = false;
    bool mirror = false;
    bool motionSync = false;
    bool tallyLamp = false;
    bool focusLock = false;
    bool osdMenuOpen = false;
    int presetSpeed = 0x18;

    bool upRightLimitSet = false;
    int panUpRightLimit = 0x7FFF;
    int tiltUpRightLimit = 0x7FFF;
    bool downLeftLimitSet = false;
    int panDownLeftLimit = 0x7FFF;
    int tiltDownLeftLimit = 0x7FFF;

    int osdMenuLevel = 0; // 0 top page, deeper after each enter
    int onePushCount = 0; // one-push white-balance triggers received

    int panSigned() const { return qint16(quint16(pan)); }
    int tiltSigned() const { return qint16(quint16(tilt)); }
};

// The camera's mechanics and settings without any I/O. Time comes in as milliseconds from the
// caller's clock, so positions follow from elapsed time and the tests need no waiting.
class SimCameraModel
{
public:
    // 14.4 units per degree: pan about ±170°, tilt -30°..+90°.
    static constexpr int PanMin = -2448;
    static constexpr int PanMax = 2448;
    static constexpr int TiltMin = -432;
    static constexpr int TiltMax = 1296;
    static constexpr int ZoomMin = 0;
    static constexpr int ZoomMax = 0x4000;
    static constexpr int FocusMin = 0x1000;
    static constexpr int FocusMax = 0xC000;
    static constexpr int PresetCount = 255;
    static constexpr int MenuPreset = 95;
    static constexpr int MaxMenuLevel = 3;

    enum class Level { Shutter, Iris, Bright, Luminance, Contrast, Hue };

    SimCameraModel();

    SimCameraState state(qint64 nowMs) const;

    // direction: -1 left/down/wide/far, 0 stop, +1 right/up/tele/near.
    void drivePanTilt(qint64 nowMs, int panDirection, int panSpeed, int tiltDirection, int tiltSpeed);
    void driveZoom(qint64 nowMs, int direction, int speed);
    void driveFocus(qint64 nowMs, int direction, int speed);
    void goHome(qint64 nowMs);

    void storePreset(qint64 nowMs, int preset);
    void clearPreset(int preset);
    // Returns false when the preset holds nothing (the camera then stays where it is).
    bool recallPreset(qint64 nowMs, int preset);
    bool hasPreset(int preset) const { return m_presets.contains(preset); }
    void setPresetSpeed(int speed);

    void setPanTiltLimit(qint64 nowMs, bool upRight, int pan16, int tilt16);
    void clearPanTiltLimit(qint64 nowMs, bool upRight);

    static bool isValidAeMode(int mode);
    void setAeMode(int mode) { m_settings.aeMode = mode; }
    void setWbMode(int mode) { m_settings.wbMode = mode; }
    void triggerOnePush() { ++m_settings.onePushCount; }
    void setAutoFocus(bool on) { m_settings.autoFocus = on; }
    void setFocusLock(qint64 nowMs, bool on);
    void setFlip(bool on) { m_settings.flip = on; }
    void setMirror(bool on) { m_settings.mirror = on; }
    void setMotionSync(bool on) { m_settings.motionSync = on; }
    void setTallyLamp(bool on) { m_settings.tallyLamp = on; }

    int level(Level level) const;
    void setLevel(Level level, int value);
    void stepLevel(Level level, int delta);
    void resetLevel(Level level);

    void toggleMenu();
    void menuEnter();
    void menuBack();

private:
    // One motor: position at time t follows from where it was at startMs and its signed rate,
    // stopping at the target of a recall and at the ends of its range.
    struct Axis
    {
        double origin = 0;
        qint64 startMs = 0;
        double rate = 0; // units per second, signed
        bool targeted = false;
        double target = 0;

        double position(qint64 nowMs, double low, double high) const;
        void run(qint64 nowMs, double newRate, double low, double high);
        void moveTo(qint64 nowMs, double goal, double speed, double low, double high);
    };

    struct Preset
    {
        int pan;
        int tilt;
        int zoom;
        int focus;
    };

    int panLow() const;
    int panHigh() const;
    int tiltLow() const;
    int tiltHigh() const;

    Axis m_pan;
    Axis m_tilt;
    Axis m_zoom;
    Axis m_focus;
    SimCameraState m_settings; // positions in here are unused; state() computes them
    QHash<int, Preset> m_presets;
};
