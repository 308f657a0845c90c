/*
 * Sorts, decodes and shape-checks VISCA reply frames through tables of example bytes. The first
 * table checks how a frame is classed, given the inquiry being awaited; the second checks which
 * camera fields a decoded reply writes; the last checks which inquiries a frame's shape could
 * answer. For decoding, the status object is filled with markers and turned into a map of strings
 * before and after the call, so that the difference can be compared as one short text.
 */
#include "camera/camerastatus.h"
#include "camera/visca/viscareplydecoder.h"
#include "tests/support/testenvironment.h"

#include <QMap>
#include <QStringList>
#include <QTest>

// Test tables can carry only types known to Qt's metatype system, so both enums are declared
// before addColumn and QFETCH use them.
Q_DECLARE_METATYPE(COMMANDTYPE)
Q_DECLARE_METATYPE(ViscaReplyDecoder::Action)

namespace {

// Prints one hex digit per element, so 0F 00 0E 01 reads "f0e1". An unset optional gives "?",
// which no set value can produce.
QString digits(const std::optional<CameraStatus::Digits>& d)
{
    return d ? QString::asprintf("%x%x%x%x", (*d)[0], (*d)[1], (*d)[2], (*d)[3]) : QStringLiteral("?");
}

template<typename T> QString number(const std::optional<T>& v) { return v ? QString::number(*v) : QStringLiteral("?"); }

// The keys are the names used in the expected strings. A status field without an entry here would
// change unnoticed by the decode rows.
QMap<QString, QString> fields(const CameraStatus& c)
{
    return {
        {QStringLiteral("zoom"), digits(c.zoom)},         {QStringLiteral("focus"), digits(c.focus)},
        {QStringLiteral("pan"), digits(c.pan)},           {QStringLiteral("tilt"), digits(c.tilt)},
        {QStringLiteral("af"), number(c.autoFocusOn)},    {QStringLiteral("iris"), number(c.iris)},
        {QStringLiteral("shutter"), number(c.shutter)},   {QStringLiteral("bright"), number(c.bright)},
        {QStringLiteral("ae"), number(c.aeMode)},         {QStringLiteral("luminance"), number(c.luminance)},
        {QStringLiteral("contrast"), number(c.contrast)}, {QStringLiteral("hue"), number(c.hue)},
        {QStringLiteral("wb"), number(c.wbMode)},
    };
}

// Values no reply in the table produces, so every write shows as a change.
void fillWithMarkers(CameraStatus& c)
{
    c.zoom = c.focus = c.pan = c.tilt = CameraStatus::Digits {0xA, 0xB, 0xC, 0xD};
    // False works as a marker only because the one table row that writes this field sets it to
    // true. A reply that turns auto focus off would look like no change, so
    // autoFocusFollowsEveryReply covers that case.
    c.autoFocusOn = false;
    c.iris = c.shutter = c.bright = c.aeMode = c.luminance = c.contrast = c.hue = c.wbMode = quint8(99);
}

// Lists the entries whose text differs as "key=new value", joined by spaces. QMap iterates in key
// order, so a reply that writes both axes reads "pan=0990 tilt=0510" whatever order the decoder
// wrote them in. Walking only the second map is enough because both hold the same keys. No change
// gives an empty string.
QString changes(const QMap<QString, QString>& before, const QMap<QString, QString>& after)
{
    QStringList out;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
        if (before.value(it.key()) != it.value())
            out.append(it.key() + QLatin1Char('=') + it.value());
    }
    return out.join(QLatin1Char(' '));
}

} // namespace

class TestViscaReplyDecoder : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void classify_data();
    void classify();
    void decode_data();
    void decode();
    void autoFocusFollowsEveryReply();
    void replyShapes_data();
    void replyShapes();

private:
    TestEnvironment m_env;
};

void TestViscaReplyDecoder::classify_data()
{
    using A = ViscaReplyDecoder::Action;
    // The awaited type is a plain int because some rows need values that are no inquiry: 0, 1 and
    // one past INQ_POWER.
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("awaited");
    QTest::addColumn<A>("action");

    // Second bytes 60, 61 and 6F all count as errors, whether or not an inquiry is awaited.
    QTest::newRow("error while inquiring") << QByteArray::fromHex("90 60 02 FF") << int(INQ_ZOOM) << A::ErrorReply;
    QTest::newRow("error with nothing awaited") << QByteArray::fromHex("90 61 41 FF") << 0 << A::ErrorReply;
    QTest::newRow("error 6f") << QByteArray::fromHex("90 6F 03 FF") << int(INQ_HUE) << A::ErrorReply;
    // An acknowledgement or completion stays a status frame even while an inquiry is open, so it
    // is not decoded as that inquiry's data.
    QTest::newRow("ack while inquiring") << QByteArray::fromHex("90 41 FF") << int(INQ_ZOOM) << A::StatusOnly;
    QTest::newRow("completion while inquiring")
        << QByteArray::fromHex("90 51 FF") << int(INQ_PAN_TILT) << A::StatusOnly;
    // The same four bytes are status here and an inquiry reply under INQ_AF_MODE below: the
    // awaited type alone decides.
    QTest::newRow("reply with nothing awaited") << QByteArray::fromHex("90 50 02 FF") << 0 << A::StatusOnly;
    QTest::newRow("unused type 1") << QByteArray::fromHex("90 50 02 FF") << 1 << A::StatusOnly;
    QTest::newRow("type past the inquiries")
        << QByteArray::fromHex("90 50 02 FF") << int(INQ_POWER) + 1 << A::StatusOnly;
    QTest::newRow("inquiry reply") << QByteArray::fromHex("90 50 02 FF") << int(INQ_AF_MODE) << A::InquiryReply;
    // A reply with no data still counts as the inquiry's reply; the bare rows of the decode table
    // show that it then writes nothing.
    QTest::newRow("bare 90 ff to an inquiry") << QByteArray::fromHex("90 FF") << int(INQ_BRIGHT) << A::InquiryReply;
    QTest::newRow("wb reply") << QByteArray::fromHex("90 50 05 FF") << int(INQ_WB_MODE) << A::InquiryReply;
}

void TestViscaReplyDecoder::classify()
{
    QFETCH(QByteArray, frame);
    QFETCH(int, awaited);
    QFETCH(ViscaReplyDecoder::Action, action);
    QCOMPARE(ViscaReplyDecoder::classify(frame, awaited), action);
}

void TestViscaReplyDecoder::decode_data()
{
    QTest::addColumn<COMMANDTYPE>("type");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("changed");

    // An empty last argument means the frame must leave the status untouched and decode must
    // return false.
    auto row = [](const char* name, COMMANDTYPE type, const char* frame, const char* changed) {
        QTest::newRow(name) << type << QByteArray::fromHex(frame) << QString::fromLatin1(changed);
    };
    row("zoom", INQ_ZOOM, "90 50 01 02 03 04 FF", "zoom=1234");
    row("zoom short", INQ_ZOOM, "90 50 01 02 03 FF", "");
    row("focus", INQ_FOCUS, "90 50 0F 00 0E 01 FF", "focus=f0e1");
    row("focus bare", INQ_FOCUS, "90 FF", "");
    row("af on", INQ_AF_MODE, "90 50 02 FF", "af=1");
    row("af bare", INQ_AF_MODE, "90 FF", "");
    // The long form has four data bytes, and the last two are the hex digits of the value: 01 02
    // gives 1 * 16 + 2 = 18. The short form below is the value itself, 0A being 10. Two or three
    // data bytes fit neither form and are refused.
    row("shutter long form", INQ_SHUTTER, "90 50 00 00 01 02 FF", "shutter=18");
    row("shutter short form", INQ_SHUTTER, "90 50 0A FF", "shutter=10");
    row("shutter odd length", INQ_SHUTTER, "90 50 01 02 FF", "");
    row("shutter length 6", INQ_SHUTTER, "90 50 00 01 02 FF", "");
    row("iris long form", INQ_IRIS, "90 50 00 00 00 0C FF", "iris=12");
    row("iris short form", INQ_IRIS, "90 50 05 FF", "iris=5");
    row("iris odd length", INQ_IRIS, "90 50 00 00 00 0C 01 FF", "");
    row("bright", INQ_BRIGHT, "90 50 05 FF", "bright=5");
    // Brightness takes the first data byte whatever follows, so this frame gives 0 where the
    // shutter gives 18.
    row("bright any length", INQ_BRIGHT, "90 50 00 00 01 02 FF", "bright=0");
    row("bright bare", INQ_BRIGHT, "90 FF", "");
    // Eight digits, the first four for pan and the last four for tilt.
    row("pan tilt", INQ_PAN_TILT, "90 50 00 09 09 00 00 05 01 00 FF", "pan=0990 tilt=0510");
    // The digits are stored as they arrive, with no sign applied: 0F 06 07 00 stays f670.
    row("pan tilt negative", INQ_PAN_TILT, "90 50 0F 06 07 00 0F 0E 05 00 FF", "pan=f670 tilt=fe50");
    row("pan tilt short", INQ_PAN_TILT, "90 50 00 09 09 00 00 05 FF", "");
    row("luminance short form", INQ_LUMINANCE, "90 50 07 FF", "luminance=7");
    row("luminance long form", INQ_LUMINANCE, "90 50 00 00 00 0C FF", "luminance=12");
    row("luminance odd length", INQ_LUMINANCE, "90 50 00 0C FF", "");
    row("contrast", INQ_CONTRAST, "90 50 00 00 00 0E FF", "contrast=14");
    row("hue", INQ_HUE, "90 50 03 FF", "hue=3");
    row("hue odd length", INQ_HUE, "90 50 00 00 03 FF", "");
    row("ae mode", INQ_AE_MODE, "90 50 0A FF", "ae=10");
    row("wb mode", INQ_WB_MODE, "90 50 05 FF", "wb=5");
    row("direct command writes nothing", DIRECT_COMMAND, "90 50 05 FF", "");
}

void TestViscaReplyDecoder::decode()
{
    QFETCH(COMMANDTYPE, type);
    QFETCH(QByteArray, frame);
    QFETCH(QString, changed);

    CameraStatus camera;
    fillWithMarkers(camera);
    // Decoding changes the object in place, so its text has to be taken first.
    const auto before = fields(camera);
    const bool wrote = ViscaReplyDecoder::decode(type, frame, camera);
    QCOMPARE(changes(before, fields(camera)), changed);
    // The return value must agree with what was seen to change: true exactly when a field was
    // written.
    QCOMPARE(wrote, !changed.isEmpty());
}

void TestViscaReplyDecoder::autoFocusFollowsEveryReply()
{
    CameraStatus camera;
    // A fresh status holds no value at all, which is different from auto focus being off.
    QVERIFY(!camera.autoFocusOn);
    QVERIFY(ViscaReplyDecoder::decode(INQ_AF_MODE, QByteArray::fromHex("90 50 02 FF"), camera));
    QCOMPARE(camera.autoFocusOn, std::optional<bool>(true));
    // The second reply must overwrite the first, so data byte 03 turns the stored true into false.
    QVERIFY(ViscaReplyDecoder::decode(INQ_AF_MODE, QByteArray::fromHex("90 50 03 FF"), camera));
    QCOMPARE(camera.autoFocusOn, std::optional<bool>(false));
}

void TestViscaReplyDecoder::replyShapes_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QString>("fits");
    auto row = [](const char* name, const char* frame, const char* fits) {
        QTest::newRow(name) << QByteArray::fromHex(frame) << QString::fromLatin1(fits);
    };
    // Shutter and iris are missing here but present in the next row: they take 00 00 01 02 and not
    // 01 02 03 04.
    row("four digits", "90 50 01 02 03 04 FF", "zoom focus bright luminance contrast hue");
    row("split value", "90 50 00 00 01 02 FF", "zoom focus shutter iris bright luminance contrast hue");
    // 1C is more than one hex digit, so the types that need four digits drop out, as do shutter
    // and iris.
    row("last byte past a digit", "90 50 00 00 00 1C FF", "bright luminance contrast hue");
    row("one byte", "90 50 02 FF", "af shutter iris bright luminance contrast hue ae wb");
    row("pan and tilt", "90 50 00 09 09 00 00 05 01 00 FF", "pantilt");
    row("pan and tilt, not digits", "90 50 00 09 09 00 00 05 01 10 FF", "");
    row("odd length", "90 50 01 02 FF", "");
    row("bare", "90 FF", "");
    row("acknowledgement", "90 41 FF", "");
    row("error", "90 60 02 FF", "");
    row("not a reply to an inquiry", "90 51 02 FF", "");
}

void TestViscaReplyDecoder::replyShapes()
{
    QFETCH(QByteArray, frame);
    QFETCH(QString, fits);
    // The order of this list fixes the order of names in the joined text, so the expected strings
    // must follow it.
    const QList<QPair<COMMANDTYPE, QString>> names = {
        {INQ_ZOOM, QStringLiteral("zoom")},         {INQ_FOCUS, QStringLiteral("focus")},
        {INQ_AF_MODE, QStringLiteral("af")},        {INQ_SHUTTER, QStringLiteral("shutter")},
        {INQ_IRIS, QStringLiteral("iris")},         {INQ_BRIGHT, QStringLiteral("bright")},
        {INQ_PAN_TILT, QStringLiteral("pantilt")},  {INQ_LUMINANCE, QStringLiteral("luminance")},
        {INQ_CONTRAST, QStringLiteral("contrast")}, {INQ_HUE, QStringLiteral("hue")},
        {INQ_AE_MODE, QStringLiteral("ae")},        {INQ_WB_MODE, QStringLiteral("wb")},
    };
    QStringList fitting;
    for (const auto& name : names) {
        if (ViscaReplyDecoder::fits(name.first, frame))
            fitting.append(name.second);
    }
    QCOMPARE(fitting.join(QLatin1Char(' ')), fits);
    // The combined check has to agree with the single ones: true as soon as one inquiry fits,
    // false when none does.
    QCOMPARE(ViscaReplyDecoder::fitsAnyInquiry(frame), !fits.isEmpty());
    QVERIFY(!ViscaReplyDecoder::fits(DIRECT_COMMAND, frame));
}

QTEST_GUILESS_MAIN(TestViscaReplyDecoder)
#include "tst_viscareplydecoder.moc"
