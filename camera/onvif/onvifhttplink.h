#pragma once

#include "camera/onvif/httpresponsereader.h"

#include <QByteArray>
#include <QObject>
#include <QString>

class QTcpSocket;
class QTimer;

// One kept-alive HTTP/1.1 connection to a camera, one request at a time, each written in a single
// write with Nagle off: a request split into head and body would otherwise wait for the camera's
// delayed acknowledgement (tens of milliseconds a drive).
class OnvifHttpLink : public QObject
{
    Q_OBJECT

public:
    struct Response
    {
        int code = 0;
        QByteArray body;
        QByteArray wwwAuthenticate;
        // Set when there is no response: refused, broken, timed out, unreadable.
        QString error;
    };

    OnvifHttpLink(const QString& host, quint16 port, QObject* parent = nullptr);
    ~OnvifHttpLink() override;

    // Sends the request; finished() follows within timeoutMs. False while another is pending.
    bool post(const QByteArray& path, const QByteArray& headers, const QByteArray& body, int timeoutMs);
    bool isBusy() const { return m_busy; }
    // Drops the pending request (its answer is never delivered) and the connection.
    void abort();
    // Connections opened so far, for the tests of keep-alive.
    int connectionsOpened() const { return m_opened; }

signals:
    void finished(const OnvifHttpLink::Response& response);

private:
    void open();
    void writeRequest();
    void onReadyRead();
    void onDisconnected();
    void onError();
    void complete(const Response& response);
    void dropSocket();

    QString m_host;
    quint16 m_port;
    QTcpSocket* m_socket = nullptr;
    QTimer* m_timer;
    QByteArray m_request;
    QByteArray m_buffer;
    bool m_busy = false;
    // The request went out on a connection that had served others: a close before any answer
    // means the camera dropped the idle connection, and the request is sent once more.
    bool m_reused = false;
    bool m_retried = false;
    int m_opened = 0;
};
