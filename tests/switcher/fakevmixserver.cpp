/*
 * Plays the part of a vMix web API for client tests, giving good, failed, late, missing or
 * unending replies. onNewConnection gathers a socket's bytes until a full request head is there;
 * handle records that head before it checks the credentials, so refused requests are in the list
 * too. The public settings are read while a request is handled, except that a Slow reply takes its
 * body when its timer fires. Everything runs on signals and timers, so the test must keep an event
 * loop turning.
 */
#include "tests/switcher/fakevmixserver.h"

#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <memory>

FakeVMixServer::FakeVMixServer(QObject* parent)
    : QObject(parent)
    , m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeVMixServer::onNewConnection);
}

quint16 FakeVMixServer::listen() { return m_server->listen(QHostAddress::LocalHost) ? m_server->serverPort() : 0; }

quint16 FakeVMixServer::port() const { return m_server->serverPort(); }

int FakeVMixServer::statusRequests() const
{
    int count = 0;
    for (const Request& request : requests)
        count += request.target == "/api" ? 1 : 0;
    return count;
}

// Credentials are checked against the present userId and password, not those in force when the
// request came, so changing them later changes this list.
QList<QByteArray> FakeVMixServer::controlCalls() const
{
    QList<QByteArray> calls;
    for (const Request& request : requests)
        if (request.target != "/api" && authorized(request.authorization))
            calls << request.target;
    return calls;
}

bool FakeVMixServer::authorized(const QByteArray& authorization) const
{
    if (userId.isEmpty() && password.isEmpty())
        return true;
    // User "a" with password "b" must send "Basic YTpi". The comparison is exact, so a lower-case
    // "basic" is refused.
    return authorization == "Basic " + (userId + QLatin1Char(':') + password).toUtf8().toBase64();
}

void FakeVMixServer::onNewConnection()
{
    while (QTcpSocket* peer = m_server->nextPendingConnection()) {
        peer->setParent(this);
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        // One buffer per connection, kept alive by the lambda that holds it. A head can arrive in
        // pieces, or several at once, so the loop takes each complete one and leaves the rest for
        // the next readyRead.
        auto buffer = std::make_shared<QByteArray>();
        connect(peer, &QTcpSocket::readyRead, this, [this, peer, buffer] {
            buffer->append(peer->readAll());
            int end;
            while ((end = buffer->indexOf("\r\n\r\n")) >= 0) {
                const QByteArray head = buffer->left(end);
                buffer->remove(0, end + 4);
                handle(peer, head);
            }
        });
    }
}

void FakeVMixServer::handle(QTcpSocket* peer, const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    Request request {requestLine.value(1), QByteArray()};
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            request.authorization = line.mid(colon + 1).trimmed();
    }
    requests << request;
    emit requestReceived(request.target);

    if (!authorized(request.authorization))
        return answer(peer, 401, "Unauthorized", "Unauthorized", "WWW-Authenticate: Basic realm=\"vMix\"\r\n");
    if (request.target != "/api")
        return answer(peer, 200, "OK", "Function completed successfully.");
    switch (mode) {
    case Mode::Normal:
        return answer(peer, httpStatus, httpStatus == 200 ? "OK" : "Error", status);
    case Mode::Silent:
        return;
    case Mode::Slow: {
        // The client may hang up before the timer fires. Its socket is then deleted and this
        // pointer turns null, so nothing is written to it.
        QPointer<QTcpSocket> guarded(peer);
        QTimer::singleShot(slowMs, this, [this, guarded] {
            if (guarded)
                answer(guarded, 200, "OK", status);
        });
        return;
    }
    case Mode::Endless:
        return streamEndless(peer);
    }
}

void FakeVMixServer::answer(QTcpSocket* peer, int code, const QByteArray& reason, const QByteArray& body,
                            const QByteArray& extraHeaders)
{
    peer->write("HTTP/1.1 " + QByteArray::number(code) + ' ' + reason + "\r\nContent-Type: text/xml\r\n"
                + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n" + extraHeaders
                + "\r\n" + body);
    peer->disconnectFromHost();
}

// An answer that never ends, written as the client takes it.
void FakeVMixServer::streamEndless(QTcpSocket* peer)
{
    QByteArray headers = "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nConnection: close\r\n";
    if (announcedLength > 0)
        headers += "Content-Length: " + QByteArray::number(announcedLength) + "\r\n";
    peer->write(headers + "\r\n<vmix><inputs>");
    const QByteArray chunk = QByteArray("<input title=\"x\" key=\"k\"/>").repeated(4096);
    const auto more = [this, peer, chunk] {
        // A chunk is 26 * 4096 = 106496 bytes, so no further one is queued while 425984 or more
        // wait unsent. Without this limit a slow reader would make the write buffer grow without
        // end.
        if (peer->bytesToWrite() < 4 * chunk.size() && peer->state() == QAbstractSocket::ConnectedState) {
            peer->write(chunk);
            m_endlessSent += chunk.size();
        }
    };
    connect(peer, &QTcpSocket::bytesWritten, peer, more);
    more();
}
