#pragma once

#include "tools/camsim/simonvifhandler.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

#include <functional>

class QTcpServer;
class QTcpSocket;
class QTimer;
class QUdpSocket;

// The sockets of the ONVIF side: SOAP over HTTP (kept-alive connections) and the WS-Discovery
// responder. SimOnvifHandler does the protocol; the camera model is the VISCA side's.
class SimOnvifServer : public QObject
{
    Q_OBJECT
public:
    // clock: the model's milliseconds.
    SimOnvifServer(SimCameraModel* model, std::function<qint64()> clock, const SimOnvifHandler::Options& options,
                   QObject* parent = nullptr);
    ~SimOnvifServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    // Where the snapshot and the stream are served, for the URIs the camera hands out.
    void setMediaPorts(quint16 http, quint16 rtsp);
    // Answers WS-Discovery probes sent to the group 239.255.255.250 (on the interfaces that carry
    // it) and to this port directly.
    bool listenDiscovery(quint16 port = 3702, bool joinGroup = true);
    quint16 discoveryPort() const;

    SimOnvifHandler& handler() { return m_handler; }
    int connectionCount() const { return m_clients.size(); }

signals:
    // One operation answered (its name), after the model acted on it.
    void operationHandled(const QString& operation);

private:
    void accept();
    void read(QTcpSocket* socket);
    void readDiscovery();

    std::function<qint64()> m_clock;
    SimOnvifHandler m_handler;
    QTcpServer* m_server;
    QUdpSocket* m_discovery = nullptr;
    QTimer* m_expiry;
    QHash<QTcpSocket*, QByteArray> m_clients;
    QHostAddress m_address;
    SimOnvifHandler::Ports m_ports;
};
