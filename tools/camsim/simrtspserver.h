#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QImage>
#include <QObject>
#include <QSize>

#include <functional>
#include <memory>
#include <vector>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The camera's view as live video: RTSP with RTP over the same TCP connection (interleaved),
// motion JPEG (RFC 2435) at /1 (HD) and /2 (SD), to any number of clients at once. With an
// account set, every request but OPTIONS must answer a Digest challenge (RFC 2617, MD5), as
// cameras ask.
class SimRtspServer : public QObject
{
    Q_OBJECT

public:
    using FrameSource = std::function<QImage()>;

    static constexpr int DefaultFps = 15;
    static constexpr QSize HdSize {1280, 720};
    static constexpr QSize SdSize {640, 360};

    SimRtspServer(FrameSource source, QObject* parent = nullptr);
    ~SimRtspServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    void close();
    bool isListening() const;
    quint16 port() const;

    void setFrameRate(int fps);
    void setHdSize(const QSize& size) { m_hdSize = size; }
    // Fault switches: sessions stay open but no more frames are sent; or every session is cut.
    void setStalled(bool stalled) { m_stalled = stalled; }
    void dropSessions();
    // An empty user leaves the stream open.
    void setAccount(const QString& user, const QString& password);
    // Requests answered 401 for a missing or wrong Authorization.
    int refusedCount() const { return m_refused; }

    static constexpr const char* Realm = "camsim";
    // Whether an Authorization header's value answers the challenge (realm, nonce) for this request
    // with this account: Digest, MD5, qop "auth" or none, for the request's own method and URI.
    static bool digestAccepted(const QByteArray& authorization, const QByteArray& method, const QByteArray& uri,
                               const QByteArray& realm, const QByteArray& nonce, const QString& user,
                               const QString& password);

    int playingCount() const;
    // RTSP request lines ("DESCRIBE rtsp://.../1 RTSP/1.0"), in order.
    QList<QByteArray> requests() const { return m_requests; }
    // One RTP/JPEG payload per packet of a frame; exposed for the tests of the packetiser.
    static QList<QByteArray> packetiseJpeg(const QByteArray& jpeg, quint32 timestamp, quint16* sequence, quint32 ssrc,
                                           int maxPayload);

signals:
    void sessionStarted(int stream);

private:
    struct Client;

    void accept();
    void readClient(Client* client);
    void handleRequest(Client* client, const QByteArray& head);
    void sendFrames();
    void removeClient(QTcpSocket* socket);

    FrameSource m_source;
    QTcpServer* m_server;
    QTimer* m_timer;
    std::vector<std::unique_ptr<Client>> m_clients;
    QSize m_hdSize = HdSize;
    bool m_stalled = false;
    quint32 m_ssrc;
    QList<QByteArray> m_requests;
    QString m_user;
    QString m_password;
    QByteArray m_nonce;
    int m_refused = 0;
};
