#pragma once

#include "web/http/httplimits.h"
#include "web/http/httprequestparser.h"
#include "web/http/httpresponse.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

#include <memory>

class HttpRequest;
class QTcpSocket;

// One client connection: reads requests one at a time, hands each to newRequest and sends the
// answers in request order. Limits and timeouts end the connection with an answer where HTTP has one.
class HttpConnection : public QObject, private HttpResponseListener
{
    Q_OBJECT

public:
    // Takes ownership of the socket.
    HttpConnection(QTcpSocket* socket, const HttpLimits& limits, QObject* parent = nullptr);
    ~HttpConnection() override;

    // Stops at once; deletion follows through the event loop.
    void close();

    const QHostAddress& peer() const { return m_peer; }
    // Waiting for a request (idle keep-alive, or one that is arriving) or closing: nothing is lost
    // by closing it for a new client.
    bool evictable() const;
    // When it last had a whole request or sent an answer (or opened), on the monotonic clock; bytes
    // of a request still arriving do not count, so a slow header does not look busy.
    qint64 lastActivityMs() const { return m_lastActivityMs; }

signals:
    void newRequest(HttpRequest* request, HttpResponse* response);
    // Emitted once, when the connection is done; it deletes itself afterwards.
    void closed();

private:
    enum class State { Reading, Busy, Flushing, Lingering, Done };

    void pump();
    void dispatch();
    void responseFinished(HttpResponse* response) override;
    void answerAndClose(int code);
    void startClosing();
    void sendNow();
    void onBytesWritten();
    void onReadyRead();
    void onTimeout();
    void finish();
    // Time-outs are deadlines: the timer is moved only when a deadline comes earlier than it is set
    // for, so a busy keep-alive connection does not re-arm a timer for every request.
    void setDeadline(int ms);
    void clearDeadline() { m_deadline = -1; }
    void write(const QByteArray& data);

    void noteActivity();

    QTcpSocket* m_socket;
    QHostAddress m_peer;
    qint64 m_lastActivityMs = 0;
    const HttpLimits m_limits;
    HttpRequestParser m_parser;
    QByteArray m_in;
    int m_inPos = 0;
    QTimer m_timer;
    QElapsedTimer m_clock;
    // On m_clock; -1 when nothing is timed (a handler is at work).
    qint64 m_deadline = -1;
    qint64 m_timerDue = -1;
    State m_state = State::Reading;
    std::unique_ptr<HttpRequest> m_request;
    HttpResponse* m_response = nullptr;
    bool m_inPump = false;
    int m_dispatchDepth = 0;
    bool m_socketGone = false;
    bool m_finishPending = false;
    bool m_waitingForDrain = false;
    bool m_requestTimerArmed = false;
};
