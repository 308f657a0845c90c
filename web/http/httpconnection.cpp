#include "web/http/httpconnection.h"

#include "base/logcategories.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"

#include <QTcpSocket>

#ifdef Q_OS_WIN
#include <winsock2.h>
#else
#include <sys/socket.h>
#endif

#include <cerrno>
#include <climits>

namespace {
constexpr qint64 kReadChunk = 16 * 1024;

#if defined(MSG_NOSIGNAL)
constexpr int kSendFlags = MSG_NOSIGNAL;
#else
constexpr int kSendFlags = 0;
#endif

// Writes what the socket takes now without Qt's write buffer: handing an answer to the buffer arms
// and disarms its write notifier, which wakes the event loop twice per answer for nothing.
// Returns the bytes sent; 0 when the socket takes nothing now or failed (the buffer then tries and reports).
qint64 sendDirect(qintptr descriptor, const char* data, qint64 size)
{
#ifdef Q_OS_WIN
    const int n = ::send(SOCKET(descriptor), data, int(qMin<qint64>(size, INT_MAX)), 0);
    return n > 0 ? n : 0;
#else
    qint64 n;
    do {
        n = ::send(int(descriptor), data, size_t(size), kSendFlags);
    } while (n < 0 && errno == EINTR);
    return n > 0 ? n : 0;
#endif
}
} // namespace

HttpConnection::HttpConnection(QTcpSocket* socket, const HttpLimits& limits, QObject* parent)
    : QObject(parent)
    , m_socket(socket)
    , m_limits(limits)
    , m_parser(limits.maxHeaderBytes, limits.maxBodyBytes)
{
    m_socket->setParent(this);
    // Bounded: once full, the kernel's window holds the client back until we read.
    m_socket->setReadBufferSize(kReadChunk * 4);
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
#ifdef SO_NOSIGPIPE
    const int one = 1;
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
    m_peer = m_socket->peerAddress();
    m_clock.start();
    noteActivity();
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_socketGone = true;
        finish();
    });
    m_requestTimerArmed = true;
    setDeadline(m_limits.requestTimeoutMs);
    // Bytes may already wait in the socket.
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

void HttpConnection::noteActivity() { m_lastActivityMs = m_clock.msecsSinceReference() + m_clock.elapsed(); }

bool HttpConnection::evictable() const
{
    return m_state == State::Reading || m_state == State::Flushing || m_state == State::Lingering;
}

void HttpConnection::close()
{
    m_socket->abort();
    m_socketGone = true;
    finish();
}

void HttpConnection::onReadyRead()
{
    if (m_state == State::Lingering || m_state == State::Flushing || m_state == State::Done) {
        // Unread input would turn our close into a reset that can destroy the answer in flight.
        m_socket->skip(m_socket->bytesAvailable());
        return;
    }
    pump();
}

void HttpConnection::pump()
{
    if (m_inPump)
        return;
    m_inPump = true;
    while (m_state == State::Reading && !m_socketGone) {
        if (m_socket->bytesToWrite() > m_limits.outputHighWater) {
            m_waitingForDrain = true;
            break;
        }
        if (m_inPos >= m_in.size()) {
            m_in = m_socket->read(kReadChunk);
            m_inPos = 0;
            if (m_in.isEmpty())
                break;
        }
        if (!m_parser.started() && !m_requestTimerArmed) {
            m_requestTimerArmed = true;
            setDeadline(m_limits.requestTimeoutMs);
        }
        const HttpRequestParser::Result r = m_parser.feed(m_in.constData() + m_inPos, m_in.size() - m_inPos);
        m_inPos += r.consumed;
        if (r.status == HttpRequestParser::Status::NeedMore)
            continue;
        if (r.status == HttpRequestParser::Status::Error) {
            qCDebug(lcWeb) << "request refused with" << r.errorCode;
            answerAndClose(r.errorCode);
            break;
        }
        dispatch();
    }
    m_inPump = false;
    if (!m_socketGone)
        sendNow();
    if (m_finishPending)
        finish();
}

void HttpConnection::dispatch()
{
    noteActivity();
    m_state = State::Busy;
    clearDeadline();
    m_requestTimerArmed = false;
    m_request = std::make_unique<HttpRequest>(m_parser);
    m_request->setPeerAddress(m_socket->peerAddress());
    m_response = new HttpResponse(this);
    m_response->setKeepAlive(m_parser.keepAlive());
    m_response->setHeadOnly(m_request->method() == HttpRequest::Head);
    m_response->m_listener = this;
    HttpResponse* response = m_response;
    ++m_dispatchDepth;
    emit newRequest(m_request.get(), response);
    --m_dispatchDepth;
    // Answered while the handler ran, which has returned: nobody holds it any more.
    if (response->isFinished())
        delete response;
}

void HttpConnection::responseFinished(HttpResponse* response)
{
    if (response != m_response || m_state != State::Busy)
        return;
    m_response = nullptr;
    // Ended later than its handler: the caller of end() may still touch it, so it goes through the loop.
    if (m_dispatchDepth == 0)
        response->deleteLater();
    if (m_socketGone)
        return;
    write(response->toWire());
    m_parser.reset();
    noteActivity();
    if (response->keepAlive()) {
        m_state = State::Reading;
        setDeadline(m_limits.idleTimeoutMs);
    } else {
        startClosing();
    }
    if (!m_inPump) {
        sendNow();
        if (m_state == State::Reading)
            QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
    }
}

void HttpConnection::answerAndClose(int code)
{
    HttpResponse response;
    response.setStatusCode(code);
    response.setKeepAlive(false);
    response.addHeader("Content-Type", "text/plain");
    response.end(HttpResponse::reasonPhrase(code));
    write(response.toWire());
    startClosing();
    if (!m_inPump)
        sendNow();
}

void HttpConnection::startClosing()
{
    m_state = State::Flushing;
    m_in.clear();
    m_inPos = 0;
    // A client that does not read its last answer is not waited for longer than an idle one.
    setDeadline(m_limits.idleTimeoutMs);
}

void HttpConnection::setDeadline(int ms)
{
    const qint64 now = m_clock.elapsed();
    m_deadline = now + ms;
    // A timer set for later than the new deadline is moved; one set for earlier fires and re-arms.
    if (m_timerDue < 0 || m_timerDue > m_deadline) {
        m_timerDue = m_deadline;
        m_timer.start(ms);
    }
}

void HttpConnection::write(const QByteArray& data)
{
    qint64 sent = 0;
    // Only while nothing is queued, or the answers would overtake each other.
    if (m_socket->bytesToWrite() == 0 && m_socket->state() == QAbstractSocket::ConnectedState)
        sent = sendDirect(m_socket->socketDescriptor(), data.constData(), data.size());
    if (sent < data.size())
        m_socket->write(data.constData() + sent, data.size() - sent);
}

void HttpConnection::sendNow()
{
    // Sends at once rather than on the next loop iteration. The socket does not report bytesWritten
    // from inside its own bytesWritten, so the state is checked here rather than in that signal only.
    m_socket->flush();
    onBytesWritten();
}

void HttpConnection::onBytesWritten()
{
    if (m_state == State::Flushing && m_socket->bytesToWrite() == 0) {
        // Half-close: the client sees the end of our data while its remaining input is drained.
        m_state = State::Lingering;
        if (m_socket->socketDescriptor() >= 0)
            ::shutdown(int(m_socket->socketDescriptor()), SHUT_WR);
        m_socket->skip(m_socket->bytesAvailable());
        setDeadline(m_limits.lingerMs);
    } else if (m_state == State::Reading && m_waitingForDrain && m_socket->bytesToWrite() <= m_limits.outputHighWater) {
        m_waitingForDrain = false;
        QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
    }
}

void HttpConnection::onTimeout()
{
    m_timerDue = -1;
    if (m_deadline < 0)
        return;
    const qint64 left = m_deadline - m_clock.elapsed();
    if (left > 0) {
        m_timerDue = m_deadline;
        m_timer.start(int(left));
        return;
    }
    if (m_state == State::Reading && m_parser.started()) {
        qCDebug(lcWeb) << "request too slow";
        answerAndClose(408);
        return;
    }
    if (m_state == State::Busy)
        return;
    m_socket->abort();
    m_socketGone = true;
    finish();
}

void HttpConnection::finish()
{
    if (m_state == State::Done)
        return;
    // Never delete while a handler still runs with our request and response: pump ends the job.
    if (m_inPump || m_dispatchDepth > 0) {
        m_finishPending = true;
        return;
    }
    m_state = State::Done;
    clearDeadline();
    m_timer.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    emit closed();
    deleteLater();
}
