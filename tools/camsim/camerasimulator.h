#pragma once

#include "tools/camsim/simcameramodel.h"
#include "tools/camsim/simhttpresponder.h"
#include "tools/camsim/simrtspserver.h"
#include "tools/camsim/simviscahandler.h"

#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QStringList>

#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class SimUdpServer;

// A PTZ camera on two TCP ports of one address: VISCA on the first, HTTP (snapshot and
// device-configuration page) on the second. The protocol work is done by SimViscaHandler,
// SimHttpRequestParser and SimHttpResponder; this class owns the sockets and the fault switches.
class CameraSimulator : public QObject
{
    Q_OBJECT
public:
    using State = SimCameraState;

    // Replies of a slow or flooded client that wait beyond this stop the reading from it.
    static constexpr int MaxBacklogBytes = 64 * 1024;
    // receivedPackets() and httpRequests() keep this many newest entries.
    static constexpr int MaxRecorded = 10000;

    explicit CameraSimulator(QObject* parent = nullptr);
    ~CameraSimulator() override;

    // 0 = any free port. Returns false (and logs why) when either port cannot be bound.
    bool listen(const QHostAddress& address, quint16 viscaPort = 5678, quint16 httpPort = 80);
    // Each side alone, so VISCA can be served while the HTTP port is not available.
    bool listenVisca(const QHostAddress& address, quint16 port);
    bool listenHttp(const QHostAddress& address, quint16 port);
    // The live view as RTSP (/1 HD, /2 SD), following pan, tilt and zoom.
    bool listenRtsp(const QHostAddress& address, quint16 port);
    quint16 rtspPort() const;
    SimRtspServer* rtsp() const { return m_rtsp; }
    void close();
    bool isListening() const;
    QHostAddress address() const;
    quint16 viscaPort() const;
    quint16 httpPort() const;

    // VISCA over UDP beside TCP, with the 8-byte header or without it (0 = any free port). The
    // servers exist once listened on; their network fault switches are theirs.
    bool listenViscaUdp(const QHostAddress& address, quint16 port);
    bool listenViscaUdpRaw(const QHostAddress& address, quint16 port);
    SimUdpServer* viscaUdp() const { return m_viscaUdp; }
    SimUdpServer* viscaUdpRaw() const { return m_viscaUdpRaw; }

    // Identity served by the device-configuration page; derived from the address when not set.
    void setDeviceName(const QString& name);
    void setSerialNumber(const QString& serial);
    QString deviceName() const;
    QString serialNumber() const;

    // Fault switches.
    void setSilent(bool silent); // reads and executes everything, never answers VISCA
    void setReplyDelay(int ms); // every VISCA reply waits this long (timer-based, never blocking)
    void setGarbage(bool on); // stray non-0x90 bytes before each reply frame
    void setSplitFrames(bool on); // each reply frame written in several separate writes
    void setSplitInterval(int ms); // time between those writes, 10 ms unless set
    void setErrorReplies(bool on); // every packet answered with 90 60 02 FF, and not executed
    // Packets starting with one of these prefixes: answered 90 60 02 FF and not executed.
    void setRefusedCommands(const QList<QByteArray>& prefixes) { m_handler.setRefused(prefixes); }
    // ... acknowledged, then answered 90 61 41 FF (not executable now), and not executed.
    void setUnexecutableCommands(const QList<QByteArray>& prefixes) { m_handler.setUnexecutable(prefixes); }
    // ... never answered, and not executed.
    void setIgnoredPackets(const QList<QByteArray>& prefixes) { m_handler.setIgnored(prefixes); }
    // ... answered 90 61 41 FF with no acknowledgement first, and not executed.
    void setUnacknowledgedErrors(const QList<QByteArray>& prefixes) { m_handler.setUnacknowledged(prefixes); }
    // One message at a time, as cameras that serve a single message do: each packet waits its turn,
    // then is carried out and answered the reply delay after the previous one was.
    void setSerial(bool on) { m_serial = on; }
    // Pan/tilt drives with a speed outside the VISCA ranges (00 included) get 90 60 02 FF.
    void setStrictSpeeds(bool on) { m_handler.setStrictSpeeds(on); }
    void dropConnections(); // close every VISCA client connection now
    void setHttpStatus(int status); // 200 normal; another status makes both HTTP paths fail with it
    // The snapshot then asks for this account with HTTP Digest; an empty user serves it to anyone.
    void setSnapshotAccount(const QString& user, const QString& password);
    int snapshotRefusedCount() const { return m_responder.refusedCount(); } // answered 401
    void sendRaw(const QByteArray& bytes); // write these bytes to every connected VISCA client as is

    // What the simulator received, for assertions.
    QList<QByteArray> receivedPackets() const; // each complete packet 8x ... FF, in order
    void clearReceived();
    int connectionCount() const; // currently connected VISCA clients
    QStringList httpRequests() const; // request targets (path + query) in order

    State state() const; // positions evaluated at the moment of the call
    bool hasPreset(int preset) const;
    // The camera model and its clock, for the other protocol sides that drive the same camera.
    SimCameraModel* model() { return &m_camera; }
    qint64 modelTime() const { return m_clock.elapsed(); }

signals:
    void packetReceived(const QByteArray& packet);
    // The packet was carried out (inquiries: answered); in one-at-a-time mode when its turn came,
    // otherwise as it arrived, just before packetReceived().
    void packetExecuted(const QByteArray& packet);
    void clientConnected();
    void clientDisconnected();
    void httpRequestReceived(const QString& target);

private:
    struct ViscaClient;

    qint64 now() const { return m_clock.elapsed(); }
    void adoptAddress(const QHostAddress& address);
    void acceptVisca();
    void acceptHttp();
    ViscaClient* findVisca(const QTcpSocket* socket) const;
    void removeVisca(QTcpSocket* socket);
    void readVisca(QTcpSocket* socket);
    QList<QByteArray> execute(const QByteArray& packet);
    void queueReplies(ViscaClient* client, const QList<QByteArray>& frames);
    void queueTurn(ViscaClient* client, const QByteArray& packet);
    // The frames' bytes (garbage and splitting as set) before or after the client's other outgoing
    // chunks, the first due at `due`.
    void insertReplies(ViscaClient* client, bool atFront, const QList<QByteArray>& frames, qint64 due);
    void pump(QTcpSocket* socket);
    QByteArray nextGarbage();
    void readHttp(QTcpSocket* socket);
    void answerHttp(QTcpSocket* socket, const QByteArray& response);
    void closeAll();
    QList<QByteArray> answerDatagramPacket(const QByteArray& packet);

    QTcpServer* m_viscaServer;
    QTcpServer* m_httpServer;
    SimRtspServer* m_rtsp;
    QElapsedTimer m_clock;
    SimCameraModel m_camera;
    SimViscaHandler m_handler;
    SimHttpResponder m_responder;
    std::vector<std::unique_ptr<ViscaClient>> m_viscaClients;
    QHash<QTcpSocket*, QByteArray> m_httpClients; // request bytes so far; removed once answered

    bool m_nameSet = false;
    bool m_serialSet = false;
    bool m_silent = false;
    int m_replyDelayMs = 0;
    bool m_serial = false;
    qint64 m_lastTurnDueMs = 0; // when the last packet waiting its turn is carried out
    bool m_garbage = false;
    int m_garbageIndex = 0;
    bool m_splitFrames = false;
    int m_splitIntervalMs = 10;
    bool m_errorReplies = false;

    SimUdpServer* m_viscaUdp = nullptr;
    SimUdpServer* m_viscaUdpRaw = nullptr;

    QList<QByteArray> m_received;
    QStringList m_httpRequests;
};
