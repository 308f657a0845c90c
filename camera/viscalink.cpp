/*
 * Keeps one inquiry at a time waiting for its reply and reports what became of it. An inquiry
 * moves from m_queue to m_current; a reply, or a second time-out after the state has become
 * Abandoned, lets sendNext() take the next. Commands skip the queue: command() only records them
 * in m_matcher, and the caller writes them. Calls must follow the order of writing, because
 * m_matcher relies on it, and tick() is due at deadline().
 */
#include "camera/viscalink.h"

#include <algorithm>

ViscaLink::ViscaLink(int replyTimeoutMs)
    : m_timeoutMs(replyTimeoutMs)
{ }

void ViscaLink::reset()
{
    m_matcher.reset();
    m_queue.clear();
    m_current = {};
    m_state = State::Idle;
    m_deadline = -1;
    m_silentTimeouts = 0;
    m_responding = true;
}

quint64 ViscaLink::command(const QByteArray& packet) { return m_matcher.sent(packet, DIRECT_COMMAND); }

ViscaLink::Output ViscaLink::inquire(COMMANDTYPE type, const QByteArray& packet, qint64 nowMs)
{
    Output out;
    // An abandoned inquiry does not count as waiting, so its type may be queued again. A
    // duplicate, or one beyond MaxQueued, is left out without an event.
    const bool waiting = (m_state == State::InFlight && m_current.type == type)
        || std::any_of(m_queue.cbegin(), m_queue.cend(), [type](const Inquiry& i) { return i.type == type; });
    if (!waiting && int(m_queue.size()) < MaxQueued)
        m_queue.push_back({type, packet, 0});
    if (m_state == State::Idle)
        sendNext(nowMs, out);
    return out;
}

void ViscaLink::sendNext(qint64 nowMs, Output& out)
{
    if (m_queue.empty()) {
        m_state = State::Idle;
        m_deadline = -1;
        return;
    }
    m_current = m_queue.front();
    m_queue.pop_front();
    // Recorded on sending, not on queueing, so commands written in between keep their place in the
    // matcher's order.
    m_current.serial = m_matcher.sent(m_current.packet, m_current.type);
    m_state = State::InFlight;
    m_deadline = nowMs + m_timeoutMs;
    out.packets.append(m_current.packet);
}

void ViscaLink::setResponding(bool responding, Output& out)
{
    if (responding == m_responding)
        return;
    m_responding = responding;
    Event e;
    e.kind = Event::Kind::RespondingChanged;
    e.responding = responding;
    out.events.append(e);
}

ViscaLink::Output ViscaLink::receive(const QByteArray& frame, qint64 nowMs)
{
    using Kind = ViscaReplyMatcher::Kind;
    Output out;
    // Any frame, even an unmatched one, shows that the camera is alive.
    m_silentTimeouts = 0;
    setResponding(true, out);

    const ViscaReplyMatcher::Match match = m_matcher.match(frame);
    // A slow camera still answering older messages has not had its turn at the inquiry yet.
    if (match.answeredEarlier && m_state != State::Idle)
        m_deadline = nowMs + m_timeoutMs;

    const bool answersCurrent = m_state != State::Idle && match.serial == m_current.serial && match.serial != 0;
    switch (match.kind) {
    case Kind::InquiryReply:
    case Kind::InquiryError: {
        Event e;
        if (!answersCurrent || m_state == State::Abandoned) {
            e.kind = Event::Kind::LateReplyDropped;
        } else {
            e.kind = match.kind == Kind::InquiryReply ? Event::Kind::InquiryAnswered : Event::Kind::InquiryRefused;
            e.decodable = match.decodable;
        }
        e.inquiry = match.inquiry;
        e.frame = frame;
        e.match = match;
        out.events.append(e);
        // A late answer to an abandoned inquiry is reported as dropped, yet it still frees the
        // line for the next.
        if (answersCurrent)
            sendNext(nowMs, out);
        return out;
    }
    case Kind::CommandError: {
        Event e;
        e.kind = Event::Kind::CommandRefused;
        e.frame = frame;
        e.match = match;
        out.events.append(e);
        return out;
    }
    case Kind::Acknowledged:
    case Kind::Completed:
    case Kind::Unmatched:
        return out;
    }
    return out;
}

ViscaLink::Output ViscaLink::tick(qint64 nowMs)
{
    Output out;
    if (m_state == State::Idle || nowMs < m_deadline)
        return out;
    if (m_state == State::InFlight) {
        Event e;
        e.kind = Event::Kind::InquiryTimedOut;
        e.inquiry = m_current.type;
        out.events.append(e);
        // With a 1000 ms timeout and silence, an inquiry sent at 0 times out at 1000, the next
        // goes out at 2000, and its time-out at 3000 reports the camera as not responding.
        if (++m_silentTimeouts >= 2)
            setResponding(false, out);
        // The camera may still answer it; nothing else is asked until it does or this wait ends too.
        m_state = State::Abandoned;
        m_deadline = nowMs + m_timeoutMs;
        return out;
    }
    // Given up for good: neither it nor what was sent before it expects an answer now.
    m_matcher.dropInquiry();
    sendNext(nowMs, out);
    return out;
}

qint64 ViscaLink::deadline() const { return m_state == State::Idle ? -1 : m_deadline; }
