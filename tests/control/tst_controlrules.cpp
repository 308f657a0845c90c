/*
 * Pins the rule functions and text tables of the control layer to literal expected values, then
 * exercises the log against real files in a temporary folder. The slots with a _data partner are
 * table driven: Qt Test runs the _data slot first, then calls its partner once per row, where
 * QFETCH reads the columns by name. Several rules return an optional, and the tests treat an empty
 * one as an unknown code or a missing selection. The class has no fields, so no slot depends on an
 * earlier one.
 */
#include "control/applog.h"
#include "control/controlrules.h"
#include "control/texttables.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace ControlRules;

class TstControlRules : public QObject
{
    Q_OBJECT

private slots:
    void textTablesListTheWindowEntries();
    void aeModeEnablesItsRows_data();
    void aeModeEnablesItsRows();
    void modeCodesMapToListPositions_data();
    void modeCodesMapToListPositions();
    void lockedSpeedStaysWithinTheTiltList();
    void statusTexts_data();
    void statusTexts();
    void logAppendsOneLinePerMessage();
    void unopenableLogWritesNothing();
};

void TstControlRules::textTablesListTheWindowEntries()
{
    // The sizes matter because the index functions below return positions in these lists: with
    // five AE modes, 4 is the last valid index and 5 is already past the end.
    QCOMPARE(aeModes.size(), 5);
    QCOMPARE(shutters.size(), 17);
    QCOMPARE(shutters.first(), QStringLiteral("1/30"));
    QCOMPARE(shutters.last(), QStringLiteral("1/10000"));
    // Iris positions count from 0, so 13 entries end at index 12. That is why irisText(12) gives
    // F1.8 below while irisText(13) falls back to the bare number.
    QCOMPARE(irises.size(), 13);
    QCOMPARE(irises.at(5), QStringLiteral("F5.6"));
    QCOMPARE(irises.last(), QStringLiteral("F1.8"));
    QCOMPARE(wbModes, QStringList({"Auto", "Indoor", "Outdoor", "OnePush", "Manual"}));
    QCOMPARE(brightnessLevels.size(), 18);
    QCOMPARE(brightnessLevels.last(), QStringLiteral("17"));
}

void TstControlRules::aeModeEnablesItsRows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("known");
    QTest::addColumn<bool>("shutter");
    QTest::addColumn<bool>("iris");
    QTest::addColumn<bool>("bright");

    QTest::newRow("Auto") << 0 << true << false << false << false;
    QTest::newRow("Manual") << 1 << true << true << true << false;
    QTest::newRow("SAE") << 2 << true << true << false << false;
    QTest::newRow("AAE") << 3 << true << false << true << false;
    QTest::newRow("Brightness") << 4 << true << false << false << true;
    // Out of range on either side must give an empty optional. Auto also has three false flags, so
    // the known column is what tells "no rows enabled" from "no such mode".
    QTest::newRow("no selection") << -1 << false << false << false << false;
    QTest::newRow("past the list") << 5 << false << false << false << false;
}

void TstControlRules::aeModeEnablesItsRows()
{
    QFETCH(int, index);
    QFETCH(bool, known);
    QFETCH(bool, shutter);
    QFETCH(bool, iris);
    QFETCH(bool, bright);

    const auto rows = exposureRowsFor(index);
    QCOMPARE(rows.has_value(), known);
    // An empty optional must not be dereferenced, hence the guard. The extra parentheses keep the
    // commas inside the braces from splitting the macro's arguments.
    if (known)
        QCOMPARE(*rows, (ExposureRows {shutter, iris, bright}));
}

void TstControlRules::modeCodesMapToListPositions_data()
{
    // This flag picks the function under test, so one table serves both the AE and the white
    // balance codes.
    QTest::addColumn<bool>("whiteBalance");
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index"); // -1: unknown code

    QTest::newRow("ae auto") << false << 0x00 << 0;
    QTest::newRow("ae manual") << false << 0x03 << 1;
    QTest::newRow("ae shutter priority") << false << 0x0A << 2;
    QTest::newRow("ae iris priority") << false << 0x0B << 3;
    QTest::newRow("ae bright") << false << 0x0D << 4;
    QTest::newRow("ae unknown 1") << false << 0x01 << -1;
    QTest::newRow("ae unknown ff") << false << 0xFF << -1;
    QTest::newRow("wb auto") << true << 0 << 0;
    QTest::newRow("wb indoor") << true << 1 << 1;
    QTest::newRow("wb outdoor") << true << 2 << 2;
    QTest::newRow("wb one push") << true << 3 << 3;
    // Codes have gaps and are not list positions: code 5 is position 4, while code 4 is unknown
    // although position 4 exists.
    QTest::newRow("wb manual") << true << 5 << 4;
    QTest::newRow("wb 4 unknown") << true << 4 << -1;
    QTest::newRow("wb 0x10 unknown") << true << 0x10 << -1;
}

void TstControlRules::modeCodesMapToListPositions()
{
    QFETCH(bool, whiteBalance);
    QFETCH(int, code);
    QFETCH(int, index);

    const auto mapped = whiteBalance ? wbModeIndexFromCode(code) : aeModeIndexFromCode(code);
    // An empty optional becomes -1, which lets a plain int column express the unknown codes too.
    QCOMPARE(mapped.value_or(-1), index);
}

void TstControlRules::lockedSpeedStaysWithinTheTiltList()
{
    // Indexes up to 19 pass through unchanged and higher ones are held at 19, so 21 and 23 give
    // the same result.
    QCOMPARE(lockedSpeedIndex(0), 0);
    QCOMPARE(lockedSpeedIndex(19), 19);
    QCOMPARE(lockedSpeedIndex(21), 19); // pan "22" shows "20"
    QCOMPARE(lockedSpeedIndex(23), 19);
}

void TstControlRules::statusTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    // The texts are computed here while the rows are built; the test slot only compares the two
    // strings. Values print as lower-case hex without padding, so 10 becomes "a" and 15 becomes
    // "f".
    QTest::newRow("nibbles") << positionText("Pan", {0, 1, 10, 15}) << "Pan:01af";
    QTest::newRow("zeros") << positionText("Tilt", {0, 0, 0, 0}) << "Tilt:0000";
    // A value above 0x0f takes two digits, which makes this text five digits long instead of being
    // cut to four.
    QTest::newRow("byte above a nibble") << positionText("Zoom", {0, 0x1f, 0, 2}) << "Zoom:01f02";
    QTest::newRow("iris close") << irisText(0) << "Iris:Close";
    QTest::newRow("iris last") << irisText(12) << "Iris:F1.8";
    QTest::newRow("iris past the table") << irisText(13) << "Iris:13";
    QTest::newRow("iris far past the table") << irisText(200) << "Iris:200";
    // Shutter values count from 1, unlike iris values: 1 is the first entry and 17 the last of the
    // 17 entries.
    QTest::newRow("shutter first") << shutterText(1) << "Shutter:1/30";
    QTest::newRow("shutter 1/60") << shutterText(2) << "Shutter:1/60";
    QTest::newRow("shutter last") << shutterText(17) << "Shutter:1/10000";
    QTest::newRow("shutter past the table") << shutterText(18) << "Shutter:18";
    QTest::newRow("shutter 0 reads as the first") << shutterText(0) << "Shutter:1/30";
    QTest::newRow("bright") << brightText(17) << "Bright:17";
    const QString unknown = QStringLiteral("\u2014");
    QTest::newRow("position unknown") << positionText("Pan", std::nullopt) << "Pan:" + unknown;
    QTest::newRow("normalised right") << normalisedText("Pan", 0.25) << "Pan:+0.25";
    QTest::newRow("normalised down") << normalisedText("Tilt", -1.0) << "Tilt:-1.00";
    // Two decimals round this value to zero. The expected plus sign means that the sign follows
    // the rounded value, so the text must not become "-0.00".
    QTest::newRow("normalised near zero") << normalisedText("Pan", -0.001) << "Pan:+0.00";
    // NaN is a present value but not a usable one, and it has to read the same as a missing one.
    QTest::newRow("normalised not a number") << normalisedText("Zoom", std::nan("")) << "Zoom:" + unknown;
    QTest::newRow("iris unknown") << irisText(std::nullopt) << "Iris:" + unknown;
    QTest::newRow("shutter unknown") << shutterText(std::nullopt) << "Shutter:" + unknown;
    QTest::newRow("bright unknown") << brightText(std::nullopt) << "Bright:" + unknown;
}

void TstControlRules::statusTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(text, expected);
}

void TstControlRules::logAppendsOneLinePerMessage()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("app.log");
    AppLog log(path);
    QVERIFY(log.append(QStringLiteral("first")));
    QVERIFY(log.append(QStringLiteral("zweite Zeile ü")));

    QFile file(path);
    // The log object is still in scope, so both lines must have reached the file by the time
    // append returned.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Read without text mode, the bytes show the raw line ends and the UTF-8 form of the umlaut,
    // two bytes for one letter.
    QCOMPARE(file.readAll(), QByteArray("first\nzweite Zeile \xc3\xbc\n"));
}

void TstControlRules::unopenableLogWritesNothing()
{
    QTemporaryDir dir;
    // A folder in the log's place cannot be opened as a file, even by root.
    QVERIFY(QDir(dir.path()).mkdir("app.log"));
    QVERIFY(!AppLog(dir.filePath("app.log")).append(QStringLiteral("lost")));
    // A missing parent folder is a failure as well: append reports it and must not create the
    // folder on the way.
    QVERIFY(!AppLog(dir.filePath("missing/app.log")).append(QStringLiteral("lost")));
    QVERIFY(!QFile::exists(dir.filePath("missing")));
}

QTEST_GUILESS_MAIN(TstControlRules)

#include "tst_controlrules.moc"
