#pragma once

#include "control/controlrules.h"

#include <QObject>

class AppSettings;
class CameraHub;
class CameraWrapper;

// The values the operator sets and sees for the current camera: speeds and the pan/tilt lock
// (stored per camera), the focus mode and lock, exposure, picture and white balance, and the
// commands that change them. A value goes out only when it changes and only to a connected camera
// that is not being filled from its own report; the fill after a connection takes the camera's.
class CameraSettingsModel : public QObject
{
    Q_OBJECT

public:
    struct Speeds
    {
        // Positions in the speed lists: pan 1-24, tilt 1-20, zoom and focus 0-7.
        int pan = 4;
        int tilt = 4;
        int zoom = 5;
        int focus = 5;
        bool locked = false;

        bool operator==(const Speeds& o) const
        {
            return pan == o.pan && tilt == o.tilt && zoom == o.zoom && focus == o.focus && locked == o.locked;
        }
    };

    struct Exposure
    {
        enum Field : unsigned {
            AeMode = 1u << 0,
            Shutter = 1u << 1,
            Iris = 1u << 2,
            Bright = 1u << 3,
            Luminance = 1u << 4,
            Contrast = 1u << 5,
            Hue = 1u << 6,
            WbMode = 1u << 7,
            AllFields = (1u << 8) - 1,
        };

        int aeMode = 0;
        int shutter = 0;
        int iris = 0;
        int bright = 0;
        int luminance = 0;
        int contrast = 0;
        int hue = 0;
        int wbMode = 0;
        // The values that stand for the current camera: what it reported, or what the operator set
        // since it was chosen. The rest are unknown and shown as such. Before any camera is chosen
        // the window's defaults count.
        unsigned known = AllFields;

        bool isKnown(Field field) const { return (known & field) != 0; }
    };

    static constexpr int PanSpeedCount = 24;
    static constexpr int TiltSpeedCount = 20;
    static constexpr int ZoomFocusSpeedCount = 8;
    // Luminance, contrast and hue run from 0 to this.
    static constexpr int LevelMax = 14;
    static constexpr int OnePushWbIndex = 3;

    explicit CameraSettingsModel(CameraHub* hub);

    void setCameraPresetCallSpeed(int speed);
    void setMotionSync(bool on);
    int panSpeed() const { return m_speeds.pan + 1; }
    int tiltSpeed() const { return m_speeds.tilt + 1; }
    int zoomSpeed() const { return m_speeds.zoom; }
    int focusSpeed() const { return m_speeds.focus; }

    // Speeds and the pan/tilt lock, stored per camera while one is connected.
    const Speeds& speeds() const { return m_speeds; }
    void setPanSpeedIndex(int index);
    void setTiltSpeedIndex(int index);
    void setZoomSpeedIndex(int index);
    void setFocusSpeedIndex(int index);
    void setPanTiltLock(bool locked);

    // Focus: the lock disables auto focus and the manual buttons; auto focus disables the buttons.
    bool isFocusLocked() const { return m_focusLocked; }
    bool isAutoFocus() const { return m_autoFocus; }
    bool autoFocusAvailable() const { return m_autoFocusAvailable; }
    bool focusButtonsEnabled() const { return m_focusButtonsEnabled; }
    void setFocusLock(bool locked);
    void setAutoFocus(bool on);

    // Exposure, picture and white balance: a value is sent only when it changes.
    const Exposure& exposure() const { return m_exposure; }
    ControlRules::ExposureRows exposureRows() const;
    void setAeMode(int index);
    void setShutter(int index);
    void setIris(int index);
    void setBrightness(int index);
    void stepShutter(int delta);
    void stepIris(int delta);
    void increaseBrightness();
    void reduceBrightness();
    // A scene preset: each of the three goes out only if it differs from what is shown.
    void applyScene(int aeMode, int shutter, int iris);
    void setLuminance(int value);
    void setContrast(int value);
    void setHue(int value);
    // The game controller repeats fast: one step per three triggers, over the three levels together.
    void stepLuminance(bool increase);
    void stepContrast(bool increase);
    void stepHue(bool increase);
    // Starts the one-in-three count afresh.
    void resetLevelStepping() { m_levelTriggers = 0; }
    void setWbMode(int index);
    bool onePushAvailable() const { return m_onePushAvailable; }
    void triggerOnePush();

    // On-screen menu and picture orientation.
    void osdMenuToggle();
    void osdMenuEnter();
    void osdMenuBack();
    void imageFlip(bool on);
    void imageMirror(bool on);

    // The connection's side: speeds stored for the camera now current, the values its first status
    // cycle reported, and none of the previous camera's values once another is chosen.
    void loadSpeeds();
    void fillFromCamera(CameraWrapper* cam);
    void forgetExposure();
    void setFocusButtonsEnabled(bool enabled);

signals:
    void speedsChanged();
    void focusStateChanged();
    void exposureChanged();
    void onePushAvailableChanged(bool available);

private:
    AppSettings* settings() const;
    void storeSpeeds();
    void stepLevel(int* level, bool increase, void (CameraSettingsModel::*setter)(int));

    CameraHub* m_hub;
    Speeds m_speeds;
    Exposure m_exposure;
    bool m_focusLocked = false;
    bool m_autoFocus = false;
    bool m_autoFocusAvailable = true;
    bool m_focusButtonsEnabled = true;
    bool m_onePushAvailable = false;
    int m_levelTriggers = 0;
};
