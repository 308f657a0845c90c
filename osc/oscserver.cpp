/*
 * Takes datagrams from a UDP socket through a size check and a token bucket into receive(), which
 * parses them and either updates the subscriber list or hands the command to the dispatcher. In
 * the other direction, hub, tally, preset and settings signals start a zero-length timer whose
 * timeout compares the current state with m_shown and sends only the differences. m_shown is one
 * snapshot shared by all subscribers, so a new or renewed one may join only after the others have
 * been brought up to date. Leases have no timer of their own: they are checked when the list is
 * used.
 */
#include "osc/oscserver.h"

#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"
#include "osc/oscdispatcher.h"
#include "osc/oscfeedback.h"
#include "osc/osclog.h"
#include "osc/oscpacket.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

namespace {

// Copies of the returned function share one timer, so they all count from the same start.
OscServer::Clock steadyClock()
{
    auto timer = std::make_shared<QElapsedTimer>();
    timer->start();
    return [timer] { return timer->elapsed(); };
}

// The tolerant comparison lets an IPv4 address match its IPv4-mapped IPv6 form, so one host is
// recognised however the address was written.
bool sameHost(const QHostAddress& a, const QHostAddress& b) { return a.isEqual(b, QHostAddress::TolerantConversion); }

QString describe(const QHostAddress& address, quint16 port)
{
    return QStringLiteral("%1:%2").arg(address.toString()).arg(port);
}

} // namespace

OscServer::OscServer(CameraHub* hub, QObject* parent)
    : OscServer(hub, Limits {}, steadyClock(), parent)
{ }

OscServer::OscServer(CameraHub* hub, const Limits& limits, Clock clock, QObject* parent)
    : QObject(parent)
    , m_hub(hub)
    , m_limits(limits)
    , m_clock(std::move(clock))
    , m_dispatcher(std::make_unique<OscDispatcher>(hub))
    , m_feedbackTimer(new QTimer(this))
    , m_summaryTimer(new QTimer(this))
{
    // Changes that come together (a selection changes the slot states and the preset names) go
    // out together, once the control layer has settled.
    m_feedbackTimer->setSingleShot(true);
    // Zero means the next event loop pass: signals emitted in the current pass end in one
    // sendChanges().
    m_feedbackTimer->setInterval(0);
    connect(m_feedbackTimer, &QTimer::timeout, this, &OscServer::sendChanges);
    m_summaryTimer->setSingleShot(true);
    m_summaryTimer->setInterval(1000);
    connect(m_summaryTimer, &QTimer::timeout, this, [this] {
        qCInfo(lcOsc).noquote() << "dropped" << m_dropped << "OSC datagram(s), the last:" << m_dropReason;
        m_dropped = 0;
    });

    connect(m_hub, &CameraHub::selectionChanged, this, &OscServer::scheduleFeedback);
    connect(m_hub, &CameraHub::camerasChanged, this, &OscServer::scheduleFeedback);
    connect(m_hub, &CameraHub::cameraStateChanged, this, &OscServer::scheduleFeedback);
    if (m_hub->tally())
        connect(m_hub->tally(), &TallyController::tallyChanged, this, &OscServer::scheduleFeedback);
    // Unlike tally and settings, the presets are used without a null check, so the hub must
    // already have them here.
    connect(m_hub->presets(), &PresetController::presetNameChanged, this, &OscServer::scheduleFeedback);
    connect(m_hub->presets(), &PresetController::presetTitlesReloaded, this, &OscServer::scheduleFeedback);
    // Camera and preset names written by any dialog.
    if (m_hub->settings())
        connect(m_hub->settings(), &AppSettings::valueWritten, this, &OscServer::scheduleFeedback);
    // The bucket starts full, so a burst right after construction is accepted.
    m_tokens = m_limits.burst;
    m_tokensAt = m_clock();
}

// Defined here because the header only forward-declares OscDispatcher, and the unique_ptr needs
// the complete type to delete it.
OscServer::~OscServer() = default;

// Any earlier socket is closed first, so a failed bind leaves the server stopped with its old
// subscribers gone, not listening on the previous port.
bool OscServer::start(const QHostAddress& address, quint16 port)
{
    stop();
    auto* socket = new QUdpSocket(this);
    // Not shared: when another program holds the port, the operator must learn it.
    if (!socket->bind(address, port, QAbstractSocket::DontShareAddress)) {
        m_error = tr("OSC cannot listen on %1: %2").arg(describe(address, port), socket->errorString());
        qCWarning(lcOsc).noquote() << m_error;
        delete socket;
        return false;
    }
    // Set only after a successful bind, which is what lets isListening() be a plain null test.
    m_socket = socket;
    m_error.clear();
    connect(m_socket, &QUdpSocket::readyRead, this, &OscServer::readDatagrams);
    // The port is read back from the socket because a request for port 0 lets the system choose
    // one.
    const QString where = describe(address, m_socket->localPort());
    if (address.isLoopback())
        qCInfo(lcOsc).noquote() << "OSC listening on" << where;
    else
        qCInfo(lcOsc).noquote() << "OSC listening on" << where << "- surfaces on the network can reach it";
    emit listeningChanged(true);
    return true;
}

void OscServer::stop()
{
    if (!m_socket)
        return;
    qCInfo(lcOsc).noquote() << "OSC stopped listening on" << describe(m_socket->localAddress(), m_socket->localPort());
    m_socket->close();
    // Deferred deletion, since stop() may be reached from a slot of this socket's own readyRead
    // signal.
    m_socket->deleteLater();
    m_socket = nullptr;
    // A drive begun here has no one left to end it.
    m_hub->gate()->endMotionFrom(CameraHub::Origin::Osc, QStringLiteral("OSC input stopped"));
    // Remembered before the clear, and both signals come last, so their receivers already see the
    // stopped, empty server.
    const bool hadSubscribers = !m_subscribers.isEmpty();
    m_subscribers.clear();
    m_shown.clear();
    emit listeningChanged(false);
    if (hadSubscribers)
        emit subscribersChanged();
}

bool OscServer::apply(const OscSettings& settings)
{
    if (!settings.enabled) {
        stop();
        m_error.clear();
        return true;
    }
    // Unchanged settings keep the socket and with it the subscribers. After a failed start
    // isListening() is false, so applying the same settings tries again.
    if (isListening() && address() == settings.address && port() == settings.port)
        return true;
    return start(settings.address, settings.port);
}

bool OscServer::isListening() const { return m_socket != nullptr; }

QHostAddress OscServer::address() const { return m_socket ? m_socket->localAddress() : QHostAddress(); }

quint16 OscServer::port() const { return m_socket ? m_socket->localPort() : 0; }

QList<OscServer::Subscriber> OscServer::subscribers()
{
    // A receiver that calls subscribers() again from this signal does not loop, because the
    // expired entries are already gone.
    if (pruneSubscribers())
        emit subscribersChanged();
    return m_subscribers;
}

void OscServer::readDatagrams()
{
    // A limited number per pass; the socket notifies again for the rest after the event loop ran.
    for (int n = 0; n < m_limits.maxDatagramsPerPass && m_socket && m_socket->hasPendingDatagrams(); ++n) {
        if (m_socket->pendingDatagramSize() > m_limits.maxDatagramBytes) {
            // Discarded unread.
            m_socket->readDatagram(nullptr, 0);
            noteDropped("too large");
            continue;
        }
        const QNetworkDatagram datagram = m_socket->receiveDatagram(m_limits.maxDatagramBytes);
        if (!datagram.isValid())
            continue;
        // The token is taken after the datagram has been read, so one over the limit is still
        // removed from the socket's queue.
        if (!takeToken()) {
            noteDropped("over the rate limit");
            continue;
        }
        // Code reached from here can call stop(), hence the test of m_socket on each turn of the
        // loop.
        receive(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

// Refills by elapsed time, capped at the burst size, then spends one token. With the default 200 a
// second and burst of 100, 50 ms adds 10 tokens and an empty bucket is full after 500 ms. The
// count is a double so that short gaps add up: 1 ms is worth 0.2 of a token.
bool OscServer::takeToken()
{
    const qint64 now = m_clock();
    m_tokens
        = std::min<double>(m_limits.burst, m_tokens + double(now - m_tokensAt) * m_limits.packetsPerSecond / 1000.0);
    m_tokensAt = now;
    if (m_tokens < 1)
        return false;
    m_tokens -= 1;
    return true;
}

// The timer is started by the first drop and not restarted by later ones, so a steady flood gives
// one log line a second instead of postponing it forever.
void OscServer::noteDropped(const char* why)
{
    ++m_dropped;
    m_dropReason = QLatin1String(why);
    if (!m_summaryTimer->isActive())
        m_summaryTimer->start();
}

// A malformed packet runs nothing, since the reader appends no messages on error. A well-formed
// message that does not decode is skipped alone, and the rest of its bundle still runs. Direct
// callers bypass the token bucket, but the size limit applies to them too.
void OscServer::receive(const QByteArray& datagram, const QHostAddress& sender, quint16 senderPort)
{
    QList<OscMessage> messages;
    OscPacket::Limits limits;
    // Only the size limit is replaced; depth, message and argument counts keep the reader's
    // defaults.
    limits.maxBytes = m_limits.maxDatagramBytes;
    if (const OscPacket::Error error = OscPacket::read(datagram, &messages, limits); error != OscPacket::Error::None) {
        qCDebug(lcOsc).noquote() << "malformed OSC packet from" << describe(sender, senderPort) << "-"
                                 << OscPacket::errorText(error);
        noteDropped("malformed");
        return;
    }
    // A bundle's messages run in order, at once.
    for (const OscMessage& message : qAsConst(messages)) {
        const std::optional<OscCommand> command = OscDispatcher::decode(message);
        if (!command) {
            qCDebug(lcOsc).noquote() << "ignored" << message.address() << message.typeTags() << "from"
                                     << describe(sender, senderPort);
            continue;
        }
        qCDebug(lcOsc).noquote() << message.address() << message.typeTags() << "from" << describe(sender, senderPort);
        switch (command->kind) {
        case OscCommand::Kind::Subscribe:
            // The feedback port is the number in the command, not the port the datagram came from.
            subscribe(sender, quint16(command->number));
            break;
        case OscCommand::Kind::Unsubscribe:
            unsubscribe(sender, quint16(command->number));
            break;
        default:
            if (const QString refusal = m_dispatcher->run(*command); !refusal.isEmpty())
                tellRefusal(sender, refusal);
            break;
        }
    }
}

void OscServer::subscribe(const QHostAddress& address, quint16 port)
{
    // Searched afresh each time instead of keeping an iterator, because sendChanges() below may
    // prune the list.
    const auto find = [&] {
        return std::find_if(m_subscribers.begin(), m_subscribers.end(),
                            [&](const Subscriber& s) { return s.port == port && sameHost(s.address, address); });
    };
    // Expired leases must not count towards the maximum. The result can be ignored: a successful
    // call emits subscribersChanged() at its end.
    pruneSubscribers();
    const bool known = find() != m_subscribers.end();
    // A known subscriber may renew even when the list is full.
    if (!known && m_subscribers.size() >= m_limits.maxSubscribers) {
        const QString reason = tr("OSC feedback refused to %1: already %2 subscribers")
                                   .arg(describe(address, port))
                                   .arg(m_limits.maxSubscribers);
        qCInfo(lcOsc).noquote() << reason;
        // This temporary entry only carries the address for the reply and never joins the list.
        sendTo(Subscriber {address, port, 0}, {OscMessage("/camvela/refused", {OscArgument::string(reason)})});
        return;
    }
    // The others are brought up to date first, so from here on every subscriber is shown one state.
    sendChanges();
    // With the default lease of 300000 ms, a subscription at 10000 runs until 310000; subscribing
    // again moves the end forward.
    const Subscriber subscriber {address, port, m_clock() + m_limits.leaseMs};
    if (const auto it = find(); it != m_subscribers.end()) {
        *it = subscriber;
    } else {
        qCInfo(lcOsc).noquote() << "OSC feedback to" << describe(address, port);
        m_subscribers.append(subscriber);
    }
    // Renewed or new, it gets the whole state: a surface that restarted is shown everything again.
    m_shown = OscFeedback::state(*m_hub);
    sendTo(subscriber, m_shown);
    emit subscribersChanged();
}

void OscServer::unsubscribe(const QHostAddress& address, quint16 port)
{
    // Host and port must both match, so other ports on the same host stay subscribed.
    const auto removed = std::remove_if(m_subscribers.begin(), m_subscribers.end(), [&](const Subscriber& s) {
        return s.port == port && sameHost(s.address, address);
    });
    if (removed == m_subscribers.end())
        return;
    m_subscribers.erase(removed, m_subscribers.end());
    qCInfo(lcOsc).noquote() << "OSC feedback to" << describe(address, port) << "ended";
    emit subscribersChanged();
}

// Emits nothing itself, so callers can announce the change at a suitable point. A lease ends at
// the very millisecond of expiresAt.
bool OscServer::pruneSubscribers()
{
    const qint64 now = m_clock();
    const auto expired = std::remove_if(m_subscribers.begin(), m_subscribers.end(),
                                        [now](const Subscriber& s) { return s.expiresAt <= now; });
    if (expired == m_subscribers.end())
        return false;
    for (auto it = expired; it != m_subscribers.end(); ++it)
        qCInfo(lcOsc).noquote() << "OSC feedback to" << describe(it->address, it->port) << "expired";
    m_subscribers.erase(expired, m_subscribers.end());
    return true;
}

// Without subscribers there is nothing to do: m_shown may go stale, because subscribe() replaces
// it with the full state.
void OscServer::scheduleFeedback()
{
    if (!m_subscribers.isEmpty() && !m_feedbackTimer->isActive())
        m_feedbackTimer->start();
}

void OscServer::sendChanges()
{
    if (pruneSubscribers())
        emit subscribersChanged();
    if (m_subscribers.isEmpty())
        return;
    const QList<OscMessage> state = OscFeedback::state(*m_hub);
    const QList<OscMessage> changed = OscFeedback::changes(m_shown, state);
    // Updated before sending and whatever the outcome, so a lost datagram is not repeated;
    // renewing the subscription brings the full state again.
    m_shown = state;
    if (changed.isEmpty())
        return;
    for (const Subscriber& s : qAsConst(m_subscribers))
        sendTo(s, changed);
}

// Each message goes out as its own datagram, and a failed write does not hold back the remaining
// ones.
void OscServer::sendTo(const Subscriber& subscriber, const QList<OscMessage>& messages)
{
    if (!m_socket)
        return;
    // From the listening socket, so the surface sees the answers come from the port it talks to.
    for (const OscMessage& m : messages) {
        if (m_socket->writeDatagram(OscPacket::message(m), subscriber.address, subscriber.port) < 0)
            qCDebug(lcOsc).noquote() << "OSC feedback to" << describe(subscriber.address, subscriber.port)
                                     << "failed:" << m_socket->errorString();
    }
}

void OscServer::tellRefusal(const QHostAddress& sender, const QString& reason)
{
    qCInfo(lcOsc).noquote() << "OSC command from" << sender.toString() << "refused:" << reason;
    // Only to subscribers: nothing goes to an address that did not ask for feedback.
    const QList<OscMessage> message {OscMessage("/camvela/refused", {OscArgument::string(reason)})};
    for (const Subscriber& s : qAsConst(m_subscribers)) {
        // Only the host is compared, as the sending port may differ from the feedback port. A host
        // subscribed on two ports gets the refusal on both.
        if (sameHost(s.address, sender))
            sendTo(s, message);
    }
}
