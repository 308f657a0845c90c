/*
 * Drives a ViscaLink through scripted steps and compares the text of what it sends and reports
 * with the expected lines. Script names are turned into packets by commandNamed(), and the
 * resulting events and packets are turned back into names by describe(), so both directions must
 * know the same names. The time is a number the script sets, so nothing waits on a real clock.
 */
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscalink.h"
#include "tests/support/inquirynames.h"
#include "tests/support/testenvironment.h"

#include <QHash>
#include <QTest>

namespace {

using InquiryNames::nameOf;
using InquiryNames::typeNamed;

// Commands by the names the scripts use: "home", "recall <n>", "iris <n>", the arrows and the stops.
QByteArray commandNamed(const QString& name)
{
    // Everything after the first space: "recall 12" gives "12".
    const QString arg = name.section(QLatin1Char(' '), 1);
    if (name.startsWith(QLatin1String("recall ")))
        return ViscaCommands::recallPreset(arg.toInt());
    if (name.startsWith(QLatin1String("iris ")))
        return ViscaCommands::changeIris(arg.toInt());
    // Built once, on the first call, and shared by later ones.
    static const QHash<QString, QByteArray> fixed = {
        {QStringLiteral("home"), ViscaCommands::moveHome()},
        {QStringLiteral("up"), ViscaCommands::moveTopOnce(5, 5)},
        {QStringLiteral("left"), ViscaCommands::moveLeftOnce(5, 5)},
        {QStringLiteral("right"), ViscaCommands::moveRightOnce(5, 5)},
        {QStringLiteral("stop"), ViscaCommands::stopMoving(5, 5)},
        {QStringLiteral("zoom in"), ViscaCommands::zoomInOnce(3)},
        {QStringLiteral("zoom stop"), ViscaCommands::stopZooming()},
        {QStringLiteral("focus near"), ViscaCommands::focusInOnce(3)},
        {QStringLiteral("focus stop"), ViscaCommands::stopFocusing()},
        {QStringLiteral("ae manual"), ViscaCommands::setAeMode(1)},
        {QStringLiteral("bright up"), ViscaCommands::increaseBrightness()},
    };
    // An unknown name gives an empty packet, which pacing() reports as a broken script.
    return fixed.value(name);
}

// Finds the name by building each candidate packet and comparing it. A command added to the table
// in commandNamed() needs its name in this list as well, or it is shown as hex.
QString commandName(const QByteArray& packet)
{
    static const QStringList names = {"home",      "up",         "left",       "right",     "stop",     "zoom in",
                                      "zoom stop", "focus near", "focus stop", "ae manual", "bright up"};
    for (const QString& name : names) {
        if (commandNamed(name) == packet)
            return name;
    }
    // Covers the numbers 0 to 31; a recall or iris command beyond them falls through to hex.
    for (int n = 0; n < 32; ++n) {
        if (ViscaCommands::recallPreset(n) == packet)
            return QStringLiteral("recall %1").arg(n);
        if (ViscaCommands::changeIris(n) == packet)
            return QStringLiteral("iris %1").arg(n);
    }
    return QString::fromLatin1(packet.toHex(' '));
}

QString packetName(const QByteArray& packet)
{
    // Inquiries are tried first; what matches none of them is treated as a command.
    for (const auto& entry : InquiryNames::all()) {
        if (ViscaCommands::inquiry(entry.first) == packet)
            return QStringLiteral("send ") + entry.second;
    }
    return QStringLiteral("send ") + commandName(packet);
}

// Lists the events of one step before its packets, and the expected lists rely on this order: an
// answer that lets the next inquiry go reads "answer zoom", "send focus".
QStringList describe(const ViscaLink::Output& out)
{
    using Kind = ViscaLink::Event::Kind;
    QStringList lines;
    for (const ViscaLink::Event& e : out.events) {
        switch (e.kind) {
        case Kind::InquiryAnswered:
            lines << QStringLiteral("answer ") + nameOf(e.inquiry);
            break;
        case Kind::InquiryRefused:
            lines << QStringLiteral("refused ") + nameOf(e.inquiry);
            break;
        case Kind::InquiryTimedOut:
            lines << QStringLiteral("timeout ") + nameOf(e.inquiry);
            break;
        case Kind::LateReplyDropped:
            lines << QStringLiteral("dropped");
            break;
        case Kind::CommandRefused:
            // A refusal that could be matched to no command has an empty packet and is shown as
            // "?".
            lines << QStringLiteral("refused cmd ")
                    + (e.match.command.isEmpty() ? QStringLiteral("?") : commandName(e.match.command));
            break;
        case Kind::CommandTimedOut:
            lines << QStringLiteral("timeout ") + commandName(e.packet);
            break;
        case Kind::CommandUnfinished:
            lines << QStringLiteral("unfinished ") + commandName(e.packet);
            break;
        case Kind::CommandDropped:
            lines << QStringLiteral("overflow ") + commandName(e.packet);
            break;
        case Kind::RespondingChanged:
            lines << (e.responding ? QStringLiteral("responding") : QStringLiteral("not responding"));
            break;
        }
    }
    for (const QByteArray& packet : out.packets)
        lines << packetName(packet);
    return lines;
}

} // namespace

// Scripts of what the camera object does and what the camera answers, with the time, and what
// the link sends and reports in return. Steps: "ask <inquiry>", "cmd <command>", "rx <hex>" (a
// reply frame), "ack" and "done" (90 41 FF and 90 51 FF; a completion with no acknowledgement
// before it answers the oldest command), "at <ms>" (the clock reaches this and the link checks
// its time-outs).
class TestViscaLink : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void pacing_data();
    void pacing();

private:
    TestEnvironment m_env;
};

void TestViscaLink::pacing_data()
{
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<QStringList>("expected");

    // Both replies have the same length and layout, so nothing in the bytes tells which inquiry
    // they answer; the link has to go by order and time.
    const QString zoomReply = QStringLiteral("rx 90 50 01 02 03 04 FF");
    const QString focusReply = QStringLiteral("rx 90 50 05 06 07 08 FF");
    // Timeout 100 ms throughout.
    QTest::newRow("one inquiry in flight, the next after the answer")
        << QStringList {"ask zoom", "ask focus", "ask zoom", zoomReply, focusReply}
        << QStringList {"send zoom", "answer zoom", "send focus", "answer focus"};
    // Zoom times out at 100 and the link then waits another 100 ms for a late reply, so focus goes
    // at 200. The steps at 99 and 199 show that neither happens early.
    QTest::newRow("the next after the time-out and the late-reply wait")
        << QStringList {"ask zoom", "ask focus", "at 99", "at 100", "at 199", "at 200"}
        << QStringList {"send zoom", "timeout zoom", "send focus"};
    // The late zoom reply ends the extra wait, so focus goes at 100 already instead of 200.
    QTest::newRow("a late reply before the next inquiry is dropped, not decoded")
        << QStringList {"ask zoom", "ask focus", "at 100", zoomReply, focusReply}
        << QStringList {"send zoom", "timeout zoom", "dropped", "send focus", "answer focus"};
    // The reverse of the row above, so the result does not hang on which of the two inquiries came
    // first.
    QTest::newRow("late reply of the focus shape is not taken as zoom")
        << QStringList {"ask focus", "ask zoom", "at 100", focusReply, zoomReply}
        << QStringList {"send focus", "timeout focus", "dropped", "send zoom", "answer zoom"};
    QTest::newRow("a refused inquiry lets the next go")
        << QStringList {"ask af", "ask iris", "rx 90 60 02 FF"} << QStringList {"send af", "refused af", "send iris"};
    // Two homes fill the camera, so zoom is sent at 90, when the first one is done. The
    // acknowledgement at 150 restarts its 100 ms, so the check at 240 finds no time-out, though 90
    // + 100 has passed.
    QTest::newRow("answers to earlier commands restart the wait")
        << QStringList {"cmd home", "cmd home", "ask zoom", "at 90", "done", "at 150", "ack", "at 240", zoomReply}
        << QStringList {"send home", "send home", "send zoom", "answer zoom"};
    // Time-outs at 100 and 300 with no frame between them give "not responding". The focus reply
    // then does three things at once: it marks the camera as responding, is dropped as late, and
    // frees the way for zoom.
    QTest::newRow("two silent inquiries: not responding, back with the next frame")
        << QStringList {"ask zoom", "ask focus", "at 100", "at 200", "at 300", "ask zoom", focusReply}
        << QStringList {"send zoom",      "timeout zoom", "send focus", "timeout focus",
                        "not responding", "responding",   "dropped",    "send zoom"};
    // The acknowledgement answers no inquiry, so focus still waits until 200, but it breaks the
    // run of silent time-outs.
    QTest::newRow("any frame between the time-outs keeps it responding")
        << QStringList {"ask zoom", "ask focus", "at 100", "rx 90 41 FF", "at 200", "at 300"}
        << QStringList {"send zoom", "timeout zoom", "send focus", "timeout focus"};
    // The step at 500 shows that no second focus inquiry was left waiting or in flight.
    QTest::newRow("an inquiry waits once")
        << QStringList {"ask zoom", "ask focus", "ask focus", "ask focus", zoomReply, focusReply, "at 500"}
        << QStringList {"send zoom", "answer zoom", "send focus", "answer focus"};

    // Commands: two messages at the camera at most.
    QTest::newRow("a completion or an error makes room, an acknowledgement does not")
        << QStringList {"cmd home", "cmd recall 1", "cmd recall 2", "cmd recall 3", "ack", "done", "rx 90 60 02 FF"}
        << QStringList {"send home", "send recall 1", "send recall 2", "refused cmd recall 1", "send recall 3"};
    // Up, left, right and stop wait together and just the stop survives, so the second "done" has
    // nothing left to send.
    QTest::newRow("waiting drives collapse into the newest: the stop goes next")
        << QStringList {"cmd home", "cmd home", "cmd up", "cmd left", "cmd right", "cmd stop", "done", "done"}
        << QStringList {"send home", "send home", "send stop"};
    // Zoom stop replaces zoom in but keeps the place at which it was given itself, behind recall
    // 1. Stops do not overtake the earlier recalls here.
    QTest::newRow("each axis collapses apart, other commands keep their order")
        << QStringList {"cmd home",       "cmd home",      "cmd zoom in",  "cmd recall 1",
                        "cmd focus near", "cmd zoom stop", "cmd recall 2", "cmd focus stop",
                        "done",           "done",          "done",         "done"}
        << QStringList {"send home",      "send home",     "send recall 1",
                        "send zoom stop", "send recall 2", "send focus stop"};
    // The first "done" makes room for zoom and the second for up, in the order in which they were
    // asked for.
    QTest::newRow("an inquiry waiting longer goes before a drive")
        << QStringList {"cmd home", "cmd home", "ask zoom", "cmd up", "done", "done"}
        << QStringList {"send home", "send home", "send zoom", "send up"};
    // Differs from the row above by the stop, which replaces the waiting up and overtakes the
    // older inquiry.
    QTest::newRow("a stop goes before a waiting inquiry")
        << QStringList {"cmd home", "cmd home", "ask zoom", "cmd up", "cmd stop", "done", "done"}
        << QStringList {"send home", "send home", "send stop", "send zoom"};
    // Iris 2 replaces iris 1 and moves behind up. Iris 3 does not replace iris 2, because ae
    // manual waits between them and the order of mode and level matters. The two bright steps are
    // both kept, since each changes the level.
    QTest::newRow("a level set again replaces its waiting value unless a mode waits between")
        << QStringList {"cmd home",      "cmd home",   "cmd iris 1",    "cmd up",        "cmd iris 2",
                        "cmd ae manual", "cmd iris 3", "cmd bright up", "cmd bright up", "done",
                        "done",          "done",       "done",          "done",          "done"}
        << QStringList {"send home",      "send home",   "send up",        "send iris 2",
                        "send ae manual", "send iris 3", "send bright up", "send bright up"};
    {
        // The homes occupy the camera and the stop is the oldest waiting command. The recalls fill
        // the remaining places and exceed the limit by one, so recall 1 goes although the stop is
        // older.
        QStringList script {"cmd home", "cmd home", "cmd stop"};
        for (int n = 1; n <= ViscaLink::MaxWaitingCommands; ++n)
            script << QStringLiteral("cmd recall %1").arg(n);
        script << "done";
        QTest::newRow("too many waiting: the oldest that is not a stop is dropped")
            << script << QStringList {"send home", "send home", "overflow recall 1", "send stop"};
    }

    // Time-outs and late answers of commands.
    QTest::newRow("unanswered commands keep their place for a late answer, then make room")
        << QStringList {"cmd home", "cmd home", "ask zoom", "at 100", "at 199", "at 200"}
        << QStringList {"send home", "send home", "timeout home", "timeout home", "send zoom"};
    // At 100 recall 1 is acknowledged but not completed and gives up its place, which recall 3
    // takes at once. Recall 2 has had no answer and is reported as a plain time-out.
    QTest::newRow("an acknowledged command that never completes makes room at its time-out")
        << QStringList {"cmd recall 1", "cmd recall 2", "cmd recall 3", "ack", "at 100"}
        << QStringList {"send recall 1", "send recall 2", "unfinished recall 1", "timeout recall 2", "send recall 3"};
    // Recall 1 keeps its place after its time-out, so the acknowledgement is counted for it. The
    // error that follows then belongs to recall 2, not to the command acknowledged before it.
    QTest::newRow("a late answer is the timed-out command's own, not the next one's")
        << QStringList {"cmd recall 1", "at 100", "cmd recall 2", "ack", "rx 90 60 02 FF"}
        << QStringList {"send recall 1", "timeout recall 1", "send recall 2", "refused cmd recall 2"};
}

void TestViscaLink::pacing()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);

    // The 100 ms that the times in the scripts are worked out from.
    ViscaLink link(100);
    // Moved by "at" steps alone; the steps after one happen at that same moment.
    qint64 now = 0;
    QStringList got;
    for (const QString& step : script) {
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("ask "))) {
            const COMMANDTYPE type = typeNamed(arg);
            got << describe(link.inquire(type, ViscaCommands::inquiry(type), now));
        } else if (step.startsWith(QLatin1String("cmd "))) {
            const QByteArray packet = commandNamed(arg);
            // Catches a misspelt name in a script before an empty packet reaches the link.
            QVERIFY2(!packet.isEmpty(), qPrintable(step));
            got << describe(link.command(packet, now));
        } else if (step.startsWith(QLatin1String("rx "))) {
            got << describe(link.receive(QByteArray::fromHex(arg.toLatin1()), now));
        } else if (step == QLatin1String("ack") || step == QLatin1String("done")) {
            got << describe(link.receive(QByteArray::fromHex(step == QLatin1String("ack") ? "9041FF" : "9051FF"), now));
        } else if (step.startsWith(QLatin1String("at "))) {
            // The clock is set before tick(), so the time-outs due at exactly this moment are
            // reported by this step.
            now = arg.toLongLong();
            got << describe(link.tick(now));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    // One comparison of the whole run, so an extra, missing or misplaced line fails the row.
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestViscaLink)
#include "tst_viscalink.moc"
