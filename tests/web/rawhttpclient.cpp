/*
 * Speaks just enough HTTP/1 to check a server byte by byte, including several responses on one
 * connection. Incoming bytes gather in m_buffer, and the two wait functions call parse() until it
 * has moved enough whole responses to m_responses or has met something it can't split. The
 * malformed mark is not cleared again, so use a new client for a new conversation.
 */
#include "rawhttpclient.h"

#include <QHostAddress>
#include <QTest>

// Gives the first match; a missing header and an empty one look the same.
QByteArray RawHttpClient::Response::header(const QByteArray& field) const
{
    for (const auto& h : headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

bool RawHttpClient::connectTo(quint16 port, int timeoutMs, const QHostAddress& from)
{
    // The source address has to be bound before connecting; port 0 leaves the port to the system.
    if (!from.isNull() && !m_socket.bind(from, 0))
        return false;
    m_socket.connectToHost(QHostAddress::LocalHost, port);
    return QTest::qWaitFor([this] { return m_socket.state() == QAbstractSocket::ConnectedState; }, timeoutMs);
}

void RawHttpClient::send(const QByteArray& bytes) { m_socket.write(bytes); }

void RawHttpClient::parse()
{
    if (m_socket.isOpen())
        m_buffer += m_socket.readAll();
    for (;;) {
        const int end = m_buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        // Splitting at the line feed leaves a carriage return on each line, which trimmed() takes
        // off.
        const QList<QByteArray> lines = m_buffer.left(end).split('\n');
        Response r;
        const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
        if (statusLine.size() < 2 || !statusLine.first().startsWith("HTTP/1.")) {
            m_malformed = true;
            return;
        }
        r.status = statusLine.at(1).toInt();
        for (int i = 1; i < lines.size(); ++i) {
            const int colon = lines.at(i).indexOf(':');
            if (colon > 0)
                r.headers.append({lines.at(i).left(colon).trimmed(), lines.at(i).mid(colon + 1).trimmed()});
        }
        bool ok = false;
        const int length = r.header("Content-Length").toInt(&ok);
        // Content-Length is the one way of finding the body's end here, so a response without it
        // counts as malformed.
        if (!ok) {
            m_malformed = true;
            return;
        }
        // With the blank line at 40 and a length of 10, 54 bytes are needed. Until then the buffer
        // stays whole and the next call reads the headers again.
        if (m_buffer.size() < end + 4 + length)
            return;
        r.body = m_buffer.mid(end + 4, length);
        m_buffer.remove(0, end + 4 + length);
        m_responses.append(r);
    }
}

bool RawHttpClient::waitForResponses(int count, int timeoutMs)
{
    return QTest::qWaitFor(
               [&] {
                   parse();
                   // A malformed answer ends the wait at once instead of at the timeout, and the
                   // condition after the wait turns it into false.
                   return m_malformed || m_responses.size() >= count;
               },
               timeoutMs)
        && !m_malformed;
}

bool RawHttpClient::waitForClose(int timeoutMs)
{
    return QTest::qWaitFor(
        [&] {
            // Parsing while waiting keeps responses that arrive just before the close.
            parse();
            return m_socket.state() == QAbstractSocket::UnconnectedState;
        },
        timeoutMs);
}

RawHttpClient::Response RawHttpClient::get(quint16 port, const QByteArray& target, bool* ok, const QByteArray& headers)
{
    RawHttpClient client;
    bool done = client.connectTo(port);
    if (done) {
        client.send("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n");
        done = client.waitForResponses(1);
    }
    if (ok)
        *ok = done;
    return done ? client.responses().first() : Response();
}
