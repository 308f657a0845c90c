/*
 * Decides what goes to one camera and when, driven wholly by its caller. command() and inquire()
 * fill two queues, pump() sends from them while places are free, and receive() and tick() end
 * waits, which frees places, before pumping again. Each message sent gets a serial from the
 * matcher, and that serial ties a later answer to m_current or to an entry of m_sent, so these
 * three have to change together. Packets are returned already counted as sent: a caller that
 * ignores an Output leaves the link waiting for answers to messages never written.
 */
#include "camera/visca/viscalink.h"

#include <algorithm>
#include <iterator>

ViscaLink::ViscaLink(int replyTimeoutMs)
    : m_timeoutMs(replyTimeoutMs)
{ }

// The time-out, the turn-taking mode and the order counter survive. m_responding is set directly,
// so no RespondingChanged event tells of it.
void ViscaLink::reset()
{
    m_matcher.reset();
    m_queue.clear();
    m_current = {};
    m_state = State::Idle;
    m_deadline = -1;
    m_commands.clear();
    m_sent.clear();
    m_lastSentOfAxis.fill(0);
    m_silentTimeouts = 0;
    m_responding = true;
}

ViscaLink::Output ViscaLink::command(const QByteArray& packet, qint64 nowMs)
{
    using Axis = ViscaCommands::Axis;
    Output out;
    // The order number comes from the counter inquire() also uses, so pump() can compare ages
    // across both queues.
    Command command {packet, ViscaCommands::axisOf(packet), ViscaCommands::levelKind(packet), ++m_order};
    if (command.axis != Axis::None) {
        // Only the newest intent for an axis matters; at most one of each waits.
        const auto same = std::find_if(m_commands.begin(), m_commands.end(),
                                       [&command](const Command& c) { return c.axis == command.axis; });
        // The newer command does not inherit this place; it joins the back with its own order
        // number.
        if (same != m_commands.end())
            m_commands.erase(same);
    } else if (!command.level.isEmpty()) {
        // A level set again replaces its waiting value while only motion waits after it: any other
        // command between them (a mode change, say) may decide what the older value does.
        for (auto it = m_commands.rbegin(); it != m_commands.rend(); ++it) {
            // Waiting level 3, zoom, then level 5 of the same kind: the 3 is dropped. With a mode
            // change in place of the zoom the search stops there and both levels are sent.
            if (it->level == command.level) {
                // std::next(it).base() is the forward iterator to the element `it` refers to, as a
                // reverse iterator's base lies one past it. The erase invalidates `it`, hence the
                // break.
                m_commands.erase(std::next(it).base());
                break;
            }
            if (it->axis == Axis::None)
                break;
        }
    }
    m_commands.push_back(command);
    // Searched after push_back(), which invalidates deque iterators. The command just added can
    // itself be the one found.
    const auto oldest = std::find_if(m_commands.begin(), m_commands.end(),
                                     [](const Command& c) { return !ViscaCommands::isStop(c.packet); });
    // Never a stop: at most one per axis waits, so there is always another command to drop.
    if (int(m_commands.size()) > MaxWaitingCommands && oldest != m_commands.end()) {
        // Reached when a 17th command waits. The packet is copied into the event before the erase
        // destroys it.
        Event e;
        e.kind = Event::Kind::CommandDropped;
        e.packet = oldest->packet;
        out.events.append(e);
        m_commands.erase(oldest);
    }
    pump(nowMs, out);
    return out;
}

ViscaLink::Output ViscaLink::inquire(COMMANDTYPE type, const QByteArray& packet, qint64 nowMs)
{
    Output out;
    // A timed-out inquiry does not count as waiting, so its type can be queued again while the
    // late answer is still owed.
    const bool waiting = (m_state == State::InFlight && m_current.type == type)
        || std::any_of(m_queue.cbegin(), m_queue.cend(), [type](const Inquiry& i) { return i.type == type; });
    // A duplicate or a full queue is passed over without an event.
    if (!waiting && int(m_queue.size()) < MaxQueued)
        m_queue.push_back({type, packet, 0, ++m_order});
    pump(nowMs, out);
    return out;
}

bool ViscaLink::stopWaiting() const
{
    return std::any_of(m_commands.cbegin(), m_commands.cend(),
                       [](const Command& c) { return ViscaCommands::isStop(c.packet); });
}

ViscaLink::Output ViscaLink::takeTurn(qint64 nowMs)
{
    Output out;
    // Without turn taking pump() sends by itself, so a turn has no meaning.
    if (m_allowance < 0)
        return out;
    // The allowance is 1 only during this pump(). Left standing, an unused turn would let a later
    // receive() or tick() send when the line belongs to another camera.
    m_allowance = 1;
    pump(nowMs, out);
    m_allowance = 0;
    return out;
}

bool ViscaLink::wantsTurn() const
{
    // Mirrors the conditions of pump() apart from the allowance: an inquiry needs the Idle state,
    // a command only a free place.
    return unansweredCount() < MaxUnanswered && ((m_state == State::Idle && !m_queue.empty()) || !m_commands.empty());
}

void ViscaLink::pump(qint64 nowMs, Output& out)
{
    // Each send raises unansweredCount() by one, so a call sends at most two messages. An
    // allowance of 0 blocks sending and -1 is never counted down.
    while (m_allowance != 0 && unansweredCount() < MaxUnanswered) {
        const bool inquiryReady = m_state == State::Idle && !m_queue.empty();
        const bool commandReady = !m_commands.empty();
        if (!inquiryReady && !commandReady)
            return;
        // A stop cannot wait for the status; otherwise first come, first served, so a stream of
        // commands never starves the poll.
        const bool takeCommand
            = commandReady && (!inquiryReady || stopWaiting() || m_commands.front().order < m_queue.front().order);
        // With front orders 5 for a command and 3 for an inquiry, the inquiry goes first unless a
        // stop waits. The command sent is the front one, so a stop further back still follows the
        // commands before it, but no inquiry slips in between.
        if (takeCommand)
            sendCommand(nowMs, out);
        else
            sendInquiry(nowMs, out);
        if (m_allowance > 0)
            --m_allowance;
    }
}

void ViscaLink::sendInquiry(qint64 nowMs, Output& out)
{
    // Overwrites m_current, so it may run only in the Idle state with a queued inquiry; pump()
    // checks both.
    m_current = m_queue.front();
    m_queue.pop_front();
    // Replaces the 0 given while queued; receive() recognizes the answer by this serial.
    m_current.serial = m_matcher.sent(m_current.packet, m_current.type);
    m_state = State::InFlight;
    m_deadline = nowMs + m_timeoutMs;
    out.packets.append(m_current.packet);
}

void ViscaLink::sendCommand(qint64 nowMs, Output& out)
{
    const Command command = m_commands.front();
    m_commands.pop_front();
    const quint64 serial = m_matcher.sent(command.packet, DIRECT_COMMAND);
    m_sent.push_back({command.packet, serial, SentCommand::Phase::Unanswered, nowMs + m_timeoutMs});
    // Serials rise with each send, so plain assignment keeps the newest for the axis, as
    // supersededLater() needs.
    if (command.axis != ViscaCommands::Axis::None)
        m_lastSentOfAxis[size_t(command.axis)] = serial;
    out.packets.append(command.packet);
}

bool ViscaLink::supersededLater(const QByteArray& packet, quint64 serial) const
{
    const ViscaCommands::Axis axis = ViscaCommands::axisOf(packet);
    if (axis == ViscaCommands::Axis::None)
        return false;
    // If the axis last sent serial 9, serial 7 is superseded; 9 itself is superseded only when
    // another command for the axis waits.
    return m_lastSentOfAxis[size_t(axis)] > serial
        || std::any_of(m_commands.cbegin(), m_commands.cend(), [axis](const Command& c) { return c.axis == axis; });
}

std::vector<ViscaLink::SentCommand>::iterator ViscaLink::findSent(quint64 serial)
{
    // Serial 0 means that the answer was matched to no message.
    if (serial == 0)
        return m_sent.end();
    return std::find_if(m_sent.begin(), m_sent.end(), [serial](const SentCommand& c) { return c.serial == serial; });
}

void ViscaLink::restartWaitsAfter(quint64 serial, qint64 nowMs)
{
    // A slow camera still answering older messages has not had its turn at the later ones yet.
    if (m_state != State::Idle && m_current.serial > serial)
        m_deadline = nowMs + m_timeoutMs;
    // An answer to serial 4 gives 5 and 6 a full wait from now. Accepted commands keep their
    // deadline, as they have had their first answer and await completion.
    for (SentCommand& c : m_sent) {
        if (c.serial > serial && c.phase != SentCommand::Phase::Accepted)
            c.deadline = nowMs + m_timeoutMs;
    }
}

void ViscaLink::releaseForgotten()
{
    // Commands still unanswered when an inquiry sent after them was answered or given up never
    // will be: the camera answers in order.
    m_sent.erase(std::remove_if(m_sent.begin(), m_sent.end(),
                                [this](const SentCommand& c) {
                                    // An acknowledgement already took accepted commands off the
                                    // matcher's pending list; without this test they would be
                                    // removed here before completing.
                                    return c.phase != SentCommand::Phase::Accepted
                                        && !m_matcher.awaitsFirstAnswer(c.serial);
                                }),
                 m_sent.end());
}

void ViscaLink::setResponding(bool responding, Output& out)
{
    // Only a change raises the event, so receive() can call this for every frame.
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
    // Any frame shows that the camera is alive, even one that matches nothing, so this comes
    // before matching.
    m_silentTimeouts = 0;
    setResponding(true, out);

    // match() also takes the answered message off the matcher's list, so a frame must be passed to
    // it just once.
    const ViscaReplyMatcher::Match match = m_matcher.match(frame);
    if (match.serial != 0)
        restartWaitsAfter(match.serial, nowMs);

    // Valid only until m_sent changes: each case erases at most this entry, and releaseForgotten()
    // waits until after the switch.
    const auto command = findSent(match.serial);
    switch (match.kind) {
    case Kind::InquiryReply:
    case Kind::InquiryError: {
        const bool answersCurrent = m_state != State::Idle && match.serial == m_current.serial && match.serial != 0;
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
        // A late answer is reported as dropped, yet it still ends the wait and lets the next
        // inquiry go out.
        if (answersCurrent) {
            m_state = State::Idle;
            m_deadline = -1;
        }
        break;
    }
    case Kind::Acknowledged:
        if (command != m_sent.end()) {
            // The command keeps its place at the camera; a second wait, for the completion, starts
            // now.
            command->phase = SentCommand::Phase::Accepted;
            command->deadline = nowMs + m_timeoutMs;
        }
        break;
    case Kind::Completed:
        if (command != m_sent.end())
            m_sent.erase(command);
        break;
    case Kind::CommandError: {
        Event e;
        e.kind = Event::Kind::CommandRefused;
        e.frame = frame;
        e.match = match;
        out.events.append(e);
        if (command != m_sent.end())
            m_sent.erase(command);
        break;
    }
    case Kind::Unmatched:
        break;
    }
    // Runs before pump() so that the places it frees can be filled in this same call.
    releaseForgotten();
    pump(nowMs, out);
    return out;
}

void ViscaLink::tickInquiry(qint64 nowMs, Output& out)
{
    if (m_state == State::Idle || nowMs < m_deadline)
        return;
    if (m_state == State::InFlight) {
        Event e;
        e.kind = Event::Kind::InquiryTimedOut;
        e.inquiry = m_current.type;
        out.events.append(e);
        // Only inquiries count here; a command's time-out leaves the counter alone.
        if (++m_silentTimeouts >= 2)
            setResponding(false, out);
        // The camera may still answer it; no other inquiry is asked until it does or this wait ends too.
        m_state = State::Abandoned;
        // With a 2000 ms time-out, an inquiry sent at 0 times out at 2000 and is given up at 4000,
        // unless answers to earlier messages restart the wait.
        m_deadline = nowMs + m_timeoutMs;
        return;
    }
    // Given up for good: neither it nor what was sent before it expects an answer now.
    m_matcher.dropInquiry();
    m_state = State::Idle;
    m_deadline = -1;
    // dropInquiry() also removed the commands sent before the inquiry; their entries in m_sent go
    // here, without an event.
    releaseForgotten();
}

void ViscaLink::tickCommands(qint64 nowMs, Output& out)
{
    using Phase = SentCommand::Phase;
    // The loop header does not advance: erase() returns the next entry, and entries that stay step
    // on themselves.
    for (auto it = m_sent.begin(); it != m_sent.end();) {
        if (nowMs < it->deadline) {
            ++it;
            continue;
        }
        Event e;
        e.packet = it->packet;
        switch (it->phase) {
        case Phase::Unanswered:
            // Like an inquiry, it keeps its place for one more wait so a late answer is still its own.
            e.kind = Event::Kind::CommandTimedOut;
            out.events.append(e);
            it->phase = Phase::Abandoned;
            it->deadline = nowMs + m_timeoutMs;
            ++it;
            continue;
        case Phase::Accepted:
            // Its completion is tagged with its socket, so giving up at once confuses nothing.
            e.kind = Event::Kind::CommandUnfinished;
            out.events.append(e);
            break;
        case Phase::Abandoned:
            break;
        }
        // The serial is read before the erase destroys the entry. forget() also frees the socket
        // of an accepted command.
        m_matcher.forget(it->serial);
        it = m_sent.erase(it);
    }
}

ViscaLink::Output ViscaLink::tick(qint64 nowMs)
{
    Output out;
    // Time-outs come before pump(), so the places they free are filled in the same call.
    tickInquiry(nowMs, out);
    tickCommands(nowMs, out);
    pump(nowMs, out);
    return out;
}

QList<QByteArray> ViscaLink::takeWaiting()
{
    QList<QByteArray> packets;
    for (const Command& c : m_commands)
        packets.append(c.packet);
    // These packets get no serial and no entry in m_sent, so the link expects no answer to them.
    m_commands.clear();
    return packets;
}

qint64 ViscaLink::deadline() const
{
    qint64 due = m_state == State::Idle ? -1 : m_deadline;
    for (const SentCommand& c : m_sent) {
        // The earliest wins: an inquiry due at 5000 and a command due at 4200 give 4200. A
        // negative value means none found yet.
        if (due < 0 || c.deadline < due)
            due = c.deadline;
    }
    return due;
}
