#pragma once

#include <QString>
#include <QVariant>

// Every key of settings.ini with its default, in tables: global keys by name; per-camera keys as
// patterns over the camera's identifier and, for presets and map boxes, a number; the keys of one
// element of the camera list array. The names give exactly the key strings earlier versions wrote,
// so stored files keep loading. Beside them, the names of the credential-store entries.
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
        // Whether the web remote has a password; the password itself is in the credential store.
        WebPasswordSet,
        WebKeyRequired,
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

    // Inside an element of the camera list array.
    enum class ListKey {
        Type,
        Id,
        Name,
        DeviceName,
        // 0: the standard port.
        ViscaPort,
        HttpPort,
        RtspPort,
        ViscaTransport,
        ViscaLocalPort,
        SerialAddress,
        SerialBaud,
        OnvifPort,
        OnvifUser,
        OnvifProfile,
        Count
    };

    // Entries of the credential store. Files written before the store was used hold the switcher
    // and web passwords under INI keys of the same names.
    enum class Credential {
        ObsPassword,
        VMixPassword,
        WebPassword,
        WebKey,
        // One per camera.
        OnvifPassword,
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

    // A text default may hold {n}, the element's 1-based position in the list.
    struct ListEntry
    {
        ListKey key;
        QString name;
        QVariant defaultValue;
    };

    // {cam} stands for the camera's identifier.
    struct CredentialEntry
    {
        Credential key;
        QString pattern;
    };

    static const Entry& entry(Key key);
    static const CameraEntry& entry(CameraKey key);
    static const ListEntry& entry(ListKey key);
    static const CredentialEntry& entry(Credential key);

    static QString name(Key key) { return entry(key).name; }
    static QVariant defaultValue(Key key) { return entry(key).defaultValue; }
    static QString name(CameraKey key, const QString& cam, int n = 0);
    static QVariant defaultValue(CameraKey key, int n = 0);

    // The array that holds the camera list.
    static QString cameraListArray();
    static QString name(ListKey key) { return entry(key).name; }
    static QVariant defaultValue(ListKey key, int position);

    static QString name(Credential key, const QString& cam = QString());

    // Fills in {cam} and {n} in one pass: an identifier that itself holds "{n}" stays as it is.
    static QString expand(const QString& pattern, const QString& cam, int n);
};
