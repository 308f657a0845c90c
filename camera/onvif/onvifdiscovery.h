#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QVector>

class QTimer;
class QUdpSocket;

// WS-Discovery of ONVIF cameras: one Probe for network video transmitters to the multicast group,
// then the ProbeMatches that arrive within the window, one entry per camera.
class OnvifDiscovery : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxCameras = 64;

    struct Found
    {
        QString address;
        quint16 port = 80;
        QString name;
        QString hardware;
        QString xaddr;
    };

    explicit OnvifDiscovery(QObject* parent = nullptr);
    ~OnvifDiscovery() override;

    // Where the probe goes; the standard group and port unless a test says otherwise.
    void setTarget(const QHostAddress& address, quint16 port);
    // Starts a probe; finished() follows after windowMs. False while one runs or the socket fails.
    bool start(int windowMs = 3000);
    bool isRunning() const;
    QVector<Found> found() const { return m_found; }

signals:
    void finished(const QVector<OnvifDiscovery::Found>& cameras);

private:
    void read();
    void finish();

    QUdpSocket* m_socket = nullptr;
    QTimer* m_window;
    QHostAddress m_target {QStringLiteral("239.255.255.250")};
    quint16 m_port = 3702;
    QString m_messageId;
    QVector<Found> m_found;
};
