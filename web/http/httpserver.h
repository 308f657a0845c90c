#pragma once

#include "web/http/httplimits.h"

#include <QHostAddress>
#include <QObject>

class HttpConnection;
class HttpRequest;
class HttpResponse;
class QTcpServer;
class QTcpSocket;

// A small HTTP/1.1 server on the event loop's thread: keep-alive, pipelining with answers in
// request order, and bounded cost per client (see HttpLimits).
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
    void refuse(QTcpSocket* socket);

    QTcpServer* m_server;
    HttpLimits m_limits;
    int m_connections = 0;
};
