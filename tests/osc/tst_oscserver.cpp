/*
 * Drives a real OscServer over UDP on loopback and checks what reaches two simulated cameras and
 * what comes back to subscribers. One hub, one server and one probe socket are set up once and
 * shared; init brings them back to camera 1, connected and idle, before each row. Datagrams are
 * sent by oscsend or a plain socket, and barrier() marks the point where they have been handled,
 * after which the camera's commands can be compared. Limits on leases, subscribers and packets are
 * tried on separate servers whose clock is m_now. The last tests cover stored settings, a busy
 * port and the dialog.
 */
#include "base/appsettings.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/tallycontroller.h"
#include "osc/oscdialog.h"
#include "osc/oscpacket.h"
#include "osc/oscserver.h"
#include "osc/oscsettings.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkDatagram>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// The longest wait in milliseconds. The QTRY macros and qWaitFor go on as soon as their condition
// holds, so a large value costs time only on failure.
constexpr int Timeout = 20000;
// Also the first camera's name, which the feedback and the refusal text are expected to show.
const QString ServerAddress = QStringLiteral("127.0.0.141");
const QString SecondCamera = QStringLiteral("127.0.0.142");
using Packets = QList<QByteArray>;

Packets packets(std::initializer_list<const char*> hex)
{
    Packets list;
    for (const char* text : hex)
        list.append(QByteArray::fromHex(text));
    return list;
}

// A receiver on this machine, for feedback.
std::unique_ptr<QUdpSocket> receiver()
{
    auto socket = std::make_unique<QUdpSocket>();
    if (!socket->bind(QHostAddress(QHostAddress::LocalHost), 0))
        return nullptr;
    return socket;
}

// Takes what has arrived so far without waiting, so a caller that waits for several messages must
// add up the results of repeated calls. The messages of all datagrams go into one list, for which
// OscPacket::read has to append.
QList<OscMessage> received(QUdpSocket* socket)
{
    QList<OscMessage> messages;
    while (socket->hasPendingDatagrams())
        OscPacket::read(socket->receiveDatagram().data(), &messages);
    return messages;
}

bool containsAddress(const QList<OscMessage>& messages, const QByteArray& address)
{
    return std::any_of(messages.begin(), messages.end(), [&](const OscMessage& m) { return m.address() == address; });
}

OscMessage withPort(const char* address, quint16 port) { return OscMessage(address, {OscArgument::int32(port)}); }

} // namespace

// The OSC input against liblo's own tools (oscsend drives, oscdump reads the feedback), the control
// layer and two simulated cameras on 127.0.0.141 and 127.0.0.142; the server listens on 127.0.0.141.
class TstOscServer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void commandsReachTheCamera_data();
    void commandsReachTheCamera();
    void switchStopsAnOscDrive();
    void liveCameraRefusesOscMoves();
    void subscriberGetsStateThenChanges();
    void leasesEndUnlessRenewed();
    void subscribersAreCapped();
    void packetsAreRateLimited();
    void settingsAreBounded_data();
    void settingsAreBounded();
    void busyPortIsReported();
    void dialogAppliesOrSaysWhy();

private:
    // The helpers return bool because QVERIFY returns from the function without a value and so
    // fits only void functions; the test slots wrap the call in QVERIFY.
    bool oscsend(const QStringList& args);
    bool sendRaw(const QByteArray& datagram, quint16 port = 0);
    // Everything sent to the server so far has been handled: the probe's own subscription, sent
    // after it, has been answered.
    bool barrier();
    Packets commands() { return SimCommands::commandsUpToMarker(&m_sim1, m_cameras.at(0)); }
    std::unique_ptr<OscServer> limitedServer(const OscServer::Limits& limits);

    // The hub is given the settings and the server is given the hub, so each is declared after
    // what it uses and destroyed before it.
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CameraHub> m_hub;
    std::unique_ptr<OscServer> m_server;
    std::unique_ptr<QUdpSocket> m_probe;
    CameraSimulator m_sim1;
    CameraSimulator m_sim2;
    QList<CameraWrapper*> m_cameras;
    // Milliseconds on the clock of a limitedServer; time passes there only when a test changes it.
    qint64 m_now = 0;
};

void TstOscServer::initTestCase()
{
    QVERIFY(m_sim1.listen(QHostAddress(ServerAddress), 0, 0));
    QVERIFY(m_sim2.listen(QHostAddress(SecondCamera), 0, 0));
    m_settings = std::make_unique<AppSettings>();
    m_settings->settings()->clear();
    m_hub = std::make_unique<CameraHub>(m_settings.get(), CameraTimings::fast());
    m_cameras = SimulatedCameras::create({&m_sim1, &m_sim2}, m_hub.get(), CameraTimings::fast());
    OscServer::Limits limits;
    // A generous burst keeps the rate limit from dropping packets of these tests, which follow
    // each other quickly.
    limits.burst = 1000;
    // The timer starts at the first call and must be static to survive between calls; a new one
    // each time would stay near zero, and time would stand still for leases and the rate limit.
    m_server = std::make_unique<OscServer>(m_hub.get(), limits, [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    });
    QVERIFY2(m_server->start(QHostAddress(ServerAddress), 0), qPrintable(m_server->errorString()));
    m_probe = receiver();
    QVERIFY(m_probe);
}

// QtTest calls this before each test function and each data row, so a row does not depend on what
// the one before left selected or moving.
void TstOscServer::init()
{
    if (m_hub->currentCameraNum() != 1 || !m_hub->isConnected())
        QVERIFY(SimulatedCameras::selectAndFill(m_hub.get(), 1));
    m_hub->settingsModel()->setPanTiltLock(false);
    // The indexes count from 0: 11 is pan speed 12 and 9 is tilt speed 10, the 0C 0A in the
    // expected stop packets.
    m_hub->settingsModel()->setPanSpeedIndex(11);
    m_hub->settingsModel()->setTiltSpeedIndex(9);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->cameraState(2), CameraHub::CameraState::Connected, Timeout);
    // The received packets are cleared only after the camera has settled; otherwise late traffic
    // from connecting or from the last row would count as this row's.
    QVERIFY(SimCommands::settle(m_cameras.at(0)));
    m_sim1.clearReceived();
    m_sim2.clearReceived();
}

void TstOscServer::cleanupTestCase()
{
    m_server.reset();
    m_hub.reset();
    qDeleteAll(m_cameras);
    m_cameras.clear();
}

// True means that oscsend ran and exited with 0, not that the server has handled the message. Use
// barrier() or a QTRY wait before looking at the result.
bool TstOscServer::oscsend(const QStringList& args)
{
    QProcess process;
    process.start(QStringLiteral(CAMVELA_OSCSEND),
                  QStringList {ServerAddress, QString::number(m_server->port())} + args);
    return process.waitForFinished(Timeout) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool TstOscServer::sendRaw(const QByteArray& datagram, quint16 port)
{
    QUdpSocket socket;
    return socket.writeDatagram(datagram, QHostAddress(ServerAddress), port ? port : m_server->port())
        == datagram.size();
}

bool TstOscServer::barrier()
{
    // Older answers are thrown away first, or a leftover /camvela/selected would end the wait
    // before the new subscription was handled.
    received(m_probe.get());
    if (!sendRaw(OscPacket::message(withPort("/camvela/subscribe", m_probe->localPort()))))
        return false;
    // The whole state begins with the selection, which nothing else here changes meanwhile.
    return QTest::qWaitFor([this] { return containsAddress(received(m_probe.get()), "/camvela/selected"); }, Timeout);
}

// Starts its clock at 0 and returns null if the server cannot listen. The lambda reads m_now at
// each call, so a test moves time by assigning to the member.
std::unique_ptr<OscServer> TstOscServer::limitedServer(const OscServer::Limits& limits)
{
    m_now = 0;
    auto server = std::make_unique<OscServer>(m_hub.get(), limits, [this] { return m_now; });
    return server->start(QHostAddress(ServerAddress), 0) ? std::move(server) : nullptr;
}

void TstOscServer::commandsReachTheCamera_data()
{
    QTest::addColumn<QStringList>("oscsendArgs");
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<Packets>("expected");

    // The window's speeds are pan 12, tilt 10: a stop carries them.
    QTest::newRow("pan and tilt, half up-right")
        << QStringList {"/camvela/pantilt", "ff", "0.5", "0.5"} << QByteArray() << packets({"810106010C0A0201FF"});
    // Half deflection is also 12 and 10, so this packet differs from the one above only in the
    // directions: 0201 for right and up, 0303 for stop.
    QTest::newRow("pan and tilt stop") << QStringList {"/camvela/pantilt", "ff", "0", "0"} << QByteArray()
                                       << packets({"810106010C0A0303FF"});
    // In the byte before FF the first digit is the direction and the second the speed: 27 is tele
    // at 7, and the 33 below is wide at 3.
    QTest::newRow("zoom tele, full") << QStringList {"/camvela/zoom", "f", "1"} << QByteArray()
                                     << packets({"8101040727FF"});
    QTest::newRow("zoom wide, half") << QStringList {"/camvela/zoom", "f", "-0.5"} << QByteArray()
                                     << packets({"8101040733FF"});
    QTest::newRow("focus far as int") << QStringList {"/camvela/focus", "i", "1"} << QByteArray()
                                      << packets({"8101040827FF"});
    QTest::newRow("home") << QStringList {"/camvela/home"} << QByteArray() << packets({"81010604FF"});
    QTest::newRow("auto focus on") << QStringList {"/camvela/autofocus", "i", "1"} << QByteArray()
                                   << packets({"8101043802FF"});
    QTest::newRow("recall") << QStringList {"/camvela/preset/recall", "i", "3"} << QByteArray()
                            << packets({"8101043F0203FF"});
    QTest::newRow("store") << QStringList {"/camvela/preset/set", "f", "8"} << QByteArray()
                           << packets({"8101043F0108FF"});
    QTest::newRow("store clamps to 127") << QStringList {"/camvela/preset/set", "i", "300"} << QByteArray()
                                         << packets({"8101043F017FFF"});
    QTest::newRow("text for a number") << QStringList {"/camvela/pantilt", "fs", "1", "x"} << QByteArray()
                                       << Packets {};
    QTest::newRow("NaN") << QStringList {"/camvela/pantilt", "ff", "1", "nan"} << QByteArray() << Packets {};
    QTest::newRow("unknown address") << QStringList {"/camvela/tilt", "f", "1"} << QByteArray() << Packets {};
    const QByteArray home = OscPacket::message(OscMessage("/camvela/home"));
    const QByteArray recall = OscPacket::message(OscMessage("/camvela/preset/recall", {OscArgument::int32(3)}));
    QTest::newRow("bundle in order") << QStringList {} << OscPacket::bundle({recall, home})
                                     << packets({"8101043F0203FF", "81010604FF"});
    // home is valid and comes first, yet must not run. The explicit length 8 is needed because the
    // bytes contain zeros, where QByteArray would otherwise stop.
    QTest::newRow("bundle with a malformed message runs nothing")
        << QStringList {} << OscPacket::bundle({home, QByteArray("/a\0\0,x\0\0", 8)}) << Packets {};
    QTest::newRow("over-long datagram") << QStringList {} << home + QByteArray(8192, '\0') << Packets {};
}

void TstOscServer::commandsReachTheCamera()
{
    QFETCH(QStringList, oscsendArgs);
    QFETCH(QByteArray, raw);
    QFETCH(Packets, expected);
    if (raw.isEmpty())
        QVERIFY(oscsend(oscsendArgs));
    else
        QVERIFY(sendRaw(raw));
    // Rows that expect nothing depend on this most: without the barrier an empty list could just
    // mean that the packet had not been handled yet.
    QVERIFY(barrier());
    QCOMPARE(commands(), expected);
    // Pan and tilt, zoom and focus are ended separately, so that no drive runs on into the next
    // row. Stops sent here are wiped by init before that row begins.
    m_hub->gate()->endAllMotion(QStringLiteral("row done"));
    m_hub->gate()->stopZooming();
    m_hub->gate()->stopFocusing();
}

void TstOscServer::switchStopsAnOscDrive()
{
    // Full right without tilt: 18 hex is pan speed 24, 02 is right and 03 is no tilt. The stop
    // below carries the window's speeds instead, so the two packets cannot be confused.
    const QByteArray drive = QByteArray::fromHex("810106011800"
                                                 "0203FF");
    const QByteArray stop = QByteArray::fromHex("810106010C0A0303FF");
    QVERIFY(oscsend({"/camvela/pantilt", "ff", "1", "0"}));
    QTRY_VERIFY_WITH_TIMEOUT(SimCommands::commandsOf(m_sim1).contains(drive), Timeout);
    QVERIFY(!m_hub->gate()->motion().isEmpty());

    QVERIFY(oscsend({"/camvela/camera", "i", "2"}));
    QTRY_VERIFY_WITH_TIMEOUT(SimCommands::commandsOf(m_sim1).contains(stop), Timeout);
    QCOMPARE(m_hub->currentCameraNum(), 2);
    QVERIFY(m_hub->gate()->motion().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), Timeout);
    // The camera left got its stop after the drive, and the new one nothing of it.
    const Packets first = SimCommands::commandsOf(m_sim1);
    // lastIndexOf gives -1 if there is no stop, so this fails for a missing stop as well as for
    // one sent too early.
    QVERIFY(first.lastIndexOf(stop) > first.indexOf(drive));
    QVERIFY(!SimCommands::commandsOf(m_sim2).contains(drive));
}

void TstOscServer::liveCameraRefusesOscMoves()
{
    m_settings->setTallyLockout(true);
    m_hub->tally()->update({TallyController::State::Program}, true);
    // The barrier subscribes the probe, so that it is listening when the refusals go out; the rest
    // of the state is then drained.
    QVERIFY(barrier());
    received(m_probe.get());

    QVERIFY(oscsend({"/camvela/pantilt", "ff", "1", "0"}));
    QVERIFY(oscsend({"/camvela/preset/recall", "i", "3"}));
    // Focus is not a move: it still goes out.
    QVERIFY(oscsend({"/camvela/focus", "f", "1"}));
    QList<OscMessage> told;
    // Each retry adds the newly arrived messages and counts again, because received() empties the
    // socket. One refusal is expected for the pan and one for the recall.
    QTRY_VERIFY_WITH_TIMEOUT(
        (told += received(m_probe.get()),
         std::count_if(told.begin(), told.end(), [](const OscMessage& m) { return m.address() == "/camvela/refused"; })
             == 2),
        Timeout);
    const auto refusal
        = std::find_if(told.begin(), told.end(), [](const OscMessage& m) { return m.address() == "/camvela/refused"; });
    QCOMPARE(refusal->text(0).value_or(QString()), QStringLiteral("Camera '127.0.0.141' is live: moves locked"));
    QVERIFY(barrier());
    QCOMPARE(commands(), packets({"8101040827FF"}));

    m_hub->gate()->stopFocusing();
    // Tally and lockout are shared state that init does not reset; left on, they would block the
    // moves of later tests.
    m_hub->tally()->update({}, false);
    m_settings->setTallyLockout(false);
}

void TstOscServer::subscriberGetsStateThenChanges()
{
    // A port for oscdump that nothing holds now.
    quint16 port = 0;
    {
        // oscdump needs its port number on the command line, so a free one is found by binding and
        // released at the end of the block.
        auto probe = receiver();
        QVERIFY(probe);
        port = probe->localPort();
    }
    QProcess dump;
    // -L makes oscdump flush after each line; into a pipe its output would otherwise be held back
    // in a buffer.
    dump.start(QStringLiteral(CAMVELA_OSCDUMP), {QStringLiteral("-L"), QString::number(port)});
    QVERIFY(dump.waitForStarted(Timeout));
    QStringList lines;
    QByteArray pending;
    const auto readLines = [&] {
        // Whole lines only: oscdump's time stamp, then the message.
        pending += dump.readAllStandardOutput();
        for (int end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            const int space = line.indexOf(QLatin1Char(' '));
            // Knocks still on their way are not ours to count.
            if (space > 0 && line.midRef(space + 1).startsWith(QLatin1String("/camvela/")))
                lines << line.mid(space + 1);
        }
        return lines;
    };
    // oscdump is listening once a message of ours shows up.
    QUdpSocket knock;
    // waitForStarted tells only that the process runs, not that its socket is open, and UDP
    // reports no loss. The knock is therefore repeated until one is printed.
    QTRY_VERIFY_WITH_TIMEOUT(
        (knock.writeDatagram(OscPacket::message(OscMessage("/knock")), QHostAddress(QHostAddress::LocalHost), port),
         pending += dump.readAllStandardOutput(), pending.contains("/knock")),
        Timeout);

    QVERIFY(oscsend({"/camvela/subscribe", "i", QString::number(port)}));
    // The selection, then name, state and tally for eight cameras, then nine preset names: 34
    // messages. Cameras that are not configured are included, as the lines for camera 3 show.
    const int stateSize = 1 + 8 * 3 + 9;
    QTRY_COMPARE_WITH_TIMEOUT((readLines(), lines.size()), stateSize, Timeout);
    QVERIFY2(lines.size() == stateSize, qPrintable(lines.join(QLatin1Char('\n'))));
    for (const char* expected : {"/camvela/selected i 1", "/camvela/camera/1/name s \"127.0.0.141\"",
                                 "/camvela/camera/1/state s \"connected\"", "/camvela/camera/2/state s \"connected\"",
                                 "/camvela/camera/2/tally s \"off\"", "/camvela/camera/3/name s \"\"",
                                 "/camvela/camera/3/state s \"not configured\"", "/camvela/preset/1/name s \"1\"",
                                 "/camvela/preset/9/name s \"9\""})
        QVERIFY2(lines.contains(QLatin1String(expected)), expected);

    // Then only what changed.
    m_hub->tally()->update({TallyController::State::None, TallyController::State::Program}, true);
    QTRY_VERIFY_WITH_TIMEOUT((readLines(), lines.contains(QStringLiteral("/camvela/camera/2/tally s \"program\""))),
                             Timeout);
    // Exactly one more line: the unchanged state of camera 1 and the other values must not be sent
    // again.
    QCOMPARE(lines.size(), stateSize + 1);
    m_hub->tally()->update({}, false);
    QVERIFY(oscsend({"/camvela/camera", "i", "2"}));
    QTRY_VERIFY_WITH_TIMEOUT((readLines(), lines.contains(QStringLiteral("/camvela/selected i 2"))), Timeout);

    QVERIFY(oscsend({"/camvela/unsubscribe", "i", QString::number(port)}));
    QTRY_VERIFY_WITH_TIMEOUT(std::none_of(m_server->subscribers().begin(), m_server->subscribers().end(),
                                          [port](const OscServer::Subscriber& s) { return s.port == port; }),
                             Timeout);
    dump.kill();
    dump.waitForFinished(Timeout);
}

void TstOscServer::leasesEndUnlessRenewed()
{
    OscServer::Limits limits;
    limits.leaseMs = 1000;
    const auto server = limitedServer(limits);
    QVERIFY(server);
    auto a = receiver();
    auto b = receiver();
    QVERIFY(a && b);
    // Draining first makes sure that a renewal waits for its own answer rather than for the one to
    // the first subscription.
    const auto subscribe = [&](QUdpSocket* from) {
        received(from);
        from->writeDatagram(OscPacket::message(withPort("/camvela/subscribe", from->localPort())),
                            QHostAddress(ServerAddress), server->port());
        return QTest::qWaitFor([from] { return containsAddress(received(from), "/camvela/selected"); }, Timeout);
    };
    QVERIFY(subscribe(a.get()));
    QVERIFY(subscribe(b.get()));
    QCOMPARE(server->subscribers().size(), 2);
    // Renewing at 900 moves the end of the first receiver's lease from 1000 to 1900, while the
    // second's stays at 1000. So at 1500 only the first is left.
    m_now = 900;
    QVERIFY(subscribe(a.get()));
    m_now = 1500;
    const QList<OscServer::Subscriber> left = server->subscribers();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left.first().port, a->localPort());
    // At exactly 900 + 1000 the lease has ended. No events run between setting the clock and
    // asking, so subscribers() must itself leave out what has expired.
    m_now = 1900;
    QVERIFY(server->subscribers().isEmpty());
}

void TstOscServer::subscribersAreCapped()
{
    const auto server = limitedServer(OscServer::Limits {});
    QVERIFY(server);
    std::vector<std::unique_ptr<QUdpSocket>> surfaces;
    for (int n = 0; n < 9; ++n) {
        surfaces.push_back(receiver());
        QVERIFY(surfaces.back());
        QUdpSocket* s = surfaces.back().get();
        s->writeDatagram(OscPacket::message(withPort("/camvela/subscribe", s->localPort())),
                         QHostAddress(ServerAddress), server->port());
    }
    QList<OscMessage> ninth;
    QTRY_VERIFY_WITH_TIMEOUT((ninth += received(surfaces.back().get()), containsAddress(ninth, "/camvela/refused")),
                             Timeout);
    QVERIFY(!containsAddress(ninth, "/camvela/selected"));
    QCOMPARE(server->subscribers().size(), 8);
    for (int n = 0; n < 8; ++n)
        QVERIFY(containsAddress(received(surfaces[size_t(n)].get()), "/camvela/selected"));

    // One leaves: the ninth gets in.
    surfaces.front()->writeDatagram(OscPacket::message(withPort("/camvela/unsubscribe", surfaces.front()->localPort())),
                                    QHostAddress(ServerAddress), server->port());
    QTRY_COMPARE_WITH_TIMEOUT(server->subscribers().size(), 7, Timeout);
    QUdpSocket* last = surfaces.back().get();
    last->writeDatagram(OscPacket::message(withPort("/camvela/subscribe", last->localPort())),
                        QHostAddress(ServerAddress), server->port());
    QList<OscMessage> state;
    QTRY_VERIFY_WITH_TIMEOUT((state += received(last), containsAddress(state, "/camvela/selected")), Timeout);
}

void TstOscServer::packetsAreRateLimited()
{
    OscServer::Limits limits;
    limits.burst = 3;
    limits.packetsPerSecond = 100;
    const auto server = limitedServer(limits);
    QVERIFY(server);
    std::vector<std::unique_ptr<QUdpSocket>> surfaces;
    for (int n = 0; n < 5; ++n) {
        surfaces.push_back(receiver());
        QVERIFY(surfaces.back());
    }
    const auto subscribe = [&](int n) {
        QUdpSocket* s = surfaces[size_t(n)].get();
        s->writeDatagram(OscPacket::message(withPort("/camvela/subscribe", s->localPort())),
                         QHostAddress(ServerAddress), server->port());
    };
    // Four at once on a clock that stands still: the bucket holds three.
    for (int n = 0; n < 4; ++n)
        subscribe(n);
    QTRY_COMPARE_WITH_TIMEOUT(server->subscribers().size(), 3, Timeout);
    // 20 ms later two more packets may come.
    m_now += 20;
    subscribe(4);
    QTRY_COMPARE_WITH_TIMEOUT(server->subscribers().size(), 4, Timeout);
    QList<quint16> ports;
    for (const OscServer::Subscriber& s : server->subscribers())
        ports << s.port;
    // The fourth packet was dropped, not kept for later: it does not come in when the bucket fills
    // up again.
    QVERIFY(!ports.contains(surfaces[3]->localPort()));
    QVERIFY(ports.contains(surfaces[4]->localPort()));
}

void TstOscServer::settingsAreBounded_data()
{
    // An invalid QVariant stands for a key that is not stored, which a plain string or int could
    // not express.
    QTest::addColumn<QVariant>("address");
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QString>("expectedAddress");
    QTest::addColumn<int>("expectedPort");

    QTest::newRow("nothing stored") << QVariant() << QVariant() << "127.0.0.1" << 9000;
    QTest::newRow("IPv6 loopback") << QVariant("::1") << QVariant(9001) << "::1" << 9001;
    QTest::newRow("network address, spaces trimmed")
        << QVariant(" 192.168.1.20 ") << QVariant(8000) << "192.168.1.20" << 8000;
    QTest::newRow("host name is not an address") << QVariant("studio.local") << QVariant(9000) << "127.0.0.1" << 9000;
    QTest::newRow("port 0") << QVariant("127.0.0.1") << QVariant(0) << "127.0.0.1" << 9000;
    // A port out of range falls back to 9000 as a whole and is not clamped to 65535, unlike the
    // port in a subscribe message.
    QTest::newRow("port too large") << QVariant("127.0.0.1") << QVariant(70000) << "127.0.0.1" << 9000;
    QTest::newRow("port not a number") << QVariant("127.0.0.1") << QVariant("nine") << "127.0.0.1" << 9000;
}

void TstOscServer::settingsAreBounded()
{
    QFETCH(QVariant, address);
    QFETCH(QVariant, port);
    QFETCH(QString, expectedAddress);
    QFETCH(int, expectedPort);
    AppSettings settings;
    // Removing the key matters as much as writing it: a value left by the row before would hide
    // the default.
    const auto store = [&settings](OscSettings::Key key, const QVariant& value) {
        if (value.isValid())
            settings.setValue(OscSettings::keyName(key), value);
        else
            settings.settings()->remove(OscSettings::keyName(key));
    };
    store(OscSettings::Key::Enabled, QVariant());
    store(OscSettings::Key::Address, address);
    store(OscSettings::Key::Port, port);
    const OscSettings loaded = OscSettings::load(&settings);
    QCOMPARE(loaded.enabled, false);
    QCOMPARE(loaded.address, QHostAddress(expectedAddress));
    QCOMPARE(int(loaded.port), expectedPort);
}

void TstOscServer::busyPortIsReported()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(ServerAddress), 0, QAbstractSocket::DontShareAddress));
    OscServer server(m_hub.get());
    OscSettings chosen;
    chosen.enabled = true;
    chosen.address = QHostAddress(ServerAddress);
    chosen.port = holder.localPort();
    QVERIFY(!server.apply(chosen));
    QVERIFY(!server.isListening());
    QVERIFY2(server.errorString().contains(QString::number(chosen.port)), qPrintable(server.errorString()));

    // With the port free again the same settings must work on the same server: a failed apply may
    // leave nothing behind that blocks the next.
    holder.close();
    QVERIFY2(server.apply(chosen), qPrintable(server.errorString()));
    QCOMPARE(server.port(), chosen.port);
    chosen.enabled = false;
    QVERIFY(server.apply(chosen));
    QVERIFY(!server.isListening());
}

void TstOscServer::dialogAppliesOrSaysWhy()
{
    QUdpSocket holder;
    QVERIFY(holder.bind(QHostAddress(ServerAddress), 0, QAbstractSocket::DontShareAddress));
    const quint16 busy = holder.localPort();
    AppSettings settings;
    settings.settings()->clear();
    OscServer server(m_hub.get());
    OscDialog dialog(&settings, &server);
    auto* enabled = dialog.findChild<QCheckBox*>(QStringLiteral("oscEnabled"));
    auto* address = dialog.findChild<QLineEdit*>(QStringLiteral("oscAddress"));
    auto* port = dialog.findChild<QSpinBox*>(QStringLiteral("oscPort"));
    auto* status = dialog.findChild<QLabel*>(QStringLiteral("oscStatus"));
    QPushButton* ok = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok);
    QVERIFY(enabled && address && port && status && ok);
    QCOMPARE(address->text(), QStringLiteral("127.0.0.1"));
    QCOMPARE(port->value(), 9000);

    enabled->setChecked(true);
    address->setText(QStringLiteral("studio.local"));
    ok->click();
    QVERIFY(status->text().contains(QStringLiteral("not an IP address")));
    QVERIFY(!settings.settings()->contains(OscSettings::keyName(OscSettings::Key::Address)));
    // A new QDialog's result is already 0, which is Rejected, so this shows that the click did not
    // accept the dialog.
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    address->setText(ServerAddress);
    port->setValue(busy);
    ok->click();
    QVERIFY2(status->text().contains(QString::number(busy)), qPrintable(status->text()));
    QCOMPARE(dialog.result(), int(QDialog::Rejected));

    holder.close();
    ok->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(server.isListening());
    QCOMPARE(server.port(), busy);
    const OscSettings stored = OscSettings::load(&settings);
    QVERIFY(stored.enabled);
    QCOMPARE(stored.address, QHostAddress(ServerAddress));
    QCOMPARE(stored.port, busy);
}

// Written out instead of QTEST_MAIN so that the test environment exists before the QApplication
// and is destroyed after it. The dialog test needs a QApplication, as it creates widgets.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstOscServer tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_oscserver.moc"
