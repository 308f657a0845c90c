/*
 * Drives IPCamera over UDP against an in-process CameraSimulator on loopback addresses and
 * compares what the two sides saw. One test builds cameras from stored entries through
 * CameraFactory and reads the transport and entry back without connecting. The other connects,
 * sends settings, waits for poll cycles to report them, then issues the shared command table and
 * compares it with the simulator's packet log. The simulator is set to drop and duplicate
 * datagrams before the camera connects, so the opening exchange has to cope with that as well.
 */
#include "camera/camerafactory.h"
#include "camera/cameratimings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/udpviscatransport.h"
#include "tests/camera/viscacommandtable.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simudpserver.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using Framing = UdpViscaTransport::Framing;
using Bytes = QList<QByteArray>;

// QTest data columns store their values by metatype, so both types must be declared before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(UdpViscaTransport::Framing)
Q_DECLARE_METATYPE(CameraEntry)

namespace {
// A ceiling, not a delay: a wait ends as soon as its condition holds, so the large value costs
// time only when a test fails.
constexpr int WaitMs = 30000;

Bytes commandsRun(const CameraSimulator& sim)
{
    // The second byte of a VISCA inquiry is 0x09, so the polls that run alongside drop out: 81 09
    // 04 47 FF is skipped, 81 01 06 04 FF is kept. The size check comes first to keep at(1) in
    // range.
    Bytes commands;
    for (const QByteArray& packet : sim.receivedPackets()) {
        if (packet.size() > 1 && packet.at(1) != 0x09)
            commands.append(packet);
    }
    return commands;
}
} // namespace

// An IP camera whose VISCA goes over UDP polls, decodes and commands exactly as over TCP, also
// when datagrams are lost and replies come twice.
class TestIpCameraUdp : public QObject
{
    Q_OBJECT

private slots:
    void factoryBuildsTheStoredTransport_data();
    void factoryBuildsTheStoredTransport();
    void behavesAsOverTcp_data();
    void behavesAsOverTcp();
};

void TestIpCameraUdp::factoryBuildsTheStoredTransport_data()
{
    QTest::addColumn<CameraEntry>("entry");
    QTest::addColumn<bool>("udp");
    QTest::addColumn<int>("port");
    auto entry = [](ViscaTransportKind kind, quint16 port, quint16 localPort) {
        CameraEntry e {IP_CAMERA, QStringLiteral("10.0.0.9"), QStringLiteral("Pulpit"), QStringLiteral("10.0.0.9")};
        e.viscaTransport = kind;
        e.viscaPort = port;
        e.viscaLocalPort = localPort;
        return e;
    };
    // A stored port of 0 selects the default of the transport, here 5678, 52381 or 1259. The third
    // row stores 5678 itself and must get it despite using UDP.
    QTest::newRow("tcp") << entry(ViscaTransportKind::Tcp, 0, 0) << false << 5678;
    QTest::newRow("udp") << entry(ViscaTransportKind::Udp, 0, 0) << true << 52381;
    QTest::newRow("udp on the tcp port") << entry(ViscaTransportKind::Udp, 5678, 0) << true << 5678;
    QTest::newRow("raw from local port 52381") << entry(ViscaTransportKind::UdpRaw, 0, 52381) << true << 1259;
}

void TestIpCameraUdp::factoryBuildsTheStoredTransport()
{
    QFETCH(CameraEntry, entry);
    QFETCH(bool, udp);
    QFETCH(int, port);
    CameraFactory factory;
    std::unique_ptr<CameraWrapper> camera(factory.createCamera(entry));
    auto* ip = qobject_cast<IPCamera*>(camera.get());
    QVERIFY(ip);
    QCOMPARE(int(ip->getPorts().visca), port);
    auto* transport = qobject_cast<UdpViscaTransport*>(ip->transport());
    // The cast gives null for the TCP row, so the pointer serves as the check of the kind and as
    // the guard for the UDP details below.
    QCOMPARE(transport != nullptr, udp);
    if (transport) {
        QCOMPARE(transport->framing() == Framing::Header, entry.viscaTransport == ViscaTransportKind::Udp);
        QCOMPARE(transport->requestedLocalPort(), entry.viscaLocalPort);
    }
    QCOMPARE(factory.entryOf(camera.get()), entry);
}

void TestIpCameraUdp::behavesAsOverTcp_data()
{
    QTest::addColumn<UdpViscaTransport::Framing>("framing");
    QTest::addColumn<QString>("address");
    QTest::newRow("header") << Framing::Header << QStringLiteral("127.0.0.51");
    QTest::newRow("raw") << Framing::Raw << QStringLiteral("127.0.0.52");
}

void TestIpCameraUdp::behavesAsOverTcp()
{
    QFETCH(UdpViscaTransport::Framing, framing);
    QFETCH(QString, address);

    CameraSimulator sim;
    const QHostAddress host(address);
    // Port 0 lets the system pick a free port. The camera is given the real numbers further down,
    // so both listeners must be up before it is built.
    QVERIFY(framing == Framing::Header ? sim.listenViscaUdp(host, 0) : sim.listenViscaUdpRaw(host, 0));
    QVERIFY(sim.listenHttp(host, 0));
    SimUdpServer* server = framing == Framing::Header ? sim.viscaUdp() : sim.viscaUdpRaw();
    server->setDropIncoming(5);
    server->setDropOutgoing(5);
    server->setDuplicateReplies(3);

    // All resends of one message fit well within the camera's reply time-out.
    ViscaUdpSession::Settings settings;
    settings.resendIntervalMs = 40;
    IPCamera camera(address, QStringLiteral("udp"), address, IPCamera::Ports {server->port(), sim.httpPort()},
                    CameraTimings::fast(),
                    [framing, settings](QObject* parent) { return new UdpViscaTransport(framing, settings, parent); });
    // The spies must exist before connectCamera, and the count is checked first because wait()
    // notices only signals emitted after it starts.
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    QSignalSpy cycles(&camera, &CameraWrapper::clientReadOneCycle);
    camera.connectCamera();
    QVERIFY(connected.count() == 1 || connected.wait(WaitMs));

    // Fields of one reply shape with different values, so a reply decoded as another shows.
    camera.send(CameraCommand::setLuminance(3));
    camera.send(CameraCommand::setContrast(5));
    camera.send(CameraCommand::setHue(9));
    camera.send(CameraCommand::changeIris(12));
    camera.send(CameraCommand::setAeMode(1));
    camera.send(CameraCommand::setWbMode(4));
    QTRY_VERIFY_WITH_TIMEOUT(sim.state().wbMode == 0x05, WaitMs);
    // The cycle under way may have read some fields before the commands ran. The first end after
    // this point can belong to it; the second closes a cycle that began later. With seen at 7, the
    // wait ends at 9.
    const int seen = cycles.count();
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= seen + 2, WaitMs);
    const CameraStatus status = camera.status();
    QCOMPARE(status.luminance, std::optional<quint8>(3));
    QCOMPARE(status.contrast, std::optional<quint8>(5));
    QCOMPARE(status.hue, std::optional<quint8>(9));
    QCOMPARE(status.iris, std::optional<quint8>(12));
    // Arguments are not the values the camera reports: setAeMode(1) reads back as 0x03 and
    // setWbMode(4) as 0x05.
    QCOMPARE(status.aeMode, std::optional<quint8>(0x03));
    QCOMPARE(status.wbMode, std::optional<quint8>(0x05));
    QCOMPARE(status.autoFocusOn, std::optional<bool>(true));

    sim.clearReceived();
    Bytes expected;
    // Each once the one before has reached the camera: drives of one axis waiting together would
    // rightly be coalesced.
    for (const ViscaCommandCase& c : viscaCommandCases()) {
        c.call(camera);
        expected.append(c.packet);
        // The wait accepts more packets than expected, so a command that ran twice does not hang
        // here but stays in the log and fails the final comparison.
        QTRY_VERIFY_WITH_TIMEOUT(commandsRun(sim).size() >= expected.size(), WaitMs);
    }
    // One more full cycle: nothing sent earlier may still arrive a second time.
    const int before = cycles.count();
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() > before, WaitMs);
    QCOMPARE(commandsRun(sim), expected);
}

QTEST_GUILESS_MAIN(TestIpCameraUdp)
#include "tst_ipcameraudp.moc"
