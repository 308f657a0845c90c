/*
 * Checks a simulated VISCA camera at three levels. The packet assembler, command handler and HTTP
 * parser are called directly, with hand-picked bytes and times. CameraSimulator is driven over
 * loopback sockets, where ViscaLink and httpGet act as its clients. The simulator program is
 * started as a separate process and judged by its output, its replies and its exit code. QtTest
 * calls init before each data row and cleanup after it, so camera state, fault settings and
 * recorded packets do not carry over from one row to the next.
 */
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simcameramodel.h"
#include "tools/camsim/simhttprequestparser.h"
#include "tools/camsim/simpacketassembler.h"
#include "tools/camsim/simviscahandler.h"

#include <QElapsedTimer>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <memory>
#include <vector>

using Chunks = QList<QByteArray>;
using Packets = QList<QByteArray>;
using Counts = QList<int>;

namespace {
const QHostAddress SimAddress(QStringLiteral("127.0.0.2"));
// An upper bound, not a pause: the waits return as soon as their condition holds, so a large value
// costs time only when a test is about to fail.
constexpr int WaitMs = 10000;

// fromHex skips characters that are not hex digits, so the spaces in the literals are free
// grouping: "9041FF 9051FF" gives six bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Six bytes, which is why exchanges that expect this pair pass 6 as the reply length. A refused
// packet gets the four bytes of SyntaxError instead, with no acknowledgement before them.
const QByteArray AckAndCompletion = hex("9041FF 9051FF");
const QByteArray SyntaxError = hex("906002FF");

// A VISCA client on a real socket that keeps every byte and every read the camera sends.
class ViscaLink
{
public:
    // The lambda holds this, so the link must stay at one address while the socket lives;
    // connectLink hands it out in a unique_ptr for that reason.
    explicit ViscaLink(const CameraSimulator& sim)
    {
        // Connected before connectToHost so that no early data is missed. Each signal adds one
        // entry to chunks, which lets a test see where the reads were cut as well as what they add
        // up to.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] {
            chunks.append(socket.readAll());
            received += chunks.last();
        });
        socket.connectToHost(sim.address(), sim.viscaPort());
    }

    bool waitConnected()
    {
        // Runs the event loop while waiting, with QtTest's default timeout rather than WaitMs. A
        // camera in the same process needs that loop to accept the connection.
        return QTest::qWaitFor([this] { return socket.state() == QTcpSocket::ConnectedState; });
    }

    // Sends bytes and returns what arrived once at least replyLength bytes are in.
    QByteArray exchange(const QByteArray& bytes, int replyLength)
    {
        // Emptied before the write, so the result covers only what arrives from here on. Bytes
        // still on their way from an earlier packet would be counted towards this reply.
        received.clear();
        chunks.clear();
        socket.write(bytes);
        // The test is "at least", so the result can be longer than asked for if more bytes came in
        // the same read. A length of 0 is met at once. After a timeout the partial reply is still
        // returned, and the caller's comparison then shows what is missing.
        if (!QTest::qWaitFor([&] { return received.size() >= replyLength; }, WaitMs))
            qWarning("VISCA reply incomplete: %s", received.toHex(' ').constData());
        return received;
    }

    QTcpSocket socket;
    QByteArray received;
    QList<QByteArray> chunks;
};

// The reply frames in a stream, cut the way the app's reader does when bytes arrive in pieces.
QList<QByteArray> replyFrames(const QByteArray& stream)
{
    // For 00 90 41 FF 90 51 the result is the single frame 90 41 FF: the leading 00 is skipped,
    // and the tail without FF is left out until a later call sees the longer stream.
    QList<QByteArray> frames;
    QByteArray open;
    for (const char c : stream) {
        // The cast matters where char is signed: 0x90 would be negative there and never equal the
        // int 0x90. The check applies only between frames, so a 0x90 inside an open frame is kept
        // as data.
        if (open.isEmpty() && quint8(c) != 0x90)
            continue;
        open.append(c);
        if (quint8(c) == 0xFF) {
            frames.append(open);
            open.clear();
        }
    }
    return frames;
}

struct HttpResult
{
    // Stays 0 when no HTTP answer came, because the missing attribute converts to 0. No expected
    // status matches that, so a failed connection cannot pass as an answer.
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

HttpResult httpGet(const CameraSimulator& sim, const QString& target)
{
    // Declared before the reply so that it is destroyed after it. The manager is the reply's
    // parent, and the unique_ptr must delete the reply first to avoid a double delete.
    QNetworkAccessManager manager;
    // Keeps the request on loopback even where the system has a proxy configured.
    manager.setProxy(QNetworkProxy::NoProxy);
    // The target is filled in last, so a percent sign inside it cannot be taken for a placeholder
    // by a later arg call.
    const QUrl url(QStringLiteral("http://%1:%2%3").arg(sim.address().toString()).arg(sim.httpPort()).arg(target));
    std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(url)));
    QSignalSpy finished(reply.get(), &QNetworkReply::finished);
    // If the reply had already finished, the signal would be past and the spy would wait out the
    // full timeout for nothing.
    if (!reply->isFinished())
        finished.wait(WaitMs);
    HttpResult result;
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    result.body = reply->readAll();
    return result;
}

// Drives the socket-free handler with explicit times, so motion is exact and nothing waits.
struct Bench
{
    // Must stay above handler: members are built in order of declaration, and the handler is
    // constructed from this model. Both work on the same model, so a packet sent through one shows
    // up in the state read from the other.
    SimCameraModel model;
    SimViscaHandler handler {model};

    // The time is the test's own clock in milliseconds, starting at 0 and moved forward from
    // packet to packet. Passing the same time twice means no motion happens between the two
    // packets.
    QList<QByteArray> send(const char* packet, qint64 nowMs) { return handler.handle(hex(packet), nowMs); }
    SimCameraState at(qint64 nowMs) const { return model.state(nowMs); }
};
} // namespace

// A slot whose name ends in _data supplies the rows for the slot of the same name without the
// suffix. Column names and types there must match the QFETCH lines here.
class TestCameraSimulator : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes QtTest skip the test functions, so none of them runs without a valid
    // environment.
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void init();
    void cleanup();

    // Socket-free parts.
    void assemblerCutsPacketsFromAnyChunking_data();
    void assemblerCutsPacketsFromAnyChunking();
    void panTiltFollowElapsedTimeUntilStopped();
    void motionStopsAtTheMechanicalEnds_data();
    void motionStopsAtTheMechanicalEnds();
    void limitsBoundMovementUntilCleared();
    void presetsStoreRecallAndClear();
    void menuPresetTogglesTheOnScreenMenu();
    void httpParserReportsStatusAndBytesUsed_data();
    void httpParserReportsStatusAndBytesUsed();

    // Over real sockets.
    void commandsGetAckThenCompletion_data();
    void commandsGetAckThenCompletion();
    void inquiriesAnswerInTheDecoderForms_data();
    void inquiriesAnswerInTheDecoderForms();
    void movementAdvancesAndStops();
    void presetRecallReturnsToStoredPosition();
    void errorRepliesRejectEverything();
    void chosenPacketsAreRefused_data();
    void chosenPacketsAreRefused();
    void splitFramesArriveInPieces();
    void garbageComesBeforeEachFrame();
    void silentCameraNeverAnswers();
    void replyDelayHoldsRepliesBack();
    void oneMessageAtATimeAnswersInTurn();
    void dropConnectionsClosesEveryClient();
    void garbageFloodIsSurvived();
    void sendRawWritesBytesAsIs();
    void snapshotIsAJpegThatFollowsThePosition();
    void deviceConfigurationPageCarriesNameAndSerial();
    void httpFailures_data();
    void httpFailures();
    void malformedHttpRequestGets400();
    void eightCamerasShareAPortOnTheirOwnAddresses();
    void listenFailsWhenThePortIsTaken();
    void programServesViscaWhenHttpPortIsTaken();
    void programPrintsEachPacketItReceives();
    void programTakesTheFaultSwitches();

private:
    std::unique_ptr<ViscaLink> connectLink();

    // Lives for the whole run and, being declared first, outlives m_sim.
    TestEnvironment m_env;
    // Replaced for each row by init and null after cleanup. Tests that start the program or more
    // cameras close it first.
    std::unique_ptr<CameraSimulator> m_sim;
};

void TestCameraSimulator::init()
{
    m_sim = std::make_unique<CameraSimulator>();
    // Port 0 lets the system pick a free port, so parallel runs do not collide. Clients must read
    // the real numbers back from viscaPort and httpPort.
    QVERIFY(m_sim->listen(SimAddress, 0, 0));
}

// Runs after the test function has returned, so its local links and sockets are already gone when
// the camera is destroyed.
void TestCameraSimulator::cleanup() { m_sim.reset(); }

std::unique_ptr<ViscaLink> TestCameraSimulator::connectLink()
{
    // Taken before connecting so that growth can be seen: for a second client it is 1, and the
    // wait below ends when the count reaches 2.
    const int before = m_sim->connectionCount();
    auto link = std::make_unique<ViscaLink>(*m_sim);
    // The client side can report a connection while it still sits in the listen queue. Waiting for
    // the camera's own count makes sure it knows the client, which matters for sendRaw and
    // dropConnections. A null result is for the caller's QVERIFY.
    if (!link->waitConnected() || !QTest::qWaitFor([&] { return m_sim->connectionCount() > before; }, WaitMs))
        return nullptr;
    return link;
}

void TestCameraSimulator::assemblerCutsPacketsFromAnyChunking_data()
{
    QTest::addColumn<Chunks>("chunks");
    QTest::addColumn<Counts>("countsPerChunk");
    QTest::addColumn<Packets>("packets");

    // The middle column gives how many packets each chunk must release, so a packet that comes out
    // too early or too late fails even if the final list is right.
    QTest::newRow("two packets in one read")
        << Chunks {hex("81090447FF 81090448FF")} << Counts {2} << Packets {hex("81090447FF"), hex("81090448FF")};
    QTest::newRow("one packet over three reads")
        << Chunks {hex("8109"), hex("0447"), hex("FF")} << Counts {0, 0, 1} << Packets {hex("81090447FF")};
    // Outside a packet FF ends nothing, and 0x90, which opens a reply, is not taken as the header
    // of a command.
    QTest::newRow("bytes before a header are skipped")
        << Chunks {hex("00FF5590 81090612FF")} << Counts {1} << Packets {hex("81090612FF")};
    // 0x85 would pass as a header between packets. Here it must stay in the nine-byte packet
    // instead of starting a new one.
    QTest::newRow("8x inside a packet is data")
        << Chunks {hex("810104A1000000 85FF")} << Counts {1} << Packets {hex("810104A100000085FF")};
    // One header, fourteen data bytes and the FF make sixteen, the longest packet that must still
    // come through whole.
    const QByteArray longest = hex("81") + QByteArray(14, '\x01') + hex("FF");
    QTest::newRow("sixteen bytes are kept") << Chunks {longest} << Counts {1} << Packets {longest};
    // The first chunk is 21 bytes without an end. The FF that opens the second chunk belongs to
    // the dropped packet and must release nothing, so only the packet after it counts.
    QTest::newRow("over-long packet dropped, next one kept")
        << Chunks {hex("81") + QByteArray(20, '\x01'), hex("FF 81090447FF")} << Counts {0, 1}
        << Packets {hex("81090447FF")};
}

void TestCameraSimulator::assemblerCutsPacketsFromAnyChunking()
{
    QFETCH(Chunks, chunks);
    QFETCH(Counts, countsPerChunk);
    QFETCH(Packets, packets);

    // One assembler serves all chunks of a row, because the unfinished part of a packet has to
    // survive from one feed to the next.
    SimPacketAssembler assembler;
    Packets all;
    for (int i = 0; i < chunks.size(); ++i) {
        const Packets out = assembler.feed(chunks.at(i));
        QCOMPARE(out.size(), countsPerChunk.at(i));
        all += out;
    }
    QCOMPARE(all, packets);
    // Each row ends on a finished packet, so nothing may be left waiting for more bytes.
    QVERIFY(!assembler.packetOpen());
}

void TestCameraSimulator::panTiltFollowElapsedTimeUntilStopped()
{
    Bench bench;
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    QCOMPARE(bench.send("81 01 06 01 0A 05 02 01 FF", 0), (QList<QByteArray> {hex("9041FF"), hex("9051FF")}));
    // Speed 10 pan, 5 tilt: 600 and 250 units a second, right and up.
    QCOMPARE(bench.at(500).pan, 300);
    // Reading the state at a time does not advance the camera; motion is worked out from the time
    // of the last packet. One second at 250 units gives 250.
    QCOMPARE(bench.at(1000).tilt, 250);

    bench.send("81 01 06 01 0A 05 03 03 FF", 1000);
    // Eight seconds after the stop the position is still that of time 1000: 600 units a second for
    // one second. The stop must fix the position when it arrives, not when someone next asks.
    QCOMPARE(bench.at(9000).pan, 600);
    QCOMPARE(bench.at(9000).tilt, 250);

    bench.send("81 01 06 01 0A 05 01 02 FF", 9000); // left and down: through zero into two's complement
    // Two seconds at the same speeds give 600 - 1200 = -600 and 250 - 500 = -250. The raw field
    // holds 16 bits, so -600 reads as 0xFDA8, while panSigned gives it back with its sign.
    QCOMPARE(bench.at(11000).pan, 0xFFFF & -600);
    QCOMPARE(bench.at(11000).panSigned(), -600);
    QCOMPARE(bench.at(11000).tiltSigned(), -250);
}

void TestCameraSimulator::motionStopsAtTheMechanicalEnds_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("focus");

    // As signed values the ends are -2448 and -432 here and 2448 and 1296 in the next row: pan is
    // symmetric, while tilt reaches three times as far up as down.
    QTest::newRow("left and down") << hex("81 01 06 01 18 14 01 02 FF") << 0xF670 << 0xFE50 << 0 << 0x1000;
    QTest::newRow("right and up") << hex("81 01 06 01 18 14 02 01 FF") << 0x0990 << 0x0510 << 0 << 0x1000;
    QTest::newRow("zoom tele") << hex("81 01 04 07 27 FF") << 0 << 0 << 0x4000 << 0x1000;
    // Zoom starts at 0, which is already the wide end, so this row checks that driving against an
    // end neither goes below it nor wraps round.
    QTest::newRow("zoom wide") << hex("81 01 04 07 37 FF") << 0 << 0 << 0 << 0x1000;
    QTest::newRow("focus near") << hex("81 01 04 08 37 FF") << 0 << 0 << 0 << 0xC000;
    // Focus starts at 0x1000, the far end, so it may not move. The rows that leave focus alone
    // expect the same value.
    QTest::newRow("focus far") << hex("81 01 04 08 27 FF") << 0 << 0 << 0 << 0x1000;
}

void TestCameraSimulator::motionStopsAtTheMechanicalEnds()
{
    QFETCH(QByteArray, packet);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(int, zoom);
    QFETCH(int, focus);

    Bench bench;
    QCOMPARE(bench.handler.handle(packet, 0).size(), 2);
    // Ten minutes in a single step. At 1440 units a second pan needs under two seconds to reach
    // its end, so the huge overshoot must be cut off by the model itself and not by frequent
    // updates.
    const SimCameraState s = bench.at(600000);
    QCOMPARE(s.pan, pan);
    QCOMPARE(s.tilt, tilt);
    QCOMPARE(s.zoom, zoom);
    QCOMPARE(s.focus, focus);
}

void TestCameraSimulator::limitsBoundMovementUntilCleared()
{
    Bench bench;
    // Each coordinate is four bytes with one hex digit in the low half: 00 01 00 00 is 0x0100 and
    // 00 00 08 00 is 0x0080.
    bench.send("81 01 06 07 00 01 00 01 00 00 00 00 08 00 FF", 0); // up/right: pan 0x0100, tilt 0x0080
    bench.send("81 01 06 01 18 14 02 01 FF", 0);
    SimCameraState s = bench.at(60000);
    // A minute at full speed would be 86400 units, so both axes have long been held at the new
    // limits and not at the mechanical ends.
    QVERIFY(s.upRightLimitSet);
    QCOMPARE(s.panUpRightLimit, 0x0100);
    QCOMPARE(s.pan, 0x0100);
    QCOMPARE(s.tilt, 0x0080);

    // Cleared while still driving: it moves on from the limit, not from a jump.
    bench.send("81 01 06 07 01 01 07 0F 0F 0F 07 0F 0F 0F FF", 60000);
    // A tenth of a second at 1440 units a second is 144, so pan is 256 + 144 = 400. Counting the
    // minute spent against the limit as travel would send it straight to the mechanical end.
    QCOMPARE(bench.at(60100).pan, 0x0100 + 144);
    QCOMPARE(bench.at(120000).pan, 0x0990);
    QVERIFY(!bench.at(120000).upRightLimitSet);

    // Negative limits use the same digits in two's complement: 0F 0F 00 00 is 0xFF00, or -256, and
    // 0F 0F 08 00 is 0xFF80, or -128.
    bench.send("81 01 06 07 00 00 0F 0F 00 00 0F 0F 08 00 FF", 120000); // down/left: pan -256, tilt -128
    bench.send("81 01 06 01 18 14 01 02 FF", 120000);
    s = bench.at(240000);
    QCOMPARE(s.panSigned(), -256);
    QCOMPARE(s.tiltSigned(), -128);
}

void TestCameraSimulator::presetsStoreRecallAndClear()
{
    Bench bench;
    // Together with the zoom started at the same time and the stops at 1000, this leaves pan 600,
    // tilt 250 and zoom 0x2000, which is what preset 7 then stores.
    bench.send("81 01 06 01 0A 05 02 01 FF", 0);
    bench.send("81 01 04 07 27 FF", 0);
    bench.send("81 01 06 01 0A 05 03 03 FF", 1000);
    bench.send("81 01 04 07 00 FF", 1000);
    bench.send("81 01 04 3F 01 07 FF", 1000);
    QVERIFY(bench.model.hasPreset(7));

    bench.send("81 01 06 04 FF", 1000); // home leaves zoom alone
    // Home does not touch zoom, so it is driven back to wide separately. Otherwise the recall
    // could not prove that it restores zoom too.
    bench.send("81 01 04 07 37 FF", 1000);
    QCOMPARE(bench.at(10000).pan, 0);
    QCOMPARE(bench.at(10000).zoom, 0);

    bench.send("81 01 06 01 01 FF", 10000); // slowest recall: 100 units a second
    bench.send("81 01 04 3F 02 07 FF", 10000);
    // The recall began at 10000 from pan 0, so two seconds at 100 units a second give 200.
    // Reaching 600 takes six seconds, well before the check at 30000.
    QCOMPARE(bench.at(12000).pan, 200);
    SimCameraState s = bench.at(30000);
    QCOMPARE(s.pan, 600);
    QCOMPARE(s.tilt, 250);
    QCOMPARE(s.zoom, 0x2000);
    QCOMPARE(s.presetSpeed, 1);

    QCOMPARE(bench.send("81 01 04 3F 00 07 FF", 30000).size(), 2);
    // The move home puts the camera away from the stored position, so a recall that still used the
    // cleared preset would be visible as motion.
    bench.send("81 01 06 04 FF", 30000);
    bench.send("81 01 04 3F 02 07 FF", 40000);
    QCOMPARE(bench.at(50000).pan, 0);
    QVERIFY(!bench.model.hasPreset(7));
    // The handler is called directly because on a stream the first FF would end the packet. FF is
    // therefore no usable preset number and has to be refused.
    QCOMPARE(bench.send("81 01 04 3F 01 FF FF", 50000), QList<QByteArray> {SyntaxError});
}

void TestCameraSimulator::menuPresetTogglesTheOnScreenMenu()
{
    Bench bench;
    // Stored at pan 0 before driving off, so that a recall treated as an ordinary preset would
    // pull the camera back from 720.
    bench.send("81 01 04 3F 01 5F FF", 0);
    bench.send("81 01 06 01 18 14 02 01 FF", 0);
    bench.send("81 01 06 01 18 14 03 03 FF", 500);
    bench.send("81 01 04 3F 02 5F FF", 500);
    SimCameraState s = bench.at(5000);
    QVERIFY(s.osdMenuOpen);
    QCOMPARE(s.pan, 1440 / 2); // did not go back to the stored position

    bench.send("81 01 06 06 05 FF", 5000);
    bench.send("81 01 06 06 05 FF", 5000);
    // Two enters go two levels down, so the menu opens at level 0. Each enter needs a matching
    // back before the menu can close.
    QCOMPARE(bench.at(5000).osdMenuLevel, 2);
    // Two backs only undo the two enters and leave the menu open at its top level. The third one
    // closes it.
    for (int i = 0; i < 2; ++i)
        bench.send("81 01 06 06 04 FF", 5000);
    QVERIFY(bench.at(5000).osdMenuOpen);
    bench.send("81 01 06 06 04 FF", 5000);
    QVERIFY(!bench.at(5000).osdMenuOpen);
}

void TestCameraSimulator::httpParserReportsStatusAndBytesUsed_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("bytesUsed");
    QTest::addColumn<QByteArray>("target");

    using S = SimHttpRequestParser::Status;
    // The baseline for the rows below. Its full length is what the parser must report as used, so
    // a caller can cut exactly that much off its buffer.
    const QByteArray get = "GET /snapshot.jpg HTTP/1.1\r\nHost: cam\r\n\r\n";
    QTest::newRow("complete") << get << int(S::Complete) << get.size() << QByteArray("/snapshot.jpg");
    // Bytes after the blank line belong to the next request: they must be neither counted nor
    // allowed to change the result.
    QTest::newRow("second request left over") << get + "GET /x HTTP/1.1\r\n"
                                              << int(S::Complete) << get.size() << QByteArray("/snapshot.jpg");
    // Cutting two bytes removes the final blank line. The parser then reports 0 bytes used, so the
    // data stays in place until more arrives.
    QTest::newRow("headers not finished") << get.left(get.size() - 2) << int(S::Incomplete) << 0 << QByteArray();
    // The headers are complete but promise five body bytes where two are present, so the request
    // is not ready yet.
    QTest::newRow("body not finished") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nab")
                                       << int(S::Incomplete) << 0 << QByteArray();
    // 18 bytes of request line, 19 of header, 2 for the blank line and 2 of body make 41.
    QTest::newRow("body included") << QByteArray("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nab") << int(S::Complete)
                                   << 41 << QByteArray("/a");
    // Lines may end without a carriage return: 15 characters and two line feeds give 17.
    QTest::newRow("bare line feeds") << QByteArray("GET /b HTTP/1.0\n\n") << int(S::Complete) << 17 << QByteArray("/b");
    QTest::newRow("no version") << QByteArray("GET /\r\n\r\n") << int(S::Invalid) << 0 << QByteArray();
    QTest::newRow("header without colon")
        << QByteArray("GET / HTTP/1.1\r\nHost cam\r\n\r\n") << int(S::Invalid) << 0 << QByteArray();
    // The line never ends, so the answer has to be a refusal and not Incomplete, which would have
    // a caller collect data without limit.
    QTest::newRow("endless header line") << QByteArray("GET / HTTP/1.1\r\nX: ") + QByteArray(20000, 'a')
                                         << int(S::TooLarge) << 0 << QByteArray();
}

void TestCameraSimulator::httpParserReportsStatusAndBytesUsed()
{
    QFETCH(QByteArray, data);
    QFETCH(int, status);
    QFETCH(int, bytesUsed);
    QFETCH(QByteArray, target);

    // The parser keeps nothing between calls: it gets the whole buffer each time, and the target
    // stays empty unless the request is complete.
    const SimHttpRequestParser::Result result = SimHttpRequestParser::parse(data);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.bytesUsed, bytesUsed);
    QCOMPARE(result.request.target, target);
}

void TestCameraSimulator::commandsGetAckThenCompletion_data()
{
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("reply");

    // These packets share one expected reply, so the table holds only name and bytes and the loop
    // below adds the answer.
    const struct
    {
        const char* name;
        const char* packet;
    } commands[] = {
        {"pan/tilt drive", "81 01 06 01 18 00 01 03 FF"},
        {"pan/tilt stop", "81 01 06 01 0C 0A 03 03 FF"},
        {"preset recall speed", "81 01 06 01 18 FF"},
        {"home", "81 01 06 04 FF"},
        {"zoom tele", "81 01 04 07 27 FF"},
        {"zoom stop", "81 01 04 07 00 FF"},
        {"focus near", "81 01 04 08 30 FF"},
        {"auto focus off", "81 01 04 38 03 FF"},
        {"focus lock", "81 0A 04 68 02 FF"},
        {"preset store 255", "81 01 04 3F 01 00 FF"},
        {"preset recall", "81 01 04 3F 02 09 FF"},
        {"preset clear", "81 01 04 3F 00 04 FF"},
        {"menu toggle", "81 01 04 3F 02 5F FF"},
        {"iris", "81 01 04 4B 00 00 00 0C FF"},
        {"iris reset", "81 01 04 0B 00 FF"},
        {"shutter", "81 01 04 4A 00 00 01 01 FF"},
        {"bright up", "81 01 04 0D 02 FF"},
        {"bright direct", "81 01 04 4D 00 00 02 05 FF"},
        {"ae mode", "81 01 04 39 0B FF"},
        {"white balance", "81 01 04 35 10 FF"},
        {"one push", "81 01 04 10 05 FF"},
        {"luminance", "81 01 04 A1 00 00 00 09 FF"},
        {"contrast", "81 01 04 A2 00 00 00 0E FF"},
        {"hue", "81 01 04 4F 00 00 00 03 FF"},
        {"flip", "81 01 04 66 02 FF"},
        {"mirror", "81 01 04 61 03 FF"},
        {"motion sync", "81 0A 11 13 02 FF"},
        {"up/right limit", "81 01 06 07 00 01 00 09 09 00 00 05 01 00 FF"},
        {"clear down/left limit", "81 01 06 07 01 00 07 0F 0F 0F 07 0F 0F 0F FF"},
        {"menu enter", "81 01 06 06 05 FF"},
        {"menu back", "81 01 06 06 04 FF"},
        {"tally lamp on", "81 01 7E 01 0A 00 02 FF"},
        {"tally lamp off", "81 01 7E 01 0A 00 03 FF"},
    };
    // The pointers in the table outlive the loop as string literals, and the row copies the
    // decoded bytes.
    for (const auto& c : commands)
        QTest::newRow(c.name) << hex(c.packet) << AckAndCompletion;

    QTest::newRow("unknown") << hex("81 01 99 FF") << SyntaxError;
    // Direction bytes 01 to 03 are used elsewhere in the tests; 04 lies outside them. The speeds
    // are valid here, so the direction alone causes the refusal.
    QTest::newRow("bad pan direction") << hex("81 01 06 01 01 01 04 03 FF") << SyntaxError;
    QTest::newRow("preset speed zero") << hex("81 01 06 01 00 FF") << SyntaxError;
    QTest::newRow("unknown ae mode") << hex("81 01 04 39 05 FF") << SyntaxError;
    // The digit 19 has its high half set. Masking it to 9 would accept the packet silently, so the
    // whole packet must be refused.
    QTest::newRow("limit digit above 0F") << hex("81 01 06 07 00 01 00 19 09 00 00 05 01 00 FF") << SyntaxError;
    QTest::newRow("unknown inquiry") << hex("81 09 04 01 FF") << SyntaxError;
    QTest::newRow("bad tally lamp state") << hex("81 01 7E 01 0A 00 04 FF") << SyntaxError;
}

void TestCameraSimulator::commandsGetAckThenCompletion()
{
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, reply);

    const auto link = connectLink();
    QVERIFY(link);
    QCOMPARE(link->exchange(packet, reply.size()), reply);
    // Refused packets are recorded as well: the row's packet must be in the list whichever reply
    // it got.
    QCOMPARE(m_sim->receivedPackets(), Packets {packet});
}

void TestCameraSimulator::inquiriesAnswerInTheDecoderForms_data()
{
    QTest::addColumn<QByteArray>("setup");
    QTest::addColumn<QByteArray>("inquiry");
    QTest::addColumn<QByteArray>("reply");

    // An empty setup asks for the value a fresh camera starts with. Other rows first send one or
    // more commands and then read the result back.
    QTest::newRow("power") << QByteArray() << hex("81 09 04 00 FF") << hex("90 50 02 FF");
    QTest::newRow("zoom") << QByteArray() << hex("81 09 04 47 FF") << hex("90 50 00 00 00 00 FF");
    // The value is spread over four bytes, one hex digit each: 01 00 00 00 is 0x1000, the far end
    // of focus.
    QTest::newRow("focus") << QByteArray() << hex("81 09 04 48 FF") << hex("90 50 01 00 00 00 FF");
    QTest::newRow("auto focus on") << QByteArray() << hex("81 09 04 38 FF") << hex("90 50 02 FF");
    QTest::newRow("auto focus off") << hex("81 01 04 38 03 FF") << hex("81 09 04 38 FF") << hex("90 50 03 FF");
    QTest::newRow("shutter") << hex("81 01 04 4A 00 00 01 01 FF") << hex("81 09 04 4A FF")
                             << hex("90 50 00 00 01 01 FF");
    QTest::newRow("iris") << hex("81 01 04 4B 00 00 00 0C FF") << hex("81 09 04 4B FF") << hex("90 50 00 00 00 0C FF");
    // Set as two digits, 01 00, but answered as the single byte 0x10. The inquiry must not simply
    // echo the form of the command.
    QTest::newRow("bright direct") << hex("81 01 04 4D 00 00 01 00 FF") << hex("81 09 04 4D FF") << hex("90 50 10 FF");
    // Two setup packets: the first sets 0x11, and the step up after it must not go beyond that
    // value.
    QTest::newRow("bright up at the top")
        << hex("81 01 04 4D 00 00 01 01 FF 81 01 04 0D 02 FF") << hex("81 09 04 4D FF") << hex("90 50 11 FF");
    // One step down from the starting value 7. The next row steps up to 8 first, so that reset has
    // something to undo.
    QTest::newRow("bright down") << hex("81 01 04 0D 03 FF") << hex("81 09 04 4D FF") << hex("90 50 06 FF");
    QTest::newRow("bright reset") << hex("81 01 04 0D 02 FF 81 01 04 0D 00 FF") << hex("81 09 04 4D FF")
                                  << hex("90 50 07 FF");
    // Pan and tilt take four digit bytes each, which with 90 50 and FF makes eleven bytes.
    QTest::newRow("pan/tilt at rest") << QByteArray() << hex("81 09 06 12 FF")
                                      << hex("90 50 00 00 00 00 00 00 00 00 FF");
    QTest::newRow("luminance") << hex("81 01 04 A1 00 00 00 09 FF") << hex("81 09 04 A1 FF")
                               << hex("90 50 00 00 00 09 FF");
    QTest::newRow("contrast") << hex("81 01 04 A2 00 00 00 0E FF") << hex("81 09 04 A2 FF")
                              << hex("90 50 00 00 00 0E FF");
    QTest::newRow("hue") << hex("81 01 04 4F 00 00 00 03 FF") << hex("81 09 04 4F FF") << hex("90 50 00 00 00 03 FF");
    QTest::newRow("ae mode") << hex("81 01 04 39 0D FF") << hex("81 09 04 39 FF") << hex("90 50 0D FF");
    QTest::newRow("wb mode") << hex("81 01 04 35 05 FF") << hex("81 09 04 35 FF") << hex("90 50 05 FF");
}

void TestCameraSimulator::inquiriesAnswerInTheDecoderForms()
{
    QFETCH(QByteArray, setup);
    QFETCH(QByteArray, inquiry);
    QFETCH(QByteArray, reply);

    const auto link = connectLink();
    QVERIFY(link);
    // Setup packets go in one write, so several packets arrive in one read.
    const int setupPackets = setup.count('\xFF');
    // The number of FF bytes equals the number of packets, because FF appears there only as an
    // end. Two packets need twelve reply bytes; with no setup the expected length is 0 and the
    // exchange returns immediately.
    QCOMPARE(link->exchange(setup, setupPackets * AckAndCompletion.size()), AckAndCompletion.repeated(setupPackets));
    QCOMPARE(link->exchange(inquiry, reply.size()), reply);
}

void TestCameraSimulator::movementAdvancesAndStops()
{
    const auto link = connectLink();
    QVERIFY(link);
    QCOMPARE(link->exchange(hex("81 01 06 01 18 14 02 01 FF"), 6), AckAndCompletion);
    // Real time passes here, so only lower bounds are checked. Both are far from the mechanical
    // ends at 2448 and 1296, which leaves room to stop in between.
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().panSigned() > 200 && m_sim->state().tiltSigned() > 100, WaitMs);
    QCOMPARE(link->exchange(hex("81 01 06 01 18 14 03 03 FF"), 6), AckAndCompletion);

    // Stopped: the inquiry reports exactly what the camera holds from now on.
    const CameraSimulator::State stopped = m_sim->state();
    const QByteArray reply = link->exchange(hex("81 09 06 12 FF"), 11);
    // Comes before the loop because it leaves the test on a mismatch: indexes up to 9 are read
    // below.
    QCOMPARE(reply.size(), 11);
    int pan = 0;
    int tilt = 0;
    // Pan digits sit at bytes 2 to 5 and tilt digits at 6 to 9, highest first: 00 02 0D 0A builds
    // up to 0x02DA, or 730.
    for (int i = 0; i < 4; ++i) {
        pan = (pan << 4) | reply.at(2 + i);
        tilt = (tilt << 4) | reply.at(6 + i);
    }
    QCOMPARE(pan, stopped.pan);
    QCOMPARE(tilt, stopped.tilt);
    // The inquiry took some time, so an equal position shows that the camera really stands still.
    QCOMPARE(m_sim->state().pan, stopped.pan);
}

void TestCameraSimulator::presetRecallReturnsToStoredPosition()
{
    const auto link = connectLink();
    QVERIFY(link);
    link->exchange(hex("81 01 06 01 18 14 01 01 FF"), 6);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().panSigned() < -300, WaitMs);
    link->exchange(hex("81 01 06 01 18 14 03 03 FF"), 6);
    // Read after the stop has been answered, so it is the resting position that the store command
    // will save.
    const CameraSimulator::State stored = m_sim->state();
    QCOMPARE(link->exchange(hex("81 01 04 3F 01 03 FF"), 6), AckAndCompletion);
    QVERIFY(m_sim->hasPreset(3));

    link->exchange(hex("81 01 06 04 FF"), 6);
    // The camera has to be home before the recall. Otherwise its pan might still equal the stored
    // one and the later check would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->state().pan, 0, WaitMs);
    QCOMPARE(link->exchange(hex("81 01 04 3F 02 03 FF"), 6), AckAndCompletion);
    QTRY_COMPARE_WITH_TIMEOUT(m_sim->state().pan, stored.pan, WaitMs);
    QCOMPARE(m_sim->state().tilt, stored.tilt);
}

void TestCameraSimulator::errorRepliesRejectEverything()
{
    const auto link = connectLink();
    QVERIFY(link);
    // Takes effect on a connection that is already open, and switching it off below does so too.
    m_sim->setErrorReplies(true);
    QCOMPARE(link->exchange(hex("81 01 04 39 03 FF"), 4), SyntaxError);
    QCOMPARE(link->exchange(hex("81 09 04 39 FF"), 4), SyntaxError);
    // A command answered with an error must leave no trace, so the mode is still the starting
    // value.
    QCOMPARE(m_sim->state().aeMode, 0x00);

    m_sim->setErrorReplies(false);
    QCOMPARE(link->exchange(hex("81 09 04 39 FF"), 4), hex("90 50 00 FF"));
}

void TestCameraSimulator::chosenPacketsAreRefused_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QByteArray>("packet");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<bool>("executed");

    const QByteArray manual = hex("81 01 04 39 03 FF");
    // The fault column names the setter that chosenPacketsAreRefused calls. Executed tells whether
    // the camera's state must change.
    QTest::newRow("refused") << "refused" << manual << SyntaxError << false;
    QTest::newRow("not executable") << "unexecutable" << manual << hex("90 41 FF 90 61 41 FF") << false;
    QTest::newRow("ignored") << "ignored" << manual << QByteArray() << false;
    QTest::newRow("not executable, unacknowledged") << "unacknowledged" << manual << hex("90 61 41 FF") << false;
    QTest::newRow("another command passes") << "refused" << hex("81 01 04 39 0A FF") << AckAndCompletion << true;
    // Pan direction 03 means no pan movement, yet its speed byte is checked all the same. The last
    // row sends this same packet without strict speeds and expects it to work.
    QTest::newRow("strict, speed 00 on the still axis")
        << "strict" << hex("81 01 06 01 00 05 03 01 FF") << SyntaxError << false;
    QTest::newRow("strict, tilt speed above 17h")
        << "strict" << hex("81 01 06 01 05 18 03 01 FF") << SyntaxError << false;
    QTest::newRow("strict, speeds in range")
        << "strict" << hex("81 01 06 01 01 05 03 01 FF") << AckAndCompletion << true;
    QTest::newRow("lenient, speed 00") << QString() << hex("81 01 06 01 00 05 03 01 FF") << AckAndCompletion << true;
}

void TestCameraSimulator::chosenPacketsAreRefused()
{
    QFETCH(QString, fault);
    QFETCH(QByteArray, packet);
    QFETCH(QByteArray, reply);
    QFETCH(bool, executed);

    // Given without the closing FF, the same form the program's command line takes. Mode 0A is not
    // in this list, so the row with another command passes through.
    const QList<QByteArray> aeManual = {hex("81 01 04 39 03")};
    if (fault == QLatin1String("refused"))
        m_sim->setRefusedCommands(aeManual);
    else if (fault == QLatin1String("unexecutable"))
        m_sim->setUnexecutableCommands(aeManual);
    else if (fault == QLatin1String("ignored"))
        m_sim->setIgnoredPackets(aeManual);
    else if (fault == QLatin1String("unacknowledged"))
        m_sim->setUnacknowledgedErrors(aeManual);
    // Set on each row, to false for the others. An empty fault matches nothing above either and
    // leaves the camera without faults.
    m_sim->setStrictSpeeds(fault == QLatin1String("strict"));
    const auto link = connectLink();
    QVERIFY(link);
    const CameraSimulator::State before = m_sim->state();

    // The inquiry behind it shows where the packet's answer ends: nothing of an ignored one is queued.
    const QByteArray aeInquiry = hex("81 09 04 39 FF");
    // Packet and inquiry go out in one write. The inquiry's answer is four bytes long whatever the
    // mode is, so the total length is known in each row.
    const QByteArray got = link->exchange(packet + aeInquiry, reply.size() + 4);
    QCOMPARE(got.left(reply.size()).toHex(' '), reply.toHex(' '));
    if (executed) {
        // A mode changes at once, but the strict and lenient rows start a slow tilt, which needs
        // time before the position differs. Hence the repeated check on either value.
        QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().aeMode != before.aeMode || m_sim->state().tilt != before.tilt, WaitMs);
    } else {
        QCOMPARE(m_sim->state().aeMode, before.aeMode);
        QCOMPARE(m_sim->state().tilt, before.tilt);
    }
    // Ignored and refused packets are recorded too, in the order they arrived.
    QCOMPARE(m_sim->receivedPackets(), (Packets {packet, aeInquiry}));
}

void TestCameraSimulator::splitFramesArriveInPieces()
{
    const auto link = connectLink();
    QVERIFY(link);
    m_sim->setSplitFrames(true);
    m_sim->setSplitInterval(30);
    QCOMPARE(link->exchange(hex("81 01 04 39 03 FF"), 6), AckAndCompletion);
    const QByteArray reply = hex("90 50 00 00 00 08 FF");
    // exchange empties the list of reads, so the check below looks at the pieces of this
    // seven-byte reply alone and not at those of the command before it.
    QCOMPARE(link->exchange(hex("81 09 04 4B FF"), reply.size()), reply);

    // At least one read stopped inside a frame; the pieces still add up to the frames.
    const bool partialRead = std::any_of(link->chunks.cbegin(), link->chunks.cend(),
                                         [](const QByteArray& chunk) { return !chunk.endsWith('\xFF'); });
    // The number of reads in the message helps to tell pieces merged by the network stack from a
    // frame that was never split.
    QVERIFY2(partialRead, qPrintable(QString::number(link->chunks.size()) + QStringLiteral(" reads")));
}

void TestCameraSimulator::garbageComesBeforeEachFrame()
{
    const auto link = connectLink();
    QVERIFY(link);
    m_sim->setGarbage(true);
    // The true replies add up to 6 + 4 = 10 bytes, but garbage counts towards the length as well,
    // so this can return before the last frame is in. The next line waits for complete frames
    // instead.
    link->exchange(hex("81 01 04 39 03 FF 81 09 04 39 FF"), 10);
    QTRY_COMPARE_WITH_TIMEOUT(replyFrames(link->received).size(), 3, WaitMs);
    QCOMPARE(replyFrames(link->received), (QList<QByteArray> {hex("9041FF"), hex("9051FF"), hex("905003FF")}));
    // The garbage must not begin like a frame, and more than ten bytes in total shows that it was
    // really sent.
    QVERIFY(!link->received.startsWith('\x90'));
    QVERIFY(link->received.size() > 10);
}

void TestCameraSimulator::silentCameraNeverAnswers()
{
    const auto link = connectLink();
    QVERIFY(link);
    m_sim->setSilent(true);
    // Created before the write so that the signal cannot be missed. With no answer to wait for,
    // exchange would run into its timeout, so the packet is written directly.
    QSignalSpy received(m_sim.get(), &CameraSimulator::packetReceived);
    link->socket.write(hex("81 01 04 39 03 FF"));
    QVERIFY(received.wait(WaitMs));
    QCOMPARE(received.at(0).at(0).toByteArray(), hex("81 01 04 39 03 FF"));
    QCOMPARE(m_sim->state().aeMode, 0x03); // executed, only the answer is lost

    // The next answer is the first thing on the wire: nothing of the silent packet was queued.
    m_sim->setSilent(false);
    QCOMPARE(link->exchange(hex("81 09 04 39 FF"), 4), hex("90 50 03 FF"));
}

void TestCameraSimulator::replyDelayHoldsRepliesBack()
{
    const auto link = connectLink();
    QVERIFY(link);
    m_sim->setReplyDelay(400);
    QSignalSpy received(m_sim.get(), &CameraSimulator::packetReceived);
    link->socket.write(hex("81 09 04 47 FF"));
    QVERIFY(received.wait(WaitMs));
    // packetReceived is emitted on arrival, well inside the 400 ms, so nothing may have come back
    // yet. The next line then sees the same reply turn up late.
    QVERIFY(link->received.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(link->received, hex("90 50 00 00 00 00 FF"), WaitMs);
}

void TestCameraSimulator::oneMessageAtATimeAnswersInTurn()
{
    constexpr int DelayMs = 150;
    const auto link = connectLink();
    QVERIFY(link);
    m_sim->setSerial(true);
    m_sim->setReplyDelay(DelayMs);
    // Each waits its turn: nothing has been carried out when the last of them arrives.
    QSignalSpy executed(m_sim.get(), &CameraSimulator::packetExecuted);
    // -1 means the last packet was never seen, which keeps that failure apart from the expected 0.
    int executedOnArrival = -1;
    // Acts as the connection's context and is declared after the locals the lambda refers to. It
    // is destroyed before them, also when a failed check returns early, and the connection ends
    // with it.
    QObject watching;
    connect(m_sim.get(), &CameraSimulator::packetReceived, &watching, [&](const QByteArray& packet) {
        if (packet == hex("81 09 04 39 FF"))
            executedOnArrival = executed.count();
    });
    QElapsedTimer clock;
    clock.start();
    // Three messages at once: a command (acknowledgement and completion together) and two inquiries.
    link->socket.write(hex("81 01 04 39 03 FF 81 09 04 47 FF 81 09 04 39 FF"));
    QList<qint64> arrivals;
    // Frame 2 is the completion that comes together with its acknowledgement. Frames 3 and 4 are
    // the inquiries, so the three times should be near 150, 300 and 450 ms.
    for (int frames = 2; frames <= 4; ++frames) {
        QVERIFY(QTest::qWaitFor([&] { return replyFrames(link->received).size() >= frames; }, WaitMs));
        arrivals.append(clock.elapsed());
    }
    QCOMPARE(replyFrames(link->received),
             (Packets {hex("90 41 FF"), hex("90 51 FF"), hex("90 50 00 00 00 00 FF"), hex("90 50 03 FF")}));
    // The ten milliseconds leave room for a timer that fires slightly early.
    QVERIFY(arrivals.at(0) >= DelayMs - 10);
    QVERIFY2(arrivals.at(1) - arrivals.at(0) >= DelayMs - 10, qPrintable(QString::number(arrivals.at(1))));
    QVERIFY(arrivals.at(2) - arrivals.at(1) >= DelayMs - 10);
    QCOMPARE(executedOnArrival, 0);
    QCOMPARE(executed.count(), 3);
}

void TestCameraSimulator::dropConnectionsClosesEveryClient()
{
    const auto first = connectLink();
    const auto second = connectLink();
    QVERIFY(first && second);
    QCOMPARE(m_sim->connectionCount(), 2);

    QSignalSpy gone(m_sim.get(), &CameraSimulator::clientDisconnected);
    QSignalSpy firstClosed(&first->socket, &QTcpSocket::disconnected);
    QSignalSpy secondClosed(&second->socket, &QTcpSocket::disconnected);
    m_sim->dropConnections();
    // Both counts are checked without running the event loop, so the camera must forget its
    // clients inside the call. The clients themselves learn of it only through the loop, hence the
    // wait below.
    QCOMPARE(m_sim->connectionCount(), 0);
    QCOMPARE(gone.count(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(firstClosed.count() + secondClosed.count(), 2, WaitMs);

    // The camera still takes new clients.
    const auto again = connectLink();
    QVERIFY(again);
    QCOMPARE(again->exchange(hex("81 01 06 04 FF"), 6), AckAndCompletion);
}

void TestCameraSimulator::garbageFloodIsSurvived()
{
    const auto link = connectLink();
    QVERIFY(link);
    // Headers that never end, a megabyte of them, then noise that pushes out any open packet.
    QByteArray flood;
    // 262144 rounds of four bytes make one mebibyte, without a single FF.
    for (int i = 0; i < 1024 * 1024 / 4; ++i)
        flood += hex("81 01 00 42");
    // A header byte inside an open packet is plain data, so the inquiry behind the flood would be
    // swallowed if a packet were still open. This many filler bytes push any open packet past the
    // limit, and zeros start no new one.
    flood += QByteArray(SimPacketAssembler::MaxPacketLength, '\x00');
    link->socket.write(flood);
    QCOMPARE(link->exchange(hex("81 09 04 47 FF"), 7), hex("90 50 00 00 00 00 FF"));
    // None of the flood may count as a packet, although it holds many header bytes.
    QCOMPARE(m_sim->receivedPackets(), Packets {hex("81 09 04 47 FF")});
}

void TestCameraSimulator::sendRawWritesBytesAsIs()
{
    const auto link = connectLink();
    QVERIFY(link);
    // Garbage is on to show that it is not added here. The three bytes are an unfinished frame and
    // must arrive exactly as given, without any packet having asked for them.
    m_sim->setGarbage(true);
    m_sim->sendRaw(hex("00 90 41"));
    QTRY_COMPARE_WITH_TIMEOUT(link->received, hex("00 90 41"), WaitMs);
}

void TestCameraSimulator::snapshotIsAJpegThatFollowsThePosition()
{
    const HttpResult before = httpGet(*m_sim, QStringLiteral("/snapshot.jpg"));
    QCOMPARE(before.status, 200);
    QCOMPARE(before.contentType, QByteArray("image/jpeg"));
    // Data that is not a JPEG gives a null image, so the size check covers the decoding as well.
    const QImage atHome = QImage::fromData(before.body, "JPEG");
    QCOMPARE(atHome.size(), QSize(640, 360));

    const auto link = connectLink();
    QVERIFY(link);
    link->exchange(hex("81 01 06 01 18 14 02 03 FF"), 6);
    QTRY_VERIFY_WITH_TIMEOUT(m_sim->state().panSigned() > 300, WaitMs);
    link->exchange(hex("81 01 06 01 18 14 03 03 FF"), 6);

    // The query must not change which page is served, yet it is kept in the recorded request, as
    // the list at the end shows.
    const HttpResult after = httpGet(*m_sim, QStringLiteral("/snapshot.jpg?t=2"));
    const QImage panned = QImage::fromData(after.body, "JPEG");
    QCOMPARE(panned.size(), QSize(640, 360));
    QVERIFY(panned != atHome);
    QCOMPARE(m_sim->httpRequests(),
             (QStringList {QStringLiteral("/snapshot.jpg"), QStringLiteral("/snapshot.jpg?t=2")}));
}

void TestCameraSimulator::deviceConfigurationPageCarriesNameAndSerial()
{
    // The quotes inside the name test the page's own quoting: they must not break the line, and
    // the reader removes them along with the outer ones.
    m_sim->setDeviceName(QStringLiteral("Stage \"Left\""));
    m_sim->setSerialNumber(QStringLiteral("SN-0042"));
    QSignalSpy requested(m_sim.get(), &CameraSimulator::httpRequestReceived);
    const HttpResult page = httpGet(*m_sim, QStringLiteral("/cgi-bin/param.cgi?get_device_conf"));
    QCOMPARE(page.status, 200);
    QCOMPARE(requested.count(), 1);
    QCOMPARE(requested.at(0).at(0).toString(), QStringLiteral("/cgi-bin/param.cgi?get_device_conf"));

    // Read the way the app reads it: line 1 and line 6, the part after "=", quotes removed.
    const QList<QByteArray> lines = page.body.split('\n');
    QVERIFY(lines.size() >= 6);
    // value(1) gives an empty result for a line without "=", so a malformed page fails the
    // comparison instead of reading past the list.
    QCOMPARE(lines.at(0).split('=').value(1).replace('"', ""), QByteArray("Stage Left"));
    QCOMPARE(lines.at(5).split('=').value(1).replace('"', ""), QByteArray("SN-0042"));
}

void TestCameraSimulator::httpFailures_data()
{
    QTest::addColumn<int>("forced");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("status");

    // Forcing 200 is the normal setting and does not turn an unknown path into a success.
    QTest::newRow("unknown path") << 200 << QStringLiteral("/index.html") << 404;
    // The path alone is not enough: the device page depends on its query.
    QTest::newRow("param.cgi without the query") << 200 << QStringLiteral("/cgi-bin/param.cgi?other") << 404;
    QTest::newRow("forced 404 snapshot") << 404 << QStringLiteral("/snapshot.jpg") << 404;
    QTest::newRow("forced 500 snapshot") << 500 << QStringLiteral("/snapshot.jpg") << 500;
    QTest::newRow("forced 500 device page") << 500 << QStringLiteral("/cgi-bin/param.cgi?get_device_conf") << 500;
    QTest::newRow("forced 404 device page") << 404 << QStringLiteral("/cgi-bin/param.cgi?get_device_conf") << 404;
}

void TestCameraSimulator::httpFailures()
{
    QFETCH(int, forced);
    QFETCH(QString, target);
    QFETCH(int, status);

    m_sim->setHttpStatus(forced);
    QCOMPARE(httpGet(*m_sim, target).status, status);
}

void TestCameraSimulator::malformedHttpRequestGets400()
{
    // A plain socket is used because QNetworkAccessManager sends only well-formed requests.
    QTcpSocket socket;
    socket.connectToHost(m_sim->address(), m_sim->httpPort());
    QByteArray answer;
    connect(&socket, &QTcpSocket::readyRead, &socket, [&] { answer += socket.readAll(); });
    QSignalSpy closed(&socket, &QTcpSocket::disconnected);
    // Written before the connection is up: the socket keeps the bytes and sends them once
    // connected.
    socket.write("HELLO\r\n\r\n");
    QVERIFY(closed.wait(WaitMs));
    QVERIFY2(answer.startsWith("HTTP/1.1 400 "), answer.constData());
    QVERIFY(answer.contains("Connection: close\r\n"));
}

void TestCameraSimulator::eightCamerasShareAPortOnTheirOwnAddresses()
{
    // The numbers must be read before close. They are ports the system just found free, and close
    // releases them for the eight cameras.
    const quint16 viscaPort = m_sim->viscaPort();
    const quint16 httpPort = m_sim->httpPort();
    m_sim->close();

    std::vector<std::unique_ptr<CameraSimulator>> cameras;
    std::vector<std::unique_ptr<ViscaLink>> links;
    for (int i = 0; i < 8; ++i) {
        auto sim = std::make_unique<CameraSimulator>();
        QVERIFY(sim->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(2 + i)), viscaPort, httpPort));
        auto link = std::make_unique<ViscaLink>(*sim);
        QVERIFY(link->waitConnected());
        cameras.push_back(std::move(sim));
        links.push_back(std::move(link));
    }
    QCOMPARE(links[3]->exchange(hex("81 01 04 39 0A FF"), 6), AckAndCompletion);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(cameras[i]->connectionCount(), 1);
        QCOMPARE(links[i]->exchange(hex("81 09 04 39 FF"), 4), i == 3 ? hex("90 50 0A FF") : hex("90 50 00 FF"));
    }
    const HttpResult page = httpGet(*cameras[7], QStringLiteral("/cgi-bin/param.cgi?get_device_conf"));
    QVERIFY(page.body.startsWith("devname=\"CamSim 127.0.0.9\"\n"));
    QVERIFY(page.body.contains("\"CS7F000009\""));
}

void TestCameraSimulator::listenFailsWhenThePortIsTaken()
{
    LogCapture log;
    CameraSimulator second;
    QVERIFY(!second.listen(SimAddress, m_sim->viscaPort(), 0));
    // Here the VISCA port is free and only the HTTP port is taken. The call must fail as a whole,
    // and the next line checks that the VISCA side is not left listening.
    QVERIFY(!second.listen(SimAddress, 0, m_sim->httpPort()));
    QVERIFY(!second.isListening());
    QVERIFY(log.contains(QStringLiteral("cannot listen for VISCA")));
    QVERIFY(log.contains(QStringLiteral("cannot listen for HTTP")));
}

void TestCameraSimulator::programServesViscaWhenHttpPortIsTaken()
{
    m_sim->close();
    QTcpServer taken;
    // Occupies a port on the same address for the whole test, so the program is certain to find
    // its HTTP port in use.
    QVERIFY(taken.listen(SimAddress));
    QProcess program;
    program.start(QStringLiteral(CAMVELA_CAMSIM_PROGRAM),
                  {QStringLiteral("--address"), SimAddress.toString(), QStringLiteral("--visca-port"),
                   QStringLiteral("0"), QStringLiteral("--http-port"), QString::number(taken.serverPort())});
    QVERIFY(program.waitForStarted(WaitMs));
    QByteArray out;
    const QRegularExpression viscaLine(QStringLiteral("VISCA on [0-9.]+:(\\d+)"));
    QRegularExpressionMatch found;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            found = viscaLine.match(QString::fromLatin1(out));
            // Also ends when the program exits, so a failed start is reported at once instead of
            // after the full timeout.
            return found.hasMatch() || program.state() == QProcess::NotRunning;
        },
        WaitMs));
    QVERIFY2(found.hasMatch(), out.constData());
    const QByteArray err = program.readAllStandardError();
    QVERIFY2(err.contains("--http-port"), err.constData());
    // Unlike CameraSimulator::listen, the program carries on with VISCA alone, names the option on
    // its error output and says that HTTP is missing.
    QVERIFY(out.contains("HTTP  not served"));

    QTcpSocket visca;
    visca.connectToHost(SimAddress, quint16(found.captured(1).toUInt()));
    QVERIFY(visca.waitForConnected(WaitMs));
    visca.write(hex("81 09 04 39 FF"));
    QByteArray reply;
    QVERIFY(QTest::qWaitFor(
        [&] {
            reply += visca.readAll();
            return reply.size() >= 4;
        },
        WaitMs));
    QCOMPARE(reply, hex("90 50 00 FF"));
    // The program does not end by itself. Waiting after the kill makes sure it is gone before the
    // QProcess is destroyed.
    program.kill();
    program.waitForFinished(WaitMs);
}

// Starts the simulator program on SimAddress with every port chosen by the system, and the given
// switches; returns its VISCA port once it says it, 0 when it did not. Its output so far goes to out.
static quint16 startProgram(QProcess* program, QByteArray* out, const QStringList& switches)
{
    program->start(QStringLiteral(CAMVELA_CAMSIM_PROGRAM),
                   QStringList {QStringLiteral("--address"), SimAddress.toString(), QStringLiteral("--visca-port"),
                                QStringLiteral("0"), QStringLiteral("--http-port"), QStringLiteral("0"),
                                QStringLiteral("--rtsp-port"), QStringLiteral("0")}
                       + switches);
    if (!program->waitForStarted(WaitMs))
        return 0;
    const QRegularExpression viscaLine(QStringLiteral("VISCA on [0-9.]+:(\\d+)"));
    QRegularExpressionMatch found;
    QTest::qWaitFor(
        [&] {
            *out += program->readAllStandardOutput();
            // Matched against the whole output so far, because the line may arrive in several
            // reads. The text also stays in out, where callers go on appending to it.
            found = viscaLine.match(QString::fromLatin1(*out));
            return found.hasMatch() || program->state() == QProcess::NotRunning;
        },
        WaitMs);
    return found.hasMatch() ? quint16(found.captured(1).toUInt()) : 0;
}

void TestCameraSimulator::programPrintsEachPacketItReceives()
{
    m_sim->close();
    QProcess program;
    QByteArray out;
    const quint16 viscaPort = startProgram(&program, &out, {QStringLiteral("--print-packets")});
    QVERIFY2(viscaPort != 0, out.constData());

    QTcpSocket visca;
    visca.connectToHost(SimAddress, viscaPort);
    QVERIFY(visca.waitForConnected(WaitMs));
    // Two packets in one write, the second cut in two: each is printed whole, in order.
    visca.write(hex("81 01 06 01 05 06 02 03 FF 81 01 04"));
    // Sends the first part now instead of when the event loop next runs.
    visca.flush();
    // A reply to the first packet shows that the program has read the first piece. Without this
    // wait both writes could arrive in one read and the second packet would not be cut.
    QVERIFY(QTest::qWaitFor([&] { return visca.bytesAvailable() > 0; }, WaitMs));
    visca.write(hex("07 02 FF"));
    const QByteArray expected = "VISCA 81 01 06 01 05 06 02 03 ff\nVISCA 81 01 04 07 02 ff\n";
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.contains(expected);
        },
        WaitMs));
    // With the leading line break this counts lines that start a packet print. Exactly two means
    // the cut packet was not printed in parts as well.
    QCOMPARE(out.count("\nVISCA "), 2);
    program.kill();
    program.waitForFinished(WaitMs);
}

void TestCameraSimulator::programTakesTheFaultSwitches()
{
    m_sim->close();
    QProcess program;
    QByteArray out;
    const quint16 viscaPort
        = startProgram(&program, &out,
                       {QStringLiteral("--one-at-a-time"), QStringLiteral("--reply-delay"), QStringLiteral("100"),
                        QStringLiteral("--unacknowledged-error"), QStringLiteral("8101043903")});
    // Zero stands for a program that did not start, stopped, or never named its port; its output
    // so far is shown as the reason.
    QVERIFY2(viscaPort != 0, out.constData());

    QTcpSocket visca;
    visca.connectToHost(SimAddress, viscaPort);
    QVERIFY(visca.waitForConnected(WaitMs));
    QElapsedTimer clock;
    clock.start();
    visca.write(hex("81 01 04 39 03 FF 81 09 04 39 FF"));
    QByteArray replies;
    QVERIFY(QTest::qWaitFor(
        [&] {
            replies += visca.readAll();
            // Four bytes of refusal and four of the inquiry's answer.
            return replies.size() >= 8;
        },
        WaitMs));
    // Refused without an acknowledgement, the mode unchanged, the two answers one delay apart.
    QCOMPARE(replies.toHex(' '), hex("90 61 41 FF 90 50 00 FF").toHex(' '));
    // With one message at a time the second delay starts only after the first answer, so both
    // together need about 200 ms. Delays running side by side would finish after about 100.
    QVERIFY(clock.elapsed() >= 2 * 100 - 10);
    program.kill();
    program.waitForFinished(WaitMs);

    // A bad value is refused before anything listens.
    QProcess bad;
    bad.start(QStringLiteral(CAMVELA_CAMSIM_PROGRAM), {QStringLiteral("--reply-delay"), QStringLiteral("soon")});
    QVERIFY(bad.waitForFinished(WaitMs));
    // The word is not a number of milliseconds, so the program has to end by itself with code 2.
    // One that went on to listen would run into the wait above.
    QCOMPARE(bad.exitCode(), 2);
}

// Runs without a GUI application, so no display is needed; QImage works without one. The moc file
// is included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestCameraSimulator)
#include "tst_camerasimulator.moc"
