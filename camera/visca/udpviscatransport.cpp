#include "camera/visca/udpviscatransport.h"

#include "base/logcategories.h"

#include <QHostInfo>
#include <QNetworkDatagram>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>

UdpViscaTransport::UdpViscaTransport(Framing framing, QObject* parent)
    : UdpViscaTransport(framing, ViscaUdpSession::Settings(), parent)
{ }

UdpViscaTransport::UdpViscaTransport(Framing framing, ViscaUdpSession::Settings settings, QObject* parent)
    : ViscaTransport(parent)
    , m_session(framing, settings)
    , m_socket(new QUdpSocket(this))
    , m_timer(new QTimer(this))
{
    m_clock.start();
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, &UdpViscaTransport::onTimer);
    connect(m_socket, &QUdpSocket::readyRead, this, &UdpViscaTransport::readDatagrams);
}

UdpViscaTransport::~UdpViscaTransport()
{
    if (m_lookupId >= 0)
        QHostInfo::abortHostLookup(m_lookupId);
}

quint16 UdpViscaTransport::localPort() const { return m_socket->localPort(); }

void UdpViscaTransport::open(const QString& host, quint16 port)
{
    close();
    m_peerPort = port;
    const QHostAddress address(host);
    if (!address.isNull()) {
        startLink(address);
        return;
    }
    m_lookupId = QHostInfo::lookupHost(host, this, [this, host](const QHostInfo& info) {
        m_lookupId = -1;
        const QList<QHostAddress> addresses = info.addresses();
        if (info.error() != QHostInfo::NoError || addresses.isEmpty()) {
            emit failed(tr("Cannot find camera %1: %2").arg(host, info.errorString()));
            return;
        }
        // Prefer IPv4, which is what cameras mostly speak.
        const auto v4 = std::find_if(addresses.begin(), addresses.end(), [](const QHostAddress& a) {
            return a.protocol() == QAbstractSocket::IPv4Protocol;
        });
        startLink(v4 != addresses.end() ? *v4 : addresses.first());
    });
}

void UdpViscaTransport::startLink(const QHostAddress& address)
{
    const QHostAddress any = address.protocol() == QAbstractSocket::IPv6Protocol ? QHostAddress(QHostAddress::AnyIPv6)
                                                                                 : QHostAddress(QHostAddress::AnyIPv4);
    // Not shared: when another program holds the port, we must say so rather than miss its replies.
    if (!m_socket->bind(any, m_localPort, QAbstractSocket::DontShareAddress)) {
        const QString reason = m_localPort
            ? tr("Local UDP port %1 is in use by another program (%2); close it or let the system choose the port.")
                  .arg(m_localPort)
                  .arg(m_socket->errorString())
            : tr("Cannot open a UDP socket: %1").arg(m_socket->errorString());
        qCWarning(lcCamera).noquote() << "VISCA/UDP:" << reason;
        m_socket->close();
        emit failed(reason);
        return;
    }
    // Connected: the system hands us only what comes from the camera's address and port, so a
    // datagram from another port of that host can never pass for a reply.
    m_socket->connectToHost(address, m_peerPort);
    if (m_socket->state() != QAbstractSocket::ConnectedState) {
        const QString reason = tr("Cannot set up UDP to camera %1 port %2: %3")
                                   .arg(address.toString())
                                   .arg(m_peerPort)
                                   .arg(m_socket->errorString());
        qCWarning(lcCamera).noquote() << "VISCA/UDP:" << reason;
        m_socket->abort();
        emit failed(reason);
        return;
    }
    m_peer = address;
    m_open = true;
    qCInfo(lcCamera).noquote() << "VISCA/UDP" << (framing() == Framing::Header ? "with header" : "raw") << "to"
                               << address.toString() << m_peerPort << "from local port" << m_socket->localPort();
    apply(m_session.start(now()));
    emit opened();
}

void UdpViscaTransport::close()
{
    if (m_lookupId >= 0) {
        QHostInfo::abortHostLookup(m_lookupId);
        m_lookupId = -1;
    }
    m_timer->stop();
    m_session.stop();
    logDropSummary();
    m_socket->abort();
    if (m_open) {
        m_open = false;
        emit closed();
    }
}

bool UdpViscaTransport::isOpen() const { return m_open; }

void UdpViscaTransport::send(const QByteArray& message)
{
    if (!m_open)
        return;
    apply(m_session.send(message, now()));
}

bool UdpViscaTransport::acceptable(const QByteArray& datagram) const
{
    // Every VISCA frame ends with FF; the 8-byte header is not counted.
    const int payloadStart = framing() == Framing::Header ? 8 : 0;
    return datagram.mid(payloadStart).count(char(0xFF)) <= MaxFramesPerDatagram;
}

void UdpViscaTransport::noteDropped(qint64 bytes)
{
    ++m_dropped;
    m_droppedBytes += qMax<qint64>(bytes, 0);
    if (now() - m_lastSummaryMs >= DropSummaryIntervalMs)
        logDropSummary();
}

void UdpViscaTransport::logDropSummary()
{
    if (m_dropped == 0)
        return;
    // One line for a whole flood, never one per datagram.
    qCWarning(lcCamera).noquote() << "VISCA/UDP:" << m_dropped << "datagram(s)," << m_droppedBytes << "bytes, from"
                                  << m_peer.toString() << "dropped as no VISCA reply (too large or too many frames)";
    m_dropped = 0;
    m_droppedBytes = 0;
    m_lastSummaryMs = now();
}

void UdpViscaTransport::readDatagrams()
{
    // Taken together: a reply already waiting here cannot answer a message sent after it arrived.
    // A limited number per pass; the socket notifies again for the rest after the event loop ran.
    QList<QByteArray> batch;
    for (int n = 0; n < MaxDatagramsPerPass && m_socket->hasPendingDatagrams(); ++n) {
        const qint64 size = m_socket->pendingDatagramSize();
        if (size > MaxDatagramBytes) {
            // Discarded unread: nothing of it is copied or parsed.
            m_socket->readDatagram(nullptr, 0);
            noteDropped(size);
            continue;
        }
        const QNetworkDatagram datagram = m_socket->receiveDatagram(MaxDatagramBytes);
        if (!datagram.isValid())
            continue;
        if (!datagram.senderAddress().isNull()
            && !datagram.senderAddress().isEqual(m_peer, QHostAddress::TolerantConversion)) {
            noteDropped(datagram.data().size());
            continue;
        }
        if (!acceptable(datagram.data())) {
            noteDropped(datagram.data().size());
            continue;
        }
        batch.append(datagram.data());
    }
    if (m_open && !batch.isEmpty())
        apply(m_session.receive(batch, now()));
}

void UdpViscaTransport::onTimer()
{
    if (m_open)
        apply(m_session.tick(now()));
}

void UdpViscaTransport::apply(const ViscaUdpSession::Output& out)
{
    for (const QByteArray& datagram : out.datagrams) {
        // write(), not writeDatagram(): some systems refuse an address on a connected socket.
        if (m_socket->write(datagram) < 0)
            qCDebug(lcCamera).noquote() << "VISCA/UDP: send failed:" << m_socket->errorString();
    }
    // A receiver may close or delete the link; stop as soon as it is gone.
    QPointer<UdpViscaTransport> self(this);
    for (const ViscaUdpSession::Event& event : out.events) {
        switch (event.kind) {
        case ViscaUdpSession::Event::Kind::Reply:
            emit received(event.bytes);
            break;
        case ViscaUdpSession::Event::Kind::TimedOut:
            emit timedOut(event.bytes);
            break;
        case ViscaUdpSession::Event::Kind::Dropped:
            break;
        }
        if (!self || !m_open)
            return;
    }
    const std::optional<qint64> deadline = m_session.nextDeadline();
    if (deadline)
        m_timer->start(int(std::max<qint64>(0, *deadline - now())));
    else
        m_timer->stop();
}
