/*
 * Runs factory-built IPCameras and the serial transport against a simulated chain behind a
 * pseudo-terminal, reached through a link in a temporary directory made for each test. Cameras
 * made with the same link share one line object, so addressing, separate status, queueing and
 * renumbering can be checked from the simulator's single packet log. The simulator must be open
 * before a camera connects; the tests of a lost line destroy it and open another at the same link.
 * The last test runs the simulator as a separate program and reads the packets it prints.
 */
#include "camera/camerafactory.h"
#include "camera/cameratimings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/serialviscacodec.h"
#include "camera/visca/serialviscaline.h"
#include "camera/visca/serialviscatransport.h"
#include "control/camerawatcher.h"
#include "tests/camera/viscacommandtable.h"
#include "tools/camsim/simserialpty.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using Bytes = QList<QByteArray>;

namespace {
constexpr int WaitMs = 30000;

// Commands (not inquiries, not broadcasts) the chain received for camera `address`.
Bytes commandsFor(const SimSerialPty& line, int address)
{
    Bytes commands;
    for (const QByteArray& packet : line.receivedPackets()) {
        // The first byte is 0x80 plus the address, 0x82 for camera 2, while a broadcast starts
        // with 0x88 and so matches no address from 1 to 7. Without the cast, a signed char would
        // turn 0x82 into -126 and nothing would match.
        if (quint8(packet.at(0)) == 0x80 + address && packet.size() > 1 && packet.at(1) != 0x09)
            commands.append(packet);
    }
    return commands;
}

// Compares whole packets, address byte included, so the same command to another camera is not
// counted.
int count(const Bytes& packets, const QByteArray& packet)
{
    return int(std::count(packets.begin(), packets.end(), packet));
}

} // namespace

// Cameras daisy-chained on a serial line, over a pseudo-terminal with the simulated chain behind it.
class TestSerialVisca : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void goldenCommandsCarryTheAddress_data();
    void goldenCommandsCarryTheAddress();
    void twoCamerasShareOneLineWithTheirOwnStatus();
    void lineWaitsForTheAnswerAndStopsGoFirst();
    void cameraBeyondTheChainJoinsAfterANetworkChange();
    void pulledLineComesBack();
    void lineReopensByItselfWhileWanted();
    void simulatorProgramServesAChain();

private:
    std::unique_ptr<IPCamera> makeCamera(int address, const CameraTimings& timings = CameraTimings::fast());
    // Opens the camera and waits for it.
    static bool connectNow(IPCamera& camera);

    // Owns the directory the link lives in; resetting it removes the directory from disk.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Serves both as the place where the simulator offers its terminal and as the device path of
    // each camera, which is how the two meet.
    QString m_link;
};

// QTest calls this before each test function and again for each data row, so no run meets a link
// left by another.
void TestSerialVisca::init()
{
    // The failure test reads a CameraError back from a QSignalSpy, which can store only argument
    // types known to the metatype system. Registering again for a later test does no harm.
    qRegisterMetaType<CameraError>();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_link = m_dir->filePath(QStringLiteral("camline"));
}

void TestSerialVisca::cleanup() { m_dir.reset(); }

// Goes through CameraFactory, so the path from a stored entry to a serial transport is tested too.
// The factory is local and gone on return, so the camera has to work without it. Were the result
// not an IPCamera, the cast would make the returned pointer null.
std::unique_ptr<IPCamera> TestSerialVisca::makeCamera(int address, const CameraTimings& timings)
{
    CameraEntry entry;
    entry.cameraId = m_link;
    entry.cameraName = QStringLiteral("Cam %1").arg(address);
    entry.viscaTransport = ViscaTransportKind::Serial;
    entry.serialAddress = address;
    entry.serialBaud = 38400;
    CameraFactory factory(nullptr, IPCamera::Ports {}, timings);
    return std::unique_ptr<IPCamera>(qobject_cast<IPCamera*>(factory.createCamera(entry)));
}

bool TestSerialVisca::connectNow(IPCamera& camera)
{
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    camera.connectCamera();
    // The signal may already have come during connectCamera, which wait() would miss, so the count
    // is looked at first. The result is false once WaitMs passes without a connection.
    return connected.count() == 1 || connected.wait(WaitMs);
}

void TestSerialVisca::goldenCommandsCarryTheAddress_data()
{
    QTest::addColumn<int>("address");
    // The lowest and the highest address a VISCA chain can have.
    QTest::newRow("address 1") << 1;
    QTest::newRow("address 7") << 7;
}

void TestSerialVisca::goldenCommandsCarryTheAddress()
{
    QFETCH(int, address);
    // Seven cameras in both rows: address 7 has to exist, and for address 1 there are six others
    // that a misaddressed packet could reach.
    SimSerialPty sim(7);
    QVERIFY2(sim.open(m_link), qPrintable(sim.errorString()));
    std::unique_ptr<IPCamera> camera = makeCamera(address);
    QVERIFY(connectNow(*camera));

    // Removes the opening broadcasts, whose first byte 0x88 would fail the check at the end that
    // looks at each logged packet, inquiries included.
    sim.clearReceived();
    Bytes expected;
    // Each once the one before has arrived: drives of one axis waiting together would rightly coalesce.
    for (const ViscaCommandCase& c : viscaCommandCases()) {
        c.call(*camera);
        QByteArray packet = c.packet;
        // The table is shared with the UDP test, so the address byte is rewritten for this row, to
        // 0x87 for address 7. The remaining bytes must match as they stand.
        packet[0] = char(0x80 + address);
        expected.append(packet);
        QTRY_VERIFY_WITH_TIMEOUT(commandsFor(sim, address).size() >= expected.size(), WaitMs);
    }
    QCOMPARE(commandsFor(sim, address), expected);
    // Nothing went to another address.
    for (const QByteArray& packet : sim.receivedPackets())
        QCOMPARE(int(quint8(packet.at(0))), 0x80 + address);
}

void TestSerialVisca::twoCamerasShareOneLineWithTheirOwnStatus()
{
    SimSerialPty sim(2);
    QVERIFY(sim.open(m_link));
    std::unique_ptr<IPCamera> first = makeCamera(1);
    std::unique_ptr<IPCamera> second = makeCamera(2);
    // Both entries hold the same device path as cameraId, so the id of a serial camera has to be
    // made from more than that.
    QVERIFY(first->getCameraId() != second->getCameraId());
    QVERIFY(!first->capabilities().snapshots);
    QVERIFY(connectNow(*first));
    QVERIFY(connectNow(*second));

    // One line: numbered and cleared once, before anything addressed.
    const Bytes opening = sim.receivedPackets().mid(0, 2);
    QCOMPARE(opening, (Bytes {SerialViscaCodec::addressSet(), SerialViscaCodec::ifClearAll()}));
    QCOMPARE(count(sim.receivedPackets(), SerialViscaCodec::addressSet()), 1);
    auto* line = qobject_cast<SerialViscaTransport*>(first->transport())->line();
    // Equal pointers show that the two transports use one line object, not merely the same device.
    QCOMPARE(qobject_cast<SerialViscaTransport*>(second->transport())->line(), line);
    QCOMPARE(line->chainLength(), 2);

    // Values of one reply shape, different per camera, so a reply routed to the wrong one shows.
    first->send(CameraCommand::setLuminance(3));
    first->send(CameraCommand::setWbMode(3));
    // This drive and the zoom below keep running while the status polls go on, which takes pan on
    // camera 1 and zoom on camera 2 away from 0 for the checks at the end.
    first->send(CameraCommand::moveLeftOnce(10, 0));
    second->send(CameraCommand::setLuminance(11));
    second->send(CameraCommand::setWbMode(4));
    second->send(CameraCommand::zoomInOnce(7));
    QTRY_VERIFY_WITH_TIMEOUT(sim.state(1).wbMode == 0x03 && sim.state(2).wbMode == 0x05, WaitMs);
    QSignalSpy firstCycles(first.get(), &CameraWrapper::clientReadOneCycle);
    QSignalSpy secondCycles(second.get(), &CameraWrapper::clientReadOneCycle);
    // Two cycles per camera, since the first to end may have begun before the settings arrived and
    // could still carry old values.
    QTRY_VERIFY_WITH_TIMEOUT(firstCycles.count() >= 2 && secondCycles.count() >= 2, WaitMs);
    first->send(CameraCommand::stopMoving(10, 10));
    second->send(CameraCommand::stopZooming());

    QCOMPARE(first->status().luminance, std::optional<quint8>(3));
    QCOMPARE(second->status().luminance, std::optional<quint8>(11));
    QCOMPARE(first->status().wbMode, std::optional<quint8>(0x03));
    QCOMPARE(second->status().wbMode, std::optional<quint8>(0x05));
    // Only the first pans, only the second zooms.
    QVERIFY(sim.state(1).pan != 0);
    QCOMPARE(sim.state(2).pan, 0);
    QCOMPARE(sim.state(1).zoom, 0);
    QVERIFY(sim.state(2).zoom != 0);
    QVERIFY(first->isResponding());
    QVERIFY(second->isResponding());
}

void TestSerialVisca::lineWaitsForTheAnswerAndStopsGoFirst()
{
    SimSerialPty sim(2);
    QVERIFY(sim.open(m_link));
    // No status poll in the way: only the messages sent here travel.
    CameraTimings quiet = CameraTimings::fast();
    // An hour, far longer than the test may run, so no further poll comes due after the one made
    // on connecting.
    quiet.pollIntervalMs = 3600000;
    std::unique_ptr<IPCamera> first = makeCamera(1, quiet);
    std::unique_ptr<IPCamera> second = makeCamera(2, quiet);
    QVERIFY(connectNow(*first));
    QVERIFY(connectNow(*second));
    // Start-up inquiries may still be travelling after the connect. Both cameras awaiting
    // DIRECT_COMMAND is taken as the sign that they are over, so the log cleared below stays free
    // of them.
    QTRY_VERIFY_WITH_TIMEOUT(first->getAwaitedType() == DIRECT_COMMAND && second->getAwaitedType() == DIRECT_COMMAND,
                             WaitMs);

    // The second camera never answers its zoom, so that message holds the line until its time-out.
    sim.chain().handler(2)->setIgnored({QByteArray::fromHex("81010407")});
    sim.clearReceived();
    second->send(CameraCommand::zoomInOnce(3));
    // Once the zoom has reached the chain the line is occupied, so the three commands that follow
    // have to queue. Sent earlier, the first drive might go straight out.
    QTRY_COMPARE_WITH_TIMEOUT(commandsFor(sim, 2).size(), 1, WaitMs);

    // Meanwhile the first camera's drives give way to the stop that ends them.
    first->send(CameraCommand::moveLeftOnce(5, 0));
    first->send(CameraCommand::moveRightOnce(5, 0));
    first->send(CameraCommand::stopMoving(5, 5));
    // Neither drive has left yet, so the stop can replace both and one command remains out of
    // three. Had a drive gone out, the log would hold more than the stop and pan would have left
    // 0.
    QCOMPARE(first->commandsOutstanding(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(commandsFor(sim, 1).size(), 1, WaitMs);
    QByteArray stop = ViscaCommands::stopMoving(5, 5);
    stop[0] = char(0x81);
    QCOMPARE(commandsFor(sim, 1), Bytes {stop});
    QCOMPARE(sim.state(1).pan, 0);
}

void TestSerialVisca::cameraBeyondTheChainJoinsAfterANetworkChange()
{
    SimSerialPty sim(2);
    QVERIFY(sim.open(m_link));
    std::unique_ptr<IPCamera> first = makeCamera(1);
    std::unique_ptr<IPCamera> third = makeCamera(3);
    QVERIFY(connectNow(*first));

    QSignalSpy failed(third.get(), &CameraWrapper::clientFailed);
    third->connectCamera();
    // The chain has two cameras, so nobody holds address 3. The attempt must end in a link error
    // that names the line, while the line itself stays in use by the first camera.
    QVERIFY(failed.count() == 1 || failed.wait(WaitMs));
    const CameraError error = failed.first().first().value<CameraError>();
    QCOMPARE(error.kind, CameraError::Kind::Link);
    QVERIFY2(error.text.contains(QStringLiteral("not on the line")) && error.text.contains(m_link),
             qPrintable(error.text));
    QVERIFY(!third->isLinkOpen());
    // Messages name the line and the place on it, not a network port.
    QCOMPARE(third->whereReached(CameraError::Kind::Link), m_link + QStringLiteral(", address 3"));

    // A third camera joins; the chain says so and is numbered again.
    sim.clearReceived();
    sim.changeChain(3);
    QTRY_COMPARE_WITH_TIMEOUT(count(sim.receivedPackets(), SerialViscaCodec::addressSet()), 1, WaitMs);
    auto* line = qobject_cast<SerialViscaTransport*>(first->transport())->line();
    // The broadcast reaches the chain before its answer gets back. The third camera may connect
    // only when the line knows the new length, or address 3 would still count as missing.
    QTRY_COMPARE_WITH_TIMEOUT(line->chainLength(), 3, WaitMs);
    QVERIFY(connectNow(*third));
    third->send(CameraCommand::moveHome());
    first->send(CameraCommand::moveHome());
    // Camera 3 is now reachable, and camera 1 still is after the renumbering, without having been
    // connected again by the test.
    QTRY_VERIFY_WITH_TIMEOUT(commandsFor(sim, 3).size() == 1 && commandsFor(sim, 1).size() == 1, WaitMs);
    QVERIFY(first->isLinkOpen());
}

void TestSerialVisca::pulledLineComesBack()
{
    // Held by pointer because destroying the simulator plays the part of pulling the cable.
    auto sim = std::make_unique<SimSerialPty>(1);
    QVERIFY(sim->open(m_link));
    std::unique_ptr<IPCamera> camera = makeCamera(1);
    CameraWatcher watcher(CameraTimings::fast());
    // The watcher makes the connection, and later the reconnection; the test itself never calls
    // connectCamera.
    watcher.watch(camera.get());
    QTRY_COMPARE_WITH_TIMEOUT(watcher.state(camera.get()), CameraWatcher::State::Connected, WaitMs);

    QSignalSpy disconnected(camera.get(), &CameraWrapper::clientDisconnected);
    sim.reset();
    QVERIFY(disconnected.count() >= 1 || disconnected.wait(WaitMs));
    // Checked without a further wait: by the time the disconnect has been seen, the watcher must
    // already have moved on to reconnecting.
    QCOMPARE(watcher.state(camera.get()), CameraWatcher::State::Reconnecting);
    QVERIFY(!camera->isLinkOpen());

    // Plugged back: a new terminal at the same link, numbered and cleared again.
    sim = std::make_unique<SimSerialPty>(1);
    QVERIFY(sim->open(m_link));
    QTRY_COMPARE_WITH_TIMEOUT(watcher.state(camera.get()), CameraWatcher::State::Connected, WaitMs);
    // The new simulator starts with an empty log, so its first two packets show that the reopened
    // line numbers and clears the chain before anything else.
    QCOMPARE(sim->receivedPackets().mid(0, 2),
             (Bytes {SerialViscaCodec::addressSet(), SerialViscaCodec::ifClearAll()}));
    camera->setLightPolling(false);
    camera->send(CameraCommand::moveHome());
    QTRY_COMPARE_WITH_TIMEOUT(commandsFor(*sim, 1).size(), 1, WaitMs);
    watcher.unwatch(camera.get());
}

void TestSerialVisca::lineReopensByItselfWhileWanted()
{
    auto sim = std::make_unique<SimSerialPty>(1);
    QVERIFY(sim->open(m_link));
    // A bare transport, with neither camera nor watcher, so that a reopening can come only from
    // the line.
    SerialViscaTransport transport(m_link, 1, 9600, CameraTimings::fast());
    QSignalSpy opened(&transport, &ViscaTransport::opened);
    QSignalSpy closed(&transport, &ViscaTransport::closed);
    transport.open();
    // Waits without looking at the count first, so opened has to be emitted from the event loop
    // after open() returns, not inside it.
    QVERIFY(opened.wait(WaitMs));

    sim.reset();
    QVERIFY(closed.count() == 1 || closed.wait(WaitMs));
    QCOMPARE(transport.line()->state(), SerialViscaLine::State::Waiting);
    // Nobody asks again: the line keeps trying, with growing delays, until the device is back.
    sim = std::make_unique<SimSerialPty>(1);
    QVERIFY(sim->open(m_link));
    QVERIFY(opened.wait(WaitMs));
    // One signal for the first opening and one for the return, so retries that failed in between
    // must not have reported an opening.
    QCOMPARE(opened.count(), 2);
    QVERIFY(transport.isOpen());
    QCOMPARE(transport.line()->state(), SerialViscaLine::State::Open);

    // Once no camera wants it, a lost line stays closed.
    transport.close();
    sim.reset();
    // The same loss led to Waiting earlier; what differs is the close() before it, after which the
    // line must settle in Closed and not keep trying.
    QTRY_COMPARE_WITH_TIMEOUT(transport.line()->state(), SerialViscaLine::State::Closed, WaitMs);
}

void TestSerialVisca::simulatorProgramServesAChain()
{
    QProcess sim;
    // The macro has to come from the build as a string literal, because QStringLiteral accepts
    // nothing else.
    sim.setProgram(QStringLiteral(CAMVELA_CAMSIM_PROGRAM));
    sim.setArguments({QStringLiteral("--serial-pty"), m_link, QStringLiteral("--chain"), QStringLiteral("2"),
                      QStringLiteral("--print-packets")});
    sim.start();
    QVERIFY(sim.waitForStarted(WaitMs));
    // Read into one buffer: a wait looks at its condition once more after it holds.
    QByteArray printed;
    // The program prints this once its chain is being served; connecting before that could find no
    // terminal at the link.
    QTRY_VERIFY_WITH_TIMEOUT((printed += sim.readAllStandardOutput()).contains("2 camera(s) on the serial line"),
                             WaitMs);

    std::unique_ptr<IPCamera> second = makeCamera(2);
    QVERIFY(connectNow(*second));
    second->send(CameraCommand::moveHome());
    QTRY_VERIFY_WITH_TIMEOUT((printed += sim.readAllStandardOutput()).contains("VISCA 82 01 06 04 ff"), WaitMs);
    // The home command for camera 2 was the last to be printed, so the opening broadcasts are
    // already in the buffer and need no wait. Matching them as one string also proves that no
    // other packet came between the two.
    QVERIFY(printed.contains("VISCA 88 30 01 ff\nVISCA 88 01 00 01 ff\n"));
    // The camera goes first, so it is not left trying to reopen a line whose program has ended.
    second.reset();

    sim.terminate();
    QVERIFY(sim.waitForFinished(WaitMs));
}

QTEST_GUILESS_MAIN(TestSerialVisca)
#include "tst_serialvisca.moc"
