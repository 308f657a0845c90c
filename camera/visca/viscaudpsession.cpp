/*
 * Runs the exchange as a state machine: send(), receive() and tick() take the current time and
 * return the datagrams to write and the events to raise. While m_inFlight is set, send() only
 * queues; finish() clears it and puts the next queued message into the same Output. Replies pass
 * through handleDatagram() to handleFrames() or handleControl(), where belongsToInFlight() decides
 * whether they concern the message in flight. The caller must call tick() when nextDeadline() is
 * reached, since nothing else resends or times out, and all times must come from one millisecond
 * clock.
 */
#include "camera/visca/viscaudpsession.h"

#include "base/logcategories.h"
#include "camera/visca/viscaudpheader.h"

namespace {
const QByteArray ResetPayload("\x01", 1);
const QByteArray SequenceError("\x0F\x01", 2);
const QByteArray MessageTypeError("\x0F\x02", 2);
const QByteArray SyntaxError("\x90\x60\x02\xFF", 4);

enum class FrameKind { Ack, Completion, Error, Data, Other };

// The high half of the second byte gives the kind and the socket half is ignored: 90 41 FF is Ack,
// 90 51 FF Completion. Only length tells a completion from data, so 90 50 02 FF is Data.
FrameKind classify(const QByteArray& frame)
{
    if (frame.size() < 3 || uchar(frame.at(0)) != 0x90)
        return FrameKind::Other;
    const uchar kind = uchar(frame.at(1)) & 0xF0;
    if (kind == 0x40 && frame.size() == 3)
        return FrameKind::Ack;
    if (kind == 0x50)
        return frame.size() == 3 ? FrameKind::Completion : FrameKind::Data;
    if (kind == 0x60)
        return FrameKind::Error;
    return FrameKind::Other;
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')).toUpper(); }
} // namespace

ViscaUdpSession::ViscaUdpSession(Framing framing)
    : ViscaUdpSession(framing, Settings())
{ }

ViscaUdpSession::ViscaUdpSession(Framing framing, Settings settings)
    : m_framing(framing)
    , m_settings(settings)
{ }

ViscaUdpSession::Output ViscaUdpSession::start(qint64 nowMs)
{
    stop();
    Output out;
    // RESET occupies m_inFlight, so messages sent meanwhile wait in the queue until it is answered
    // or its resends run out.
    if (m_framing == Framing::Header)
        sendReset(nowMs, out);
    return out;
}

// Discards the queue and the message in flight without any event. m_lastFinalMs may stay stale,
// because an emptied m_lastFinal equals no frame.
void ViscaUdpSession::stop()
{
    m_inFlight.reset();
    m_queue.clear();
    m_nextSequence = FirstSequence;
    m_echoes = false;
    m_lastEchoed.reset();
    m_lastFinal.clear();
}

ViscaUdpSession::Output ViscaUdpSession::send(const QByteArray& message, qint64 nowMs)
{
    Output out;
    // The minimum of three bytes also lets transmit() read byte 1 without a check.
    const bool viscaMessage = message.size() >= 3 && message.size() <= ViscaUdpHeader::MaxPayload
        && (uchar(message.at(0)) & 0xF0) == 0x80 && uchar(message.back()) == 0xFF;
    if (!viscaMessage) {
        out.events.append({Event::Kind::Dropped, message});
        return out;
    }
    // With nothing in flight the queue is empty, since finish() drains it until a message goes
    // out, so sending directly below cannot overtake an older message.
    if (m_inFlight) {
        if (int(m_queue.size()) >= m_settings.maxQueued) {
            qCWarning(lcCamera).noquote() << "VISCA/UDP: queue full, message dropped:" << hex(message);
            out.events.append({Event::Kind::Dropped, message});
            return out;
        }
        m_queue.push_back({message, false, nowMs});
        return out;
    }
    transmit({message, false, nowMs}, nowMs, out);
    return out;
}

void ViscaUdpSession::transmit(const Pending& pending, qint64 nowMs, Output& out)
{
    InFlight flight;
    // The kind decides which replies can finish the message: 81 09 .. FF is an inquiry, anything
    // else a command.
    flight.kind = uchar(pending.message.at(1)) == 0x09 ? Kind::Inquiry : Kind::Command;
    flight.message = pending.message;
    flight.renumbered = pending.renumbered;
    if (m_framing == Framing::Header) {
        // The number is used up here once; tick() resends the stored datagram, so a resend carries
        // the same number.
        flight.sequence = m_nextSequence++;
        flight.datagram
            = ViscaUdpHeader::encode(flight.kind == Kind::Inquiry ? ViscaUdpHeader::Inquiry : ViscaUdpHeader::Command,
                                     flight.sequence, pending.message);
    } else {
        flight.datagram = pending.message;
    }
    flight.sends = 1;
    flight.lastSentMs = nowMs;
    // True when finish() sends this from inside receive(): the rest of that batch arrived before
    // the message left.
    flight.sentDuringBatch = m_inBatch;
    out.datagrams.append(flight.datagram);
    m_inFlight = flight;
}

// Overwrites m_inFlight, so a message that must survive has to be queued before the call.
void ViscaUdpSession::sendReset(qint64 nowMs, Output& out)
{
    InFlight flight;
    flight.kind = Kind::Reset;
    flight.sequence = ResetSequence;
    flight.datagram = ViscaUdpHeader::encode(ViscaUdpHeader::Control, ResetSequence, ResetPayload);
    flight.sends = 1;
    flight.lastSentMs = nowMs;
    m_nextSequence = FirstSequence;
    out.datagrams.append(flight.datagram);
    m_inFlight = flight;
}

void ViscaUdpSession::finish(qint64 nowMs, Output& out, const QByteArray& finalFrame)
{
    m_inFlight.reset();
    // Time-outs and RESET pass no frame, which leaves the previous final frame in place for the
    // duplicate check.
    if (!finalFrame.isEmpty()) {
        m_lastFinal = finalFrame;
        m_lastFinalMs = nowMs;
    }
    // Skips messages that have gone stale until one is fresh enough: with maxWaitMs 2000, one that
    // waited 2000 ms still goes out and one that waited 2001 ms is dropped.
    while (!m_queue.empty()) {
        const Pending next = m_queue.front();
        m_queue.pop_front();
        if (nowMs - next.queuedMs <= m_settings.maxWaitMs) {
            transmit(next, nowMs, out);
            return;
        }
        qCWarning(lcCamera).noquote() << "VISCA/UDP: message waited" << nowMs - next.queuedMs
                                      << "ms, dropped unsent:" << hex(next.message);
        out.events.append({Event::Kind::Dropped, next.message});
    }
}

ViscaUdpSession::Output ViscaUdpSession::tick(qint64 nowMs)
{
    Output out;
    if (!m_inFlight || nowMs < m_inFlight->lastSentMs + m_settings.resendIntervalMs)
        return out;
    InFlight& flight = *m_inFlight;
    // Without sequence numbers the camera cannot tell a resend from a new command, so an
    // acknowledged command is only waited for, never sent again.
    const bool mayResend = !(m_framing == Framing::Raw && flight.acknowledged);
    // With the defaults a message goes out at 0, 100, 200 and 300 ms and is given up at 400. An
    // acknowledgement does not restart this count. A late tick() sends one datagram, not one for
    // each interval missed.
    if (flight.sends <= m_settings.maxResends) {
        ++flight.sends;
        flight.lastSentMs = nowMs;
        if (mayResend)
            out.datagrams.append(flight.datagram);
        return out;
    }
    // Only a message without any acknowledgement raises TimedOut; the other two cases are just
    // logged, and the queue moves on. This must precede finish(), which destroys the object flight
    // refers to.
    if (flight.kind == Kind::Reset) {
        qCInfo(lcCamera) << "VISCA/UDP: RESET not answered; numbering from" << FirstSequence << "regardless";
    } else if (flight.acknowledged) {
        qCDebug(lcCamera).noquote() << "VISCA/UDP: no completion for acknowledged" << hex(flight.message);
    } else {
        qCDebug(lcCamera).noquote() << "VISCA/UDP: no answer after" << m_settings.maxResends
                                    << "resends:" << hex(flight.message);
        out.events.append({Event::Kind::TimedOut, flight.message});
    }
    finish(nowMs, out);
    return out;
}

std::optional<qint64> ViscaUdpSession::nextDeadline() const
{
    if (!m_inFlight)
        return std::nullopt;
    return m_inFlight->lastSentMs + m_settings.resendIntervalMs;
}

ViscaUdpSession::Output ViscaUdpSession::receive(const QByteArray& datagram, qint64 nowMs)
{
    // A batch of one still counts as a batch: if its first frame finishes a message, a second
    // frame in the same datagram cannot answer the next one by order.
    return receive(QList<QByteArray> {datagram}, nowMs);
}

ViscaUdpSession::Output ViscaUdpSession::receive(const QList<QByteArray>& datagrams, qint64 nowMs)
{
    Output out;
    m_inBatch = true;
    for (const QByteArray& datagram : datagrams)
        handleDatagram(datagram, nowMs, out);
    m_inBatch = false;
    // The batch is over, so whatever arrives from now on may answer the message sent during it.
    if (m_inFlight)
        m_inFlight->sentDuringBatch = false;
    return out;
}

void ViscaUdpSession::handleDatagram(const QByteArray& datagram, qint64 nowMs, Output& out)
{
    if (datagram.isEmpty())
        return;
    // Some cameras on the header port answer with bare VISCA; 0x90 never starts a header.
    if (m_framing == Framing::Raw || uchar(datagram.at(0)) == 0x90) {
        handleFrames(datagram, std::nullopt, nowMs, out);
        return;
    }
    const std::optional<ViscaUdpHeader::Datagram> decoded = ViscaUdpHeader::decode(datagram);
    if (!decoded) {
        qCDebug(lcCamera).noquote() << "VISCA/UDP: malformed datagram dropped:" << hex(datagram);
        return;
    }
    // The other known types are requests, not answers, and are ignored.
    if (decoded->header.type == ViscaUdpHeader::Reply)
        handleFrames(decoded->payload, decoded->header.sequence, nowMs, out);
    else if (decoded->header.type == ViscaUdpHeader::ControlReply)
        handleControl(decoded->payload, decoded->header.sequence, nowMs, out);
}

// Cuts out each stretch from 90 to the next FF, so 90 41 FF 90 51 FF gives two frames. Bytes
// outside a frame and an unfinished tail are discarded; nothing is carried over to the next
// datagram.
void ViscaUdpSession::handleFrames(const QByteArray& bytes, std::optional<quint32> sequence, qint64 nowMs, Output& out)
{
    int start = bytes.indexOf(char(0x90));
    while (start >= 0) {
        const int end = bytes.indexOf(char(0xFF), start + 1);
        if (end < 0)
            return;
        handleFrame(bytes.mid(start, end - start + 1), sequence, nowMs, out);
        start = bytes.indexOf(char(0x90), end + 1);
    }
}

// Needs a message in flight, which both callers check first.
bool ViscaUdpSession::belongsToInFlight(std::optional<quint32> sequence)
{
    if (sequence && *sequence == m_inFlight->sequence) {
        // One match proves little: a camera that always sends 1 matches message 1 by chance. Only
        // a match on a second, different number, say 1 and then 2, sets m_echoes.
        if (m_lastEchoed && *m_lastEchoed != *sequence && !m_echoes) {
            m_echoes = true;
            qCDebug(lcCamera) << "VISCA/UDP: camera echoes sequence numbers";
        }
        m_lastEchoed = *sequence;
        if (m_echoes)
            return true;
    } else if (sequence && m_echoes) {
        // A camera that echoes numbers sends another one only for an earlier message.
        return false;
    }
    // By order: what was already waiting when the message went out cannot answer it.
    return !m_inFlight->sentDuringBatch;
}

void ViscaUdpSession::handleFrame(const QByteArray& frame, std::optional<quint32> sequence, qint64 nowMs, Output& out)
{
    if (!m_inFlight || m_inFlight->kind == Kind::Reset || !belongsToInFlight(sequence)) {
        qCDebug(lcCamera).noquote() << "VISCA/UDP: late or duplicate reply dropped:" << hex(frame);
        return;
    }
    InFlight& flight = *m_inFlight;
    const FrameKind kind = classify(frame);
    // Worked out after belongsToInFlight(), which may just have set m_echoes.
    const bool byOrder = !sequence || !m_echoes;
    // Matching by order, the same data again right after a message finished is that message's
    // duplicate, not the next one's answer; if it was the answer after all, the resend gets it.
    if (byOrder && !flight.answered && (kind == FrameKind::Data || kind == FrameKind::Error) && frame == m_lastFinal
        && nowMs - m_lastFinalMs <= m_settings.resendIntervalMs / 2) {
        qCDebug(lcCamera).noquote() << "VISCA/UDP: duplicate reply dropped:" << hex(frame);
        return;
    }
    if (flight.kind == Kind::Command) {
        switch (kind) {
        case FrameKind::Ack:
            // A resend can bring a second acknowledgement; the layer above gets only the first.
            if (flight.acknowledged)
                return;
            flight.acknowledged = true;
            flight.answered = true;
            flight.ackSocket = char(uchar(frame.at(1)) & 0x0F);
            deliver(frame, out);
            return;
        // Accepted without a preceding acknowledgement too.
        case FrameKind::Completion:
            deliver(frame, out);
            finish(nowMs, out, frame);
            return;
        case FrameKind::Error:
            if (flight.sends > 1 && flight.acknowledged) {
                qCDebug(lcCamera).noquote()
                    << "VISCA/UDP: resend refused after acknowledgement, already done:" << hex(flight.message);
                deliver(completionFor(flight), out);
            } else {
                deliver(frame, out);
            }
            // The error as received is remembered, not a completion delivered in its place, so
            // that a repeat of it can be recognised.
            finish(nowMs, out, frame);
            return;
        case FrameKind::Data:
        case FrameKind::Other:
            qCDebug(lcCamera).noquote() << "VISCA/UDP: reply that answers no command dropped:" << hex(frame);
            return;
        }
    }
    // Only inquiries get here. An acknowledgement or a bare completion leaves the inquiry waiting,
    // and tick() resends it.
    if (kind == FrameKind::Data || kind == FrameKind::Error) {
        deliver(frame, out);
        finish(nowMs, out, frame);
        return;
    }
    qCDebug(lcCamera).noquote() << "VISCA/UDP: reply that answers no inquiry dropped:" << hex(frame);
}

void ViscaUdpSession::handleControl(const QByteArray& payload, std::optional<quint32> sequence, qint64 nowMs,
                                    Output& out)
{
    if (!m_inFlight)
        return;
    // Matters only while RESET is in flight; a repeated answer to it must not finish an ordinary
    // message.
    if (payload == ResetPayload) {
        if (m_inFlight->kind == Kind::Reset)
            finish(nowMs, out);
        return;
    }
    if (m_inFlight->kind == Kind::Reset || !belongsToInFlight(sequence))
        return;
    InFlight& flight = *m_inFlight;
    if (payload == SequenceError) {
        // The number of a command already run comes back as a sequence error when it is resent.
        if (flight.kind == Kind::Command && flight.sends > 1) {
            qCDebug(lcCamera).noquote() << "VISCA/UDP: resend answered with a sequence error, already done:"
                                        << hex(flight.message);
            // Supplies the missing acknowledgement, so the layer above sees the usual
            // acknowledgement and then completion.
            if (!flight.acknowledged)
                deliver(QByteArray("\x90\x41\xFF", 3), out);
            deliver(completionFor(flight), out);
            finish(nowMs, out);
            return;
        }
        // A message gets one RESET; without this limit a camera that keeps objecting would cause
        // RESETs endlessly.
        if (flight.renumbered) {
            qCWarning(lcCamera).noquote() << "VISCA/UDP: sequence error again after RESET:" << hex(flight.message);
            out.events.append({Event::Kind::TimedOut, flight.message});
            finish(nowMs, out);
            return;
        }
        qCInfo(lcCamera) << "VISCA/UDP: camera reports a bad sequence number; RESET";
        // Queued at the front, the message goes out next, as number 1. This has to precede
        // sendReset(), which replaces the object flight refers to.
        m_queue.push_front({flight.message, true, nowMs});
        sendReset(nowMs, out);
        return;
    }
    if (payload == MessageTypeError) {
        // Turned into an ordinary VISCA syntax error, so the layer above needs no knowledge of
        // header errors.
        deliver(SyntaxError, out);
        finish(nowMs, out, SyntaxError);
    }
}

void ViscaUdpSession::deliver(const QByteArray& frame, Output& out) { out.events.append({Event::Kind::Reply, frame}); }

QByteArray ViscaUdpSession::completionFor(const InFlight& message) const
{
    QByteArray completion("\x90\x50\xFF", 3);
    // An acknowledgement 90 42 FF gives 90 52 FF. Without one, socket 1 agrees with the 90 41 FF
    // that handleControl() makes up.
    completion[1] = char(0x50 | (message.acknowledged ? message.ackSocket : 1));
    return completion;
}
