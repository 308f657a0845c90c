#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"
#include "control/camerasettingsmodel.h"
#include "control/controlrules.h"
#include "control/motionrecord.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <array>

class AppSettings;
class CameraWatcher;
class CommandGate;
class PresetController;
class TallyController;
class QTimer;

// The operator's state: which camera is current and whether it counts as connected, the fill after
// a connection, the speeds and locks kept per camera, the exposure and picture values the window
// shows, and the automatic reconnection. Moves, zoom, focus and recalls from every way in go
// through its CommandGate, which names their origin.
class CameraHub : public QObject
{
    Q_OBJECT

public:
    // After a connection the controls are filled from the camera's first complete status cycle,
    // and send nothing back while that happens.
    enum class FillState {
        Normal,
        AwaitingFirstCycle,
        FirstCycleComplete,
    };
    Q_ENUM(FillState)

    enum class Link {
        Disconnected,
        Connected,
        Reconnecting,
    };
    Q_ENUM(Link)

    // What one camera slot's link is doing, for the status lights and the status bar.
    enum class CameraState {
        NotConfigured, // no camera in the slot, or one at the placeholder address
        Idle, // configured, no link kept to it
        Connecting, // a connection is being made
        Connected, // link up and the camera answers
        NotResponding, // link up, but two inquiries in a row went unanswered
        Reconnecting, // the link was lost; attempts follow until it is back
        Unreachable, // the last connection attempt failed and none follows
        LoginRefused, // the camera refused the user name or password; tried again only now and then
    };
    Q_ENUM(CameraState)

    // The values shown and set per camera live in the settings model; these names stay for readers.
    using Speeds = CameraSettingsModel::Speeds;
    using Exposure = CameraSettingsModel::Exposure;
    static constexpr int PanSpeedCount = CameraSettingsModel::PanSpeedCount;
    static constexpr int TiltSpeedCount = CameraSettingsModel::TiltSpeedCount;
    static constexpr int ZoomFocusSpeedCount = CameraSettingsModel::ZoomFocusSpeedCount;
    static constexpr int LevelMax = CameraSettingsModel::LevelMax;
    static constexpr int OnePushWbIndex = CameraSettingsModel::OnePushWbIndex;
    // Slots the operator can select, numbered from 1.
    static constexpr int SlotCount = 8;

    CameraHub(AppSettings* settings, QObject* parent = nullptr);
    // The reconnection delays and the restore-chain step come from the timings.
    CameraHub(AppSettings* settings, const CameraTimings& timings, QObject* parent = nullptr);
    ~CameraHub() override;

    // The store the per-camera values live in, for the dialogs that edit them.
    AppSettings* settings() const { return m_settings; }

    // The cameras in slot order, borrowed from the application's camera list; replaced after every
    // rebuild. The current camera stays only if it is still in the list.
    void setCameras(const QList<CameraWrapper*>& cameras);
    QList<CameraWrapper*> cameras() const;

    // Selection and connection.
    void selectCamera(int cameraNum);
    CameraWrapper* currentCamera() const { return m_current.data(); }
    // 1-8, or 0 when no camera is current.
    int currentCameraNum() const;
    // Makes a camera current without connecting it (the preview and tests hand one in).
    void setCurrentCamera(CameraWrapper* camera);
    bool isConnected() const { return m_link == Link::Connected; }
    Link link() const { return m_link; }
    FillState fillState() const { return m_fill; }
    void setFillState(FillState state) { m_fill = state; }
    // The camera a command may go to: the current one while connected, else null.
    CameraWrapper* connectedCamera() const;
    // Connected, and not while the controls are being filled from the camera.
    CameraWrapper* sendingCamera() const;
    bool isReconnectEnabled() const;
    int nextReconnectDelayMs() const { return m_reconnectDelayMs; }
    const CameraTimings& timings() const { return m_timings; }

    // What the current camera can do (everything while none is chosen); commands of other kinds
    // are not sent, and the ways in offer only these.
    CameraCapabilities capabilities() const;

    // Watching every camera: with the setting on, each configured network camera that is not
    // current keeps a light link of its own. Called again when the setting changes.
    void updateWatching();
    CameraWatcher* watcher() const { return m_watcher; }
    // The camera in slot 1-8 when its link is up (current and connected, or watched and
    // answering), else null: what the lamps and the preview presets go through.
    CameraWrapper* linkedCamera(int cameraNum) const;

    // Where a command came from; moves from anything but the desktop can be locked while the camera is live.
    using Origin = MotionRecord::Origin;
    // Program and preview per slot, the lamps and the live lockout.
    TallyController* tally() const { return m_tally; }
    // The door every way in acts through: moves, zoom, focus, home, preset recalls, setting commands.
    CommandGate* gate() const { return m_gate; }

    // The state of slot 1-8; NotConfigured outside that range.
    CameraState cameraState(int cameraNum) const;
    // The words the status bar and the tooltips show for a state.
    static QString cameraStateText(CameraState state);

    // Speeds, focus, exposure and picture values of the current camera, and the commands that set them.
    CameraSettingsModel* settingsModel() const { return m_model; }

    // Presets of the current camera and their restore chains.
    PresetController* presets() const { return m_presets; }

    bool didNewImgDownloaded() const { return m_newImgDownloaded; }
    void setNewImgDownloaded(bool value) { m_newImgDownloaded = value; }

    // The connection log; false when it cannot be written.
    bool log(const QString& message);

public slots:
    // The seven camera reports (the error's text is for the window's error routing).
    void onCameraConnected();
    void onCameraDisconnected();
    void onCameraStatusUpdated();
    void onCameraReadOneCycle();
    void onCameraDownloadFinished(int presetNum);
    void onCameraNameGetFinished();
    void onCameraCapabilitiesChanged();
    // Whether a camera's error should reach the operator: not while it is tried again in the
    // background (a watched camera, a lost link, or a failed choice after its first failure).
    bool shouldReportError(CameraWrapper* camera) const;
    void onCameraError();
    void onCameraFailed(const CameraError& error);
    void onCameraRespondingChanged(bool responding);

signals:
    void selectionChanged(int cameraNum);
    // setCameras was called: the list, and with it the current camera's place in it, may differ.
    void camerasChanged();
    // The operator chose a slot that holds no configured camera; nothing was selected.
    void cameraNotConfigured(int cameraNum);
    void linkChanged(CameraHub::Link link);
    // Emitted for each slot whose state changed.
    void cameraStateChanged(int cameraNum, CameraHub::CameraState state);
    void deviceInfoChanged(const QString& deviceName, const QString& serialNumber);
    // A status report of the current camera; `fill` is true once, after the first complete cycle,
    // when the controls take the camera's values. Also emitted (false) when another camera is
    // selected or the link is lost, so what is shown is cleared.
    void statusUpdated(bool fill);
    void imageDownloaded(int presetNum);
    // What the current camera can do changed while it stayed selected (it learned it from its link).
    void capabilitiesChanged();

private:
    // How the connection attempt of the current camera went, while it is not connected.
    enum class Attempt {
        None,
        Connecting,
        Failed,
    };

    CameraState computeState(int cameraNum) const;
    void refreshStates();
    CameraWrapper* reporter() const;
    bool isCurrentReport() const;
    void connectCurrent();
    void adoptOpenLink();
    bool shouldWatch(CameraWrapper* camera) const;
    void dropCurrent(bool keepForReconnect);
    // The current camera's first connection failed: with reconnection on it is tried again in the
    // background, as a watched camera is, so a camera switched on later comes up by itself.
    void firstConnectionFailed();
    // Attempts follow: the link was lost, or the first connection failed and reconnection is on.
    bool isRetrying() const;
    void scheduleReconnect();
    void attemptReconnect();

    AppSettings* m_settings = nullptr;
    CameraTimings m_timings;
    Attempt m_attempt = Attempt::None;
    // An attempt after the first connection failed has been made; its failures go to the log only.
    bool m_retried = false;
    // The current camera's last attempt failed on its user name or password.
    bool m_loginRefused = false;
    std::array<CameraState, SlotCount> m_states {};
    QList<QPointer<CameraWrapper>> m_cameras;
    QPointer<CameraWrapper> m_current;
    Link m_link = Link::Disconnected;
    FillState m_fill = FillState::Normal;
    bool m_newImgDownloaded = false;
    int m_reconnectDelayMs = 0;
    QTimer* m_reconnectTimer = nullptr;
    QTimer* m_attemptTimer = nullptr;
    PresetController* m_presets = nullptr;
    CameraWatcher* m_watcher = nullptr;
    TallyController* m_tally = nullptr;
    CommandGate* m_gate = nullptr;
    CameraSettingsModel* m_model = nullptr;
};
