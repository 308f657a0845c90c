#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"
#include "camera/onvif/httpdigest.h"
#include "camera/onvif/onvifhttplink.h"
#include "camera/onvif/onvifreplies.h"
#include "camera/onvif/onvifsoap.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <optional>

class QTimer;
class SnapshotDownloader;

// An ONVIF PTZ camera: SOAP over HTTP to its device, media, PTZ and imaging services, signed with a
// WS-Security UsernameToken in the camera's own time, HTTP Digest where the camera asks for it.
// One request at the camera at a time; waiting drives of one axis coalesce. Moves carry a time-out
// and are renewed while held, so a lost stop never leaves the camera moving.
class OnvifCamera : public CameraWrapper
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 80;
    // Requests waiting for their turn, the one at the camera not counted.
    static constexpr int MaxWaiting = 32;
    static constexpr int MaxWaitingSnapshots = 32;

    struct Config
    {
        quint16 port = DefaultPort;
        QString user;
        QString password;
        // Media profile token; empty = the first profile with a PTZ configuration.
        QString profile;
        // A move ends by itself this long after it was sent; renewed at half of it while held.
        int moveTimeoutMs = 2000;
    };

    // Where Camvela preset numbers meet the camera's own preset tokens, and the presets' names.
    struct PresetStore
    {
        std::function<QString(int presetNum)> token;
        std::function<void(int presetNum, const QString& token)> setToken;
        std::function<QString(int presetNum)> name;
    };

    OnvifCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, const Config& config,
                const CameraTimings& timings = {}, QObject* parent = nullptr);
    ~OnvifCamera() override;

    // Preset tokens kept in memory until a store is handed in.
    void setPresetStore(const PresetStore& store);
    void setPassword(const QString& password) { m_config.password = password; }
    // Asked at every connection, so a password changed in the credential store counts from then.
    void setPasswordSource(const std::function<QString()>& source) { m_passwordSource = source; }
    bool hasPassword() const { return !(m_passwordSource ? m_passwordSource() : m_config.password).isEmpty(); }

    bool isConfigured() const override;
    void connectCamera() override;
    void disconnectCamera() override;
    CameraCapabilities capabilities() const override;
    void send(const CameraCommand& command) override;
    void downloadImage(int presetNum) override;
    void setLightPolling(bool light) override;
    bool isLinkOpen() const override { return m_up; }

    const Config& config() const { return m_config; }
    // What the link learnt.
    QString profileToken() const { return m_profile; }
    QString streamUri() const { return m_streamUri; }
    // The reported stream, reached at the configured host as every service is; never with an
    // account in it, as it is logged.
    QString streamAddress(bool main) const override;
    // Its services' host and port; for a snapshot, where the picture is served.
    QString whereReached(CameraError::Kind kind) const override;
    // Cameras guard their stream with the ONVIF account; the one the link was opened with.
    StreamLogin streamLogin() const override { return {m_config.user, m_config.password}; }
    QString snapshotUri() const { return m_snapshotUri; }
    // Camera time minus ours, in milliseconds.
    qint64 clockOffsetMs() const { return m_clockOffsetMs; }
    // Requests waiting, the one at the camera not counted.
    int waitingRequests() const { return int(m_queue.size()); }
    bool requestInFlight() const { return m_inFlight; }

    static QString refusedText() { return QStringLiteral("user name or password refused"); }

private:
    enum class Service { Device, Media, Ptz, Imaging };
    // Requests that replace a waiting one of the same kind.
    enum class Coalesce { None, PanTilt, Zoom, Focus, Status };

    struct Reply
    {
        int httpStatus = 0;
        QByteArray body;
        // A transport failure (time-out, refused); empty when the camera answered.
        QString transportError;
    };

    struct Request
    {
        Service service = Service::Device;
        QByteArray body;
        bool sign = true;
        Coalesce coalesce = Coalesce::None;
        std::function<void(const Reply&)> done;
        bool digestRetried = false;
        // Ends a drive (a Stop, or the zero-speed move that stands in for a refused one).
        bool stop = false;
    };

    // A request as it goes on the wire, signed when it is made.
    struct Outgoing
    {
        QByteArray path;
        QByteArray headers;
        QByteArray xml;
    };

    static Request makeRequest(Service service, const QByteArray& body);
    void enqueue(Request request, bool front = false);
    void startNext();
    Outgoing prepare(const Request& request);
    bool post(OnvifHttpLink* link, const Request& request);
    // Whether the camera may still be driving this axis once the link goes.
    bool mayBeDriving(Coalesce axis) const;
    // Sends the last stop behind whatever the link still has at the camera, on that connection.
    void sendLastStop(bool panTilt, bool zoom);
    void onFinished(const OnvifHttpLink::Response& response);
    void setServiceAddress(Service service, const QString& xaddr);

    // The link sequence, one step per reply.
    void askTime(bool signed_);
    void askCapabilities();
    void askServices();
    void askDeviceInformation();
    void askProfiles();
    void askMediaUris();
    void askImaging();
    void askPresets();
    void linkUp();
    // Ends the link with an error told to whoever listens; refused marks a refused signature.
    void fail(const QString& text, CameraError::Kind kind = CameraError::Kind::Link);
    // Whether an outcome is a refused signature; tells it when so.
    bool refused(const Reply& reply, const OnvifReplies::Outcome& outcome);
    void teardown();

    void drivePanTilt(const CameraCommand& command);
    void driveZoom(const CameraCommand& command);
    void driveFocus(const CameraCommand& command);
    void sendMove(Coalesce axis);
    void renewMoves();
    void stopAxis(Coalesce axis);
    void presetSet(int presetNum);
    void presetRecall(int presetNum);
    void presetClear(int presetNum);
    void poll();
    QString who() const;
    QString storedToken(int presetNum) const;
    void storeToken(int presetNum, const QString& token);

    Config m_config;
    CameraTimings m_timings;
    PresetStore m_store;
    std::function<QString()> m_passwordSource;
    QHash<int, QString> m_memoryTokens;
    QTimer* m_pollTimer = nullptr;
    QTimer* m_renewTimer = nullptr;

    std::deque<Request> m_queue;
    std::optional<Request> m_current;
    OnvifHttpLink* m_link = nullptr;
    bool m_inFlight = false;
    bool m_overflowTold = false;
    // Bumped by every teardown: replies of an earlier link are dropped.
    int m_session = 0;

    std::optional<HttpDigest::Challenge> m_digest;
    int m_digestCount = 0;

    bool m_connecting = false;
    bool m_up = false;
    qint64 m_clockOffsetMs = 0;
    QString m_paths[4];
    QString m_profile;
    QString m_videoSource;
    QString m_streamUri;
    QString m_snapshotUri;
    bool m_hasPtz = false;
    bool m_hasImaging = false;
    bool m_continuousFocus = false;
    bool m_autoFocus = false;
    QStringList m_cameraPresets;
    bool m_presetsKnown = false;

    // The held drive per axis, renewed until stopped.
    std::optional<OnvifSoap::Velocity> m_panTilt;
    std::optional<OnvifSoap::Velocity> m_zoom;
    double m_presetSpeed = -1;

    SnapshotDownloader* m_snapshots = nullptr;
};
