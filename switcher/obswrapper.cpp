/*
 * Keeps a WebSocket connection to OBS alive and picks the protocol session that reads and writes
 * its messages. Once the socket is up, the first message or a timeout decides: a Hello starts
 * protocol 5, anything else or silence starts protocol 4. Incoming text goes to the session, whose
 * replies are sent at once, and m_state collects the results for both protocols. The socket's
 * state changes drive the timers and the cleanup, and a lost connection is retried with a growing
 * delay unless it was closed on purpose or the wrapper is disabled.
 */
#include "switcher/obswrapper.h"
#include "base/logcategories.h"
#include "switcher/obsv4session.h"
#include "switcher/obsv5session.h"

#include <QTimer>
#include <QUrl>
#include <QWebSocket>

// The socket and timers are children of this object, so Qt deletes them with it. Everything is
// wired up here, but nothing connects before start() or connectOBS().
ObsWrapper::ObsWrapper(const QString& ip, int port, const QString& password)
    : m_address(ip)
    , m_port(port)
    , m_password(password)
    , m_socket(new QWebSocket(QString(), QWebSocketProtocol::Version13, this))
    , m_pollTimer(new QTimer(this))
    , m_greetingTimer(new QTimer(this))
    , m_reconnectTimer(new QTimer(this))
    , m_connectTimer(new QTimer(this))
{
    // Both limits are needed because a message may be split over several frames.
    m_socket->setMaxAllowedIncomingMessageSize(maxMessageBytes);
    m_socket->setMaxAllowedIncomingFrameSize(maxMessageBytes);
    m_pollTimer->setInterval(pollIntervalMs);
    m_greetingTimer->setSingleShot(true);
    m_reconnectTimer->setSingleShot(true);
    m_connectTimer->setSingleShot(true);
    m_connectTimer->setInterval(defaultConnectTimeoutMs);

    connect(m_socket, &QWebSocket::connected, this, &ObsWrapper::connectedToOBS);
    connect(m_socket, &QWebSocket::disconnected, this, &ObsWrapper::disconnectedFromOBS);
    connect(m_socket, &QWebSocket::textMessageReceived, this, &ObsWrapper::messageReceived);
    // This signal does the real work; the slots for connected, disconnected and error only write
    // to the log.
    connect(m_socket, &QWebSocket::stateChanged, this, &ObsWrapper::serverStateChanged);
    connect(m_socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, &ObsWrapper::error);
    connect(m_pollTimer, &QTimer::timeout, this, &ObsWrapper::onOBSTimer);
    connect(m_greetingTimer, &QTimer::timeout, this, &ObsWrapper::startV4Session);
    connect(m_reconnectTimer, &QTimer::timeout, this, &ObsWrapper::openSocket);
    connect(m_connectTimer, &QTimer::timeout, this, [this] {
        qCDebug(lcSwitcher) << "OBS did not complete the connection in time";
        // Aborting takes the socket to the unconnected state, and so through connectionLost(),
        // which plans the next try.
        m_socket->abort();
    });
}

ObsWrapper::~ObsWrapper()
{
    m_pollTimer->stop();
    m_reconnectTimer->stop();
    m_connectTimer->stop();
    // Must come before abort(), whose state change would otherwise run connectionLost() and emit
    // signals from an object being destroyed.
    m_socket->disconnect(this);
    m_socket->abort();
}

void ObsWrapper::start()
{
    connectOBS();
    startOBSTimer();
}

// Disconnecting first marks the closing as intended, so no retry is planned before the wrapper is
// disabled.
void ObsWrapper::stop()
{
    disconnectOBS();
    stopOBSTimer();
}

// A deliberate connect starts afresh: a waiting retry is cancelled and the delays begin again at
// their start. The retry timer calls openSocket() directly instead, which lets the delays go on
// growing.
void ObsWrapper::connectOBS()
{
    m_closingOnPurpose = false;
    m_reconnectTimer->stop();
    m_backoff.reset();
    openSocket();
}

void ObsWrapper::openSocket()
{
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        // Replacing a live connection is not a loss to recover from.
        const bool onPurpose = m_closingOnPurpose;
        // abort() can report the unconnected state before it returns. With the flag set,
        // connectionLost() cleans up but schedules no retry against the connection opened below;
        // the earlier value is then put back.
        m_closingOnPurpose = true;
        m_socket->abort();
        m_closingOnPurpose = onPurpose;
    }
    m_session.reset();
    m_connectTimer->start();
    m_socket->open(QUrl(QStringLiteral("ws://") + m_address + QLatin1Char(':') + QString::number(m_port)));
}

void ObsWrapper::disconnectOBS()
{
    // Left set after the return, because the closing handshake may finish later and must not be
    // taken for a loss. connectOBS() clears it again.
    m_closingOnPurpose = true;
    m_reconnectTimer->stop();
    m_greetingTimer->stop();
    m_connectTimer->stop();
    // An open connection gets a proper close; one still being set up, or already closing, is cut
    // off.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->close(QWebSocketProtocol::CloseCodeNormal, QString());
    else if (m_socket->state() != QAbstractSocket::UnconnectedState)
        m_socket->abort();
    m_session.reset();
    clearTally();
}

// An open socket whose login is not finished still counts as connecting.
bool ObsWrapper::isConnecting() const
{
    const QAbstractSocket::SocketState state = m_socket->state();
    return state == QAbstractSocket::HostLookupState || state == QAbstractSocket::ConnectingState
        || (state == QAbstractSocket::ConnectedState && !m_connected);
}

// The same settings while a retry is merely waiting do go through, which ends the wait and
// connects at once.
void ObsWrapper::reconnectWith(const QString& ip, int port, const QString& password)
{
    // Unchanged settings and a connection that is up or on its way: nothing to do again.
    if (ip == m_address && port == m_port && password == m_password && (isConnecting() || m_connected))
        return;
    m_address = ip;
    m_port = port;
    m_password = password;
    disconnectOBS();
    connectOBS();
}

void ObsWrapper::startOBSTimer()
{
    m_pollTimer->start(pollIntervalMs);
    setEnabled(true);
}

// Ends polling and retries but leaves an open connection open; stop() closes it as well.
void ObsWrapper::stopOBSTimer()
{
    m_pollTimer->stop();
    m_reconnectTimer->stop();
    setEnabled(false);
}

void ObsWrapper::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    emit enabledChanged(enabled);
}

int ObsWrapper::protocolVersion() const { return m_session ? m_session->protocolVersion() : 0; }

void ObsWrapper::setGreetingWait(int ms) { m_greetingWaitMs = ms; }

void ObsWrapper::setConnectTimeout(int ms) { m_connectTimer->setInterval(ms); }

void ObsWrapper::connectedToOBS() { qCDebug(lcSwitcher) << "Connected to OBS"; }

void ObsWrapper::disconnectedFromOBS()
{
    qCDebug(lcSwitcher) << "Disconnected From OBS" << m_socket->closeCode() << m_socket->closeReason();
}

void ObsWrapper::serverStateChanged(QAbstractSocket::SocketState state)
{
    if (state == QAbstractSocket::ConnectedState) {
        // The connect timeout covers the time until the WebSocket is open; from here the greeting
        // timer takes over.
        m_connectTimer->stop();
        m_session.reset();
        // A server that greeted late before gets longer: guessing protocol 4 costs the connection.
        const QString url = m_socket->requestUrl().toString();
        // Just one late server is remembered, by its URL, so another address or port gets the
        // normal wait.
        m_greetingTimer->start(m_greetingWaitMs * (url == m_lateGreeter ? lateGreetingFactor : 1));
    } else if (state == QAbstractSocket::UnconnectedState) {
        connectionLost();
    }
}

void ObsWrapper::error(QAbstractSocket::SocketError err) { qCDebug(lcSwitcher) << "Error Number" << err; }

// Cleans up after every end of a connection, intended or not. Listeners are told through
// clearTally() before the conditions are read, so a directly connected one that calls stop()
// prevents the retry.
void ObsWrapper::connectionLost()
{
    m_greetingTimer->stop();
    m_connectTimer->stop();
    m_session.reset();
    clearTally();
    // The active timer check keeps one loss from taking two steps of the growing delay.
    if (!m_enabled || m_closingOnPurpose || m_reconnectTimer->isActive())
        return;
    const int delay = m_backoff.nextDelay();
    qCDebug(lcSwitcher) << "OBS connection lost, trying again in" << delay << "ms";
    emit reconnectScheduled(delay);
    m_reconnectTimer->start(delay);
}

// Runs when the greeting wait is over or when the first message is not a Hello. The first request
// is built before the move, which empties the local pointer, and sent after it, because send()
// needs m_session to be set.
void ObsWrapper::startV4Session()
{
    auto session = std::make_unique<ObsV4Session>(m_state, m_password);
    const ObsMessages first = session->start();
    m_session = std::move(session);
    send(first);
}

void ObsWrapper::messageReceived(const QString& msg)
{
    const bool hello = ObsV5Session::isHello(msg);
    // The guess of protocol 4 was wrong. Its session and everything it reported are dropped, and
    // this same Hello then creates the protocol 5 session below and is answered by it.
    if (hello && m_session && m_session->protocolVersion() == 4) {
        qCDebug(lcSwitcher) << "OBS greeted after the protocol 4 login had started";
        m_lateGreeter = m_socket->requestUrl().toString();
        m_session.reset();
        clearTally();
    }
    if (!m_session) {
        m_greetingTimer->stop();
        if (hello)
            m_session = std::make_unique<ObsV5Session>(m_state, m_password);
        else
            startV4Session();
    }
    if (!m_session)
        return; // the first request already found the connection gone
    send(m_session->receive(msg));
    // Checked again because sending may have ended the connection and the session with it. The
    // retry delay is reset here and not when the socket opens, so a server that accepts
    // connections but never a login is still tried less and less often.
    if (m_session && m_session->isEstablished() && !m_connected) {
        m_backoff.reset();
        send(m_session->requestTally());
        setConnected(true);
    }
    notifyTally();
}

void ObsWrapper::onOBSTimer()
{
    // A poll is skipped while too much unsent data is queued, so a slow connection does not pile
    // up requests.
    if (!canSend() || m_socket->bytesToWrite() > maxQueuedBytes)
        return;
    send(m_session->poll());
}

void ObsWrapper::setConnected(bool connected)
{
    if (m_connected == connected)
        return;
    m_connected = connected;
    emit connectionChanged(connected);
}

// A lost connection leaves no stale program or preview behind.
void ObsWrapper::clearTally()
{
    // The state is emptied before the signals go out, so a listener that asks at once finds no old
    // scenes.
    m_state.clearTally();
    setConnected(false);
    notifyTally();
}

// Called after every message, but emits only if the state's revision or the connection changed.
// The connection is compared too because tallyView() depends on it even when the revision stays
// the same. Both values are stored before the signal, so a nested call from a listener does not
// emit again.
void ObsWrapper::notifyTally()
{
    if (m_notifiedTallyRevision == m_state.tallyRevision() && m_notifiedTallyConnected == m_connected)
        return;
    m_notifiedTallyRevision = m_state.tallyRevision();
    m_notifiedTallyConnected = m_connected;
    emit tallyChanged();
}

ObsTallyView ObsWrapper::tallyView() const
{
    // Until the login is accepted the view is empty, whatever m_state already holds.
    if (!m_connected)
        return {};
    ObsTallyView view = m_state.tallyView();
    view.connected = true;
    return view;
}

// Lets the current session build the messages for its own protocol and sends them. Without a
// session the command is dropped, not kept for later.
template<typename Make> void ObsWrapper::sendFromSession(Make make)
{
    if (m_session)
        send(make(*m_session));
}

bool ObsWrapper::canSend() const { return m_session && m_socket->state() == QAbstractSocket::ConnectedState; }

void ObsWrapper::send(const QList<ObsOutgoing>& messages)
{
    for (const ObsOutgoing& message : messages) {
        // Tested before each message, as a failed send can close the connection and reset the
        // session in the middle of the list.
        if (!canSend())
            return;
        // Logs the separate log text, which for a protocol 5 login leaves out the authentication.
        qCDebug(lcSwitcher).noquote() << "SENT MESSAGE" << message.logText;
        m_socket->sendTextMessage(message.text);
    }
}

// Returns at once; the answer comes in later through messageReceived() and ends up in m_state.
void ObsWrapper::getVolume(const QString& source)
{
    sendFromSession([&](ObsSession& session) { return session.requestVolume(source); });
}

void ObsWrapper::toggleMute(const QString& source)
{
    sendFromSession([&](ObsSession& session) { return session.toggleMute(source); });
}

// The volume is in decibels.
void ObsWrapper::setVolume(double volume, const QString& source)
{
    sendFromSession([&](ObsSession& session) { return session.setVolume(volume, source); });
}

void ObsWrapper::startStopStreaming()
{
    sendFromSession([&](ObsSession& session) { return session.toggleStreaming(); });
}

void ObsWrapper::startStopRecording()
{
    sendFromSession([&](ObsSession& session) { return session.toggleRecording(); });
}

void ObsWrapper::setCurrentTransition(const QString& name)
{
    sendFromSession([&](ObsSession& session) { return session.setCurrentTransition(name); });
}

void ObsWrapper::getSourceList()
{
    sendFromSession([&](ObsSession& session) { return session.requestSources(); });
}

void ObsWrapper::getTranstionsList()
{
    sendFromSession([&](ObsSession& session) { return session.requestTransitions(); });
}

void ObsWrapper::getStreamingStatus()
{
    sendFromSession([&](ObsSession& session) { return session.requestStreamingStatus(); });
}

// Protocol 5 logs in with Identify, so these two only speak to a protocol 4 server.
void ObsWrapper::getAuthRequired()
{
    // The cast also gives null when there is no session, so that case needs no test of its own.
    if (auto* v4 = dynamic_cast<ObsV4Session*>(m_session.get()))
        send(v4->start());
}

void ObsWrapper::authenticate(const QString& challenge, const QString& salt)
{
    if (auto* v4 = dynamic_cast<ObsV4Session*>(m_session.get()))
        send(v4->authenticate(challenge, salt));
}

// Sends the caller's text unchanged and needs an open socket but no session. With protocol 5 the
// answer is ignored unless its id matches a pending request, so the caller should avoid the plain
// counting numbers the session uses.
void ObsWrapper::sendRequest(const QString& text)
{
    if (m_socket->state() != QAbstractSocket::ConnectedState)
        return;
    qCDebug(lcSwitcher).noquote() << "SENT MESSAGE" << text;
    m_socket->sendTextMessage(text);
}
