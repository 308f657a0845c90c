#include "web/http/httpconnection.h"

#include "base/logcategories.h"
#include "web/http/httprequest.h"
#include "web/http/httpresponse.h"

#include <QTcpSocket>

#include <sys/socket.h>

namespace {
constexpr qint64 kReadChunk = 16 * 1024;
}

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
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &HttpConnection::onTimeout);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpConnection::onReadyRead);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::onBytesWritten);
    connect(m_socket, &QTcpSocket::disconnected, this, [this] {
        m_socketGone = true;
        finish();
    });
    m_requestTimerArmed = true;
    m_timer.start(m_limits.requestTimeoutMs);
    // Bytes may already wait in the socket.
    QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
}

HttpConnection::~HttpConnection() = default;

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
            m_timer.start(m_limits.requestTimeoutMs);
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
    m_state = State::Busy;
    m_timer.stop();
    m_requestTimerArmed = false;
    m_request = std::make_unique<HttpRequest>(m_parser);
    m_request->setPeerAddress(m_socket->peerAddress());
    m_response = new HttpResponse(this);
    m_response->setKeepAlive(m_parser.keepAlive());
    m_response->setHeadOnly(m_request->method() == HttpRequest::Head);
    HttpResponse* response = m_response;
    connect(response, &HttpResponse::finished, this, &HttpConnection::onResponseFinished);
    ++m_dispatchDepth;
    emit newRequest(m_request.get(), response);
    --m_dispatchDepth;
    // Answered while the handler ran, which has returned: nobody holds it any more.
    if (response->isFinished())
        delete response;
}

void HttpConnection::onResponseFinished()
{
    auto* response = qobject_cast<HttpResponse*>(sender());
    if (!response || response != m_response || m_state != State::Busy)
        return;
    m_response = nullptr;
    // Ended later than its handler: the caller of end() may still touch it, so it goes through the loop.
    if (m_dispatchDepth == 0)
        response->deleteLater();
    if (m_socketGone)
        return;
    m_socket->write(response->toWire());
    m_parser.reset();
    if (response->keepAlive()) {
        m_state = State::Reading;
        m_timer.start(m_limits.idleTimeoutMs);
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
    m_socket->write(response.toWire());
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
    m_timer.start(m_limits.idleTimeoutMs);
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
        m_timer.start(m_limits.lingerMs);
    } else if (m_state == State::Reading && m_waitingForDrain && m_socket->bytesToWrite() <= m_limits.outputHighWater) {
        m_waitingForDrain = false;
        QMetaObject::invokeMethod(this, &HttpConnection::pump, Qt::QueuedConnection);
    }
}

void HttpConnection::onTimeout()
{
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
    m_timer.stop();
    disconnect(m_socket, nullptr, this, nullptr);
    if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    emit closed();
    deleteLater();
}
