#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <deque>
#include <optional>

// Reliability for VISCA over UDP, without sockets or clocks: messages, datagrams and the time go in,
// datagrams to send and events come out.
//
// One message is in flight at a time; the others wait in order. A message unanswered after the
// resend interval goes out again with the same sequence number, up to the resend limit, and then
// counts as timed out. With the 8-byte header the link starts with RESET, and a camera that reports
// a bad sequence number (0F 01) gets RESET again before the message goes out with new numbering.
// Replies are matched by sequence number once the camera has shown that it echoes them, and by
// order otherwise (a fixed number, or no header at all). A command whose resend is refused after it
// was acknowledged, or answered with a sequence error, has already run: it is reported completed.
// Without the header an acknowledged command is never sent again, since the camera cannot tell.
class ViscaUdpSession
{
public:
    enum class Framing {
        Header, // the 8-byte header before every message
        Raw, // plain VISCA, one message per datagram
    };

    struct Settings
    {
        int resendIntervalMs = 100;
        int maxResends = 3;
        // Messages waiting behind the one in flight; a silent camera must not make this grow.
        int maxQueued = 128;
        // A message that waited longer is dropped unsent: a drive command must not reach a slow
        // camera long after the operator let go.
        int maxWaitMs = 2000;
    };

    struct Event
    {
        enum class Kind {
            Reply, // a reply frame for the layer above, duplicates removed
            TimedOut, // the message got no answer after its resends
            Dropped, // not sent: the queue is full, it waited too long, or it is no VISCA message
        };
        Kind kind;
        QByteArray bytes; // Reply: the frame; otherwise the message concerned
    };

    struct Output
    {
        QList<QByteArray> datagrams;
        QList<Event> events;
    };

    explicit ViscaUdpSession(Framing framing);
    ViscaUdpSession(Framing framing, Settings settings);

    // Forgets everything and begins a new link (with RESET in the header form).
    Output start(qint64 nowMs);
    void stop();
    Output send(const QByteArray& message, qint64 nowMs);
    Output receive(const QByteArray& datagram, qint64 nowMs);
    // Datagrams that were all waiting together: none of them can answer a message sent while
    // they are handled, which tells a late duplicate from an answer when matching by order.
    Output receive(const QList<QByteArray>& datagrams, qint64 nowMs);
    // Resends and time-outs that are due.
    Output tick(qint64 nowMs);
    // When tick() has something to do next; nothing while no message is in flight.
    std::optional<qint64> nextDeadline() const;

    Framing framing() const { return m_framing; }
    bool busy() const { return m_inFlight.has_value(); }
    int queued() const { return int(m_queue.size()); }
    // The camera answers with the sequence number of the request (seen for two different numbers).
    bool echoesSequence() const { return m_echoes; }

    static constexpr quint32 ResetSequence = 0;
    static constexpr quint32 FirstSequence = 1;

private:
    enum class Kind { Reset, Command, Inquiry };

    struct Pending
    {
        QByteArray message;
        bool renumbered = false; // already sent again after a RESET once
        qint64 queuedMs = 0;
    };

    struct InFlight
    {
        Kind kind = Kind::Command;
        QByteArray message;
        QByteArray datagram;
        quint32 sequence = 0;
        int sends = 0;
        qint64 lastSentMs = 0;
        bool answered = false; // any reply accepted for it
        bool acknowledged = false;
        char ackSocket = 1;
        bool renumbered = false;
        bool sentDuringBatch = false;
    };

    void transmit(const Pending& pending, qint64 nowMs, Output& out);
    void sendReset(qint64 nowMs, Output& out);
    void finish(qint64 nowMs, Output& out, const QByteArray& finalFrame = {});
    void handleDatagram(const QByteArray& datagram, qint64 nowMs, Output& out);
    void handleFrames(const QByteArray& bytes, std::optional<quint32> sequence, qint64 nowMs, Output& out);
    void handleFrame(const QByteArray& frame, std::optional<quint32> sequence, qint64 nowMs, Output& out);
    void handleControl(const QByteArray& payload, std::optional<quint32> sequence, qint64 nowMs, Output& out);
    bool belongsToInFlight(std::optional<quint32> sequence);
    void deliver(const QByteArray& frame, Output& out);
    QByteArray completionFor(const InFlight& message) const;

    Framing m_framing;
    Settings m_settings;
    std::optional<InFlight> m_inFlight;
    std::deque<Pending> m_queue;
    quint32 m_nextSequence = FirstSequence;
    bool m_echoes = false;
    std::optional<quint32> m_lastEchoed;
    // The last frame that finished a message, for telling a duplicate from a reply when matching
    // by order.
    bool m_inBatch = false;
    QByteArray m_lastFinal;
    qint64 m_lastFinalMs = 0;
};
