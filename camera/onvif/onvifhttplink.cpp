/*
 * Carries one HTTP request at a time over a connection that is kept for the next one. post()
 * builds the request and starts the timer; writeRequest() uses the open connection or has open()
 * make one, which sends once connected. Received bytes gather in m_buffer until they parse as a
 * whole answer, and complete() then emits finished(). m_busy guards every ending, so an answer, an
 * error and a close cannot each report the same request.
 */
#include "camera/onvif/onvifhttplink.h"

#include <QTcpSocket>
#include <QTimer>

OnvifHttpLink::OnvifHttpLink(const QString& host, quint16 port, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_port(port)
    , m_timer(new QTimer(this))
{
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // The connection goes too: a late answer on it would be taken for the answer to the next
        // request.
        abort();
        Response r;
        r.error = QStringLiteral("no answer in time");
        emit finished(r);
    });
}

OnvifHttpLink::~OnvifHttpLink()
{
    // The socket is a child, destroyed only after this class's members are gone; a signal it sent
    // then would reach a half-destroyed link.
    if (m_socket)
        m_socket->disconnect(this);
}

bool OnvifHttpLink::post(const QByteArray& path, const QByteArray& headers, const QByteArray& body, int timeoutMs)
{
    if (m_busy)
        return false;
    m_busy = true;
    m_retried = false;
    // Each line in headers must bring its own CRLF, as Content-Length follows directly. The whole
    // request is kept, because it may be sent later, on connecting, or a second time.
    m_request = "POST " + path + " HTTP/1.1\r\nHost: " + m_host.toUtf8()
        + (m_port != 80 ? ":" + QByteArray::number(m_port) : QByteArray()) + "\r\n" + headers
        + "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: keep-alive\r\n\r\n" + body;
    // One time limit covers connecting, a resend and the answer; open() does not restart it.
    m_timer->start(timeoutMs);
    writeRequest();
    return true;
}

void OnvifHttpLink::writeRequest()
{
    m_buffer.clear();
    if (m_socket && m_socket->state() == QAbstractSocket::ConnectedState) {
        m_reused = true;
        m_socket->write(m_request);
        return;
    }
    m_reused = false;
    open();
}

void OnvifHttpLink::open()
{
    dropSocket();
    m_socket = new QTcpSocket(this);
    ++m_opened;
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // Socket options take hold only once the native socket exists, which is certain from
        // connected() on.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_busy)
            m_socket->write(m_request);
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &OnvifHttpLink::onReadyRead);
    connect(m_socket, &QTcpSocket::disconnected, this, &OnvifHttpLink::onDisconnected);
    connect(m_socket, &QAbstractSocket::errorOccurred, this, &OnvifHttpLink::onError);
    m_socket->connectToHost(m_host, m_port);
}

void OnvifHttpLink::onReadyRead()
{
    m_buffer += m_socket->readAll();
    if (!m_busy) {
        // Nothing was asked: a stray answer is dropped with the connection it came on.
        m_buffer.clear();
        dropSocket();
        return;
    }
    const HttpResponseReader::Result r = HttpResponseReader::parse(m_buffer);
    if (r.status == HttpResponseReader::Status::Incomplete)
        return;
    Response response;
    if (r.status != HttpResponseReader::Status::Complete) {
        response.error = r.status == HttpResponseReader::Status::TooLarge ? QStringLiteral("answer too large")
                                                                          : QStringLiteral("not an HTTP answer");
        dropSocket();
    } else {
        response.code = r.code;
        response.body = r.body;
        response.wwwAuthenticate = r.header("WWW-Authenticate");
        // Bytes beyond the answer were never asked for: the connection is not to be trusted.
        if (!r.keepAlive || r.bytesUsed != m_buffer.size())
            dropSocket();
    }
    m_buffer.clear();
    complete(response);
}

void OnvifHttpLink::onDisconnected()
{
    if (!m_busy)
        return;
    // Resent once at most, and only if not a byte of an answer came. A second close finds
    // m_retried set and ends as an error.
    if (m_buffer.isEmpty() && m_reused && !m_retried) {
        m_retried = true;
        open();
        return;
    }
    // HTTP lets a close mark the end of an answer that gives no length, so what was incomplete
    // before may be complete now.
    const HttpResponseReader::Result r = HttpResponseReader::parse(m_buffer, true);
    Response response;
    if (r.status == HttpResponseReader::Status::Complete) {
        response.code = r.code;
        response.body = r.body;
        response.wwwAuthenticate = r.header("WWW-Authenticate");
    } else {
        response.error = QStringLiteral("connection closed by the camera");
    }
    m_buffer.clear();
    complete(response);
}

void OnvifHttpLink::onError()
{
    if (!m_busy || !m_socket)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        return; // told by disconnected()
    // Read before dropSocket(), which clears m_socket.
    const QString error = m_socket->errorString();
    dropSocket();
    Response response;
    response.error = error;
    complete(response);
}

void OnvifHttpLink::complete(const Response& response)
{
    if (!m_busy)
        return;
    // Cleared before the signal, so that a listener can post() the next request from its slot.
    m_busy = false;
    m_timer->stop();
    emit finished(response);
}

void OnvifHttpLink::abort()
{
    m_busy = false;
    m_timer->stop();
    m_buffer.clear();
    dropSocket();
}

void OnvifHttpLink::dropSocket()
{
    if (!m_socket)
        return;
    // Disconnected first, as abort() can emit disconnected() at once and re-enter
    // onDisconnected(). Deleted later, as the call may come from one of the socket's own signals.
    m_socket->disconnect(this);
    m_socket->abort();
    m_socket->deleteLater();
    m_socket = nullptr;
}
