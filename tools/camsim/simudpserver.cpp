/*
 * Receives VISCA datagrams on one UDP socket and sends back what the handler returns.
 * readDatagrams applies the incoming loss, records the datagram, gets the replies from
 * answerHeader or answerRaw, emits the signal and then passes each reply to transmit, which
 * applies outgoing loss and duplication. In header form m_lastSequence decides whether a message
 * runs; a control reset or close forgets it.
 */
#include "tools/camsim/simudpserver.h"

#include "base/logcategories.h"

#include <QHostAddress>
#include <QNetworkDatagram>
#include <QPointer>
#include <QUdpSocket>
#include <QtEndian>

namespace {
constexpr quint16 Command = 0x0100;
constexpr quint16 Inquiry = 0x0110;
constexpr quint16 Reply = 0x0111;
constexpr quint16 Control = 0x0200;
constexpr quint16 ControlReply = 0x0201;
// Type in bytes 0 and 1, payload length in 2 and 3, sequence number in 4 to 7, all big-endian.
constexpr int HeaderSize = 8;

const QByteArray ResetPayload("\x01", 1);
const QByteArray SequenceError("\x0F\x01", 2);
const QByteArray MessageTypeError("\x0F\x02", 2);

// Complete packets 8x ... FF in a datagram; anything else is skipped.
QList<QByteArray> packetsOf(const QByteArray& bytes)
{
    QList<QByteArray> packets;
    // -1 means outside a packet. From 00 81 09 04 47 FF 12 only 81 09 04 47 FF is taken; an
    // unfinished tail is dropped, as nothing carries over to the next datagram.
    int start = -1;
    for (int i = 0; i < bytes.size(); ++i) {
        const uchar b = uchar(bytes.at(i));
        if (start < 0 && (b & 0xF0) == 0x80)
            start = i;
        else if (start >= 0 && b == 0xFF) {
            packets.append(bytes.mid(start, i - start + 1));
            start = -1;
        }
    }
    return packets;
}
} // namespace

SimUdpServer::SimUdpServer(Framing framing, Handler handler, QObject* parent)
    : QObject(parent)
    , m_framing(framing)
    , m_handler(std::move(handler))
    , m_socket(new QUdpSocket(this))
{
    connect(m_socket, &QUdpSocket::readyRead, this, &SimUdpServer::readDatagrams);
}

bool SimUdpServer::listen(const QHostAddress& address, quint16 port)
{
    // Listening again forgets the last sequence number but keeps the fault switches, counters and
    // recorded datagrams.
    close();
    if (!m_socket->bind(address, port)) {
        qCWarning(lcCamera).noquote() << "camsim: cannot listen for VISCA/UDP on" << address.toString() << port << "-"
                                      << m_socket->errorString();
        return false;
    }
    qCInfo(lcCamera).noquote() << "camsim: VISCA/UDP" << (m_framing == Framing::Header ? "with header" : "raw") << "on"
                               << address.toString() << m_socket->localPort();
    return true;
}

void SimUdpServer::close()
{
    m_socket->close();
    m_lastSequence.reset();
}

bool SimUdpServer::isListening() const { return m_socket->state() == QAbstractSocket::BoundState; }

quint16 SimUdpServer::port() const { return m_socket->localPort(); }

void SimUdpServer::readDatagrams()
{
    // A slot on datagramReceived may delete this server; the pointer then turns null and the loop
    // ends without touching members.
    QPointer<SimUdpServer> self(this);
    while (self && m_socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = m_socket->receiveDatagram();
        if (!datagram.isValid())
            continue;
        // Lost datagrams count too. With every 3rd dropped, numbers 3, 6 and 9 vanish and are
        // neither recorded nor answered.
        ++m_incomingCount;
        if (m_dropIncoming > 0 && m_incomingCount % m_dropIncoming == 0)
            continue;
        m_datagrams.append(datagram.data());
        if (m_datagrams.size() > MaxRecorded)
            m_datagrams.removeFirst();
        // The handler runs before the signal, so a slot sees the command's effect while the
        // replies are still unsent.
        const QList<QByteArray> replies
            = m_framing == Framing::Header ? answerHeader(datagram.data()) : answerRaw(datagram.data());
        emit datagramReceived(datagram.data());
        if (!self)
            return;
        for (const QByteArray& reply : replies)
            transmit(reply, datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

QList<QByteArray> SimUdpServer::answerHeader(const QByteArray& datagram)
{
    // Too short to hold a sequence number to answer with, so it gets no reply.
    if (datagram.size() < HeaderSize)
        return {};
    const auto* bytes = reinterpret_cast<const uchar*>(datagram.constData());
    const quint16 type = qFromBigEndian<quint16>(bytes);
    const quint16 length = qFromBigEndian<quint16>(bytes + 2);
    const quint32 sequence = qFromBigEndian<quint32>(bytes + 4);
    const QByteArray payload = datagram.mid(HeaderSize);
    // The length field must equal the bytes that follow the header, and a reply type sent to the
    // camera is refused as well.
    if (length != payload.size() || (type != Command && type != Inquiry && type != Control))
        return {reply(ControlReply, sequence, MessageTypeError)};

    if (type == Control) {
        if (payload != ResetPayload)
            return {reply(ControlReply, sequence, MessageTypeError)};
        ++m_resets;
        m_failNext = false;
        // With no last number, the next message is accepted whatever its sequence.
        m_lastSequence.reset();
        return {reply(ControlReply, sequence, ResetPayload)};
    }
    if (m_failNext) {
        // Works once. m_lastSequence stays as it was, so the refused message can be sent again
        // under the same number and run.
        m_failNext = false;
        return {reply(ControlReply, sequence, SequenceError)};
    }
    if (m_lastSequence && sequence == *m_lastSequence) {
        // A resend: a command already ran and is not run again; an inquiry is simply answered.
        if (type == Command)
            return {reply(ControlReply, sequence, SequenceError)};
    } else if (m_lastSequence && qint32(sequence - *m_lastSequence) < 0) {
        // The signed difference survives the wrap: 0 after 0xFFFFFFFF counts as +1 and runs, while
        // 8 after 10 is -2 and is refused.
        return {reply(ControlReply, sequence, SequenceError)};
    }
    // Gaps are accepted, so 9 may follow 5. Refused messages return earlier and leave the number
    // alone.
    m_lastSequence = sequence;
    QList<QByteArray> replies;
    for (const QByteArray& packet : packetsOf(payload)) {
        // Each frame gets its own header with the request's number, so an acknowledgement and a
        // completion travel as two datagrams.
        for (const QByteArray& frame : m_handler(packet))
            replies.append(reply(Reply, sequence, frame));
    }
    return replies;
}

QList<QByteArray> SimUdpServer::answerRaw(const QByteArray& datagram)
{
    QList<QByteArray> replies;
    // There is no sequence number to compare here, so a resent command runs again.
    for (const QByteArray& packet : packetsOf(datagram))
        replies.append(m_handler(packet));
    return replies;
}

QByteArray SimUdpServer::reply(quint16 type, quint32 sequence, const QByteArray& payload) const
{
    QByteArray out(HeaderSize, Qt::Uninitialized);
    auto* bytes = reinterpret_cast<uchar*>(out.data());
    qToBigEndian<quint16>(type, bytes);
    qToBigEndian<quint16>(quint16(payload.size()), bytes + 2);
    // A fixed sequence replaces the number in control replies too, not just in VISCA replies.
    qToBigEndian<quint32>(m_fixedSequence.value_or(sequence), bytes + 4);
    return out + payload;
}

void SimUdpServer::transmit(const QByteArray& datagram, const QHostAddress& to, quint16 port)
{
    // Counts replies, lost ones included, but not the second copies. With loss every 2nd and
    // doubling every 3rd, reply 3 goes out twice and reply 6 is lost, because loss is tested
    // first.
    ++m_outgoingCount;
    if (m_dropOutgoing > 0 && m_outgoingCount % m_dropOutgoing == 0)
        return;
    m_socket->writeDatagram(datagram, to, port);
    if (m_duplicate > 0 && m_outgoingCount % m_duplicate == 0)
        m_socket->writeDatagram(datagram, to, port);
}
