#pragma once

#include <QColor>
#include <QHash>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

#include "base/cameraentry.h"
#include "base/settingskeys.h"

class CredentialStore;
class QSettings;

// The exposure and picture values stored with a preset. A value-initialised record is a cleared
// preset (all zero); a preset never stored reads as the stored defaults (luminance, contrast, hue 7).
struct PresetExposure
{
    int aeMode = 0;
    int shutter = 0;
    int iris = 0;
    int brightness = 0;
    int luminance = 0;
    int contrast = 0;
    int hue = 0;
    int wbMode = 0;

    bool operator==(const PresetExposure& o) const
    {
        return aeMode == o.aeMode && shutter == o.shutter && iris == o.iris && brightness == o.brightness
            && luminance == o.luminance && contrast == o.contrast && hue == o.hue && wbMode == o.wbMode;
    }
    bool operator!=(const PresetExposure& o) const { return !(*this == o); }
};

// How far a camera may pan and tilt each way from centre, in degrees.
struct PanTiltLimits
{
    int left = 0;
    int right = 0;
    int down = 0;
    int up = 0;

    bool operator==(const PanTiltLimits& o) const
    {
        return left == o.left && right == o.right && down == o.down && up == o.up;
    }
    bool operator!=(const PanTiltLimits& o) const { return !(*this == o); }
};

// The one gateway to the persistent settings: settings.ini in the data folder, plus the two
// switcher passwords, which live in the platform's credential store.
class AppSettings : public QObject
{
    Q_OBJECT

public:
    explicit AppSettings(QObject* parent = nullptr);
    ~AppSettings() override;

    // Base location + "/camvela-controller".
    static QString dataFolder();
    static QString settingsFilePath();
    static QString downloadsFolder();
    // Service name of the credential-store entries.
    static QString credentialService();

    // Exposure and picture settings stored with a preset, read and written whole.
    PresetExposure presetExposure(const QString& cam, int presetNum) const;
    void setPresetExposure(const QString& cam, int presetNum, const PresetExposure& exposure);
    void setPresetName(const QString& cam, int presetNum, const QString& name);
    QString getPresetName(const QString& cam, int presetNum) const;

    // PTZ pane.
    void setPanTiltLockVal(const QString& cam, bool value);
    bool getPanTiltLockVal(const QString& cam) const;
    void setPanSpeed(const QString& cam, int value);
    int getPanSpeed(const QString& cam) const;
    void setTiltSpeed(const QString& cam, int value);
    int getTiltSpeed(const QString& cam) const;
    void setZoomSpeed(const QString& cam, int value);
    int getZoomSpeed(const QString& cam) const;
    void setFocusSpeed(const QString& cam, int value);
    int getFocusSpeed(const QString& cam) const;

    PanTiltLimits panTiltLimits(const QString& cam) const;
    void setPanTiltLimits(const QString& cam, const PanTiltLimits& limits);

    // Preview map.
    void setSnapShotBackground(const QString& cam, const QString& path);
    QString getSnapShotBackground(const QString& cam) const;
    void setSnapShotBackgroundType(const QString& cam, int value);
    int getSnapShotBackgroundType(const QString& cam) const;
    void setSnapShot(const QString& cam, int box, const QString& path);
    QString getSnapShot(const QString& cam, int box) const;
    void setSnapShotColor(const QString& cam, int box, const QColor& colour);
    QColor getSnapShotColor(const QString& cam, int box) const;
    void setSnapShotType(const QString& cam, int box, int value);
    int getSnapShotType(const QString& cam, int box) const;
    void setCenterType(const QString& cam, int box, int value);
    int getCenterType(const QString& cam, int box) const;
    void setBoxVisibility(const QString& cam, int box, bool value);
    bool getBoxVisibility(const QString& cam, int box) const;
    void setWrapperVisibility(const QString& cam, bool value);
    bool getWrapperVisibility(const QString& cam) const;
    void setPictureInPictureVisibility(const QString& cam, bool value);
    bool getPictureInPictureVisibility(const QString& cam) const;
    void setCustomPresetTitle(const QString& cam, int box, const QString& title);
    QString getCustomPresetTitle(const QString& cam, int box) const;
    void setCustomPresetPosition(const QString& cam, int box, const QPoint& pos);
    QPoint getCustomPresetPosition(const QString& cam, int box) const;
    void setPictureInPicturePos(const QString& cam, const QPoint& pos);
    QPoint getPictureInPicturePos(const QString& cam) const;

    // Joystick and hotkeys.
    void setJoystickEnabled(bool value);
    bool getJoystickEnabled() const;
    void setSelectedJoystickIndex(int value);
    int getSelectedJoystickIndex() const;
    void setHotKeyEnabled(bool value);
    bool getHotKeyEnabled() const;
    // Sticks drive pan, tilt and zoom at a speed that follows their deflection (off: sticks do nothing).
    void setProportionalStickEnabled(bool value);
    bool getProportionalStickEnabled() const;
    // False until a joystick has been chosen once.
    bool hasSelectedJoystickIndex() const;

    // Whether a current camera whose link drops is connected again by itself.
    void setAutoReconnect(bool value);
    bool getAutoReconnect() const;

    void setSnapshotPath(const QString& path);
    QString getSnapshotPath() const;

    // The window as the operator left it: view (0 compact, 1 advanced), status bar, preview window.
    void setWindowView(int view);
    int getWindowView() const;
    void setStatusBarShown(bool shown);
    bool getStatusBarShown() const;
    void setPreviewShown(bool shown);
    bool getPreviewShown() const;
    // Where the preview window was last, on its own; empty until it has been shown once.
    void setPreviewGeometry(const QRect& geometry);
    QRect getPreviewGeometry() const;
    // The camera (1-8) selected and connected at start-up; 0, the default, connects none.
    void setStartupCamera(int cameraNum);
    int getStartupCamera() const;

    // Web server.
    void setServerNIC(const QString& nic);
    QString getServerNIC() const;
    void setServerPortNum(int value);
    int getServerPortNum() const;
    void setStartUponLaunch(bool value);
    bool getStartUponLaunch() const;
    void setUseDarkTheme(bool value);
    bool getUseDarkTheme() const;

    // Switchers.
    void setOBSIPAddr(const QString& addr);
    QString getOBSIPAddr() const;
    void setOBSPortNum(int value);
    int getOBSPortNum() const;
    void setOBSPwd(const QString& pwd);
    QString getOBSPwd() const;
    void setVMixIPAddr(const QString& addr);
    QString getVMixIPAddr() const;
    void setVMixPortNum(int value);
    int getVMixPortNum() const;
    void setVMixUserID(const QString& id);
    QString getVMixUserID() const;
    void setVMixPwd(const QString& pwd);
    QString getVMixPwd() const;
    // The web remote's password; empty when the remote needs none. Setting it also records in the
    // settings file whether one is set (webpasswordset), never the password itself.
    void setWebPassword(const QString& pwd);
    QString getWebPassword() const;
    enum class WebPasswordState { None, Set, Unavailable };
    // Unavailable: a password is recorded as set, but the credential store cannot give it (no
    // session bus, a locked keyring, the entry gone); the remote must then refuse everything.
    WebPasswordState webPasswordState(QString* password = nullptr) const;
    bool getWebPasswordSet() const;
    // The key every acting web request carries: 128 random bits as 32 hex digits, made once and
    // kept in the credential store. When the store cannot be read, a key for this run only.
    QString getWebKey();

    // The passwords and the key are read from the credential store in the background from
    // construction on. Until every read has settled (answered, or given up after the store's
    // time-out) a getter waits for its own read, so the web server holds its requests until then
    // and the application hands the switcher clients their passwords then.
    bool credentialsSettled() const;
    // The web password's read alone has settled (or the password was set in this run).
    bool isWebPasswordRead() const;
    // Runs the event loop until the credential writes of this run have finished or timed out: for
    // the end of the run (aboutToQuit), never from a destructor or a request.
    void flushCredentialWrites();
    // A new key replaces the old one at once; clients holding the old one are refused.
    QString renewWebKey();
    void setWebKeyRequired(bool value);
    bool getWebKeyRequired() const;
    static bool isWebKey(const QString& text);
    void setEnableOBSCtrl(bool value);
    bool getEnableOBSCtrl() const;
    void setEnableVMixCtrl(bool value);
    bool getEnableVMixCtrl() const;

    // Watching every camera and tally: the cameras that are not current keep a light link; each
    // camera names its switcher source, its lamp, and the preset recalled when it goes to preview.
    void setWatchAllCameras(bool value);
    bool getWatchAllCameras() const;
    void setTallyLockout(bool value);
    bool getTallyLockout() const;
    void setTallySource(const QString& cam, const QString& source);
    QString getTallySource(const QString& cam) const;
    void setTallyLamp(const QString& cam, bool value);
    bool getTallyLamp(const QString& cam) const;
    // 0 = off, 1-127.
    void setTallyPreviewPreset(const QString& cam, int presetNum);
    int getTallyPreviewPreset(const QString& cam) const;

    // The camera list as stored, one entry per element (a placeholder for an element of unknown
    // type); the camera layer makes the cameras.
    QList<CameraEntry> getCameraEntries() const;
    void saveCameraEntries(const QList<CameraEntry>& entries);
    static CameraEntry placeholderEntry(int slot);
    // ONVIF cameras: the password per camera in the credential store (never in the file), and the
    // camera's own token of each preset.
    void setOnvifPassword(const QString& cameraId, const QString& password);
    QString onvifPassword(const QString& cameraId) const;
    static QString onvifPasswordKey(const QString& cameraId);
    QString onvifPresetToken(const QString& cam, int n) const;
    void setOnvifPresetToken(const QString& cam, int n, const QString& token);

    void setValue(const QString& key, const QVariant& value);
    QVariant getValue(const QString& key, const QVariant& defaultValue = QVariant()) const;
    // Through the key tables: the stored value or the key's default.
    QVariant value(SettingsKeys::Key key) const;
    void setValue(SettingsKeys::Key key, const QVariant& value);
    // n: the preset or map box number of keys that have one.
    QVariant cameraValue(SettingsKeys::CameraKey key, const QString& cam, int n = 0) const;
    void setCameraValue(SettingsKeys::CameraKey key, const QString& cam, const QVariant& value);
    void setCameraValue(SettingsKeys::CameraKey key, const QString& cam, int n, const QVariant& value);

    // Direct access for collaborators that need the file itself (the camera list array).
    QSettings* settings() const { return m_settings.get(); }

signals:
    // A value was written through setValue: readers that keep a copy of what they read refresh it.
    void valueWritten(const QString& key);
    // Every credential read started at construction has settled; emitted once.
    void credentialsReady();

private:
    void setPassword(const QString& key, const QString& value);
    QString getPassword(const QString& key) const;
    void onPasswordWritten(const QString& key, bool ok);
    void onCredentialRead(const QString& key);

    std::unique_ptr<QSettings> m_settings;
    CredentialStore* m_credentials = nullptr;
    // Passwords set in this run; the only copy when the credential store can't be reached.
    QHash<QString, QString> m_sessionPasswords;
    const QString m_webPasswordKey;
    const QString m_webKeyKey;
    QString m_webKey;
    bool m_credentialsSettled = false;
};
