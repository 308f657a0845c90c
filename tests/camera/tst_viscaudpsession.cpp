/*
 * Exercises VISCA over UDP, first the eight-byte datagram header, then the session that keeps one
 * message in flight, resends it and queues the rest. The tests need no socket or timer: each call
 * passes in a time in milliseconds, and the result holds the datagrams to send and the events to
 * report. Most rules are written as scripts of steps that one test plays back, comparing the
 * output after every step. The last tests cover replies arriving in a batch, the queue's limit and
 * messages that waited too long.
 */
#include "camera/visca/viscaudpheader.h"
#include "camera/visca/viscaudpsession.h"

#include <QTest>

using Framing = ViscaUdpSession::Framing;
using Bytes = QList<QByteArray>;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

const QByteArray Zoom = hex("81 01 04 07 27 FF");
const QByteArray Stop = hex("81 01 04 07 00 FF");
const QByteArray ZoomInq = hex("81 09 04 47 FF");
const QByteArray HueInq = hex("81 09 04 4F FF");
const QByteArray Ack = hex("90 41 FF");
const QByteArray Done = hex("90 51 FF");
const QByteArray Refused = hex("90 60 02 FF");
const QByteArray NotNow = hex("90 61 41 FF");
const QByteArray ZoomData = hex("90 50 01 02 03 04 FF");
const QByteArray HueData = hex("90 50 00 00 00 07 FF");

QByteArray cmd(quint32 seq, const QByteArray& m) { return ViscaUdpHeader::encode(ViscaUdpHeader::Command, seq, m); }
QByteArray inq(quint32 seq, const QByteArray& m) { return ViscaUdpHeader::encode(ViscaUdpHeader::Inquiry, seq, m); }
QByteArray rep(quint32 seq, const QByteArray& m) { return ViscaUdpHeader::encode(ViscaUdpHeader::Reply, seq, m); }
// The payload is given as hex text here, unlike the three helpers above, which take ready bytes.
QByteArray ctl(quint32 seq, const char* payload)
{
    return ViscaUdpHeader::encode(ViscaUdpHeader::ControlReply, seq, hex(payload));
}
// Type 02 00, length 00 01, number 0, then the single payload byte 01. The answer differs only in
// its type, 02 01.
const QByteArray Reset = hex("02 00 00 01 00 00 00 00 01");
const QByteArray ResetReply = hex("02 01 00 01 00 00 00 00 01");
// The row is named and later recognised by this one constant, so the two uses cannot drift apart.
const char* const ResetRowTag = "messages wait for RESET, then number from 1";

// One thing happening to the session at a time, and what must come out of it.
struct Step
{
    // Selects the session call to make. The expected lists below are compared after every step, so
    // one left empty demands that nothing of that sort came out.
    enum Op { Send, Receive, Tick } op;
    qint64 t;
    QByteArray bytes;
    Bytes datagrams; // sent, in order
    Bytes replies; // handed up, in order
    // Messages given up, as the plain VISCA bytes without a header.
    Bytes timedOut;
};
using Script = QList<Step>;

Step send(qint64 t, const QByteArray& m, Bytes out = {}) { return {Step::Send, t, m, out, {}, {}}; }
// Replies come before datagrams in these parameters, the reverse of the struct's order and of the
// other two helpers. Both lists have the same type, so swapping them would still compile.
Step in(qint64 t, const QByteArray& d, Bytes replies = {}, Bytes out = {})
{
    return {Step::Receive, t, d, out, replies, {}};
}
Step tick(qint64 t, Bytes out = {}, Bytes timedOut = {}) { return {Step::Tick, t, {}, out, {}, timedOut}; }

} // namespace

Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(Script)
Q_DECLARE_METATYPE(ViscaUdpSession::Framing)

class TestViscaUdpSession : public QObject
{
    Q_OBJECT

private slots:
    void headerEncodes_data();
    void headerEncodes();
    void headerDecodes_data();
    void headerDecodes();
    void sessionFollowsRules_data();
    void sessionFollowsRules();
    void waitingRepliesNeverAnswerTheNextMessage_data();
    void waitingRepliesNeverAnswerTheNextMessage();
    void queueIsBounded();
    void staleMessagesAreNotSent();
};

void TestViscaUdpSession::headerEncodes_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("sequence");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QByteArray>("datagram");
    // 01 00 is the type, 00 06 the payload length, 00 00 00 01 the number, and the six message
    // bytes follow.
    QTest::newRow("command") << int(ViscaUdpHeader::Command) << 1u << Zoom
                             << hex("01 00 00 06 00 00 00 01 81 01 04 07 27 FF");
    QTest::newRow("inquiry, big-endian number")
        << int(ViscaUdpHeader::Inquiry) << 0x01020304u << ZoomInq << hex("01 10 00 05 01 02 03 04 81 09 04 47 FF");
    QTest::newRow("reset") << int(ViscaUdpHeader::Control) << 0u << hex("01") << Reset;
    // The number uses all 32 bits, so the largest value must come out as four FF bytes.
    QTest::newRow("highest number") << int(ViscaUdpHeader::Reply) << 0xFFFFFFFFu << Ack
                                    << hex("01 11 00 03 FF FF FF FF 90 41 FF");
}

void TestViscaUdpSession::headerEncodes()
{
    QFETCH(int, type);
    QFETCH(quint32, sequence);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, datagram);
    // Comparing hex text makes a mismatch readable in the test output.
    QCOMPARE(ViscaUdpHeader::encode(quint16(type), sequence, payload).toHex(' '), datagram.toHex(' '));
}

void TestViscaUdpSession::headerDecodes_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("type");
    QTest::addColumn<quint32>("sequence");
    QTest::addColumn<QByteArray>("payload");
    // 00 00 01 00 is read with the highest byte first, which gives 256.
    QTest::newRow("reply") << hex("01 11 00 03 00 00 01 00 90 41 FF") << true << int(ViscaUdpHeader::Reply) << 256u
                           << Ack;
    QTest::newRow("control reply") << hex("02 01 00 02 FF FF FF FE 0F 01") << true << int(ViscaUdpHeader::ControlReply)
                                   << 0xFFFFFFFEu << hex("0F 01");
    // Seven bytes, one short of a full header.
    QTest::newRow("shorter than a header") << hex("01 11 00 03 00 00 01") << false << 0 << 0u << QByteArray();
    // The length field must match exactly. Three bytes follow the header, so both 4 here and 2 in
    // the next row are refused.
    QTest::newRow("length says more than follows")
        << hex("01 11 00 04 00 00 00 01 90 41 FF") << false << 0 << 0u << QByteArray();
    QTest::newRow("length says less than follows")
        << hex("01 11 00 02 00 00 00 01 90 41 FF") << false << 0 << 0u << QByteArray();
    QTest::newRow("unknown type") << hex("01 12 00 03 00 00 00 01 90 41 FF") << false << 0 << 0u << QByteArray();
    // The length is truthful here, yet a datagram that carries no message is refused.
    QTest::newRow("empty payload") << hex("01 11 00 00 00 00 00 01") << false << 0 << 0u << QByteArray();
    // The encoder writes a matching length for these 17 bytes, so only their number can cause the
    // refusal.
    QTest::newRow("longer than any message")
        << ViscaUdpHeader::encode(ViscaUdpHeader::Reply, 1, QByteArray(17, '\x01')) << false << 0 << 0u << QByteArray();
}

void TestViscaUdpSession::headerDecodes()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, valid);
    const auto decoded = ViscaUdpHeader::decode(datagram);
    QCOMPARE(decoded.has_value(), valid);
    // Refused rows hold filler in the remaining columns, and there is no decoded value to look
    // into.
    if (!valid)
        return;
    QFETCH(int, type);
    QFETCH(quint32, sequence);
    QFETCH(QByteArray, payload);
    QCOMPARE(int(decoded->header.type), type);
    QCOMPARE(decoded->header.sequence, sequence);
    QCOMPARE(decoded->payload, payload);
}

void TestViscaUdpSession::sessionFollowsRules_data()
{
    QTest::addColumn<ViscaUdpSession::Framing>("framing");
    QTest::addColumn<Script>("script");

    // Header rows start with RESET sent (checked) and answered at t=0, so they number from 1.
    QTest::newRow(ResetRowTag) << Framing::Header
                               << Script {send(0, Zoom),
                                          send(0, ZoomInq),
                                          in(1, ResetReply, {}, {cmd(1, Zoom)}),
                                          in(2, rep(1, Ack), {Ack}),
                                          in(3, rep(1, Done), {Done}, {inq(2, ZoomInq)}),
                                          in(4, rep(2, ZoomData), {ZoomData})};
    // Each wait lasts 100 ms from the last sending: sent at 10, nothing at 109, then again at 110,
    // 210 and 310. At 410 the message is given up after four sendings, and the same call sends the
    // next one as number 2.
    QTest::newRow("resent with the same number three times, then timed out, then the next one")
        << Framing::Header
        << Script {send(10, Zoom, {cmd(1, Zoom)}),
                   send(20, Stop),
                   tick(109),
                   tick(110, {cmd(1, Zoom)}),
                   tick(210, {cmd(1, Zoom)}),
                   tick(310, {cmd(1, Zoom)}),
                   tick(410, {cmd(2, Stop)}, {Zoom})};
    // The refused message is not lost: it is held while the RESET is out and then goes again as
    // number 1, although it was number 2 before.
    QTest::newRow("sequence error on a first send: RESET, then the message numbered from 1")
        << Framing::Header << Script {send(0, ZoomInq, {inq(1, ZoomInq)}),   in(1, rep(1, ZoomData), {ZoomData}),
                                      send(2, Zoom, {cmd(2, Zoom)}),         in(3, ctl(2, "0F 01"), {}, {Reset}),
                                      in(4, ResetReply, {}, {cmd(1, Zoom)}), in(5, rep(1, Ack), {Ack})};
    // A second refusal does not start another RESET, which could go on forever. The message is
    // reported as timed out and the next one carries on with number 2. That step is built by hand
    // because in() has no parameter for timed out messages.
    QTest::newRow("sequence error again after RESET gives up the message")
        << Framing::Header
        << Script {send(0, Zoom, {cmd(1, Zoom)}), in(1, ctl(1, "0F 01"), {}, {Reset}),
                   in(2, ResetReply, {}, {cmd(1, Zoom)}), Step {Step::Receive, 3, ctl(1, "0F 01"), {}, {}, {Zoom}},
                   send(4, Stop, {cmd(2, Stop)})};
    // The number is refused because the first copy already arrived and only its replies were lost.
    // The session therefore hands up an acknowledgement and a completion itself and does not run
    // the command again.
    QTest::newRow("sequence error answering a resend: the command already ran")
        << Framing::Header
        << Script {send(0, Zoom, {cmd(1, Zoom)}), tick(100, {cmd(1, Zoom)}), in(101, ctl(1, "0F 01"), {Ack, Done}),
                   send(102, Stop, {cmd(2, Stop)})};
    // The error belongs to the second copy of a command that was already accepted, so it is turned
    // into a completion. The next row shows that the same error without a resend is passed on
    // unchanged.
    QTest::newRow("error answering a resend after the acknowledgement: already done")
        << Framing::Header
        << Script {send(0, Zoom, {cmd(1, Zoom)}), in(1, rep(1, Ack), {Ack}), tick(101, {cmd(1, Zoom)}),
                   in(102, rep(1, NotNow), {Done}), send(103, Stop, {cmd(2, Stop)})};
    QTest::newRow("error on the first send is the camera's answer")
        << Framing::Header
        << Script {send(0, Zoom, {cmd(1, Zoom)}), in(1, rep(1, Ack), {Ack}), in(2, rep(1, NotNow), {NotNow})};
    // A repeat is dropped both while the command is still running and after it has finished.
    QTest::newRow("duplicate acknowledgement dropped")
        << Framing::Header
        << Script {send(0, Zoom, {cmd(1, Zoom)}), in(1, rep(1, Ack), {Ack}), in(1, rep(1, Ack)),
                   in(2, rep(1, Done), {Done}), in(2, rep(1, Done))};
    // This camera has returned the right numbers so far, so the number can be trusted to tell
    // replies apart: data numbered 2 is dropped while message 3 is in flight.
    QTest::newRow("echoing camera: replies with an earlier number dropped")
        << Framing::Header << Script {send(0, ZoomInq, {inq(1, ZoomInq)}), in(1, rep(1, ZoomData), {ZoomData}),
                                      send(2, HueInq, {inq(2, HueInq)}),   in(3, rep(2, HueData), {HueData}),
                                      send(4, ZoomInq, {inq(3, ZoomInq)}), in(5, rep(2, HueData)),
                                      in(6, rep(3, ZoomData), {ZoomData})};
    // Number 7 was never sent, so the camera does not echo numbers. Replies then answer whatever
    // message is in flight.
    QTest::newRow("fixed reply number: matched by order")
        << Framing::Header << Script {send(0, ZoomInq, {inq(1, ZoomInq)}), in(1, rep(7, ZoomData), {ZoomData}),
                                      send(2, Zoom, {cmd(2, Zoom)}),       in(3, rep(7, Ack), {Ack}),
                                      in(4, rep(7, Done), {Done}),         send(5, HueInq, {inq(3, HueInq)}),
                                      in(6, rep(7, HueData), {HueData})};
    QTest::newRow("reply without a header: matched by order")
        << Framing::Header << Script {send(0, HueInq, {inq(1, HueInq)}), in(1, HueData, {HueData})};
    // The first datagram claims nine payload bytes and carries three; the second is a control
    // reply with another code than the sequence error. Neither ends the inquiry or starts a RESET.
    QTest::newRow("malformed and unknown datagrams ignored")
        << Framing::Header
        << Script {send(0, HueInq, {inq(1, HueInq)}), in(1, hex("01 11 00 09 00 00 00 01 90 50 FF")),
                   in(1, ctl(1, "0F 09")), in(2, rep(1, HueData), {HueData})};
    // Raw messages follow the same timing as those with a header, but the copies are identical
    // bytes because there is no number.
    QTest::newRow("raw: resent as is, then timed out")
        << Framing::Raw
        << Script {send(0, ZoomInq, {ZoomInq}), tick(100, {ZoomInq}), tick(200, {ZoomInq}), tick(300, {ZoomInq}),
                   tick(400, {}, {ZoomInq})};
    // Without a number, a second copy could not be told from a new command and might run twice. So
    // after the acknowledgement the session only waits; at 400 it lets the next message go and
    // reports no timeout.
    QTest::newRow("raw: an acknowledged command is waited for, never sent again")
        << Framing::Raw
        << Script {send(0, Zoom, {Zoom}), in(1, Ack, {Ack}), send(2, Stop), tick(100), tick(200), tick(300),
                   tick(400, {Stop})};
    // Equal bytes 1 ms after the last answer are taken for its copy. The acknowledgement and
    // completion are dropped as well, because an inquiry is in flight. Data ending in 08 differs
    // from the last answer and is accepted.
    QTest::newRow("raw: the same data again at once is a duplicate, a stale acknowledgement answers no inquiry")
        << Framing::Raw
        << Script {send(0, HueInq, {HueInq}),
                   in(1, HueData, {HueData}, {}),
                   send(1, HueInq, {HueInq}),
                   in(2, HueData),
                   in(3, Ack),
                   in(3, Done),
                   in(4, hex("90 50 00 00 00 08 FF"), {hex("90 50 00 00 00 08 FF")})};
    // The other side of the rule above: 100 ms after the first answer, the same bytes are
    // believed, since a value may simply not have changed.
    QTest::newRow("raw: the same data later is an answer")
        << Framing::Raw
        << Script {send(0, HueInq, {HueInq}), in(1, HueData, {HueData}), send(100, HueInq, {HueInq}),
                   in(101, HueData, {HueData})};
    // The six bytes are split into two replies, and the completion frees the session, so the next
    // command goes out at once.
    QTest::newRow("raw: ack and completion in one datagram")
        << Framing::Raw << Script {send(0, Zoom, {Zoom}), in(1, Ack + Done, {Ack, Done}), send(2, Stop, {Stop})};
    // The last step also shows that a completion is accepted with no acknowledgement before it.
    QTest::newRow("replies with nothing in flight dropped")
        << Framing::Raw << Script {in(0, Ack), in(0, HueData), send(1, Zoom, {Zoom}), in(2, Done, {Done})};
}

void TestViscaUdpSession::sessionFollowsRules()
{
    QFETCH(ViscaUdpSession::Framing, framing);
    QFETCH(Script, script);

    ViscaUdpSession session(framing);
    // Starting sends a RESET only with header framing; raw framing has no numbers to reset.
    QCOMPARE(session.start(0).datagrams, framing == Framing::Header ? Bytes {Reset} : Bytes {});
    // Rows that do not deal with RESET themselves have it answered at once.
    const bool rowAnswersReset = !script.isEmpty() && QTest::currentDataTag() == QByteArray(ResetRowTag);
    // A session with headers holds every message until this answer, so without it the first send
    // in most rows would produce nothing. With nothing queued yet, the answer itself must yield no
    // output.
    if (framing == Framing::Header && !rowAnswersReset) {
        const ViscaUdpSession::Output out = session.receive(ResetReply, 0);
        QVERIFY(out.datagrams.isEmpty() && out.events.isEmpty());
    }
    for (int i = 0; i < script.size(); ++i) {
        const Step& step = script.at(i);
        ViscaUdpSession::Output out;
        switch (step.op) {
        case Step::Send:
            out = session.send(step.bytes, step.t);
            break;
        case Step::Receive:
            out = session.receive(step.bytes, step.t);
            break;
        case Step::Tick:
            out = session.tick(step.t);
            break;
        }
        Bytes replies;
        Bytes timedOut;
        // Dropped events are not collected here, so a script cannot express them; queueIsBounded
        // and staleMessagesAreNotSent check those.
        for (const ViscaUdpSession::Event& event : out.events) {
            if (event.kind == ViscaUdpSession::Event::Kind::Reply)
                replies.append(event.bytes);
            else if (event.kind == ViscaUdpSession::Event::Kind::TimedOut)
                timedOut.append(event.bytes);
        }
        // A row plays many steps, so the failure text has to say which one went wrong.
        const QByteArray where = "step " + QByteArray::number(i);
        // The separator between datagrams is turned into hex along with them and shows up as 7c in
        // the message.
        QVERIFY2(out.datagrams == step.datagrams,
                 QByteArray(where + " sent " + out.datagrams.join('|').toHex(' ')).constData());
        QVERIFY2(replies == step.replies, QByteArray(where + " replied " + replies.join('|').toHex(' ')).constData());
        QVERIFY2(timedOut == step.timedOut,
                 QByteArray(where + " timed out " + timedOut.join('|').toHex(' ')).constData());
    }
}

void TestViscaUdpSession::waitingRepliesNeverAnswerTheNextMessage_data()
{
    QTest::addColumn<ViscaUdpSession::Framing>("framing");
    QTest::addColumn<Bytes>("batch");
    QTest::addColumn<QByteArray>("answer");
    // The second completion in the batch is the duplicate. The same bytes arriving later are the
    // real answer to the second command.
    QTest::newRow("raw") << Framing::Raw << Bytes {Ack, Done, Done} << Done;
    // Number 9 was never sent, so these replies are matched by order and face the same ambiguity
    // as raw ones.
    QTest::newRow("fixed reply number") << Framing::Header << Bytes {rep(9, Ack), rep(9, Done), rep(9, Done)}
                                        << rep(9, Done);
}

// The duplicate of a completion that was already waiting when the next command went out must not
// pass for that command's completion: the command may have been lost on its way.
void TestViscaUdpSession::waitingRepliesNeverAnswerTheNextMessage()
{
    QFETCH(ViscaUdpSession::Framing, framing);
    QFETCH(Bytes, batch);
    QFETCH(QByteArray, answer);
    ViscaUdpSession session(framing);
    session.start(0);
    // Header framing needs this before it sends anything. In raw framing nothing is in flight yet,
    // and the output is not looked at.
    session.receive(ResetReply, 0);
    QCOMPARE(session.send(Zoom, 0).datagrams.size(), 1);
    QVERIFY(session.send(Stop, 0).datagrams.isEmpty());
    // All three replies go in with one call. The first two end the zoom command, which gives two
    // events and releases the stop. The third was already waiting by then, so it is discarded and
    // the session stays busy with the stop.
    ViscaUdpSession::Output out = session.receive(batch, 1);
    QCOMPARE(out.datagrams.size(), 1);
    QCOMPARE(out.events.size(), 2);
    QVERIFY(session.busy());
    // The same bytes in a later call do count, because they can have been sent in answer to the
    // stop.
    out = session.receive(answer, 2);
    QCOMPARE(out.events.size(), 1);
    QCOMPARE(out.events.first().bytes, Done);
    QVERIFY(!session.busy());
}

void TestViscaUdpSession::queueIsBounded()
{
    ViscaUdpSession::Settings settings;
    // The message in flight is not part of this limit, so three sends fit before anything is
    // dropped.
    settings.maxQueued = 2;
    ViscaUdpSession session(Framing::Raw, settings);
    session.start(0);
    QCOMPARE(session.send(Zoom, 0).datagrams, Bytes {Zoom});
    QVERIFY(session.send(Stop, 0).events.isEmpty());
    QVERIFY(session.send(Stop, 0).events.isEmpty());
    // The fourth message exceeds the limit: exactly one message is reported as dropped and the
    // queue stays at 2.
    const ViscaUdpSession::Output out = session.send(ZoomInq, 0);
    QCOMPARE(out.events.size(), 1);
    QCOMPARE(out.events.first().kind, ViscaUdpSession::Event::Kind::Dropped);
    QCOMPARE(session.queued(), 2);
    // This message lacks its closing FF and is sent while the queue is still full; it too is
    // reported as dropped.
    QCOMPARE(session.send(hex("81 01 04 07"), 0).events.first().kind, ViscaUdpSession::Event::Kind::Dropped);
}

void TestViscaUdpSession::staleMessagesAreNotSent()
{
    ViscaUdpSession::Settings settings;
    // Shorter than the 400 ms that an unanswered message blocks the session, so a message queued
    // at the start goes stale before its turn.
    settings.maxWaitMs = 300;
    ViscaUdpSession session(Framing::Raw, settings);
    session.start(0);
    QCOMPARE(session.send(ZoomInq, 0).datagrams, Bytes {ZoomInq});
    session.send(Zoom, 0);
    // Age is counted from the time passed in, so this message is only 50 ms old at 400 although it
    // is queued before the ticks run.
    session.send(Stop, 350);
    // The inquiry times out at 400: the zoom drive waited 400 ms and is dropped, the stop goes.
    for (qint64 t = 100; t < 400; t += 100)
        session.tick(t);
    const ViscaUdpSession::Output out = session.tick(400);
    QCOMPARE(out.datagrams, Bytes {Stop});
    // The order matters too: the inquiry's timeout is reported first, then the stale zoom command
    // that was next in the queue.
    QCOMPARE(out.events.size(), 2);
    QCOMPARE(out.events.at(0).kind, ViscaUdpSession::Event::Kind::TimedOut);
    QCOMPARE(out.events.at(1).kind, ViscaUdpSession::Event::Kind::Dropped);
    QCOMPARE(out.events.at(1).bytes, Zoom);
}

QTEST_GUILESS_MAIN(TestViscaUdpSession)
#include "tst_viscaudpsession.moc"
