#include "camera/viscacommands.h"
#include "tests/camera/viscacommandtable.h"
#include "tests/support/testenvironment.h"

#include <QTest>

Q_DECLARE_METATYPE(COMMANDTYPE)

class TestViscaCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void commandPacket_data();
    void commandPacket();
    void inquiryPacket_data();
    void inquiryPacket();

private:
    TestEnvironment m_env;
};

void TestViscaCommands::commandPacket_data()
{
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
    QTest::newRow("direct command has none") << DIRECT_COMMAND << QByteArray();
}

void TestViscaCommands::inquiryPacket()
{
    QFETCH(COMMANDTYPE, type);
    QFETCH(QByteArray, expected);
    QCOMPARE(ViscaCommands::inquiry(type).toHex(' '), expected.toHex(' '));
}

QTEST_GUILESS_MAIN(TestViscaCommands)
#include "tst_viscacommands.moc"
