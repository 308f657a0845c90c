/*
 * Checks the mapping from stick and trigger deflection to whole speed steps against tables of
 * expected values. The _data slots fill the rows and the test of the same name runs once per row.
 * The expected numbers follow one rule: take off the 0.15 dead zone, scale the remaining 0.85 to
 * the number of levels, round up and put the sign back. Pan, tilt and zoom then differ in level
 * count, in sign and in which input wins.
 */
#include "joystick/stickquantiser.h"

#include <QtTest>

// Deflection to speed, without any device or socket.
class TstStickQuantiser : public QObject
{
    Q_OBJECT

private slots:
    void levels_data();
    void levels();
    void everyLevelIsReachable();
    void panTiltFollowsTheStick_data();
    void panTiltFollowsTheStick();
    void zoomTakesTheFurtherPush_data();
    void zoomTakesTheFurtherPush();
};

void TstStickQuantiser::levels_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("levels");
    QTest::addColumn<int>("level");

    QTest::newRow("rest") << 0.0 << 24 << 0;
    QTest::newRow("drift inside the dead zone") << 0.149 << 24 << 0;
    QTest::newRow("edge of the dead zone") << 0.15 << 24 << 0;
    QTest::newRow("just past it is the slowest") << 0.151 << 24 << 1;
    QTest::newRow("negative just past it") << -0.16 << 24 << -1;
    // (0.5 - 0.15) / 0.85 * 24 = 9.88: the tenth step.
    QTest::newRow("half") << 0.5 << 24 << 10;
    // (0.5 - 0.15) / 0.85 * 20 = 8.2, which rounds up to 9; the sign is put back afterwards, so
    // both directions step alike.
    QTest::newRow("half, tilt range") << -0.5 << 20 << -9;
    QTest::newRow("full") << 1.0 << 24 << 24;
    QTest::newRow("full, tilt range") << 1.0 << 20 << 20;
    // -32768 / 32767 is slightly beyond the end.
    QTest::newRow("past full negative") << -32768 / 32767.0 << 24 << -24;
    QTest::newRow("zoom, nearly full") << 0.99 << 8 << 8;
    QTest::newRow("zoom, first step") << 0.2 << 8 << 1;
    QTest::newRow("no levels") << 1.0 << 0 << 0;
}

void TstStickQuantiser::levels()
{
    QFETCH(double, value);
    QFETCH(int, levels);
    QFETCH(int, level);
    QCOMPARE(StickQuantiser::level(value, levels), level);
}

void TstStickQuantiser::everyLevelIsReachable()
{
    // A slow sweep from rest to full meets each level once, in order, with no gap.
    for (const int levels : {StickQuantiser::PanLevels, StickQuantiser::TiltLevels, StickQuantiser::ZoomLevels}) {
        QList<int> seen;
        // A step of 16 raw units cannot jump over a level: with 24 levels one is about 1160 units
        // wide. The last value, 32752, is still deep enough to give the top level.
        for (int raw = 0; raw <= 32767; raw += 16) {
            const int level = StickQuantiser::level(raw / 32767.0, levels);
            // Compared with the last entry only, so a level that came back later would be appended
            // again and fail the comparison.
            if (seen.isEmpty() || seen.last() != level)
                seen.append(level);
        }
        QList<int> expected;
        for (int i = 0; i <= levels; ++i)
            expected.append(i);
        QCOMPARE(seen, expected);
    }
}

void TstStickQuantiser::panTiltFollowsTheStick_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");

    QTest::newRow("centred") << 0.0 << 0.0 << 0 << 0;
    QTest::newRow("right") << 1.0 << 0.0 << 24 << 0;
    QTest::newRow("left") << -1.0 << 0.0 << -24 << 0;
    QTest::newRow("up is negative y") << 0.0 << -1.0 << 0 << 20;
    QTest::newRow("down") << 0.0 << 1.0 << 0 << -20;
    // The axes are scaled apart: x has 24 levels and y has 20, and half a push gives 10 of 24.
    QTest::newRow("up left, uneven") << -0.5 << -1.0 << -10 << 20;
    QTest::newRow("sideways with drift stays level") << 1.0 << 0.1 << 24 << 0;
}

void TstStickQuantiser::panTiltFollowsTheStick()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    const StickQuantiser::PanTilt got = StickQuantiser::panTilt(x, y);
    QCOMPARE(got.pan, pan);
    QCOMPARE(got.tilt, tilt);
}

void TstStickQuantiser::zoomTakesTheFurtherPush_data()
{
    QTest::addColumn<double>("rightY");
    QTest::addColumn<double>("leftTrigger");
    QTest::addColumn<double>("rightTrigger");
    QTest::addColumn<int>("zoom");

    QTest::newRow("all at rest") << 0.0 << 0.0 << 0.0 << 0;
    QTest::newRow("triggers resting at -1") << 0.0 << -1.0 << -1.0 << 0;
    QTest::newRow("stick up zooms in") << -1.0 << 0.0 << 0.0 << 8;
    QTest::newRow("stick down zooms out") << 0.6 << 0.0 << 0.0 << -5;
    QTest::newRow("right trigger zooms in") << 0.0 << -1.0 << 1.0 << 8;
    // A trigger at -1 counts as released, not as a full push the other way: 0.35 / 0.85 * 8 = 3.3
    // rounds up to 4 and the right trigger adds nothing.
    QTest::newRow("left trigger zooms out") << 0.0 << 0.5 << -1.0 << -4;
    QTest::newRow("both triggers cancel") << 0.0 << 1.0 << 1.0 << 0;
    QTest::newRow("stick further than trigger") << -1.0 << 0.3 << 0.0 << 8;
    // The stick alone would zoom in at 2, but the larger deflection decides both direction and
    // speed; the two are not summed.
    QTest::newRow("trigger further than stick") << -0.3 << 1.0 << 0.0 << -8;
}

void TstStickQuantiser::zoomTakesTheFurtherPush()
{
    QFETCH(double, rightY);
    QFETCH(double, leftTrigger);
    QFETCH(double, rightTrigger);
    QFETCH(int, zoom);
    QCOMPARE(StickQuantiser::zoom(rightY, leftTrigger, rightTrigger), zoom);
}

QTEST_APPLESS_MAIN(TstStickQuantiser)

#include "tst_stickquantiser.moc"
