#pragma once

#include "web/http/httplimits.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>

class HttpConnection;
class HttpRequest;
class HttpResponse;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on the event loop's thread: keep-alive, pipelining with answers in
// request order, and bounded cost per client (see HttpLimits): no client, and no crowd of idle
// connections, can take the places of clients that are making requests.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    explicit HttpServer(QObject* parent = nullptr);
    ~HttpServer() override;

    void setLimits(const HttpLimits& limits) { m_limits = limits; }
    const HttpLimits& limits() const { return m_limits; }

    bool listen(const QHostAddress& address, quint16 port);
    bool isListening() const;
    // Closes the listening socket and every open connection.
    void stopListening();
    quint16 serverPort() const;
    QHostAddress serverAddress() const;
    int connectionCount() const { return m_connections; }

signals:
    // One complete request; the response must be ended, now or later, for the connection to go on.
    void newRequest(HttpRequest* request, HttpResponse* response);

private:
    void onNewConnection();
    // Makes room for one more connection (of this client when it is given): closes the one idle
    // the longest; false when none may be closed.
    bool evictIdlest(const QString& client);
    void refuse(QTcpSocket* socket);
    static QString clientOf(const QHostAddress& address);

    QTcpServer* m_server;
    HttpLimits m_limits;
    int m_connections = 0;
    QHash<QString, int> m_perClient;
};
