#pragma once

#include <QString>
#include <QVariant>

// Every key of settings.ini with its default, in two tables: global keys by name, and per-camera
// keys as patterns over the camera's identifier and, for presets and map boxes, a number. The
// patterns give exactly the key strings earlier versions wrote, so stored files keep loading.
class SettingsKeys
{
public:
    enum class Key {
        JoystickEnabled,
        SelectedJoystick,
        HotKeyEnabled,
        ProportionalStick,
        AutoReconnect,
        SnapshotPath,
        WindowView,
        StatusBarShown,
        PreviewShown,
        PreviewGeometry,
        StartupCamera,
        ServerNic,
        ServerPort,
        StartUponLaunch,
        UseDarkTheme,
        ObsAddress,
        ObsPort,
        VMixAddress,
        VMixPort,
        VMixUser,
        EnableObsCtrl,
        EnableVMixCtrl,
        WatchAllCameras,
        TallyLockout,
        Count
    };

    enum class CameraKey {
        // Stored with preset n.
        AeMode,
        Shutter,
        Iris,
        Brightness,
        Luminance,
        Contrast,
        Hue,
        WbMode,
        PresetName,
        // PTZ pane.
        PanTiltLock,
        PanSpeed,
        TiltSpeed,
        ZoomSpeed,
        FocusSpeed,
        // Pan/tilt limits, in degrees.
        LimitLeft,
        LimitRight,
        LimitDown,
        LimitUp,
        // Preview map; n is the box.
        MapBackground,
        MapBackgroundType,
        BoxPicture,
        // Named after their keys; stored files keep blue under the _g key and green under the _b key.
        BoxColourR,
        BoxColourG,
        BoxColourB,
        BoxType,
        BoxCentreType,
        BoxVisible,
        BoxesVisible,
        PictureInPictureVisible,
        BoxTitle,
        BoxPosition,
        PictureInPicturePosition,
        // Tally.
        TallySource,
        TallyLamp,
        TallyPreviewPreset,
        // The camera's own token of preset n (ONVIF cameras name their presets themselves).
        OnvifPresetToken,
        Count
    };

    struct Entry
    {
        Key key;
        QString name;
        QVariant defaultValue;
    };

    // {cam} stands for the camera's identifier and {n} for the number; a text default may hold {n}.
    struct CameraEntry
    {
        CameraKey key;
        QString pattern;
        QVariant defaultValue;
    };

    static const Entry& entry(Key key);
    static const CameraEntry& entry(CameraKey key);

    static QString name(Key key) { return entry(key).name; }
    static QVariant defaultValue(Key key) { return entry(key).defaultValue; }
    static QString name(CameraKey key, const QString& cam, int n = 0);
    static QVariant defaultValue(CameraKey key, int n = 0);

    // Fills in {cam} and {n} in one pass: an identifier that itself holds "{n}" stays as it is.
    static QString expand(const QString& pattern, const QString& cam, int n);
};
