#include "camera/viscacommands.h"
#include "camera/viscalink.h"
#include "tests/support/inquirynames.h"
#include "tests/support/testenvironment.h"

#include <QTest>

namespace {

using InquiryNames::nameOf;
using InquiryNames::typeNamed;

QString packetName(const QByteArray& packet)
{
    for (const auto& entry : InquiryNames::all()) {
        if (ViscaCommands::inquiry(entry.first) == packet)
            return QStringLiteral("send ") + entry.second;
    }
    return QStringLiteral("send ") + QString::fromLatin1(packet.toHex(' '));
}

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
            lines << QStringLiteral("command refused");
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
// the link sends and reports in return. Steps: "ask <inquiry>", "cmd" (a home command),
// "rx <hex>" (a reply frame), "at <ms>" (the clock reaches this and the link checks its time-out).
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

    const QString zoomReply = QStringLiteral("rx 90 50 01 02 03 04 FF");
    const QString focusReply = QStringLiteral("rx 90 50 05 06 07 08 FF");
    // Timeout 100 ms throughout.
    QTest::newRow("one inquiry in flight, the next after the answer")
        << QStringList {"ask zoom", "ask focus", "ask zoom", zoomReply, focusReply}
        << QStringList {"send zoom", "answer zoom", "send focus", "answer focus"};
    QTest::newRow("the next after the time-out and the late-reply wait")
        << QStringList {"ask zoom", "ask focus", "at 99", "at 100", "at 199", "at 200"}
        << QStringList {"send zoom", "timeout zoom", "send focus"};
    QTest::newRow("a late reply before the next inquiry is dropped, not decoded")
        << QStringList {"ask zoom", "ask focus", "at 100", zoomReply, focusReply}
        << QStringList {"send zoom", "timeout zoom", "dropped", "send focus", "answer focus"};
    QTest::newRow("late reply of the focus shape is not taken as zoom")
        << QStringList {"ask focus", "ask zoom", "at 100", focusReply, zoomReply}
        << QStringList {"send focus", "timeout focus", "dropped", "send zoom", "answer zoom"};
    QTest::newRow("a refused inquiry lets the next go")
        << QStringList {"ask af", "ask iris", "rx 90 60 02 FF"} << QStringList {"send af", "refused af", "send iris"};
    QTest::newRow("answers to earlier commands restart the wait")
        << QStringList {"cmd", "cmd", "ask zoom", "at 90", "rx 90 41 FF", "at 150", "rx 90 41 FF", "at 240", zoomReply}
        << QStringList {"send zoom", "answer zoom"};
    QTest::newRow("two silent inquiries: not responding, back with the next frame")
        << QStringList {"ask zoom", "ask focus", "at 100", "at 200", "at 300", "ask zoom", focusReply}
        << QStringList {"send zoom",      "timeout zoom", "send focus", "timeout focus",
                        "not responding", "responding",   "dropped",    "send zoom"};
    QTest::newRow("any frame between the time-outs keeps it responding")
        << QStringList {"ask zoom", "ask focus", "at 100", "rx 90 41 FF", "at 200", "at 300"}
        << QStringList {"send zoom", "timeout zoom", "send focus", "timeout focus"};
    QTest::newRow("an inquiry waits once")
        << QStringList {"ask zoom", "ask focus", "ask focus", "ask focus", zoomReply, focusReply, "at 500"}
        << QStringList {"send zoom", "answer zoom", "send focus", "answer focus"};
}

void TestViscaLink::pacing()
{
    QFETCH(QStringList, script);
    QFETCH(QStringList, expected);

    ViscaLink link(100);
    qint64 now = 0;
    QStringList got;
    for (const QString& step : script) {
        const QString arg = step.section(QLatin1Char(' '), 1);
        if (step.startsWith(QLatin1String("ask "))) {
            const COMMANDTYPE type = typeNamed(arg);
            got << describe(link.inquire(type, ViscaCommands::inquiry(type), now));
        } else if (step == QLatin1String("cmd")) {
            link.command(ViscaCommands::moveHome());
        } else if (step.startsWith(QLatin1String("rx "))) {
            got << describe(link.receive(QByteArray::fromHex(arg.toLatin1()), now));
        } else if (step.startsWith(QLatin1String("at "))) {
            now = arg.toLongLong();
            got << describe(link.tick(now));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
        }
    }
    QCOMPARE(got, expected);
}

QTEST_GUILESS_MAIN(TestViscaLink)
#include "tst_viscalink.moc"
