#pragma once

#include "camera/viscacommand.h"
#include "camera/viscareplymatcher.h"

#include <QByteArray>
#include <QList>

#include <deque>

// Paces one camera's inquiries and tells what each reply frame answers, without sockets or clocks:
// the caller passes the time and writes the packets returned.
//
// At most one inquiry is in flight; the next goes out only after its answer or its time-out. An
// inquiry that timed out may still be answered by a slow camera: until that late answer comes, or
// one more time-out passes, no inquiry goes out and whatever answers it is dropped, never decoded
// as another field. Two inquiries in a row timing out with no frame at all in between make the
// camera "not responding"; any frame makes it responding again.
class ViscaLink
{
public:
    // Inquiries of each type wait at most once.
    static constexpr int MaxQueued = 16;

    struct Event
    {
        enum class Kind {
            InquiryAnswered, // `inquiry` answered with `frame`; `decodable` when it fits its shape
            InquiryRefused, // `inquiry` answered with an error: that field is unknown
            InquiryTimedOut, // `inquiry` got no answer in time
            LateReplyDropped, // the answer of an inquiry that had timed out
            CommandRefused, // `match` carries the refused command when the error was its first answer
            RespondingChanged, // `responding` tells the new state
        };

        Kind kind = Kind::InquiryAnswered;
        COMMANDTYPE inquiry = DIRECT_COMMAND;
        QByteArray frame;
        bool decodable = false;
        bool responding = true;
        ViscaReplyMatcher::Match match;
    };

    struct Output
    {
        QList<QByteArray> packets; // to write, in order
        QList<Event> events;
    };

    explicit ViscaLink(int replyTimeoutMs = 2000);

    // A new session: nothing awaited, nothing queued, responding.
    void reset();
    void setReplyTimeout(int ms) { m_timeoutMs = ms; }

    // A command goes out at once; returns its serial number for the matcher.
    quint64 command(const QByteArray& packet);
    // Queues an inquiry (once per type) and sends it if the line is free.
    Output inquire(COMMANDTYPE type, const QByteArray& packet, qint64 nowMs);
    // One reply frame.
    Output receive(const QByteArray& frame, qint64 nowMs);
    // Handles a time-out that is due by now.
    Output tick(qint64 nowMs);

    // When tick() has work to do; -1 when nothing is awaited.
    qint64 deadline() const;
    // An inquiry in flight, one timed out and still owed, or inquiries queued.
    bool isBusy() const { return m_state != State::Idle || !m_queue.empty(); }
    bool isResponding() const { return m_responding; }
    // The inquiry in flight, DIRECT_COMMAND when none.
    COMMANDTYPE awaited() const { return m_state == State::InFlight ? m_current.type : DIRECT_COMMAND; }
    int queuedCount() const { return int(m_queue.size()); }
    int pendingCount() const { return m_matcher.pendingCount(); }

private:
    enum class State {
        Idle,
        InFlight, // m_current awaits its answer until m_deadline
        Abandoned, // m_current timed out; its late answer is dropped until m_deadline
    };

    struct Inquiry
    {
        COMMANDTYPE type = DIRECT_COMMAND;
        QByteArray packet;
        quint64 serial = 0;
    };

    void sendNext(qint64 nowMs, Output& out);
    void setResponding(bool responding, Output& out);

    int m_timeoutMs;
    ViscaReplyMatcher m_matcher;
    std::deque<Inquiry> m_queue;
    Inquiry m_current;
    State m_state = State::Idle;
    qint64 m_deadline = -1;
    int m_silentTimeouts = 0;
    bool m_responding = true;
};
