#pragma once

#include "camera/camerawrapper.h"
#include "camera/viscacommand.h"
#include "camera/viscaframeassembler.h"
#include "camera/viscareplymatcher.h"

#include <QHash>
#include <QStringList>
#include <QUrl>

#include <deque>
#include <memory>

class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class QTimer;

// A network camera: VISCA commands over one TCP connection, with at most one inquiry in flight,
// plus two HTTP requests (the preset snapshot and the device-configuration page).
class IPCamera : public CameraWrapper
{
    Q_OBJECT

public:
    static constexpr quint16 VISCA_PORT = 5678;
    static constexpr quint16 DefaultHttpPort = 80;
    static constexpr quint16 DefaultRtspPort = 554;
    static constexpr int PollIntervalMs = 500;
    // An inquiry left unanswered this long is given up, so the poll goes on. The wait starts again
    // whenever the camera answers something sent before it: a slow camera answers in turn.
    static constexpr int ReplyTimeoutMs = 2000;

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

    void sendPacket(const char* data, int length) { sendPacket(QByteArray(data, length)); }
    void sendPacket(const QByteArray& packet);
    void addToQue(const char* data, int length, COMMANDTYPE type);
    void executeCommand(COMMAND* command);
    void moveToNextCommand();
    void readBytes();
    // Reassembles and dispatches one chunk as if the socket had delivered it.
    void handleIncoming(const QByteArray& chunk);
    void analyzeBuffer(const QByteArray& frame);
    void loadCameraInfo();
    void sendDevNameRequest();
    static QStringList processDevNameReply(const QString& text);

    // http://host[:port]path[?query]; the port is left out when it is the default one.
    static QUrl cameraUrl(const QString& host, quint16 port, const QString& path, const QString& query = QString());

    Ports getPorts() const { return ports; }
    int queuedCount() const { return int(commandQueue.size()); }
    COMMANDTYPE getAwaitedType() const { return awaitedType; }
    int getInfoStep() const { return infoStep; }
    // The camera refused a speed out of the VISCA range; drives carry in-range speeds until reconnected.
    bool sendsSpeedsInRange() const { return speedsInRange; }

public slots:
    void onClientConnected();
    void onClientDisconnected();
    void onClientError();
    void onReadyRead();
    void onTimer();
    void onFinishDownloadImage(QNetworkReply* reply);
    void onGetName(QNetworkReply* reply);

private:
    void queueInquiry(COMMANDTYPE type);
    void resetSession();
    void writePacket(QByteArray packet, COMMANDTYPE type);
    void retryWithSpeedsInRange(const ViscaReplyMatcher::Match& refusal);
    void onReplyTimeout();

    QTcpSocket* socket = nullptr;
    QNetworkAccessManager* imageManager = nullptr;
    QNetworkAccessManager* nameManager = nullptr;
    QHash<QNetworkReply*, int> pendingDownloads;
    int infoStep = 0;
    QTimer* infoTimer = nullptr;
    std::deque<std::unique_ptr<COMMAND>> commandQueue;
    COMMANDTYPE awaitedType = DIRECT_COMMAND;

    ViscaFrameAssembler assembler;
    ViscaReplyMatcher matcher;
    QTimer* replyTimer = nullptr;
    bool speedsInRange = false;
    quint64 lastPanTiltSerial = 0;
    Ports ports;
};
