/*
 * Checks how the text page of a camera is read: the device name comes from the first line and the
 * serial number from the sixth, whatever the keys in front of the equals signs are called. Each
 * row holds a raw page and the two expected values, and a last test covers the line splitting on
 * which such counting by position depends.
 */
#include "camera/visca/deviceconfparser.h"
#include "camera/visca/ipcamera.h"
#include "tests/support/testenvironment.h"

#include <QTest>

class TestDeviceConfParser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void readsNameAndSerialByLine_data();
    void readsNameAndSerialByLine();
    void linesKeepEmptyOnes();

private:
    TestEnvironment m_env;
};

void TestDeviceConfParser::readsNameAndSerialByLine_data()
{
    QTest::addColumn<QByteArray>("body");
    // "-" stands for "not read from the page".
    QTest::addColumn<QString>("deviceName");
    QTest::addColumn<QString>("serialNumber");

    QTest::newRow("quoted name only") << QByteArray("name=\"cam 1\"") << "cam 1"
                                      << "-";
    // The serial sits on line six, after the name and four lines that are skipped.
    QTest::newRow("six lines") << QByteArray("devname=\"Stage Left\"\nversion=1\nip=\"10.0.0.2\"\nmask=x\ngw=y\n"
                                             "serial_num=\"SN12345\"\n")
                               << "Stage Left"
                               << "SN12345";
    QTest::newRow("five lines: no serial") << QByteArray("a=one\nb=2\nc=3\nd=4\ne=5") << "one"
                                           << "-";
    // Text after the zero byte is cut off, so the serial is "B" and not "Bjunk".
    QTest::newRow("text ends at zero byte") << QByteArray("dev=A\n2\n3\n4\n5\nsn=B") + '\0' + QByteArray("junk") << "A"
                                            << "B";
    // The zero byte ends the page inside line one, so the later "sn=B" is not seen.
    QTest::newRow("padding after text") << QByteArray("dev=A") + '\0' + QByteArray("\n2\n3\n4\n5\nsn=B") << "A"
                                        << "-";
    // The value stops at the second equals sign: "name=a=b" gives "a".
    QTest::newRow("value with equals sign") << QByteArray("name=a=b") << "a"
                                            << "-";
    QTest::newRow("line without equals sign") << QByteArray("no value here") << "-"
                                              << "-";
    // An empty value counts as read, which is different from a missing one.
    QTest::newRow("empty value") << QByteArray("name=") << ""
                                 << "-";
    // Five line ends put "sn" on line six; dropping empty lines would move it to line one.
    QTest::newRow("empty lines count") << QByteArray("\n\n\n\n\nsn=\"42\"") << "-"
                                       << "42";
    QTest::newRow("CRLF line ends") << QByteArray("devname=\"Stage Left\"\r\nv=1\r\n3\r\n4\r\n5\r\nsn=\"SN1\"\r\n")
                                    << "Stage Left"
                                    << "SN1";
    // Without quotes to mark its end, the value must still come out without the carriage return.
    QTest::newRow("CRLF unquoted") << QByteArray("devname=Stage\r\n2\r\n3\r\n4\r\n5\r\nsn=SN2\r\n") << "Stage"
                                   << "SN2";
    QTest::newRow("empty page") << QByteArray() << "-"
                                << "-";
}

void TestDeviceConfParser::readsNameAndSerialByLine()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, deviceName);
    QFETCH(QString, serialNumber);
    const DeviceConfParser::Result result = DeviceConfParser::parse(body);
    // Both results are optionals; an unset one becomes "-" to match the table.
    QCOMPARE(result.deviceName.value_or(QStringLiteral("-")), deviceName);
    QCOMPARE(result.serialNumber.value_or(QStringLiteral("-")), serialNumber);
}

void TestDeviceConfParser::linesKeepEmptyOnes()
{
    // The final line end yields one more empty entry, so three line ends make four entries.
    QCOMPARE(IPCamera::processDevNameReply(QStringLiteral("a\n\nb\n")),
             (QStringList {QStringLiteral("a"), QString(), QStringLiteral("b"), QString()}));
    QCOMPARE(IPCamera::processDevNameReply(QStringLiteral("one")), QStringList {QStringLiteral("one")});
}

QTEST_GUILESS_MAIN(TestDeviceConfParser)
#include "tst_deviceconfparser.moc"
