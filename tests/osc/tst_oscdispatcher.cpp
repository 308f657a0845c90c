/*
 * Checks how one OSC message becomes a camera command, or none at all. decodes_data fills a table
 * of messages and expected results, and decodes passes each message to OscDispatcher::decode and
 * compares the outcome. The small helpers above the class build arguments and commands; fields
 * they leave alone keep OscCommand's defaults, and decodes compares those too. No server or camera
 * takes part.
 */
#include "osc/oscdispatcher.h"
#include "osc/oscmessage.h"

#include <QtTest>

#include <limits>
#include <optional>

using Kind = OscCommand::Kind;
using Expected = std::optional<OscCommand>;
// QtTest keeps column values as meta-types, so addColumn and QFETCH need both declarations.
Q_DECLARE_METATYPE(Expected)
Q_DECLARE_METATYPE(OscMessage)

namespace {

OscArgument f(float v) { return OscArgument::float32(v); }
OscArgument i(qint32 v) { return OscArgument::int32(v); }
OscArgument s(const char* v) { return OscArgument::string(QString::fromLatin1(v)); }
OscArgument d(double v) { return {'d', QVariant(v)}; }
const float NaN = std::numeric_limits<float>::quiet_NaN();
const float Inf = std::numeric_limits<float>::infinity();

OscCommand number(Kind kind, int n)
{
    OscCommand c;
    c.kind = kind;
    c.number = n;
    return c;
}

// Directions are signs, -1, 0 or 1, with right and up positive: a full deflection left and up is
// expected as -1, 1 with speeds 24 and 20.
OscCommand panTilt(int panDirection, int tiltDirection, int panSpeed, int tiltSpeed)
{
    OscCommand c;
    c.kind = Kind::PanTilt;
    c.panDirection = panDirection;
    c.tiltDirection = tiltDirection;
    c.panSpeed = panSpeed;
    c.tiltSpeed = tiltSpeed;
    return c;
}

OscCommand lens(Kind kind, int direction, int speed)
{
    OscCommand c;
    c.kind = kind;
    c.direction = direction;
    c.speed = speed;
    return c;
}

} // namespace

class TstOscDispatcher : public QObject
{
    Q_OBJECT

private slots:
    void decodes_data();
    void decodes();
};

void TstOscDispatcher::decodes_data()
{
    QTest::addColumn<OscMessage>("message");
    QTest::addColumn<Expected>("expected");
    const Expected none;
    // The two values must be streamed in the order of the columns above, message first.
    auto row = [](const char* name, const char* address, const QList<OscArgument>& args, const Expected& e) {
        QTest::newRow(name) << OscMessage(address, args) << e;
    };

    row("camera as int", "/camvela/camera", {i(3)}, number(Kind::SelectCamera, 3));
    row("camera as float, rounded", "/camvela/camera", {f(2.6f)}, number(Kind::SelectCamera, 3));
    row("camera as double", "/camvela/camera", {d(4.0)}, number(Kind::SelectCamera, 4));
    row("camera 0 clamps to 1", "/camvela/camera", {i(0)}, number(Kind::SelectCamera, 1));
    row("camera 99 clamps to 8", "/camvela/camera", {i(99)}, number(Kind::SelectCamera, 8));
    row("camera huge double clamps", "/camvela/camera", {d(1e300)}, number(Kind::SelectCamera, 8));
    // A QVariant holding "2" would convert to 2, so being convertible is not enough for an
    // argument to count as a number.
    row("camera as text ignored", "/camvela/camera", {s("2")}, none);
    row("camera without argument ignored", "/camvela/camera", {}, none);
    // NaN is neither below the lower limit nor above the upper one, so clamping alone would not
    // catch it.
    row("camera NaN ignored", "/camvela/camera", {f(NaN)}, none);
    row("extra arguments do not matter", "/camvela/camera", {i(2), s("x")}, number(Kind::SelectCamera, 2));

    // Pan 1-24 and tilt 1-20: the share of the list, rounded up, at least 1 on a moving axis.
    row("half right, still", "/camvela/pantilt", {f(0.5f), f(0)}, panTilt(1, 0, 12, 0));
    row("full left and up", "/camvela/pantilt", {f(-1), f(1)}, panTilt(-1, 1, 24, 20));
    // The float nearest to a third lies slightly above it, so 24 times it can come out just over
    // 8, and a bare round-up would give 9. Tilt has 20 / 3 = 6.67, which goes up to 7.
    row("a third is 8, not 9", "/camvela/pantilt", {f(1.0f / 3), f(-1.0f / 3)}, panTilt(1, -1, 8, 7));
    // 24 * 0.51 = 12.24 becomes 13 and 20 * 0.51 = 10.2 becomes 11.
    row("just over a step rounds up", "/camvela/pantilt", {f(0.51f), f(0.51f)}, panTilt(1, 1, 13, 11));
    row("a touch moves at 1", "/camvela/pantilt", {f(0.001f), f(-0.001f)}, panTilt(1, -1, 1, 1));
    row("beyond 1 clamps", "/camvela/pantilt", {f(3), f(-7)}, panTilt(1, -1, 24, 20));
    row("infinity clamps", "/camvela/pantilt", {f(-Inf), f(Inf)}, panTilt(-1, 1, 24, 20));
    row("ints accepted", "/camvela/pantilt", {i(1), i(0)}, panTilt(1, 0, 24, 0));
    row("0 0 stops", "/camvela/pantilt", {f(0), f(0)}, panTilt(0, 0, 0, 0));
    row("pantilt NaN ignored", "/camvela/pantilt", {f(0.5f), f(NaN)}, none);
    row("pantilt one value ignored", "/camvela/pantilt", {f(0.5f)}, none);
    row("pantilt text ignored", "/camvela/pantilt", {f(0.5f), s("up")}, none);

    // Zoom and focus 0-7: the position in the eight-entry list, counted from 0.
    row("zoom full tele", "/camvela/zoom", {f(1)}, lens(Kind::Zoom, 1, 7));
    // Eight entries times 0.5 is the fourth, which is 3 when counted from 0.
    row("zoom half", "/camvela/zoom", {f(0.5f)}, lens(Kind::Zoom, 1, 3));
    // Speed 0 is the slowest move here, not a stop; a stop is told by direction 0.
    row("zoom slightest wide", "/camvela/zoom", {f(-0.01f)}, lens(Kind::Zoom, -1, 0));
    row("zoom beyond clamps", "/camvela/zoom", {i(-5)}, lens(Kind::Zoom, -1, 7));
    row("zoom 0 stops", "/camvela/zoom", {i(0)}, lens(Kind::Zoom, 0, 0));
    row("focus far", "/camvela/focus", {f(1)}, lens(Kind::Focus, 1, 7));
    row("focus near", "/camvela/focus", {f(-0.25f)}, lens(Kind::Focus, -1, 1));
    row("focus NaN ignored", "/camvela/focus", {f(NaN)}, none);
    row("zoom as text ignored", "/camvela/zoom", {s("in")}, none);

    row("home", "/camvela/home", {}, OscCommand {Kind::Home});
    row("home button pressed", "/camvela/home", {f(1)}, OscCommand {Kind::Home});
    // A button that sends 1 when pressed and 0 when let go must run home once, not twice.
    row("home button let go", "/camvela/home", {f(0)}, none);
    row("home with text ignored", "/camvela/home", {s("go")}, none);

    row("autofocus on", "/camvela/autofocus", {i(1)}, number(Kind::AutoFocus, 1));
    row("autofocus off as float", "/camvela/autofocus", {f(0)}, number(Kind::AutoFocus, 0));
    row("autofocus 5 clamps to on", "/camvela/autofocus", {i(5)}, number(Kind::AutoFocus, 1));
    row("autofocus true ignored", "/camvela/autofocus", {{'T', QVariant(true)}}, none);

    row("recall", "/camvela/preset/recall", {i(5)}, number(Kind::RecallPreset, 5));
    row("recall 0 clamps to 1", "/camvela/preset/recall", {i(0)}, number(Kind::RecallPreset, 1));
    row("recall 500 clamps to 127", "/camvela/preset/recall", {i(500)}, number(Kind::RecallPreset, 127));
    row("set", "/camvela/preset/set", {f(9)}, number(Kind::StorePreset, 9));
    row("set NaN ignored", "/camvela/preset/set", {f(NaN)}, none);

    row("subscribe", "/camvela/subscribe", {i(9001)}, number(Kind::Subscribe, 9001));
    // Cut down to 16 bits, 70000 would turn into 4464, so the limit has to come before any
    // narrowing.
    row("subscribe port clamps", "/camvela/subscribe", {i(70000)}, number(Kind::Subscribe, 65535));
    row("unsubscribe", "/camvela/unsubscribe", {i(9001)}, number(Kind::Unsubscribe, 9001));

    row("unknown address", "/camvela/tilt", {f(1)}, none);
    row("trailing slash", "/camvela/camera/", {i(1)}, none);
    row("other case", "/CAMVELA/camera", {i(1)}, none);
    // The star is taken as an ordinary character, so an OSC address pattern matches nothing here.
    row("pattern not expanded", "/camvela/*", {i(1)}, none);
}

void TstOscDispatcher::decodes()
{
    QFETCH(OscMessage, message);
    QFETCH(Expected, expected);
    const Expected decoded = OscDispatcher::decode(message);
    // A failed QCOMPARE leaves the function, so decoded is not dereferenced below when only one
    // side holds a command.
    QCOMPARE(decoded.has_value(), expected.has_value());
    if (!expected)
        return;
    QCOMPARE(int(decoded->kind), int(expected->kind));
    QCOMPARE(decoded->number, expected->number);
    QCOMPARE(decoded->panDirection, expected->panDirection);
    QCOMPARE(decoded->tiltDirection, expected->tiltDirection);
    QCOMPARE(decoded->panSpeed, expected->panSpeed);
    QCOMPARE(decoded->tiltSpeed, expected->tiltSpeed);
    QCOMPARE(decoded->direction, expected->direction);
    QCOMPARE(decoded->speed, expected->speed);
}

QTEST_GUILESS_MAIN(TstOscDispatcher)
#include "tst_oscdispatcher.moc"
