/*
 * Accepts sockets, wraps each in an HttpConnection child and keeps two counts, all connections and
 * those per client, against the limits. At a limit it first tries to close the connection idle
 * longest, and answers 503 if no place came free. The counts rise on accept and fall only when a
 * connection emits closed, so an eviction helps the waiting socket only if that signal has arrived
 * by the time the counts are read again.
 */
#include "web/http/httpserver.h"

#include "base/logcategories.h"
#include "web/http/httpconnection.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

HttpServer::HttpServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &HttpServer::onNewConnection);
}

HttpServer::~HttpServer() = default;

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    if (m_server->isListening())
        return false;
    if (!m_server->listen(address, port)) {
        qCWarning(lcWeb) << "cannot listen on" << address.toString() << port << m_server->errorString();
        return false;
    }
    qCInfo(lcWeb) << "listening on" << m_server->serverAddress().toString() << m_server->serverPort();
    return true;
}

bool HttpServer::isListening() const { return m_server->isListening(); }

void HttpServer::stopListening()
{
    if (m_server->isListening())
        m_server->close();
    // findChildren() returns a list of its own, so a connection leaving its parent while it closes
    // does not disturb the loop.
    for (HttpConnection* c : findChildren<HttpConnection*>(QString(), Qt::FindDirectChildrenOnly))
        c->close();
}

quint16 HttpServer::serverPort() const { return m_server->serverPort(); }

QHostAddress HttpServer::serverAddress() const { return m_server->serverAddress(); }

QString HttpServer::clientOf(const QHostAddress& address)
{
    // An IPv4 client may show up as an IPv6-mapped address on a dual-stack socket. Both forms
    // become the same dotted text and so share one count.
    bool isV4 = false;
    const quint32 v4 = address.toIPv4Address(&isV4);
    return isV4 ? QHostAddress(v4).toString() : address.toString();
}

bool HttpServer::evictIdlest(const QString& client)
{
    HttpConnection* idlest = nullptr;
    for (HttpConnection* c : findChildren<HttpConnection*>(QString(), Qt::FindDirectChildrenOnly)) {
        // An empty client matches every connection; on equal times the first one found stays
        // chosen.
        if (!c->evictable() || (!client.isEmpty() && clientOf(c->peer()) != client))
            continue;
        if (!idlest || c->lastActivityMs() < idlest->lastActivityMs())
            idlest = c;
    }
    if (!idlest)
        return false;
    qCDebug(lcWeb) << "closing the connection idle longest, of" << idlest->peer().toString();
    idlest->close();
    return true;
}

void HttpServer::onNewConnection()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const QString client = clientOf(socket->peerAddress());
        // A client at its own limit has to give up one of its own connections, not somebody
        // else's.
        if (m_perClient.value(client) >= m_limits.maxConnectionsPerClient)
            evictIdlest(client);
        // Skipped while the client is still over its own limit: its socket will be refused anyway,
        // and another client would lose a connection for nothing.
        if (m_perClient.value(client) < m_limits.maxConnectionsPerClient && m_connections >= m_limits.maxConnections)
            evictIdlest(QString());
        if (m_perClient.value(client) >= m_limits.maxConnectionsPerClient || m_connections >= m_limits.maxConnections) {
            refuse(socket);
            continue;
        }
        auto* connection = new HttpConnection(socket, m_limits, this);
        ++m_connections;
        ++m_perClient[client];
        connect(connection, &HttpConnection::newRequest, this, &HttpServer::newRequest);
        // The key is captured by value, so the count that falls is the one that rose, whatever the
        // socket reports by then. Removing it at zero keeps the hash from growing with every
        // address seen.
        connect(connection, &HttpConnection::closed, this, [this, client] {
            --m_connections;
            if (--m_perClient[client] <= 0)
                m_perClient.remove(client);
        });
    }
}

void HttpServer::refuse(QTcpSocket* socket)
{
    qCDebug(lcWeb) << "connection refused: already" << m_connections << "open, none idle";
    HttpResponse response;
    response.setStatusCode(503);
    response.setKeepAlive(false);
    response.addHeader("Content-Type", "text/plain");
    response.end("Too many connections");
    // Taken from the QTcpServer so that closing the listener does not delete it before the answer
    // is out. It is not counted as a connection.
    socket->setParent(this);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->write(response.toWire());
    // Waits for the written bytes to go out before closing. The timer below has the socket as its
    // context, so it is dropped if the socket is deleted first.
    socket->disconnectFromHost();
    // A client that never reads the answer is cut off.
    QTimer::singleShot(m_limits.lingerMs, socket, [socket] {
        socket->abort();
        socket->deleteLater();
    });
}
