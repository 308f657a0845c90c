#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A small vMix web API on loopback: serves a status document at "/api" behind HTTP basic
// authentication and records every request, with switches for the faults a real one shows.
class FakeVMixServer : public QObject
{
    Q_OBJECT

public:
    enum class Mode { Normal, Silent, Slow, Endless };

    struct Request
    {
        QByteArray target;
        QByteArray authorization;
    };

    explicit FakeVMixServer(QObject* parent = nullptr);

    quint16 listen();
    quint16 port() const;

    // Empty user and password: no authentication asked.
    QString userId;
    QString password;
    QByteArray status;
    int httpStatus = 200;
    Mode mode = Mode::Normal;
    int slowMs = 1200;
    // Announced length of an Endless answer; 0 announces none.
    qint64 announcedLength = 0;

    QList<Request> requests;
    int statusRequests() const;
    // The control calls that passed authentication, as "/api/?..." targets.
    QList<QByteArray> controlCalls() const;
    qint64 endlessBytesSent() const { return m_endlessSent; }

signals:
    void requestReceived(const QByteArray& target);

private:
    void onNewConnection();
    void handle(QTcpSocket* peer, const QByteArray& head);
    void answer(QTcpSocket* peer, int code, const QByteArray& reason, const QByteArray& body,
                const QByteArray& extraHeaders = QByteArray());
    void streamEndless(QTcpSocket* peer);
    bool authorized(const QByteArray& authorization) const;

    QTcpServer* m_server;
    qint64 m_endlessSent = 0;
};
