/*
 * Checks the packets that ViscaCommands builds and the functions that correct or classify a
 * finished packet, with no camera or transport involved. Each method ending in _data fills a
 * table, and Qt Test runs its partner once per row, which fetches the columns by name. Packets are
 * compared as spaced hex text, so a mismatch prints readable bytes.
 */
#include "camera/visca/viscacommands.h"
#include "tests/camera/viscacommandtable.h"
#include "tests/support/testenvironment.h"

#include <QTest>

// Both types are used as test data columns, which requires them to be known to QVariant.
Q_DECLARE_METATYPE(COMMANDTYPE)
Q_DECLARE_METATYPE(ViscaCommands::Axis)

class TestViscaCommands : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls this before the other tests and skips them if it fails.
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void commandPacket_data();
    void commandPacket();
    void inquiryPacket_data();
    void inquiryPacket();
    void speedsMovedIntoRange_data();
    void speedsMovedIntoRange();
    void commandKind_data();
    void commandKind();

private:
    TestEnvironment m_env;
};

void TestViscaCommands::commandPacket_data()
{
    // The table carries the row number instead of the build function, so commandPacket() looks the
    // case up again by index. The list must therefore have the same order on each call.
    QTest::addColumn<int>("row");
    QTest::addColumn<QByteArray>("expected");
    const auto& cases = viscaCommandCases();
    for (int i = 0; i < int(cases.size()); ++i)
        QTest::newRow(qPrintable(cases[size_t(i)].name)) << i << cases[size_t(i)].packet;
}

void TestViscaCommands::commandPacket()
{
    QFETCH(int, row);
    QFETCH(QByteArray, expected);
    QCOMPARE(viscaCommandCases()[size_t(row)].build().toHex(' '), expected.toHex(' '));
}

void TestViscaCommands::inquiryPacket_data()
{
    QTest::addColumn<COMMANDTYPE>("type");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("zoom") << INQ_ZOOM << QByteArray::fromHex("81 09 04 47 FF");
    QTest::newRow("focus") << INQ_FOCUS << QByteArray::fromHex("81 09 04 48 FF");
    QTest::newRow("af mode") << INQ_AF_MODE << QByteArray::fromHex("81 09 04 38 FF");
    QTest::newRow("shutter") << INQ_SHUTTER << QByteArray::fromHex("81 09 04 4A FF");
    QTest::newRow("iris") << INQ_IRIS << QByteArray::fromHex("81 09 04 4B FF");
    QTest::newRow("bright") << INQ_BRIGHT << QByteArray::fromHex("81 09 04 4D FF");
    QTest::newRow("pan tilt") << INQ_PAN_TILT << QByteArray::fromHex("81 09 06 12 FF");
    QTest::newRow("luminance") << INQ_LUMINANCE << QByteArray::fromHex("81 09 04 A1 FF");
    QTest::newRow("contrast") << INQ_CONTRAST << QByteArray::fromHex("81 09 04 A2 FF");
    QTest::newRow("hue") << INQ_HUE << QByteArray::fromHex("81 09 04 4F FF");
    QTest::newRow("ae mode") << INQ_AE_MODE << QByteArray::fromHex("81 09 04 39 FF");
    QTest::newRow("wb mode") << INQ_WB_MODE << QByteArray::fromHex("81 09 04 35 FF");
    // A type without an inquiry gives an empty packet, which callers can test for.
    QTest::newRow("direct command has none") << DIRECT_COMMAND << QByteArray();
}

void TestViscaCommands::inquiryPacket()
{
    QFETCH(COMMANDTYPE, type);
    QFETCH(QByteArray, expected);
    QCOMPARE(ViscaCommands::inquiry(type).toHex(' '), expected.toHex(' '));
}

// An empty inRange stands for a packet that needs no correction; otherwise it is the whole
// corrected packet. The rows hold pan speeds to 01 to 18h and tilt speeds to 01 to 17h.
void TestViscaCommands::speedsMovedIntoRange_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("inRange");
    auto row = [](const char* name, const QByteArray& packet, const char* inRange) {
        QTest::newRow(name) << packet << QByteArray::fromHex(inRange);
    };
    // Pan speed 0 is raised to 01 although the pan axis does not move; tilt speed 5 stays.
    row("up, still pan axis", ViscaCommands::moveTopOnce(0, 5), "81 01 06 01 01 05 03 01 FF");
    row("left, still tilt axis", ViscaCommands::moveLeftOnce(24, 0), "81 01 06 01 18 01 01 03 FF");
    row("stop at speed 0", ViscaCommands::stopMoving(0, 0), "81 01 06 01 01 01 03 03 FF");
    // 18h is valid for pan but one above the tilt limit, so it becomes 17h while pan 05 stays.
    row("tilt above 17h", ViscaCommands::moveBottomOnce(5, 0x18), "81 01 06 01 05 17 03 02 FF");
    row("pan above 18h", ViscaCommands::moveRightOnce(0x19, 3), "81 01 06 01 18 03 02 03 FF");
    // 256 does not fit in one byte and leaves 00. Both speeds are expected as 01, so 255 is not
    // cut to 17h as 18h is above.
    row("wrapped speeds", ViscaCommands::moveLeftOnce(256, 255), "81 01 06 01 01 01 01 03 FF");
    // Exactly the two upper limits, which must pass unchanged.
    row("speeds in range", ViscaCommands::angleUpLeft(0x18, 0x17), "");
    // This packet begins like a drive, so its 0 must not be mistaken for a pan or tilt speed to
    // correct.
    row("preset speed", ViscaCommands::setCallPresetSpeed(0), "");
    row("zoom", ViscaCommands::zoomInOnce(7), "");
    row("limit with zeros", ViscaCommands::setUpRightLimit(0, 0), "");
    row("inquiry", ViscaCommands::inquiry(INQ_PAN_TILT), "");
}

void TestViscaCommands::speedsMovedIntoRange()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, inRange);
    QCOMPARE(ViscaCommands::withSpeedsInRange(packet).toHex(' '), inRange.toHex(' '));
}

void TestViscaCommands::commandKind_data()
{
    using Axis = ViscaCommands::Axis;
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<Axis>("axis");
    QTest::addColumn<bool>("stop");
    QTest::addColumn<QByteArray>("level");
    // The level column is the start of the packet without its value, or empty if the command sets
    // no level.
    auto row = [](const char* name, const QByteArray& packet, Axis axis, bool stop, const char* level) {
        QTest::newRow(name) << packet << axis << stop << QByteArray::fromHex(level);
    };
    row("drive", ViscaCommands::angleDownLeft(3, 4), Axis::PanTilt, false, "");
    // A stop still belongs to the axis it stops, so axisOf() and isStop() are answered
    // independently.
    row("pan/tilt stop", ViscaCommands::stopMoving(0, 0), Axis::PanTilt, true, "");
    row("preset speed shares the prefix", ViscaCommands::setCallPresetSpeed(3), Axis::None, false, "");
    row("home", ViscaCommands::moveHome(), Axis::None, false, "");
    row("zoom", ViscaCommands::zoomOutOnce(2), Axis::Zoom, false, "");
    row("zoom stop", ViscaCommands::stopZooming(), Axis::Zoom, true, "");
    row("focus", ViscaCommands::focusInOnce(0), Axis::Focus, false, "");
    row("focus stop", ViscaCommands::stopFocusing(), Axis::Focus, true, "");
    // Concerns focus but moves nothing, so it has no axis.
    row("auto focus is a setting", ViscaCommands::autoFocusChange(true), Axis::None, false, "");
    // The value 12 is left out, so two iris commands with different values have the same kind.
    row("iris", ViscaCommands::changeIris(12), Axis::None, false, "81 01 04 4B");
    row("shutter", ViscaCommands::changeShutter(3), Axis::None, false, "81 01 04 4A");
    row("bright", ViscaCommands::changeBrightness(9), Axis::None, false, "81 01 04 4D");
    row("hue", ViscaCommands::setHue(3), Axis::None, false, "81 01 04 4F");
    // A step changes the level relative to where it is, so two steps are not the same as the newer
    // one alone, and it gets no level kind.
    row("bright step", ViscaCommands::increaseBrightness(), Axis::None, false, "");
    row("limit", ViscaCommands::setUpRightLimit(0x0510, 0x0990), Axis::None, false, "");
    row("inquiry", ViscaCommands::inquiry(INQ_ZOOM), Axis::None, false, "");
}

void TestViscaCommands::commandKind()
{
    QFETCH(QByteArray, packet);
    QFETCH(ViscaCommands::Axis, axis);
    QFETCH(bool, stop);
    QFETCH(QByteArray, level);
    // One packet goes through the three functions, so a row also shows which answers may occur
    // together.
    QCOMPARE(ViscaCommands::axisOf(packet), axis);
    QCOMPARE(ViscaCommands::isStop(packet), stop);
    QCOMPARE(ViscaCommands::levelKind(packet).toHex(' '), level.toHex(' '));
}

QTEST_GUILESS_MAIN(TestViscaCommands)
#include "tst_viscacommands.moc"
