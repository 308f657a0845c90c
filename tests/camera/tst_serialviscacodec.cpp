/*
 * Checks the serial VISCA path from single byte strings up to stored camera settings. The early
 * tests are table driven: a _data function fills rows, and the function it is named after runs
 * once per row. The middle tests feed one object step by step, so their order of calls matters and
 * each result depends on the calls before it. The last two take a camera entry from settings or
 * JSON, build a camera from it with CameraFactory and compare what is reported or saved
 * afterwards. QStandardPaths is put in test mode before all of them.
 */
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/visca/serialviscacodec.h"
#include "camera/visca/serialviscatransport.h"
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscalink.h"
#include "tools/camsim/simserialchain.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Kind = SerialViscaCodec::Frame::Kind;
using Bytes = QList<QByteArray>;

// Makes the enum known to QMetaType, through which addColumn and QFETCH carry a column's values.
Q_DECLARE_METATYPE(SerialViscaCodec::Frame::Kind)

namespace {
// fromHex skips characters that are not hex digits, so a typo in a literal gives other bytes
// instead of an error.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }
} // namespace

// The serial line's wire rules without a port: addresses in header bytes, what frees the line,
// frames cut from the byte stream, turns on a shared line, and how serial cameras are stored.
class TestSerialViscaCodec : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void addressedRewritesTheHeader_data();
    void addressedRewritesTheHeader();
    void classifiesFramesByAddress_data();
    void classifiesFramesByAddress();
    void firstAnswersFreeTheLine_data();
    void firstAnswersFreeTheLine();
    void splitterCutsFramesAcrossChunks();
    void turnsSendOneAndCoalesceWhileWaiting();
    void chainNumbersItselfAndPassesOnStrangers();
    void storedEntriesRoundTrip();
    void jsonEntriesAreBounded_data();
    void jsonEntriesAreBounded();
};

// Qt Test calls this once, before the first test. It has to come first because
// storedEntriesRoundTrip removes and rewrites the camera list: a settings path taken from
// QStandardPaths must by then be the test location, not the user's own.
void TestSerialViscaCodec::initTestCase() { QStandardPaths::setTestModeEnabled(true); }

void TestSerialViscaCodec::addressedRewritesTheHeader_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("expected");
    // The header sent to a camera is 0x80 plus its address, so 81 becomes 87 for address 7 while
    // the other bytes stay as they were.
    QTest::newRow("address 1") << hex("8101060100050301ff") << 1 << hex("8101060100050301ff");
    QTest::newRow("address 7") << hex("8101060100050301ff") << 7 << hex("8701060100050301ff");
    QTest::newRow("inquiry to 4") << hex("81090612ff") << 4 << hex("84090612ff");
    // An empty result means refusal. Only 1 to 7 name a single camera, since 0x80 + 8 is the
    // broadcast header 88. A message whose header is 90, or which lacks the closing ff, is refused
    // as well.
    QTest::newRow("address 0") << hex("81090612ff") << 0 << QByteArray();
    QTest::newRow("broadcast address") << hex("81090612ff") << 8 << QByteArray();
    QTest::newRow("not from the controller") << hex("90090612ff") << 1 << QByteArray();
    QTest::newRow("unterminated") << hex("81090612") << 1 << QByteArray();
}

void TestSerialViscaCodec::addressedRewritesTheHeader()
{
    QFETCH(QByteArray, message);
    QFETCH(int, address);
    QFETCH(QByteArray, expected);
    QCOMPARE(SerialViscaCodec::addressed(message, address), expected);
}

void TestSerialViscaCodec::classifiesFramesByAddress_data()
{
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<SerialViscaCodec::Frame::Kind>("kind");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("cameras");
    QTest::addColumn<QByteArray>("reply");
    // A camera replies with header (address + 8) * 16: 90 for camera 1, f0 for camera 7. The reply
    // column has the header turned back into 90, the form in which Sockets and ViscaLink get their
    // replies in the tests below.
    QTest::newRow("ack of camera 1") << hex("9041ff") << Kind::Reply << 1 << 0 << hex("9041ff");
    QTest::newRow("data of camera 7") << hex("f0500102030400ff") << Kind::Reply << 7 << 0 << hex("90500102030400ff");
    QTest::newRow("error of camera 3") << hex("b06002ff") << Kind::Reply << 3 << 0 << hex("906002ff");
    QTest::newRow("network change from 2") << hex("a038ff") << Kind::NetworkChange << 2 << 0 << QByteArray();
    // The count byte that comes back is one more than the number of cameras: 03 means two, 01
    // means none. Since addresses end at 7, 08 is the highest value accepted and 09 is ignored.
    QTest::newRow("chain of two") << hex("883003ff") << Kind::AddressSetDone << 0 << 2 << QByteArray();
    QTest::newRow("chain of seven") << hex("883008ff") << Kind::AddressSetDone << 0 << 7 << QByteArray();
    QTest::newRow("no camera") << hex("883001ff") << Kind::AddressSetDone << 0 << 0 << QByteArray();
    QTest::newRow("chain too long") << hex("883009ff") << Kind::Ignored << 0 << 0 << QByteArray();
    QTest::newRow("IF_Clear back") << hex("88010001ff") << Kind::IfClearDone << 0 << 0 << QByteArray();
    // A header from 81 to 87 is the controller's own, so such a frame went round without any
    // camera taking it. The address, here 3, tells which camera did not answer.
    QTest::newRow("our message came back") << hex("8301040700ff") << Kind::Returned << 3 << 0 << QByteArray();
    QTest::newRow("other broadcast") << hex("8801040002ff") << Kind::Ignored << 0 << 0 << QByteArray();
    // The high half of 91 fits camera 1, but a reply header has its low half at zero. In the next
    // row nothing stands between header and terminator.
    QTest::newRow("header with low bits") << hex("9141ff") << Kind::Ignored << 0 << 0 << QByteArray();
    QTest::newRow("too short") << hex("90ff") << Kind::Ignored << 0 << 0 << QByteArray();
}

void TestSerialViscaCodec::classifiesFramesByAddress()
{
    QFETCH(QByteArray, frame);
    QFETCH(SerialViscaCodec::Frame::Kind, kind);
    QFETCH(int, address);
    QFETCH(int, cameras);
    QFETCH(QByteArray, reply);
    const SerialViscaCodec::Frame f = SerialViscaCodec::classify(frame);
    QCOMPARE(f.kind, kind);
    // The address is compared only for the kinds that carry one. The camera count and the reply
    // are compared for every row, so kinds without them must leave them at 0 and empty.
    if (kind == Kind::Reply || kind == Kind::NetworkChange || kind == Kind::Returned)
        QCOMPARE(f.address, address);
    QCOMPARE(f.cameras, cameras);
    QCOMPARE(f.reply, reply);
}

void TestSerialViscaCodec::firstAnswersFreeTheLine_data()
{
    // One camera's replies in order, and whether each answers a message just sent.
    QTest::addColumn<Bytes>("replies");
    QTest::addColumn<QList<bool>>("first");
    // The low half of the second byte is the socket. 41 acknowledges a command on socket 1, which
    // is its first answer; 51 completes that same command, whose answer has already been counted,
    // so it gives false.
    QTest::newRow("command acknowledged then completed")
        << Bytes {hex("9041ff"), hex("9051ff")} << QList<bool> {true, false};
    // 50 carries socket 0: inquiry data takes no socket, so it is a first answer even while socket
    // 1 is still busy with a command.
    QTest::newRow("inquiry between acknowledgement and completion")
        << Bytes {hex("9041ff"), hex("905002ff"), hex("9051ff")} << QList<bool> {true, true, false};
    QTest::newRow("refused at once") << Bytes {hex("906002ff"), hex("906003ff")} << QList<bool> {true, true};
    // 52 finds no command open on socket 2, so it is itself the first answer. Were it taken for a
    // late completion, the line would go on waiting for an answer that has already come.
    QTest::newRow("completed without acknowledgement") << Bytes {hex("9052ff")} << QList<bool> {true};
    // 62 is an error on socket 2, which 42 has opened, so it ends a command already counted. In
    // the next row the same error comes on a socket that was never opened and therefore counts.
    QTest::newRow("accepted, then not executable")
        << Bytes {hex("9042ff"), hex("906241ff")} << QList<bool> {true, false};
    QTest::newRow("refused without acknowledgement") << Bytes {hex("906141ff")} << QList<bool> {true};
    // The completion closes socket 1, so the next 41 and 51 are judged as a new command and give
    // the same pair again.
    QTest::newRow("socket reused") << Bytes {hex("9041ff"), hex("9051ff"), hex("9041ff"), hex("9051ff")}
                                   << QList<bool> {true, false, true, false};
}

void TestSerialViscaCodec::firstAnswersFreeTheLine()
{
    QFETCH(Bytes, replies);
    QFETCH(QList<bool>, first);
    // Sockets remembers open sockets from reply to reply, so one object must see the whole row in
    // order. Each row gets a new one and starts with none open.
    SerialViscaCodec::Sockets sockets;
    QList<bool> seen;
    for (const QByteArray& reply : replies)
        seen.append(sockets.firstAnswer(reply));
    QCOMPARE(seen, first);
}

void TestSerialViscaCodec::splitterCutsFramesAcrossChunks()
{
    // The splitter keeps an unfinished frame between calls, so each feed below builds on the one
    // before.
    SerialViscaCodec::FrameSplitter splitter;
    // Noise before a frame, a frame split over two chunks, two frames in one chunk.
    QCOMPARE(splitter.feed(hex("0012a0")), Bytes {});
    // The a0 left over from the last chunk is completed by 41ff. The 90 behind it starts another
    // frame and is held back until its ff arrives.
    QCOMPARE(splitter.feed(hex("41ff90")), Bytes {hex("a041ff")});
    // The extra parentheses keep the comma between the two frames from splitting the macro's
    // arguments.
    QCOMPARE(splitter.feed(hex("51ff883003ff")), (Bytes {hex("9051ff"), hex("883003ff")}));
    // The two are 00 and 12, which came before any header byte. The halves of split frames do not
    // count as dropped.
    QCOMPARE(splitter.droppedBytes(), 2);
    // A frame that never ends is dropped, and the next one still comes through.
    QCOMPARE(splitter.feed(QByteArray(1, char(0x90)) + QByteArray(SerialViscaCodec::MaxFrameLength, 0x01)), Bytes {});
    // The bytes fed above are one more than MaxFrameLength and hold no ff. The splitter must have
    // given them up, or this frame would come out with them in front.
    QCOMPARE(splitter.feed(hex("9041ff")), Bytes {hex("9041ff")});
}

void TestSerialViscaCodec::turnsSendOneAndCoalesceWhileWaiting()
{
    ViscaLink link(1000);
    // With turns on, the link does not send by itself: command() stores the message, wantsTurn()
    // tells that one can go, and takeTurn() hands it out.
    link.setTurnTaking(true);
    const QByteArray left = ViscaCommands::moveLeftOnce(5, 0);
    const QByteArray right = ViscaCommands::moveRightOnce(5, 0);
    const QByteArray stop = ViscaCommands::stopMoving(5, 5);
    const QByteArray zoom = ViscaCommands::zoomInOnce(3);

    // Nothing leaves without a turn; meanwhile the drives give way to the stop.
    QVERIFY(!link.wantsTurn());
    QVERIFY(link.command(left, 0).packets.isEmpty());
    QVERIFY(link.command(right, 1).packets.isEmpty());
    QVERIFY(link.command(stop, 2).packets.isEmpty());
    // The zoom is no pan or tilt drive, so the stop does not replace it and it is still there for
    // the second turn.
    QVERIFY(link.command(zoom, 3).packets.isEmpty());
    QVERIFY(link.wantsTurn());

    // A turn sends one message: the stop first, never a drive it superseded.
    QCOMPARE(link.takeTurn(4).packets, Bytes {stop});
    // An acknowledgement alone gives no turn: the line decides.
    QVERIFY(link.receive(hex("9041ff"), 5).packets.isEmpty());
    // The stop is acknowledged on socket 1 but not completed. The zoom can still go, as the second
    // of the two commands the camera holds.
    QCOMPARE(link.takeTurn(6).packets, Bytes {zoom});
    // The camera holds two; a third waits for a completion even with a turn.
    QVERIFY(link.command(left, 7).packets.isEmpty());
    // The drive to the left is waiting, yet no turn is asked for: stop and zoom are both
    // unfinished, so a turn would be wasted.
    QVERIFY(!link.wantsTurn());
    QVERIFY(link.takeTurn(8).packets.isEmpty());
    // 42 acknowledges the zoom on socket 2, which frees nothing. 51 then completes the stop on
    // socket 1, and that makes room for the waiting drive.
    link.receive(hex("9042ff"), 9);
    link.receive(hex("9051ff"), 10);
    QCOMPARE(link.takeTurn(11).packets, Bytes {left});
}

void TestSerialViscaCodec::chainNumbersItselfAndPassesOnStrangers()
{
    SimSerialChain chain(2);
    // Not numbered yet: a message goes round the chain unanswered.
    QCOMPARE(chain.feed(hex("8101040700ff"), 0).reply, hex("8101040700ff"));
    // Both messages go in as one chunk, numbering first, because address 2 means nothing before
    // it. The first four bytes that return are the broadcast with its count raised to 03 for two
    // cameras; the answer to the inquiry follows them.
    const SimSerialChain::Output numbered = chain.feed(SerialViscaCodec::addressSet() + hex("82090400ff"), 0);
    QCOMPARE(numbered.packets.size(), 2);
    QCOMPARE(numbered.reply.left(4), hex("883003ff"));
    // Camera 2 answers as 2; camera 3 is nobody's.
    QVERIFY(numbered.reply.mid(4).startsWith(hex("a050")));
    QCOMPARE(chain.feed(hex("8301040700ff"), 0).reply, hex("8301040700ff"));
    // The clear is a broadcast, so it comes back unchanged after passing both cameras.
    QCOMPARE(chain.feed(SerialViscaCodec::ifClearAll(), 0).reply, SerialViscaCodec::ifClearAll());
}

void TestSerialViscaCodec::storedEntriesRoundTrip()
{
    // The entries are written key by key through a separate QSettings, so AppSettings is tested
    // against the stored names and not against its own writing.
    QSettings ini(AppSettings::settingsFilePath(), QSettings::IniFormat);
    // Entries left from an earlier run would otherwise mix with the three written here.
    ini.remove(QStringLiteral("cameraslist"));
    ini.beginWriteArray(QStringLiteral("cameraslist"));
    const struct
    {
        const char* path;
        QVariant address;
        QVariant baud;
    } stored[] = {
        {"/dev/ttyUSB0", 2, 38400},
        {"/dev/ttyUSB0", QVariant(), QVariant()}, // defaults: 1 and 9600
        {"/dev/ttyUSB1", 12, 115200}, // out of range: bounded
    };
    for (int i = 0; i < 3; ++i) {
        ini.setArrayIndex(i);
        ini.setValue(QStringLiteral("cameratype"), 0);
        ini.setValue(QStringLiteral("cameraid"), QString::fromLatin1(stored[i].path));
        ini.setValue(QStringLiteral("viscatransport"), QStringLiteral("serial"));
        // An invalid QVariant means the key is left out altogether, which is how the second entry
        // reaches the defaults.
        if (stored[i].address.isValid())
            ini.setValue(QStringLiteral("serialaddress"), stored[i].address);
        if (stored[i].baud.isValid())
            ini.setValue(QStringLiteral("serialbaud"), stored[i].baud);
    }
    ini.endArray();
    // Puts the values on disk before the AppSettings below reads them.
    ini.sync();

    AppSettings reread;
    const QList<CameraEntry> entries = reread.getCameraEntries();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].serialAddress, 2);
    QCOMPARE(entries[0].serialBaud, 38400);
    QCOMPARE(entries[1].serialAddress, 1);
    QCOMPARE(entries[1].serialBaud, 9600);
    // The two fields are bounded differently: address 12 is cut to the upper limit 7, while speed
    // 115200 falls back to the default 9600 rather than to the nearer 38400.
    QCOMPARE(entries[2].serialAddress, 7);
    QCOMPARE(entries[2].serialBaud, 9600);

    // The camera's settings key joins path and address; the stored id stays the device path.
    CameraFactory factory;
    std::unique_ptr<CameraWrapper> first(factory.createCamera(entries[0]));
    std::unique_ptr<CameraWrapper> second(factory.createCamera(entries[1]));
    // Both cameras sit on the same device, so the path alone would give them one common key.
    QCOMPARE(first->getCameraId(), QStringLiteral("/dev/ttyUSB0#2"));
    QCOMPARE(second->getCameraId(), QStringLiteral("/dev/ttyUSB0#1"));
    QVERIFY(first->isConfigured());
    QVERIFY(!first->capabilities().snapshots);
    QVERIFY(first->capabilities().status);
    auto* transport = qobject_cast<SerialViscaTransport*>(qobject_cast<IPCamera*>(first.get())->transport());
    QVERIFY(transport);
    // One device has one line object, shared by its cameras. With a line each, neither could know
    // that the other is waiting for an answer.
    QCOMPARE(qobject_cast<SerialViscaTransport*>(qobject_cast<IPCamera*>(second.get())->transport())->line(),
             transport->line());
    // entryOf undoes createCamera. It must give back the bare path: if the key with #2 were stored
    // as the id, the next start would take it for a device name.
    QCOMPARE(factory.entryOf(first.get()), entries[0]);
    QCOMPARE(factory.entryOf(second.get()), entries[1]);

    reread.saveCameraEntries({factory.entryOf(first.get())});
    // Read by plain keys again, so a mistake shared by AppSettings' reading and writing would
    // still show.
    QSettings written(AppSettings::settingsFilePath(), QSettings::IniFormat);
    written.beginReadArray(QStringLiteral("cameraslist"));
    written.setArrayIndex(0);
    QCOMPARE(written.value(QStringLiteral("cameraid")).toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(written.value(QStringLiteral("viscatransport")).toString(), QStringLiteral("serial"));
    QCOMPARE(written.value(QStringLiteral("serialaddress")).toInt(), 2);
    QCOMPARE(written.value(QStringLiteral("serialbaud")).toInt(), 38400);
    written.endArray();

    // Without a device path there is nothing to open.
    CameraEntry empty = entries[0];
    empty.cameraId.clear();
    std::unique_ptr<CameraWrapper> unset(factory.createCamera(empty));
    QVERIFY(!unset->isConfigured());
}

void TestSerialViscaCodec::jsonEntriesAreBounded_data()
{
    QTest::addColumn<QJsonObject>("camera");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    const QJsonObject serial {{"camId", "/dev/ttyUSB0"}, {"name", "Altar"}, {"isUsb", false}, {"transport", "serial"}};
    // Lays the extra keys over a copy of the base object. insert replaces a key that exists, so a
    // row names only what differs from the defaults.
    auto with = [&serial](const QJsonObject& extra) {
        QJsonObject o = serial;
        for (auto it = extra.begin(); it != extra.end(); ++it)
            o.insert(it.key(), it.value());
        return o;
    };
    QTest::newRow("defaults") << serial << true << 1 << 9600;
    QTest::newRow("address 7 at 38400") << with({{"serialAddress", 7}, {"serialBaud", 38400}}) << true << 7 << 38400;
    // JSON input is refused where stored settings are corrected: address 8 fails here, while the
    // stored 12 above was read as 7. The zeros in refused rows only fill the columns and are not
    // compared.
    QTest::newRow("address 0") << with({{"serialAddress", 0}}) << false << 0 << 0;
    QTest::newRow("address 8") << with({{"serialAddress", 8}}) << false << 0 << 0;
    // Text is refused even though it would convert to a valid address.
    QTest::newRow("address as text") << with({{"serialAddress", "2"}}) << false << 0 << 0;
    QTest::newRow("odd speed") << with({{"serialBaud", 19200}}) << false << 0 << 0;
}

void TestSerialViscaCodec::jsonEntriesAreBounded()
{
    QFETCH(QJsonObject, camera);
    QFETCH(bool, valid);
    QFETCH(int, address);
    QFETCH(int, baud);
    QJsonArray array {camera};
    const QJsonObject placeholder {{"camId", "0.0.0.0"}, {"name", "Camera"}, {"isUsb", false}};
    // The array is filled up to one item per slot. The placeholders must be acceptable themselves,
    // or the valid rows would fail because of them.
    while (array.size() < CameraListJson::SlotCount)
        array.append(placeholder);
    QList<CameraEntry> entries;
    // The defaults row shows that the base object passes, so a refusal comes from the one key a
    // row adds.
    QCOMPARE(CameraListJson::parseSaveArray(array, &entries), valid);
    if (!valid)
        return;
    QCOMPARE(entries[0].viscaTransport, ViscaTransportKind::Serial);
    QCOMPARE(entries[0].cameraId, QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(entries[0].serialAddress, address);
    QCOMPARE(entries[0].serialBaud, baud);

    // What the list reports is what saving it back needs.
    CameraFactory factory;
    std::unique_ptr<CameraWrapper> made(factory.createCamera(entries[0]));
    QJsonObject reply;
    // The list only borrows the camera; made keeps ownership.
    CameraListJson::addCameraSettings(&reply, {made.get()}, {});
    const QJsonObject listed = reply.value(QStringLiteral("camList")).toArray().first().toObject();
    QCOMPARE(listed.value(QStringLiteral("transport")).toString(), QStringLiteral("serial"));
    // The camera's own key would be /dev/ttyUSB0#7 in the second row. The list must show the bare
    // path, since a client sends this value back when it saves.
    QCOMPARE(listed.value(QStringLiteral("camId")).toString(), QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(listed.value(QStringLiteral("serialAddress")).toInt(), address);
    QCOMPARE(listed.value(QStringLiteral("serialBaud")).toInt(), baud);
}

// Runs on a QCoreApplication, so no display is needed. The moc include below is required because
// the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(TestSerialViscaCodec)
#include "tst_serialviscacodec.moc"
