/*
 * Checks reading and writing of OSC packets as bytes. Valid packets come from liblo's oscsend,
 * from hand-laid bytes and from OscPacket::bundle; OscPacket::read must turn them into the
 * expected messages in order. Malformed and oversized packets must give a particular error, and a
 * cut packet must never yield the whole. Each _data slot fills the rows for the slot named like
 * it, and the helpers lay out the bytes so that a row can break one rule at a time.
 */
#include "osc/oscpacket.h"

#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(OscPacket::Error)
Q_DECLARE_METATYPE(OscMessage)

namespace {

// A packet written as hex with spaces, or as text where `.` stands for a zero byte.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
// QByteArray(text) ends at the first zero byte, so zeros are written as dots and put in
// afterwards. Text with a real dot cannot be built this way.
QByteArray dotted(const char* text) { return QByteArray(text).replace('.', '\0'); }

// Four bytes, most significant first, as OSC stores its integers: word(3) is 00 00 00 03 and
// word(-4) is ff ff ff fc.
QByteArray word(qint32 v)
{
    QByteArray b(4, '\0');
    qToBigEndian(v, b.data());
    return b;
}

OscMessage msg(const char* address, const QList<OscArgument>& args = {}) { return OscMessage(address, args); }

} // namespace

class TstOscPacket : public QObject
{
    Q_OBJECT

private slots:
    void readsWhatLibloWrites_data();
    void readsWhatLibloWrites();
    void readsBlobsAndBundles_data();
    void readsBlobsAndBundles();
    void refusesMalformed_data();
    void refusesMalformed();
    void refusesEveryCutOfAPacket();
    void limitsAreKept_data();
    void limitsAreKept();
};

// liblo's oscsend writes the bytes; we must read them to the same message and write the same bytes.
void TstOscPacket::readsWhatLibloWrites_data()
{
    QTest::addColumn<QStringList>("oscsendArgs");
    QTest::addColumn<OscMessage>("expected");

    QTest::newRow("no arguments") << QStringList {"/camvela/home"} << msg("/camvela/home");
    // Address lengths 3, 4 and 5 pad to 4, 8 and 8 bytes.
    QTest::newRow("address padding 3") << QStringList {"/ab"} << msg("/ab");
    // Four characters still need a closing zero, so a whole extra group of four zero bytes
    // follows.
    QTest::newRow("address padding 4") << QStringList {"/abc"} << msg("/abc");
    QTest::newRow("int") << QStringList {"/camvela/camera", "i", "3"}
                         << msg("/camvela/camera", {OscArgument::int32(3)});
    QTest::newRow("negative int") << QStringList {"/a", "i", "-2"} << msg("/a", {OscArgument::int32(-2)});
    QTest::newRow("floats") << QStringList {"/camvela/pantilt", "ff", "0.5", "-1"}
                            << msg("/camvela/pantilt", {OscArgument::float32(0.5f), OscArgument::float32(-1.0f)});
    // With closing zero and padding the strings take 4, 4, 8 and 8 bytes; a wrong step after one
    // would spoil the next.
    QTest::newRow("strings of each padding") << QStringList {"/a", "ssss", "", "abc", "abcd", "abcde"}
                                             << msg("/a",
                                                    {OscArgument::string(""), OscArgument::string("abc"),
                                                     OscArgument::string("abcd"), OscArgument::string("abcde")});
    // -5000000000 does not fit in 32 bits, so it shows that all eight bytes of an h argument are
    // used.
    QTest::newRow("wide numbers") << QStringList {"/a", "hd", "-5000000000", "0.25"}
                                  << msg("/a", {{'h', QVariant(qint64(-5000000000))}, {'d', QVariant(0.25)}});
    // T, F and N have a type tag but no bytes of their own, so the int after them must be read
    // from the very start of the argument data.
    QTest::newRow("value-less types") << QStringList {
        "/a", "TFNi",
        "7"} << msg("/a", {{'T', QVariant(true)}, {'F', QVariant(false)}, {'N', QVariant()}, OscArgument::int32(7)});
    QTest::newRow("symbol, char, midi") << QStringList {"/a", "Scm", "sym", "x", "90407f00"}
                                        << msg("/a",
                                               {{'S', QVariant(QStringLiteral("sym"))},
                                                {'c', QVariant(qint32('x'))},
                                                {'m', QVariant(hex("90407f00"))}});
}

void TstOscPacket::readsWhatLibloWrites()
{
    QFETCH(QStringList, oscsendArgs);
    QFETCH(OscMessage, expected);
    QProcess oscsend;
    // With "-" in place of a host, oscsend writes the packet to standard output instead of sending
    // it.
    oscsend.start(QStringLiteral(CAMVELA_OSCSEND), QStringList {"-"} + oscsendArgs);
    QVERIFY2(oscsend.waitForFinished(10000), "oscsend did not finish");
    QCOMPARE(oscsend.exitCode(), 0);
    const QByteArray bytes = oscsend.readAllStandardOutput();

    QList<OscMessage> read;
    QCOMPARE(OscPacket::read(bytes, &read), OscPacket::Error::None);
    QCOMPARE(read.size(), 1);
    // Address and type tags come before the full comparison so that a failure shows which part
    // differs.
    QCOMPARE(read.first().address(), expected.address());
    QCOMPARE(read.first().typeTags(), expected.typeTags());
    QCOMPARE(read.first(), expected);
    QCOMPARE(OscPacket::message(expected), bytes);
}

void TstOscPacket::readsBlobsAndBundles_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QList<OscMessage>>("expected");

    // Three bytes of data need one zero to fill the group; the int behind them comes out as 9 only
    // if that byte is skipped.
    const OscMessage blob = msg("/b", {OscArgument::blob(hex("010203")), OscArgument::int32(9)});
    QTest::newRow("blob padded to four") << dotted("/b..,bi.") + word(3) + hex("01020300") + word(9)
                                         << QList<OscMessage> {blob};
    QTest::newRow("empty blob") << dotted("/b..,b..") + word(0)
                                << QList<OscMessage> {msg("/b", {OscArgument::blob(QByteArray())})};
    // Accepted as a message without arguments, as nothing follows the address. An address with
    // bytes after it but no type tags is refused as MissingTypeTags below.
    QTest::newRow("address only, no type tags")
        << dotted("/camvela/home...") << QList<OscMessage> {msg("/camvela/home")};

    const OscMessage a = msg("/a", {OscArgument::int32(1)});
    const OscMessage b = msg("/b", {OscArgument::string("two")});
    const OscMessage c = msg("/c");
    const QByteArray inner = OscPacket::bundle({OscPacket::message(b), OscPacket::message(c)}, 42);
    QTest::newRow("bundle in order") << OscPacket::bundle({OscPacket::message(a), OscPacket::message(b)})
                                     << QList<OscMessage> {a, b};
    QTest::newRow("nested bundle flattened in order")
        << OscPacket::bundle({OscPacket::message(a), inner, OscPacket::message(a)}) << QList<OscMessage> {a, b, c, a};
    QTest::newRow("empty bundle") << OscPacket::bundle({}) << QList<OscMessage> {};
    // The element is 4 bytes of address, 4 of type tags and 4 of int, hence 12. Laying it out here
    // keeps the check independent of OscPacket::bundle.
    QTest::newRow("bundle written by hand") << dotted("#bundle.") + hex("0000000000000001") + word(12)
            + dotted("/a..,i..") + word(1) << QList<OscMessage> {a};
}

void TstOscPacket::readsBlobsAndBundles()
{
    QFETCH(QByteArray, packet);
    QFETCH(QList<OscMessage>, expected);
    QList<OscMessage> read;
    QCOMPARE(OscPacket::read(packet, &read), OscPacket::Error::None);
    QCOMPARE(read, expected);
}

void TstOscPacket::refusesMalformed_data()
{
    using E = OscPacket::Error;
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<E>("error");

    QTest::newRow("empty") << QByteArray() << E::Empty;
    QTest::newRow("size not a multiple of four") << dotted("/a..,i..") + hex("00") << E::NotAligned;
    QTest::newRow("no slash") << dotted("abc.") << E::BadAddress;
    QTest::newRow("space in address") << dotted("/a b....") << E::BadAddress;
    QTest::newRow("control byte in address") << dotted("/a") + hex("01") + dotted(".") << E::BadAddress;
    // QByteArray's size leaves out the zero that closes the literal, though it lies right behind
    // the data. Only a reader that stops at the size notices that the string has no end.
    QTest::newRow("address never ends") << QByteArray("/abc") << E::UnterminatedString;
    QTest::newRow("address padding not zero") << dotted("/a.x") << E::BadPadding;
    QTest::newRow("arguments without type tags") << dotted("/a..") + word(1) << E::MissingTypeTags;
    QTest::newRow("type tags never end") << dotted("/a..") + QByteArray(",iii") << E::UnterminatedString;
    QTest::newRow("unknown type") << dotted("/a..,x..") << E::UnsupportedType;
    // The three extra zeros bring address and tags to 12 bytes, so the packet is aligned and the
    // bracket alone causes the refusal.
    QTest::newRow("array") << dotted("/a..,[i].") + QByteArray(3, '\0') + word(1) << E::UnsupportedType;
    QTest::newRow("int missing") << dotted("/a..,i..") << E::Truncated;
    QTest::newRow("half a double") << dotted("/a..,d..") + word(1) << E::Truncated;
    QTest::newRow("string argument never ends") << dotted("/a..,s..") + QByteArray("abcd") << E::UnterminatedString;
    QTest::newRow("string argument padding not zero") << dotted("/a..,s..ab.x") << E::BadPadding;
    QTest::newRow("blob size negative") << dotted("/a..,b..") + word(-4) << E::BadBlobSize;
    QTest::newRow("blob longer than the packet") << dotted("/a..,b..") + word(8) + word(0) << E::Truncated;
    // Rounding 0x7fffffff up to a multiple of four would overflow a 32-bit int, so the size has to
    // be compared with the bytes left first.
    QTest::newRow("blob near the int limit") << dotted("/a..,b..") + word(0x7fffffff) << E::Truncated;
    QTest::newRow("blob padding not zero") << dotted("/a..,b..") + word(1) + hex("01000100") << E::BadPadding;
    QTest::newRow("bytes after the arguments") << dotted("/a..,i..") + word(1) + word(2) << E::TrailingBytes;
    QTest::newRow("bundle header cut") << dotted("#bundle.") << E::BadBundle;
    // The leading # is what makes this a bundle to the reader: the error is BadBundle and not
    // BadAddress.
    QTest::newRow("not a bundle tag") << dotted("#bundlx.") + QByteArray(8, '\0') << E::BadBundle;
    const QByteArray header = dotted("#bundle.") + hex("0000000000000001");
    QTest::newRow("element size zero") << header + word(0) << E::BadBundle;
    QTest::newRow("element size not aligned") << header + word(3) + dotted("/a..") << E::BadBundle;
    QTest::newRow("element size negative") << header + word(-8) + dotted("/a..") << E::BadBundle;
    // 16 bytes are announced but 4 are there.
    QTest::newRow("element beyond the packet") << header + word(16) + dotted("/a..") << E::Truncated;
    QTest::newRow("element neither message nor bundle") << header + word(4) + dotted("xyz.") << E::BadAddress;
    // One bad message spoils the whole packet: nothing of it runs.
    QTest::newRow("bad message after a good one")
        << OscPacket::bundle({OscPacket::message(msg("/camvela/home")), dotted("/a..,x..")}) << E::UnsupportedType;
}

void TstOscPacket::refusesMalformed()
{
    QFETCH(QByteArray, packet);
    QFETCH(OscPacket::Error, error);
    QList<OscMessage> read;
    QCOMPARE(OscPacket::read(packet, &read), error);
    // Nothing may be handed over on failure, not even the good messages that came before the bad
    // one.
    QVERIFY(read.isEmpty());
    QVERIFY(!OscPacket::errorText(error).isEmpty());
}

// No prefix of a packet with each kind of field reads as the whole (a cut between two bundle
// elements is a shorter bundle); under the address sanitizer a read past the end fails the test.
void TstOscPacket::refusesEveryCutOfAPacket()
{
    const QByteArray full = OscPacket::bundle(
        {OscPacket::message(msg("/camvela/pantilt", {OscArgument::float32(0.5f), OscArgument::float32(-0.5f)})),
         OscPacket::bundle({OscPacket::message(msg("/b",
                                                   {OscArgument::blob("xyz"),
                                                    OscArgument::string("name"),
                                                    {'d', QVariant(1.5)},
                                                    {'h', QVariant(qint64(-1))}}))})});
    QList<OscMessage> read;
    QCOMPARE(OscPacket::read(full, &read), OscPacket::Error::None);
    QCOMPARE(read.size(), 2);
    for (int length = 0; length < full.size(); ++length) {
        // A copy of exactly that length, so the sanitizer sees the end.
        const QByteArray cut(full.constData(), length);
        read.clear();
        const OscPacket::Error error = OscPacket::read(cut, &read);
        // Two cuts are valid bundles: 16 bytes is the header with no element, and 52 adds the
        // first message with its size, 4 + 32. A cut that does read may therefore hold fewer than
        // the two messages; one that fails must leave the list empty.
        QVERIFY2(error != OscPacket::Error::None ? read.isEmpty() : read.size() < 2,
                 qPrintable(QString::number(length)));
    }
}

void TstOscPacket::limitsAreKept_data()
{
    using E = OscPacket::Error;
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<E>("error");

    const OscPacket::Limits limits;
    // Adding four keeps the size aligned if the limit is, so the size limit and not NotAligned is
    // what answers.
    QTest::newRow("packet over the size limit") << QByteArray(limits.maxBytes + 4, '/') << E::TooLarge;
    QList<OscArgument> args;
    // Running up to and including the limit gives exactly one argument too many; the message and
    // depth loops below do the same.
    for (int i = 0; i <= limits.maxArguments; ++i)
        args << OscArgument::int32(i);
    QTest::newRow("too many arguments") << OscPacket::message(msg("/a", args)) << E::TooManyArguments;
    QList<QByteArray> many;
    for (int i = 0; i <= limits.maxMessages; ++i)
        many << OscPacket::message(msg("/a"));
    QTest::newRow("too many messages") << OscPacket::bundle(many) << E::TooManyMessages;
    QByteArray nested = OscPacket::message(msg("/a"));
    for (int depth = 0; depth <= limits.maxDepth; ++depth)
        nested = OscPacket::bundle({nested});
    QTest::newRow("bundles nested too deep") << nested << E::TooDeep;
}

void TstOscPacket::limitsAreKept()
{
    QFETCH(QByteArray, packet);
    QFETCH(OscPacket::Error, error);
    QList<OscMessage> read;
    QCOMPARE(OscPacket::read(packet, &read), error);
}

QTEST_GUILESS_MAIN(TstOscPacket)
#include "tst_oscpacket.moc"
