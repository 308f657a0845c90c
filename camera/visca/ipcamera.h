#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"
#include "camera/visca/viscacommand.h"
#include "camera/visca/viscaframeassembler.h"
#include "camera/visca/viscalink.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
class SnapshotDownloader;
class ViscaTransport;

// A network camera: VISCA messages over one link (TCP unless another transport is handed in),
// paced by ViscaLink (a few at the camera at once, one of them at most an inquiry, waiting drives
// coalesced), plus two HTTP requests (the preset snapshot and the device-configuration page), each
// bounded in time and in number.
class IPCamera : public CameraWrapper
{
    Q_OBJECT

public:
    static constexpr quint16 VISCA_PORT = 5678;
    static constexpr quint16 DefaultHttpPort = 80;
    static constexpr quint16 DefaultRtspPort = 554;
    // Presets whose snapshot waits for its turn; one download runs at a time.
    static constexpr int MaxWaitingSnapshots = 128;
    // Makes the transport of a camera; the default one is TCP.
    using TransportFactory = std::function<ViscaTransport*(QObject* parent)>;

    // Ports the camera listens on; cameras always use the defaults, simulators pick their own.
    struct Ports
    {
        quint16 visca = VISCA_PORT;
        quint16 http = DefaultHttpPort;
        quint16 rtsp = DefaultRtspPort;
    };

    IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, QObject* parent = nullptr);
    IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, Ports ports,
             QObject* parent = nullptr);
    IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, Ports ports,
             const CameraTimings& timings, const TransportFactory& makeTransport = {}, QObject* parent = nullptr);
    ~IPCamera() override;

    // "0.0.0.0" marks a slot nobody configured; it and the other wildcard addresses would reach
    // this machine, never a camera.
    static bool isUnconfiguredAddress(const QString& cameraId);

    // A camera on a serial line is configured by its device path.
    QString whereReached(CameraError::Kind kind) const override;
    // rtsp://host[:port]/1 for the main stream, /2 for the second; none on a serial line.
    QString streamAddress(bool main) const override;
    bool isConfigured() const override;
    void downloadImage(int presetNum) override;
    void connectCamera() override;
    void disconnectCamera() override;
    // Everything VISCA has: every command kind, the status poll, and snapshots when the camera is
    // on the network (a camera on a serial line has no HTTP side).
    CameraCapabilities capabilities() const override;
    void send(const CameraCommand& command) override;
    void setLightPolling(bool light) override;
    bool isLinkOpen() const override;

    void sendPacket(const char* data, int length) { sendPacket(QByteArray(data, length)); }
    // Hands a command to the pacing; it is written once the camera has room for it.
    void sendPacket(const QByteArray& packet);
    // Reassembles and dispatches one chunk as if the link had delivered it.
    void handleIncoming(const QByteArray& chunk);
    // One step of the status poll; skipped while an inquiry is still awaited, so a slow camera
    // gets a slower poll.
    void loadCameraInfo();
    // Asks one inquiry now, as a poll step does; dropped while the link is down.
    void inquire(COMMANDTYPE type) { queueInquiry(type); }
    void sendDevNameRequest();
    static QStringList processDevNameReply(const QString& text);

    // http://host[:port]path[?query]; the port is left out when it is the default one.
    static QUrl cameraUrl(const QString& host, quint16 port, const QString& path, const QString& query = QString());

    Ports getPorts() const { return ports; }
    const CameraTimings& timings() const { return m_timings; }
    // New timings take effect with the next connection.
    void setTimings(const CameraTimings& timings);
    ViscaTransport* transport() const { return m_transport; }
    // Inquiries waiting, the one in flight included.
    int queuedCount() const { return link.queuedCount() + (link.awaited() != DIRECT_COMMAND ? 1 : 0); }
    COMMANDTYPE getAwaitedType() const { return link.awaited(); }
    // Commands waiting to be sent or not yet completed by the camera.
    int commandsOutstanding() const { return link.waitingCommands() + link.commandsAtCamera(); }
    int getInfoStep() const { return infoStep; }
    // Snapshot downloads waiting for their turn, the running one not counted.
    int waitingSnapshots() const;
    // The camera refused a speed out of the VISCA range; drives carry in-range speeds until reconnected.
    bool sendsSpeedsInRange() const { return speedsInRange; }

public slots:
    void onClientConnected();
    void onClientDisconnected();
    void onClientError(const QString& reason);
    void onConnectTimeout();
    void onTimer();

private:
    void onTurnGranted();
    void queueInquiry(COMMANDTYPE type);
    void resetSession();
    void writeWaitingCommands();
    void apply(const ViscaLink::Output& out);
    void scheduleDeadline();
    void onDeadline();
    void retryWithSpeedsInRange(const ViscaReplyMatcher::Match& refusal);
    QString who() const;
    void onGetName(QNetworkReply* reply);

    ViscaTransport* m_transport = nullptr;
    QNetworkAccessManager* http = nullptr;
    SnapshotDownloader* snapshots = nullptr;
    QPointer<QNetworkReply> nameReply;
    int infoStep = 0;
    QTimer* infoTimer = nullptr;

    CameraTimings m_timings;
    QElapsedTimer clock;
    ViscaFrameAssembler assembler;
    ViscaLink link;
    QTimer* deadlineTimer = nullptr;
    QTimer* connectTimer = nullptr;
    bool speedsInRange = false;
    Ports ports;
};
