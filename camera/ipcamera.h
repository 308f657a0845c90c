#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"
#include "camera/viscacommand.h"
#include "camera/viscaframeassembler.h"
#include "camera/viscalink.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;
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

    void downloadImage(int presetNum) override;
    void connectCamera() override;
    void disconnectCamera() override;
    void moveTopOnce(int panSpeed, int tiltSpeed) override;
    void moveLeftOnce(int panSpeed, int tiltSpeed) override;
    void moveBottomOnce(int panSpeed, int tiltSpeed) override;
    void moveRightOnce(int panSpeed, int tiltSpeed) override;
    void stopMoving(int panSpeed, int tiltSpeed) override;
    void stopZooming() override;
    void moveHome() override;
    void zoomInOnce(int zoomSpeed) override;
    void zoomOutOnce(int zoomSpeed) override;
    void angleUpLeft(int panSpeed, int tiltSpeed) override;
    void angleUpRight(int panSpeed, int tiltSpeed) override;
    void angleDownRight(int panSpeed, int tiltSpeed) override;
    void angleDownLeft(int panSpeed, int tiltSpeed) override;
    void autoFocusChange(bool on) override;
    void focusInOnce(int focusSpeed) override;
    void focusOutOnce(int focusSpeed) override;
    void stopFocusing() override;
    void setPreset(int presetNum) override;
    void recallPreset(int presetNum) override;
    void changeIris(int value) override;
    void resetIris() override;
    void changeShutter(int index) override;
    void resetShutter() override;
    void changeBrightness(int value) override;
    void increaseBrightness() override;
    void reduceBrightness() override;
    void resetBrightness() override;
    void setAeMode(int index) override;
    void setWbMode(int index) override;
    void getZoomInfo() override;
    void getFocusInfo() override;
    void getAFInfo() override;
    void getShutterInfo() override;
    void getIrisInfo() override;
    void getBrightInfo() override;
    void getPanTiltInfo() override;
    void getLuminanceInfo() override;
    void getContrastInfo() override;
    void getHueInfo() override;
    void getAeMode() override;
    void getWBMode() override;
    void setLuminance(int value) override;
    void setContrast(int value) override;
    void setHue(int value) override;
    void setOnePushTrigger() override;
    void osdMenuToggle() override;
    void osdMenuEnter() override;
    void osdMenuBack() override;
    void imageFlip(bool on) override;
    void imageMirror(bool on) override;
    void setCallPresetSpeed(int index) override;
    void setUpRightLimit(int tiltPosition, int panPosition) override;
    void setDownLeftLimit(int tiltPosition, int panPosition) override;
    void setFocusLock(bool on) override;
    void clearLimits(bool upRight) override;
    int getPanLeftAngle(int position) override;
    int getPanRightAngle(int position) override;
    int getTiltUpAngle(int position) override;
    int getTiltDownAngle(int position) override;
    void setMotionSync(bool on) override;
    void clearPreset(int presetNum) override;
    void setTallyLamp(bool on) override;
    void setLightPolling(bool light) override;
    bool isLinkOpen() const override;

    void sendPacket(const char* data, int length) { sendPacket(QByteArray(data, length)); }
    // Hands a command to the pacing; it is written once the camera has room for it.
    void sendPacket(const QByteArray& packet);
    // Reassembles and dispatches one chunk as if the link had delivered it.
    void handleIncoming(const QByteArray& chunk);
    void analyzeBuffer(const QByteArray& frame);
    // One step of the status poll; skipped while an inquiry is still awaited, so a slow camera
    // gets a slower poll.
    void loadCameraInfo();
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
    int waitingSnapshots() const { return int(snapshotQueue.size()); }
    // The camera refused a speed out of the VISCA range; drives carry in-range speeds until reconnected.
    bool sendsSpeedsInRange() const { return speedsInRange; }

public slots:
    void onClientConnected();
    void onClientDisconnected();
    void onClientError(const QString& reason);
    void onConnectTimeout();
    void onTimer();

private:
    void queueInquiry(COMMANDTYPE type);
    void resetSession();
    void writeWaitingCommands();
    void apply(const ViscaLink::Output& out);
    void scheduleDeadline();
    void onDeadline();
    void retryWithSpeedsInRange(const ViscaReplyMatcher::Match& refusal);
    QString who() const;
    void startNextSnapshot();
    void onSnapshotFinished(QNetworkReply* reply);
    void onGetName(QNetworkReply* reply);

    ViscaTransport* m_transport = nullptr;
    QNetworkAccessManager* http = nullptr;
    QPointer<QNetworkReply> snapshotReply;
    int snapshotPreset = -1;
    std::deque<int> snapshotQueue;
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
