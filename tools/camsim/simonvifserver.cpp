/*
 * Moves bytes between the sockets and m_handler, which does the protocol work. TCP bytes are
 * gathered per connection in m_clients, cut into requests by SimHttpRequestParser and answered on
 * the same socket, while each UDP probe is answered to its sender. A timer calls expire(), so
 * moves end even when no request comes in. listen() and setMediaPorts() each hand the whole of
 * m_ports to the handler, so they may run in either order, but listenDiscovery() without the group
 * binds to m_address and needs listen() first.
 */
#include "tools/camsim/simonvifserver.h"

#include "tools/camsim/simhttprequestparser.h"

#include <QDateTime>
#include <QNetworkDatagram>
#include <QNetworkInterface>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

SimOnvifServer::SimOnvifServer(SimCameraModel* model, std::function<qint64()> clock,
                               const SimOnvifHandler::Options& options, QObject* parent)
    : QObject(parent)
    , m_clock(std::move(clock))
    , m_handler(model, options)
    , m_server(new QTcpServer(this))
    , m_expiry(new QTimer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &SimOnvifServer::accept);
    // A move's Timeout is honoured to within this.
    m_expiry->setInterval(20);
    connect(m_expiry, &QTimer::timeout, this, [this] { m_handler.expire(m_clock()); });
    m_expiry->start();
}

SimOnvifServer::~SimOnvifServer() = default;

bool SimOnvifServer::listen(const QHostAddress& address, quint16 port)
{
    if (!m_server->listen(address, port))
        return false;
    m_address = address;
    // Read back rather than copied from the argument, since port 0 lets the system pick one.
    m_ports.onvif = m_server->serverPort();
    m_handler.setPorts(address.toString(), m_ports);
    return true;
}

quint16 SimOnvifServer::port() const { return m_server->serverPort(); }

void SimOnvifServer::setMediaPorts(quint16 http, quint16 rtsp)
{
    m_ports.http = http;
    m_ports.rtsp = rtsp;
    m_handler.setPorts(m_address.toString(), m_ports);
}

bool SimOnvifServer::listenDiscovery(quint16 port, bool joinGroup)
{
    m_discovery = new QUdpSocket(this);
    const QHostAddress bindAddress = joinGroup ? QHostAddress(QHostAddress::AnyIPv4) : m_address;
    if (!m_discovery->bind(bindAddress, port, QUdpSocket::ShareAddress | QUdpSocket::ReuseAddressHint))
        return false;
    if (joinGroup) {
        const QHostAddress group(QStringLiteral("239.255.255.250"));
        bool joined = false;
        // The join stands before "|| joined" so that it is tried on every usable interface, even
        // after one has succeeded.
        for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
            if (nic.flags().testFlag(QNetworkInterface::IsUp) && nic.flags().testFlag(QNetworkInterface::CanMulticast))
                joined = m_discovery->joinMulticastGroup(group, nic) || joined;
        }
        // With no interface joined, the system's default choice gets a try.
        if (!joined)
            joined = m_discovery->joinMulticastGroup(group);
        if (!joined)
            return false;
    }
    connect(m_discovery, &QUdpSocket::readyRead, this, &SimOnvifServer::readDiscovery);
    return true;
}

quint16 SimOnvifServer::discoveryPort() const { return m_discovery ? m_discovery->localPort() : 0; }

void SimOnvifServer::readDiscovery()
{
    // Qt signals readyRead again only after the waiting datagrams are read, so the queue is
    // emptied here.
    while (m_discovery->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_discovery->receiveDatagram(64 * 1024);
        const QByteArray answer = m_handler.probeMatch(datagram.data());
        if (!answer.isEmpty())
            m_discovery->writeDatagram(answer, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void SimOnvifServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        m_clients.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            // This runs inside the socket's own signal, so the entry goes at once but the socket
            // is deleted later, from the event loop.
            m_clients.remove(socket);
            socket->deleteLater();
        });
    }
}

void SimOnvifServer::read(QTcpSocket* socket)
{
    QByteArray& buffer = m_clients[socket];
    buffer += socket->readAll();
    // Several requests of one kept-alive connection are answered in order.
    for (;;) {
        const SimHttpRequestParser::Result parsed = SimHttpRequestParser::parse(buffer);
        if (parsed.status == SimHttpRequestParser::Status::Incomplete)
            return;
        if (parsed.status != SimHttpRequestParser::Status::Complete) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            // Disconnecting can run the handler that removes this socket's entry, and buffer with
            // it, so nothing may use buffer afterwards.
            socket->disconnectFromHost();
            return;
        }
        // What remains is the start of the next request, perhaps a partial one that waits for more
        // bytes.
        buffer.remove(0, parsed.bytesUsed);
        const int before = m_handler.received().size();
        socket->write(m_handler.handle(parsed.request, m_clock(), QDateTime::currentMSecsSinceEpoch()));
        if (m_handler.received().size() > before)
            emit operationHandled(m_handler.received().last());
    }
}
