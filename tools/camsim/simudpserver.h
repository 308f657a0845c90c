#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <functional>
#include <optional>

class QHostAddress;
class QUdpSocket;

// VISCA over UDP for the simulated camera: with the 8-byte header (one message per datagram, a
// sequence number checked the way cameras do) or plain VISCA. Executing a packet is left to the
// handler it is given; this class owns the socket and the network fault switches, which are
// deterministic (every Nth datagram) so tests can count on them.
class SimUdpServer : public QObject
{
    Q_OBJECT

public:
    enum class Framing { Header, Raw };
    // Runs one VISCA packet and returns the reply frames (none when the camera stays silent).
    using Handler = std::function<QList<QByteArray>(const QByteArray& packet)>;

    // receivedDatagrams() keeps this many newest entries.
    static constexpr int MaxRecorded = 10000;

    SimUdpServer(Framing framing, Handler handler, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port); // 0 = any free port
    void close();
    bool isListening() const;
    quint16 port() const;
    Framing framing() const { return m_framing; }

    // Fault switches; 0 turns each off.
    void setDropIncoming(int everyNth) { m_dropIncoming = everyNth; } // every Nth datagram to us is lost
    void setDropOutgoing(int everyNth) { m_dropOutgoing = everyNth; } // every Nth reply is lost
    void setDuplicateReplies(int everyNth) { m_duplicate = everyNth; } // every Nth reply arrives twice
    // Header form: every reply carries this sequence number instead of the request's.
    void setFixedReplySequence(std::optional<quint32> sequence) { m_fixedSequence = sequence; }
    // Header form: the next message is refused with a sequence error (0F 01) and not run, as a
    // camera that restarted does.
    void failNextSequence() { m_failNext = true; }

    // Datagrams that arrived (lost ones not included), in order.
    QList<QByteArray> receivedDatagrams() const { return m_datagrams; }
    void clearReceived() { m_datagrams.clear(); }
    int resetCount() const { return m_resets; }

signals:
    void datagramReceived(const QByteArray& datagram);

private:
    void readDatagrams();
    QList<QByteArray> answerHeader(const QByteArray& datagram);
    QList<QByteArray> answerRaw(const QByteArray& datagram);
    QByteArray reply(quint16 type, quint32 sequence, const QByteArray& payload) const;
    void transmit(const QByteArray& datagram, const QHostAddress& to, quint16 port);

    Framing m_framing;
    Handler m_handler;
    QUdpSocket* m_socket;

    int m_dropIncoming = 0;
    int m_dropOutgoing = 0;
    int m_duplicate = 0;
    std::optional<quint32> m_fixedSequence;
    bool m_failNext = false;
    int m_incomingCount = 0;
    int m_outgoingCount = 0;
    int m_resets = 0;
    // Number of the last message run; a resend of it is recognised and not run again.
    std::optional<quint32> m_lastSequence;
    QList<QByteArray> m_datagrams;
};
