#pragma once

#include "camera/visca/viscacommand.h"

#include <QByteArray>

#include <array>
#include <deque>

// Tells what each reply frame answers. A camera gives every message its first answer in the order
// the messages arrived: an acknowledgement or an error for a command, the data or an error for an
// inquiry. Completions and errors of commands already running come later and carry the command's
// socket number (90 5y FF, 90 6y .. FF with y > 0), so they never answer an inquiry. An error or a
// completion on a socket no acknowledged command holds is a first answer all the same: some cameras
// refuse a command with 90 6y 41 FF, or complete a quick one, without acknowledging it first.
class ViscaReplyMatcher
{
public:
    // Messages waiting for their first answer are kept to this many; a camera that never
    // acknowledges commands must not make the list grow.
    static constexpr int MaxPending = 64;

    enum class Kind {
        Acknowledged, // 90 4y FF
        Completed, // 90 5y FF
        CommandError, // an error answering a command; the inquiry queue is none of its business
        InquiryReply, // the data answering the awaited inquiry
        InquiryError, // an error answering the awaited inquiry
        Unmatched, // data answering nothing awaited: a late reply, or one of another inquiry's shape
    };

    struct Match
    {
        Kind kind = Kind::Unmatched;
        COMMANDTYPE inquiry = DIRECT_COMMAND; // InquiryReply and InquiryError: the inquiry answered
        bool decodable = false; // InquiryReply: the data fits the inquiry (otherwise it fits none at all)
        QByteArray command; // CommandError: the packet refused, when the error was its first answer
        quint64 serial = 0; // what sent() returned for the message answered or completed; 0 when unknown
        int errorCode = 0; // errors: 02 syntax, 03 buffer full, 41 not executable, ...
        bool answeredEarlier = false; // it answered a message sent before the awaited inquiry
    };

    // Notes a message written to the camera; returns its serial number, counting from 1.
    quint64 sent(const QByteArray& packet, COMMANDTYPE type);
    Match match(const QByteArray& frame);
    // The awaited inquiry is given up: neither it nor what was sent before it expects an answer now.
    void dropInquiry();
    // A message given up: it expects no answer and no completion now.
    void forget(quint64 serial);
    void reset();

    bool inquiryPending() const;
    // The message still waits for its first answer.
    bool awaitsFirstAnswer(quint64 serial) const;
    int pendingCount() const { return int(m_pending.size()); }

private:
    struct Pending
    {
        QByteArray packet;
        COMMANDTYPE type;
        quint64 serial;
    };
    using Iterator = std::deque<Pending>::iterator;

    Iterator awaitedInquiry();

    Match firstAnswerError(Match m, COMMANDTYPE awaited);
    Match completion(Match m, int socket, Iterator inquiry);

    std::deque<Pending> m_pending;
    quint64 m_lastSerial = 0;
    // Sockets (bit y) held by a command the camera acknowledged and has not completed, and the
    // serial of that command (0 when the acknowledgement answered nothing known).
    quint16 m_busySockets = 0;
    std::array<quint64, 16> m_socketSerial {};
};
