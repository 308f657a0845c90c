/*
 * Pairs incoming VISCA frames with the packets sent before them and checks what each frame is
 * taken to answer. The table test hands the matcher all packets first, then all frames, and
 * compares one line of text per frame and the number of packets left pending. The remaining tests
 * work with the serial numbers returned on sending, the bound on pending commands, and what
 * happens to later frames once an inquiry is dropped or a command forgotten.
 */
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscareplymatcher.h"
#include "tests/support/inquirynames.h"
#include "tests/support/testenvironment.h"

#include <QTest>

using Packets = QList<QByteArray>;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

using InquiryNames::nameOf;

// The type the camera object would give a packet: an inquiry's own, DIRECT_COMMAND for the rest.
COMMANDTYPE typeOf(const QByteArray& packet)
{
    // Builds the packet of each inquiry type in turn and compares bytes, which relies on the enum
    // values from INQ_ZOOM to INQ_WB_MODE being contiguous. An inquiry outside that range would
    // come back as DIRECT_COMMAND.
    for (int type = INQ_ZOOM; type <= INQ_WB_MODE; ++type) {
        if (ViscaCommands::inquiry(COMMANDTYPE(type)) == packet)
            return COMMANDTYPE(type);
    }
    return DIRECT_COMMAND;
}

// Flattens a match into one line so that a whole exchange can be compared as a string list. The
// suffix about the inquiry is added last and can follow any kind of answer.
QString describe(const ViscaReplyMatcher::Match& m)
{
    using Kind = ViscaReplyMatcher::Kind;
    QString text;
    switch (m.kind) {
    case Kind::Acknowledged:
        text = QStringLiteral("ack");
        break;
    case Kind::Completed:
        text = QStringLiteral("completion");
        break;
    // The refused command is shown as its hex bytes, or "?" when the match carries none. The code
    // is padded to two hex digits, so 2 reads "02".
    case Kind::CommandError:
        text = QStringLiteral("command error %1 code %2")
                   .arg(m.command.isEmpty() ? QStringLiteral("?") : QString::fromLatin1(m.command.toHex(' ')))
                   .arg(m.errorCode, 2, 16, QLatin1Char('0'));
        break;
    case Kind::InquiryReply:
        text = QStringLiteral("reply ") + nameOf(m.inquiry) + (m.decodable ? QString() : QStringLiteral(" malformed"));
        break;
    case Kind::InquiryError:
        text = QStringLiteral("inquiry error ") + nameOf(m.inquiry);
        break;
    case Kind::Unmatched:
        text = QStringLiteral("unmatched");
        break;
    }
    if (m.answeredEarlier)
        text += QStringLiteral(", before the inquiry");
    return text;
}

// These are built during static initialisation, before any test slot runs, so they cannot depend
// on the test environment.
const QByteArray Recall = ViscaCommands::recallPreset(1);
const QByteArray Home = ViscaCommands::moveHome();
const QByteArray ZoomInquiry = ViscaCommands::inquiry(INQ_ZOOM);
const QByteArray AfInquiry = ViscaCommands::inquiry(INQ_AF_MODE);
const QByteArray ZoomReply = hex("90 50 01 02 03 04 FF");
const QByteArray PanTiltReply = hex("90 50 00 09 09 00 00 05 01 00 FF");
// The low digit of the second byte is the socket: this acknowledgement, the completion and the
// "not executable" error all name socket 1, while the syntax error names socket 0.
const QByteArray Ack = hex("90 41 FF");
const QByteArray Completion = hex("90 51 FF");
const QByteArray SyntaxError = hex("90 60 02 FF");
const QByteArray NotExecutable = hex("90 61 41 FF");

} // namespace

class TestViscaReplyMatcher : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void replyAnswers_data();
    void replyAnswers();
    void givenUpInquiryTakesNoLateReply();
    void unacknowledgedCommandsStayBounded();
    void serialsNameTheRefusedCommand();
    void completionsNameTheirCommand();

private:
    TestEnvironment m_env;
};

void TestViscaReplyMatcher::replyAnswers_data()
{
    QTest::addColumn<Packets>("sent");
    QTest::addColumn<Packets>("replies");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<int>("stillPending");

    const QString recallError = QStringLiteral("command error 81 01 04 3f 02 01 ff code 02");
    QTest::newRow("inquiry answered") << Packets {ZoomInquiry} << Packets {ZoomReply}
                                      << QStringList {QStringLiteral("reply zoom")} << 0;
    // The reply uses up the inquiry, which leaves the recall as the only packet the error can
    // belong to.
    QTest::newRow("error of a command sent after the inquiry")
        << Packets {ZoomInquiry, Recall} << Packets {ZoomReply, SyntaxError}
        << QStringList {QStringLiteral("reply zoom"), recallError} << 0;
    // The same error arriving first goes to the recall, the older packet, and the match records
    // that it was sent ahead of the open inquiry.
    QTest::newRow("error of a command sent before the inquiry")
        << Packets {Recall, ZoomInquiry} << Packets {SyntaxError, ZoomReply}
        << QStringList {recallError + QStringLiteral(", before the inquiry"), QStringLiteral("reply zoom")} << 0;
    // Once acknowledged, a command no longer counts as unanswered. Its later error comes without
    // the command bytes, hence "?", and leaves the inquiry open for the zoom reply;
    // completionsNameTheirCommand checks that the serial is still given.
    QTest::newRow("not executable after the acknowledgement")
        << Packets {Recall, ZoomInquiry} << Packets {Ack, NotExecutable, ZoomReply}
        << QStringList {QStringLiteral("ack, before the inquiry"), QStringLiteral("command error ? code 41"),
                        QStringLiteral("reply zoom")}
        << 0;
    // With nothing acknowledged, errors use up the commands oldest first, whatever socket they
    // name: 61 goes to the recall, then 60 to the home command.
    QTest::newRow("not executable with no acknowledgement answers the oldest command")
        << Packets {Recall, Home, ZoomInquiry} << Packets {NotExecutable, SyntaxError, ZoomReply}
        << QStringList {QStringLiteral("command error 81 01 04 3f 02 01 ff code 41, before the inquiry"),
                        QStringLiteral("command error %1 code 02, before the inquiry")
                            .arg(QString::fromLatin1(Home.toHex(' '))),
                        QStringLiteral("reply zoom")}
        << 0;
    // An inquiry is not acknowledged, so the acknowledgement passes over the older zoom inquiry
    // and goes to the home command.
    QTest::newRow("acknowledgement and completion around the reply")
        << Packets {ZoomInquiry, Home} << Packets {Ack, ZoomReply, Completion}
        << QStringList {QStringLiteral("ack"), QStringLiteral("reply zoom"), QStringLiteral("completion")} << 0;
    // An error can answer an inquiry too. Here the inquiry is the oldest packet, so it takes the
    // error and the command takes the acknowledgement.
    QTest::newRow("error answering the inquiry")
        << Packets {AfInquiry, Home} << Packets {SyntaxError, Ack}
        << QStringList {QStringLiteral("inquiry error af"), QStringLiteral("ack")} << 0;
    // Data that fits some other inquiry is left unmatched and does not use up the open one, which
    // still gets its own reply next.
    QTest::newRow("reply of another inquiry's shape")
        << Packets {AfInquiry} << Packets {PanTiltReply, hex("90 50 02 FF")}
        << QStringList {QStringLiteral("unmatched"), QStringLiteral("reply af")} << 0;
    // Two data bytes fit no inquiry at all, so the frame is taken as a damaged answer to the open
    // one. The inquiry is closed instead of staying pending.
    QTest::newRow("malformed reply still answers")
        << Packets {ViscaCommands::inquiry(INQ_SHUTTER)} << Packets {hex("90 50 01 02 FF")}
        << QStringList {QStringLiteral("reply shutter malformed")} << 0;
    // Neither data frame may be charged to the command, so it is still pending at the end.
    QTest::newRow("data with no inquiry sent")
        << Packets {Home} << Packets {hex("90 50 02 FF"), hex("90 FF")}
        << QStringList {QStringLiteral("unmatched"), QStringLiteral("unmatched")} << 1;
    // A reply to the inquiry also clears the commands sent before it that had no answer yet. The
    // error that follows has no command left to name.
    QTest::newRow("commands unanswered before the reply are forgotten")
        << Packets {Home, Recall, ZoomInquiry} << Packets {ZoomReply, SyntaxError}
        << QStringList {QStringLiteral("reply zoom"), QStringLiteral("command error ? code 02")} << 0;
    QTest::newRow("network change notice")
        << Packets {ZoomInquiry} << Packets {hex("90 38 FF"), ZoomReply}
        << QStringList {QStringLiteral("unmatched"), QStringLiteral("reply zoom")} << 0;
}

void TestViscaReplyMatcher::replyAnswers()
{
    QFETCH(Packets, sent);
    QFETCH(Packets, replies);
    QFETCH(QStringList, answers);
    QFETCH(int, stillPending);

    ViscaReplyMatcher matcher;
    // The serials returned here are ignored; only order matters to these rows.
    for (const QByteArray& packet : sent)
        matcher.sent(packet, typeOf(packet));
    QStringList got;
    for (const QByteArray& frame : replies)
        got.append(describe(matcher.match(frame)));
    QCOMPARE(got, answers);
    QCOMPARE(matcher.pendingCount(), stillPending);
}

void TestViscaReplyMatcher::givenUpInquiryTakesNoLateReply()
{
    ViscaReplyMatcher matcher;
    matcher.sent(Recall, DIRECT_COMMAND);
    matcher.sent(AfInquiry, INQ_AF_MODE);
    // Giving up the inquiry also discards the recall sent before it, so the pending count drops to
    // 0 and not to 1.
    matcher.dropInquiry();
    QVERIFY(!matcher.inquiryPending());
    QCOMPARE(matcher.pendingCount(), 0);

    matcher.sent(ZoomInquiry, INQ_ZOOM);
    // The late auto focus reply has one data byte while zoom needs four, so it cannot pass for the
    // new inquiry's answer.
    QCOMPARE(describe(matcher.match(hex("90 50 02 FF"))), QStringLiteral("unmatched"));
    QCOMPARE(describe(matcher.match(ZoomReply)), QStringLiteral("reply zoom"));

    // Nothing awaited: dropping is a no-op and keeps the commands in flight.
    matcher.sent(Home, DIRECT_COMMAND);
    matcher.dropInquiry();
    QCOMPARE(matcher.pendingCount(), 1);
    QCOMPARE(describe(matcher.match(Ack)), QStringLiteral("ack"));

    matcher.sent(Home, DIRECT_COMMAND);
    // Unlike dropInquiry, a reset empties the list even when no inquiry is open.
    matcher.reset();
    QCOMPARE(matcher.pendingCount(), 0);
}

void TestViscaReplyMatcher::unacknowledgedCommandsStayBounded()
{
    ViscaReplyMatcher matcher;
    matcher.sent(Home, DIRECT_COMMAND);
    matcher.sent(ZoomInquiry, INQ_ZOOM);
    // Three times the limit forces old entries out. The inquiry is older than all of these
    // commands and must still survive, or its reply below would find nothing to answer.
    for (int i = 0; i < 3 * ViscaReplyMatcher::MaxPending; ++i)
        matcher.sent(Recall, DIRECT_COMMAND);
    QCOMPARE(matcher.pendingCount(), ViscaReplyMatcher::MaxPending);
    QVERIFY(matcher.inquiryPending());
    QCOMPARE(describe(matcher.match(ZoomReply)), QStringLiteral("reply zoom"));
}

void TestViscaReplyMatcher::serialsNameTheRefusedCommand()
{
    ViscaReplyMatcher matcher;
    // Two different commands are used so that both the serial and the bytes show which one was
    // refused.
    const quint64 first = matcher.sent(ViscaCommands::moveTopOnce(0, 5), DIRECT_COMMAND);
    const quint64 second = matcher.sent(ViscaCommands::stopMoving(5, 5), DIRECT_COMMAND);
    QVERIFY(second > first);
    const ViscaReplyMatcher::Match refused = matcher.match(SyntaxError);
    // The error goes to the older command and removes it, so the next acknowledgement reaches the
    // second.
    QCOMPARE(refused.serial, first);
    QCOMPARE(refused.command, ViscaCommands::moveTopOnce(0, 5));
    QCOMPARE(matcher.match(Ack).serial, second);
}

void TestViscaReplyMatcher::completionsNameTheirCommand()
{
    ViscaReplyMatcher matcher;
    const quint64 recall = matcher.sent(Recall, DIRECT_COMMAND);
    const quint64 home = matcher.sent(Home, DIRECT_COMMAND);
    const quint64 drive = matcher.sent(ViscaCommands::moveTopOnce(0, 5), DIRECT_COMMAND);
    // The acknowledgement ties a command to a socket: 41 puts the recall on socket 1, and 42 puts
    // the home command on socket 2. Completions are then looked up by that number.
    QCOMPARE(matcher.match(Ack).serial, recall);
    QCOMPARE(matcher.match(hex("90 42 FF")).serial, home);
    // By socket, whatever the order.
    QCOMPARE(matcher.match(hex("90 52 FF")).serial, home);
    // This frees socket 1. The same frame sent again finds no accepted command there and falls
    // back to the unanswered drive.
    QCOMPARE(matcher.match(Completion).serial, recall);
    // Completed with no acknowledgement before: the oldest command still unanswered.
    QCOMPARE(matcher.match(Completion).serial, drive);
    QCOMPARE(matcher.pendingCount(), 0);

    // The later error of an accepted command names it too.
    const quint64 again = matcher.sent(Recall, DIRECT_COMMAND);
    QCOMPARE(matcher.match(Ack).serial, again);
    const ViscaReplyMatcher::Match refused = matcher.match(NotExecutable);
    QCOMPARE(refused.kind, ViscaReplyMatcher::Kind::CommandError);
    QCOMPARE(refused.serial, again);

    // A command given up takes no answer and no completion.
    const quint64 forgotten = matcher.sent(Home, DIRECT_COMMAND);
    QCOMPARE(matcher.match(Ack).serial, forgotten);
    // Forgetting an accepted command also releases its socket, so the completion below names
    // nothing, which is reported as serial 0.
    matcher.forget(forgotten);
    QVERIFY(!matcher.awaitsFirstAnswer(forgotten));
    QCOMPARE(matcher.match(Completion).serial, quint64(0));
    const quint64 unanswered = matcher.sent(Home, DIRECT_COMMAND);
    QVERIFY(matcher.awaitsFirstAnswer(unanswered));
    // The same holds before any answer: the entry leaves the pending list, and a late
    // acknowledgement gets serial 0.
    matcher.forget(unanswered);
    QCOMPARE(matcher.pendingCount(), 0);
    QCOMPARE(matcher.match(Ack).serial, quint64(0));
}

QTEST_GUILESS_MAIN(TestViscaReplyMatcher)
#include "tst_viscareplymatcher.moc"
