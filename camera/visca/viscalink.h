#pragma once

#include "camera/visca/viscacommand.h"
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscareplymatcher.h"

#include <QByteArray>
#include <QList>

#include <array>
#include <deque>
#include <vector>

// Paces one camera's messages and tells what each reply frame answers, without sockets or clocks:
// the caller passes the time and writes the packets returned.
//
// At most MaxUnanswered messages are at the camera at once, so a camera that serves one message at
// a time never has more than one ahead of the newest: a stop does not wait behind seconds of older
// commands. A command counts until its completion or its error, an inquiry until its answer, either
// until it times out. Commands waiting to be sent are coalesced: a newer drive or stop of an axis
// (pan/tilt, zoom, focus) replaces the one of that axis still waiting, and a level setting replaces
// the waiting one of its kind while only motion waits after it; the others keep their order. A
// waiting stop goes before a waiting inquiry; otherwise the older goes first.
//
// At most one inquiry is at the camera; the next goes out only after its answer or its time-out.
// A message that timed out may still be answered by a slow camera: until that late answer comes,
// or one more time-out passes, it keeps its place and whatever answers it is dropped, never decoded
// as another field; meanwhile no other inquiry goes out. Answers to messages sent earlier restart
// the wait of those sent after them. Two inquiries in a row timing out with no frame at all in
// between make the camera "not responding"; any frame makes it responding again.
class ViscaLink
{
public:
    // Two, as a VISCA camera has two command sockets: it is never asked to hold a third command
    // ("buffer full"), and a camera serving one message at a time has at most one ahead of a stop.
    static constexpr int MaxUnanswered = 2;
    // Inquiries of each type wait at most once.
    static constexpr int MaxQueued = 16;
    // Commands waiting to be sent; past this the oldest that is not a stop is dropped.
    static constexpr int MaxWaitingCommands = 16;

    struct Event
    {
        enum class Kind {
            InquiryAnswered, // `inquiry` answered with `frame`; `decodable` when it fits its shape
            InquiryRefused, // `inquiry` answered with an error: that field is unknown
            InquiryTimedOut, // `inquiry` got no answer in time
            LateReplyDropped, // the answer of an inquiry that had timed out
            CommandRefused, // `match` carries the refused command when the error was its first answer
            CommandTimedOut, // `packet` got no answer in time
            CommandUnfinished, // `packet` was acknowledged but not completed in time
            CommandDropped, // `packet` was never sent: too many commands waited
            RespondingChanged, // `responding` tells the new state
        };

        Kind kind = Kind::InquiryAnswered;
        COMMANDTYPE inquiry = DIRECT_COMMAND;
        QByteArray frame;
        QByteArray packet;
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

    // A new session: nothing awaited, nothing waiting, responding.
    void reset();
    void setReplyTimeout(int ms) { m_timeoutMs = ms; }
    // On a line shared with other cameras nothing goes out by itself: takeTurn() sends at most one
    // message when the line gives this camera its turn. Waiting commands coalesce meanwhile.
    void setTurnTaking(bool on) { m_allowance = on ? 0 : -1; }
    Output takeTurn(qint64 nowMs);
    // A message waits and the camera has room for it.
    bool wantsTurn() const;

    // Sends a command when the camera has room for it, otherwise lets it wait (coalesced).
    Output command(const QByteArray& packet, qint64 nowMs);
    // Queues an inquiry (once per type) and sends it when its turn comes.
    Output inquire(COMMANDTYPE type, const QByteArray& packet, qint64 nowMs);
    // One reply frame.
    Output receive(const QByteArray& frame, qint64 nowMs);
    // Handles the time-outs that are due by now.
    Output tick(qint64 nowMs);
    // Every command still waiting, in order, taken out of the queue: the link is about to close
    // and these (the stops of a camera being let go above all) are written at once.
    QList<QByteArray> takeWaiting();

    // When tick() has work to do; -1 when nothing is awaited.
    qint64 deadline() const;
    // An inquiry in flight, one timed out and still owed, or inquiries queued.
    bool isBusy() const { return m_state != State::Idle || !m_queue.empty(); }
    bool isResponding() const { return m_responding; }
    // The inquiry in flight, DIRECT_COMMAND when none.
    COMMANDTYPE awaited() const { return m_state == State::InFlight ? m_current.type : DIRECT_COMMAND; }
    int queuedCount() const { return int(m_queue.size()); }
    int waitingCommands() const { return int(m_commands.size()); }
    // Commands sent and not yet completed, refused or given up.
    int commandsAtCamera() const { return int(m_sent.size()); }
    // Messages at the camera, timed-out ones still owed included.
    int unansweredCount() const { return int(m_sent.size()) + (m_state != State::Idle ? 1 : 0); }
    int pendingCount() const { return m_matcher.pendingCount(); }
    // A drive or stop of the same axis as `packet` (sent as `serial`) was sent after it or waits.
    bool supersededLater(const QByteArray& packet, quint64 serial) const;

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
        quint64 order = 0;
    };

    struct Command
    {
        QByteArray packet;
        ViscaCommands::Axis axis = ViscaCommands::Axis::None;
        QByteArray level;
        quint64 order = 0;
    };

    struct SentCommand
    {
        enum class Phase {
            Unanswered,
            Accepted, // acknowledged, awaiting its completion
            Abandoned, // timed out unanswered; a late answer is still its own
        };
        QByteArray packet;
        quint64 serial = 0;
        Phase phase = Phase::Unanswered;
        qint64 deadline = 0;
    };

    void pump(qint64 nowMs, Output& out);
    void sendInquiry(qint64 nowMs, Output& out);
    void sendCommand(qint64 nowMs, Output& out);
    bool stopWaiting() const;
    void restartWaitsAfter(quint64 serial, qint64 nowMs);
    void releaseForgotten();
    void tickInquiry(qint64 nowMs, Output& out);
    void tickCommands(qint64 nowMs, Output& out);
    void setResponding(bool responding, Output& out);
    std::vector<SentCommand>::iterator findSent(quint64 serial);

    int m_timeoutMs;
    ViscaReplyMatcher m_matcher;
    std::deque<Inquiry> m_queue;
    Inquiry m_current;
    State m_state = State::Idle;
    qint64 m_deadline = -1;
    std::deque<Command> m_commands;
    std::vector<SentCommand> m_sent;
    // The serial of the last drive or stop sent for each axis.
    std::array<quint64, 4> m_lastSentOfAxis {};
    quint64 m_order = 0;
    int m_silentTimeouts = 0;
    bool m_responding = true;
    // Messages pump() may still send; -1 for no limit (a link of its own).
    int m_allowance = -1;
};
