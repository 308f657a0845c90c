#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QTcpSocket>

// A client that sends exactly the bytes it is given and splits what comes back into responses.
class RawHttpClient
{
public:
    struct Response
    {
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray& field) const;
    };

    // From another loopback address when one is given (the server tells clients apart by address).
    bool connectTo(quint16 port, int timeoutMs = 10000, const QHostAddress& from = QHostAddress());
    void send(const QByteArray& bytes);
    // Waits for the given number of responses in total; false on timeout or a malformed answer.
    bool waitForResponses(int count, int timeoutMs = 10000);
    // Waits until the server closed the connection.
    bool waitForClose(int timeoutMs = 10000);
    const QList<Response>& responses() const { return m_responses; }
    QTcpSocket& socket() { return m_socket; }
    bool malformed() const { return m_malformed; }

    // One GET with keep-alive; the whole response. Headers are whole lines, each ending in CRLF.
    static Response get(quint16 port, const QByteArray& target, bool* ok = nullptr,
                        const QByteArray& headers = QByteArray());
    // The header line that carries the web API key.
    static QByteArray keyHeader(const QString& key) { return "X-Camvela-Key: " + key.toLatin1() + "\r\n"; }

private:
    void parse();

    QTcpSocket m_socket;
    QByteArray m_buffer;
    QList<Response> m_responses;
    bool m_malformed = false;
};
