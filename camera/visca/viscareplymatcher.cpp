/*
 * Works out which sent message a reply frame answers, relying on the camera giving first answers
 * in sending order. m_pending holds messages still without a first answer, oldest first. An
 * acknowledged command moves from there to its socket, as a bit in m_busySockets and a serial in
 * m_socketSerial, until its completion or error arrives. sent() must therefore be called in the
 * order the packets are written.
 */
#include "camera/visca/viscareplymatcher.h"

#include "camera/visca/viscareplydecoder.h"

#include <algorithm>

namespace {

quint8 at(const QByteArray& frame, int index) { return quint8(frame.at(index)); }

} // namespace

quint64 ViscaReplyMatcher::sent(const QByteArray& packet, COMMANDTYPE type)
{
    m_pending.push_back({packet, type, ++m_lastSerial});
    // Over the limit the oldest command goes, never an inquiry; if only inquiries are pending, the
    // list is left longer.
    if (int(m_pending.size()) > MaxPending) {
        const auto oldestCommand
            = std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !isInquiryType(p.type); });
        if (oldestCommand != m_pending.end())
            m_pending.erase(oldestCommand);
    }
    return m_lastSerial;
}

// Gives the oldest pending inquiry, or end(). Erasing from m_pending can invalidate the result.
ViscaReplyMatcher::Iterator ViscaReplyMatcher::awaitedInquiry()
{
    return std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return isInquiryType(p.type); });
}

bool ViscaReplyMatcher::inquiryPending() const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [](const Pending& p) { return isInquiryType(p.type); });
}

void ViscaReplyMatcher::dropInquiry()
{
    const auto inquiry = awaitedInquiry();
    // Of command 3, inquiry 4 and command 5 only 5 stays, since an older command would have been
    // answered before the inquiry.
    if (inquiry != m_pending.end())
        m_pending.erase(m_pending.begin(), inquiry + 1);
}

void ViscaReplyMatcher::forget(quint64 serial)
{
    m_pending.erase(
        std::remove_if(m_pending.begin(), m_pending.end(), [serial](const Pending& p) { return p.serial == serial; }),
        m_pending.end());
    // An acknowledged command is no longer pending, so the sockets are searched too. Bit and
    // serial are cleared together; a leftover bit would tie a later error on that socket to a
    // forgotten command.
    for (int socket = 0; socket < int(m_socketSerial.size()); ++socket) {
        if (m_socketSerial[size_t(socket)] == serial) {
            m_socketSerial[size_t(socket)] = 0;
            m_busySockets &= quint16(~(1u << socket));
        }
    }
}

bool ViscaReplyMatcher::awaitsFirstAnswer(quint64 serial) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(), [serial](const Pending& p) { return p.serial == serial; });
}

void ViscaReplyMatcher::reset()
{
    // The serial counter is not restarted, so a serial kept from before the reset cannot match a
    // newer message.
    m_pending.clear();
    m_busySockets = 0;
    m_socketSerial.fill(0);
}

ViscaReplyMatcher::Match ViscaReplyMatcher::firstAnswerError(Match m, COMMANDTYPE awaited)
{
    // Needs a non-empty list, which match() checks. The entry is copied because pop_front()
    // destroys it.
    const Pending first = m_pending.front();
    m_pending.pop_front();
    m.serial = first.serial;
    if (isInquiryType(first.type)) {
        m.kind = Kind::InquiryError;
        m.inquiry = first.type;
    } else {
        m.command = first.packet;
        // `awaited` is the oldest pending inquiry, and this command stood at the front, so that
        // inquiry was sent after it.
        m.answeredEarlier = awaited != DIRECT_COMMAND;
    }
    return m;
}

ViscaReplyMatcher::Match ViscaReplyMatcher::completion(Match m, int socket, Iterator inquiry)
{
    m.kind = Kind::Completed;
    const quint16 bit = quint16(1u << socket);
    // A busy socket names its command directly, so completions may arrive in another order than
    // the commands were sent.
    if (m_busySockets & bit) {
        m_busySockets &= quint16(~bit);
        m.serial = m_socketSerial[size_t(socket)];
        m_socketSerial[size_t(socket)] = 0;
        return m;
    }
    // Completed without an acknowledgement: the first answer of the oldest command.
    const auto command
        = std::find_if(m_pending.begin(), m_pending.end(), [](const Pending& p) { return !isInquiryType(p.type); });
    if (command != m_pending.end()) {
        m.serial = command->serial;
        // Comparing iterators compares sending order. It has to happen before the erase, which can
        // invalidate both.
        m.answeredEarlier = inquiry != m_pending.end() && command < inquiry;
        m_pending.erase(command);
    }
    return m;
}

ViscaReplyMatcher::Match ViscaReplyMatcher::match(const QByteArray& frame)
{
    Match m;
    auto inquiry = awaitedInquiry();
    const COMMANDTYPE awaited = inquiry != m_pending.end() ? inquiry->type : DIRECT_COMMAND;

    switch (ViscaReplyDecoder::classify(frame, awaited)) {
    case ViscaReplyDecoder::Action::ErrorReply: {
        m.kind = Kind::CommandError;
        // 90 61 41 FF gives 0x41; a 3-byte error has no room for a code and gives 0.
        m.errorCode = frame.size() > 3 ? at(frame, 2) : 0;
        // The low half of the byte is 0 to 15, one bit each in the 16-bit mask.
        const int socket = at(frame, 1) & 0x0F;
        const quint16 bit = quint16(1u << socket);
        // The later error of a command already accepted on that socket.
        if (socket != 0 && (m_busySockets & bit)) {
            m_busySockets &= quint16(~bit);
            m.serial = m_socketSerial[size_t(socket)];
            m_socketSerial[size_t(socket)] = 0;
            return m;
        }
        // The error is still reported as a CommandError, only tied to no message.
        if (m_pending.empty())
            return m;
        return firstAnswerError(m, awaited);
    }
    case ViscaReplyDecoder::Action::StatusOnly:
        if (frame.size() == 3 && (at(frame, 1) & 0xF0) == 0x40) {
            m.kind = Kind::Acknowledged;
            const int socket = at(frame, 1) & 0x0F;
            m_busySockets |= quint16(1u << socket);
            // Cleared first, so an acknowledgement that finds no pending command does not leave an
            // older command's serial on the socket.
            m_socketSerial[size_t(socket)] = 0;
            const auto command = std::find_if(m_pending.begin(), m_pending.end(),
                                              [](const Pending& p) { return !isInquiryType(p.type); });
            if (command != m_pending.end()) {
                m.serial = command->serial;
                m.answeredEarlier = inquiry != m_pending.end() && command < inquiry;
                // From here on the command is found by its socket, not by its place in the list.
                m_socketSerial[size_t(socket)] = command->serial;
                m_pending.erase(command);
            }
        } else if (frame.size() == 3 && (at(frame, 1) & 0xF0) == 0x50) {
            return completion(m, at(frame, 1) & 0x0F, inquiry);
        }
        return m;
    case ViscaReplyDecoder::Action::InquiryReply:
        break;
    }

    const bool fitsAwaited = ViscaReplyDecoder::fits(awaited, frame);
    // Well formed, but the reply of another inquiry: one given up earlier has answered at last.
    if (!fitsAwaited && ViscaReplyDecoder::fitsAnyInquiry(frame))
        return m;
    // A frame that fits no inquiry at all also ends up here: it settles the awaited one with
    // `decodable` false, so a malformed reply does not hold up the queue.
    m.kind = Kind::InquiryReply;
    m.inquiry = awaited;
    m.decodable = fitsAwaited;
    // `inquiry` cannot be end() here, because classify() returns InquiryReply only for an awaited
    // inquiry type. The serial is read before the erase below.
    m.serial = inquiry->serial;
    // Commands sent before the inquiry have had their turn to answer and will not do so now.
    m_pending.erase(m_pending.begin(), inquiry + 1);
    return m;
}
