/*
 * Runs IPCamera against a CameraSimulator over loopback sockets and checks the bytes that arrive,
 * the signals that come back and the status decoded from the replies. Most tests take the same
 * path: `startSimulator` listens on a fresh address, `cameraFor` builds a camera for its ports,
 * `connectTo` waits until both ends see the link, and `drain` waits until earlier commands have
 * arrived. Faults such as silence, delay or refusals are switched on in the simulator. The poll
 * starts by itself once the link is up, so tests compare commands and inquiries separately or set
 * a poll interval too long to fire.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "tests/camera/viscacommandtable.h"
#include "tests/support/freeport.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>
#include <vector>

// Lets the expected error kind be a column of the failure table.
Q_DECLARE_METATYPE(CameraError::Kind)

namespace {

// Upper limit in milliseconds for a wait, not a pause: a wait ends as soon as its condition holds.
constexpr int Patience = 15000;

// `fromHex` skips characters that are not hex digits, so replies can be written with spaces: "90
// 41 FF" gives three bytes.
QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// In VISCA the second byte tells an inquiry (09) from a command (01). The size check keeps `at(1)`
// off packets that are too short.
bool isInquiry(const QByteArray& packet) { return packet.size() > 1 && quint8(packet.at(1)) == 0x09; }

// Keeps the order of arrival and leaves out the inquiries, whose number depends on how far the
// poll has come. Tests can then compare the commands exactly.
QList<QByteArray> commandsIn(const QList<QByteArray>& packets)
{
    QList<QByteArray> out;
    for (const QByteArray& p : packets) {
        if (!isInquiry(p))
            out.append(p);
    }
    return out;
}

QList<QByteArray> inquiriesIn(const QList<QByteArray>& packets)
{
    QList<QByteArray> out;
    for (const QByteArray& p : packets) {
        if (isInquiry(p))
            out.append(p);
    }
    return out;
}

// One full round of the poll in the order it is sent. Twelve inquiries fill thirteen status
// fields, because pan and tilt come in a single reply.
QList<QByteArray> pollCycle()
{
    QList<QByteArray> out;
    for (const COMMANDTYPE type : {INQ_ZOOM, INQ_FOCUS, INQ_AF_MODE, INQ_SHUTTER, INQ_IRIS, INQ_BRIGHT, INQ_PAN_TILT,
                                   INQ_LUMINANCE, INQ_CONTRAST, INQ_HUE, INQ_AE_MODE, INQ_WB_MODE})
        out.append(ViscaCommands::inquiry(type));
    return out;
}

// Splits a position into four hex digits, highest first, the form in which the status keeps it:
// 2448 is 0x0990 and gives {0, 9, 9, 0}. Bits above the lowest sixteen are dropped.
std::array<quint8, 4> digitsOf(int value)
{
    return {quint8((value >> 12) & 0xF), quint8((value >> 8) & 0xF), quint8((value >> 4) & 0xF), quint8(value & 0xF)};
}

// The status fields that hold another value than the simulated camera's. Unknown fields count
// as wrong only when `unknownIsWrong`: before its first reply a field is rightly unknown.
QStringList fieldsOff(const CameraStatus& c, const CameraSimulator::State& s, bool unknownIsWrong = true)
{
    QStringList off;
    // `value` is an optional: when set it must equal `expected`, and when empty `unknownIsWrong`
    // decides. Names are appended in the order of the calls below, and tests compare the list in
    // that order, so moving a call changes their expected lists.
    const auto field = [&](const char* name, const auto& value, auto expected) {
        if (value ? *value != expected : unknownIsWrong)
            off.append(QString::fromLatin1(name));
    };
    field("zoom", c.zoom, digitsOf(s.zoom));
    field("focus", c.focus, digitsOf(s.focus));
    field("pan", c.pan, digitsOf(s.pan));
    field("tilt", c.tilt, digitsOf(s.tilt));
    field("af", c.autoFocusOn, s.autoFocus);
    field("shutter", c.shutter, quint8(s.shutter));
    field("iris", c.iris, quint8(s.iris));
    field("bright", c.bright, quint8(s.bright));
    field("luminance", c.luminance, quint8(s.luminance));
    field("contrast", c.contrast, quint8(s.contrast));
    field("hue", c.hue, quint8(s.hue));
    field("ae", c.aeMode, quint8(s.aeMode));
    field("wb", c.wbMode, quint8(s.wbMode));
    return off;
}

// Short poll; the reply time-out stays generous unless a test is about it.
CameraTimings testTimings(int replyTimeoutMs = 2000)
{
    // Starts from the fast timings and replaces only the reply time-out, so the poll interval
    // stays short unless a test changes it.
    CameraTimings t = CameraTimings::fast();
    t.replyTimeoutMs = replyTimeoutMs;
    return t;
}

// A file that cannot be opened gives empty bytes, so the caller's comparison fails just as it
// would for an empty picture.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An HTTP server that answers only when told, so the test decides the order of completion.
class HeldHttpServer : public QObject
{
public:
    // Port 0 is implied, so the system picks a free one and `port()` reports it afterwards.
    bool listen(const QHostAddress& address)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                // A request may arrive in several pieces, so the bytes are collected per socket
                // until the blank line that ends the headers. The second condition keeps a socket
                // from being listed twice if more data follows.
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                    m_partial[socket] += socket->readAll();
                    if (m_partial[socket].contains("\r\n\r\n") && !m_requests.contains(socket))
                        m_requests.append(socket);
                });
            }
        });
        return m_server.listen(address);
    }
    quint16 port() const { return m_server.serverPort(); }
    int requestCount() const { return m_requests.size(); }
    // `request` counts from 0 in the order in which the requests became complete, and must be
    // below `requestCount()`. The other requests stay open and unanswered.
    void answer(int request, const QByteArray& body)
    {
        QTcpSocket* socket = m_requests.at(request);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // Closes only after the bytes already written have gone out, so the body is not cut short.
        socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_partial;
    // Plain pointers: the sockets are children of `m_server` and are deleted with it.
    QList<QTcpSocket*> m_requests;
};

} // namespace

// Each test creates its own simulator or server before its camera, so the camera is destroyed
// first, while the other end still exists. The slots share just the environment and the address
// counter.
class TestIPCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandReachesCamera_data();
    void commandReachesCamera();
    void operationsWhileDisconnectedAreDropped();
    void queueAdvancesOnlyOnInquiryOrErrorReply();
    void idleLinkSendsOnlyWhatIsAsked();
    void silentCameraKeepsQueueBounded();
    void pollCycleReadsEveryField_data();
    void pollCycleReadsEveryField();
    void reconnectRestartsPollWithEmptyQueue_data();
    void reconnectRestartsPollWithEmptyQueue();
    void deviceNameAndSerialNumberAreRead();
    void snapshotIsStoredForItsPreset();
    void snapshotsRunOneAtATime();
    void unwritableSnapshotStillFinishes();
    void failuresAreReportedAsClientError_data();
    void failuresAreReportedAsClientError();
    void ipv6LiteralHostWorks();
    void slowCameraStormKeepsStatusRight_data();
    void slowCameraStormKeepsStatusRight();
    void stopOvertakesDriveStormOnSlowCamera();
    void waitingStopGoesOutWhenLetGo();
    void unansweredInquiryIsGivenUp();
    void silentCameraIsNotRespondingUntilItAnswers();
    void unreportedFieldsAreUnknown();
    void errorWithoutAcknowledgementStillLetsArrowsMove();
    void strictCameraStillMovesOnArrows();
    void strictCameraRetryNeverFollowsTheStop();

private:
    // Each call hands out a new loopback address. The address is also the camera id and so part of
    // the picture's file name, which keeps the pictures of one test away from those of another.
    QHostAddress nextAddress() { return QHostAddress(QStringLiteral("127.0.0.%1").arg(m_nextHost++)); }
    std::unique_ptr<CameraSimulator> startSimulator();
    static std::unique_ptr<IPCamera> cameraFor(const CameraSimulator& sim,
                                               const CameraTimings& timings = testTimings());
    static bool connectTo(IPCamera& camera, const CameraSimulator& sim);
    // Sends a marker command and waits for it, so everything written before it has arrived.
    static bool drain(IPCamera& camera, const CameraSimulator& sim);
    // Values that tell the fields apart, set by another client before the camera under test looks.
    static bool setFieldsApart(const CameraSimulator& sim);

    TestEnvironment m_env;
    // Number for the next address; the one handed out last is `m_nextHost` - 1, which
    // `snapshotsRunOneAtATime` uses to build its camera id.
    int m_nextHost = 2;
};

void TestIPCamera::initTestCase()
{
    QVERIFY(m_env.isValid());
    QVERIFY(QDir().mkpath(AppSettings::downloadsFolder()));
}

// Returns null when the simulator cannot listen, so callers check the pointer before they use it.
std::unique_ptr<CameraSimulator> TestIPCamera::startSimulator()
{
    auto sim = std::make_unique<CameraSimulator>();
    // Port 0 for both services lets the system choose free ports; `cameraFor` reads them back.
    if (!sim->listen(nextAddress(), 0, 0))
        return nullptr;
    return sim;
}

std::unique_ptr<IPCamera> TestIPCamera::cameraFor(const CameraSimulator& sim, const CameraTimings& timings)
{
    IPCamera::Ports ports;
    ports.visca = sim.viscaPort();
    ports.http = sim.httpPort();
    // The camera id is the simulator's address. "Sim" turns up again in the log text that one test
    // looks for, and "configured" is the device name until the device page has been read.
    return std::make_unique<IPCamera>(sim.address().toString(), QStringLiteral("Sim"), QStringLiteral("configured"),
                                      ports, timings);
}

bool TestIPCamera::connectTo(IPCamera& camera, const CameraSimulator& sim)
{
    // The spy must exist before `connectCamera`, or an early signal would go uncounted.
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    camera.connectCamera();
    if (!connected.wait(Patience))
        return false;
    // The camera can report the connection before the simulator has accepted it, so both ends are
    // awaited. Asking for exactly one connection also waits until the link of an earlier camera,
    // such as the one in `setFieldsApart`, is gone.
    return QTest::qWaitFor([&sim] { return sim.connectionCount() == 1; }, Patience);
}

bool TestIPCamera::drain(IPCamera& camera, const CameraSimulator& sim)
{
    const QByteArray marker = ViscaCommands::moveHome();
    camera.send(CameraCommand::moveHome());
    // Finds any home command since the last `clearReceived`, so a test that has already sent one
    // must clear the record first. The marker stays in the record, which is why expected lists end
    // with `moveHome`.
    return QTest::qWaitFor([&] { return sim.receivedPackets().contains(marker); }, Patience);
}

bool TestIPCamera::setFieldsApart(const CameraSimulator& sim)
{
    // A separate camera that is destroyed on return. The values stay in the simulator, so the
    // camera under test can learn them only by asking.
    const auto setup = cameraFor(sim);
    if (!connectTo(*setup, sim))
        return false;
    setup->send(CameraCommand::setAeMode(1));
    setup->send(CameraCommand::changeShutter(5));
    setup->send(CameraCommand::changeIris(3));
    setup->send(CameraCommand::changeBrightness(9));
    setup->send(CameraCommand::setLuminance(4));
    setup->send(CameraCommand::setContrast(11));
    setup->send(CameraCommand::setHue(2));
    setup->send(CameraCommand::setWbMode(4));
    // Commands leave in the order they were sent, so once the marker has arrived the settings
    // above have arrived too.
    return drain(*setup, sim);
}

void TestIPCamera::commandReachesCamera_data()
{
    // The column holds an index into the shared table, so the case type itself needs no metatype.
    QTest::addColumn<int>("row");
    const auto& cases = viscaCommandCases();
    for (int i = 0; i < int(cases.size()); ++i)
        QTest::newRow(qPrintable(cases[size_t(i)].name)) << i;
}

void TestIPCamera::commandReachesCamera()
{
    QFETCH(int, row);
    const ViscaCommandCase& command = viscaCommandCases()[size_t(row)];
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));
    sim->clearReceived();

    command.call(*camera);
    QVERIFY(drain(*camera, *sim));
    // Compares the whole list, so a command sent twice or an extra one fails as well as a wrong
    // byte.
    QCOMPARE(commandsIn(sim->receivedPackets()), (QList<QByteArray> {command.packet, ViscaCommands::moveHome()}));
    // Commands never wait in the inquiry queue.
    QVERIFY(camera->queuedCount() <= 1);
}

void TestIPCamera::operationsWhileDisconnectedAreDropped()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    // Both calls come before `connectCamera`. They must be dropped rather than kept, or the camera
    // would act on an old request once the link is up.
    camera->send(CameraCommand::recallPreset(3));
    camera->inquire(INQ_HUE);
    QCOMPARE(camera->queuedCount(), 0);

    QVERIFY(connectTo(*camera, *sim));
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(commandsIn(sim->receivedPackets()), QList<QByteArray> {ViscaCommands::moveHome()});
    // The poll begins with zoom and reaches hue only as its tenth inquiry, so a hue packet this
    // early would be the one asked for before the link existed.
    QVERIFY(!sim->receivedPackets().contains(ViscaCommands::inquiry(INQ_HUE)));
}

void TestIPCamera::queueAdvancesOnlyOnInquiryOrErrorReply()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    // A silent simulator still records what it receives, so the test can send the replies itself
    // with `sendRaw`.
    sim->setSilent(true);
    // The inquiry must not time out while the test answers it by hand.
    const auto camera = cameraFor(*sim, testTimings(60000));
    QVERIFY(connectTo(*camera, *sim));
    const QByteArray zoom = ViscaCommands::inquiry(INQ_ZOOM);
    const QByteArray focus = ViscaCommands::inquiry(INQ_FOCUS);
    const QByteArray autoFocus = ViscaCommands::inquiry(INQ_AF_MODE);

    // The poll's first inquiry is in flight; the poll waits for it instead of queueing more.
    QTRY_COMPARE_WITH_TIMEOUT(camera->getAwaitedType(), INQ_ZOOM, Patience);
    QTest::qWait(100);
    QCOMPARE(inquiriesIn(sim->receivedPackets()), QList<QByteArray> {zoom});
    // The count includes the inquiry in flight, so 1 means that nothing is waiting behind it.
    QCOMPARE(camera->queuedCount(), 1);

    QSignalSpy status(camera.get(), &CameraWrapper::clientStatusUpdated);
    // An acknowledgement and a completion belong to commands. Taking either as the answer to the
    // zoom inquiry would move the queue on, and the later zoom reply would be read as another
    // field.
    sim->sendRaw(hex("90 41 FF"));
    sim->sendRaw(hex("90 51 FF"));
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(inquiriesIn(sim->receivedPackets()), QList<QByteArray> {zoom});
    QCOMPARE(camera->getAwaitedType(), INQ_ZOOM);
    QCOMPARE(status.count(), 0);

    // An error answering the awaited inquiry gives it up, and its field is unknown.
    sim->sendRaw(hex("90 60 02 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()), (QList<QByteArray> {zoom, focus}), Patience);
    QCOMPARE(camera->getAwaitedType(), INQ_FOCUS);
    QVERIFY(!camera->status().zoom);
    // Giving an inquiry up is reported as a status update too, although the field ends up without
    // a value.
    QCOMPARE(status.count(), 1);

    // The reply does not say which field it carries. It is read as focus because focus is the
    // awaited inquiry, and its digits become {1, 2, 3, 4}.
    sim->sendRaw(hex("90 50 01 02 03 04 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()), (QList<QByteArray> {zoom, focus, autoFocus}),
                              Patience);
    QCOMPARE(camera->status().focus, std::optional<CameraStatus::Digits>({1, 2, 3, 4}));
    QCOMPARE(status.count(), 2);
    QCOMPARE(camera->getAwaitedType(), INQ_AF_MODE);
}

void TestIPCamera::idleLinkSendsOnlyWhatIsAsked()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    CameraTimings timings = testTimings();
    // No poll tick during the test.
    timings.pollIntervalMs = 600000;
    const auto camera = cameraFor(*sim, timings);
    QVERIFY(connectTo(*camera, *sim));

    QSignalSpy status(camera.get(), &CameraWrapper::clientStatusUpdated);
    // Nothing is queued or in flight, so the inquiry goes out at once instead of waiting for a
    // poll tick.
    camera->inquire(INQ_ZOOM);
    QVERIFY(status.wait(Patience));
    // `DIRECT_COMMAND` is what the awaited type reads when no inquiry is outstanding.
    QCOMPARE(camera->getAwaitedType(), DIRECT_COMMAND);
    QCOMPARE(camera->queuedCount(), 0);
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(inquiriesIn(sim->receivedPackets()), QList<QByteArray> {ViscaCommands::inquiry(INQ_ZOOM)});
}

void TestIPCamera::silentCameraKeepsQueueBounded()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setSilent(true);
    const auto camera = cameraFor(*sim, testTimings(60000));
    QVERIFY(connectTo(*camera, *sim));

    // Two hundred requests in all. A type that is already in flight or waiting is not queued
    // again, so the queue is bounded by the number of different types and not by how often they
    // are asked for.
    for (int round = 0; round < 50; ++round) {
        camera->loadCameraInfo();
        camera->inquire(INQ_ZOOM);
        camera->inquire(INQ_WB_MODE);
        camera->inquire(INQ_PAN_TILT);
    }
    // Zoom in flight, white balance and pan/tilt waiting once each; the poll waits its turn.
    QCOMPARE(camera->queuedCount(), 3);
    QVERIFY(drain(*camera, *sim));
    // Only one inquiry may be on its way at a time, because a reply is matched to the awaited type
    // alone.
    QCOMPARE(inquiriesIn(sim->receivedPackets()).size(), 1);
}

void TestIPCamera::pollCycleReadsEveryField_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("clean replies") << QString();
    QTest::newRow("stray bytes before replies") << QStringLiteral("garbage");
    QTest::newRow("replies split over writes") << QStringLiteral("split");
    QTest::newRow("slow replies") << QStringLiteral("delay");
}

void TestIPCamera::pollCycleReadsEveryField()
{
    QFETCH(QString, fault);
    const auto sim = startSimulator();
    QVERIFY(sim);
    // Each row turns on at most one fault; the empty text of the clean row turns on none.
    sim->setGarbage(fault == QLatin1String("garbage"));
    sim->setSplitFrames(fault == QLatin1String("split"));
    sim->setReplyDelay(fault == QLatin1String("delay") ? 200 : 0);
    const auto camera = cameraFor(*sim);
    QSignalSpy cycle(camera.get(), &CameraWrapper::clientReadOneCycle);
    // Taken when the cycle ends: the short poll goes on at once.
    QList<QByteArray> inquiriesAtCycle;
    // -1 means that no cycle has ended yet; the handler below uses it to record the first cycle
    // only.
    int stepAtCycle = -1;
    CameraStatus statusAtCycle;
    // Runs inside the emit, before the poll can go on, so the three values belong to the same
    // moment. Reading them after `cycle.wait` could already show part of the next cycle.
    connect(camera.get(), &CameraWrapper::clientReadOneCycle, this, [&] {
        if (stepAtCycle >= 0)
            return;
        inquiriesAtCycle = inquiriesIn(sim->receivedPackets());
        stepAtCycle = camera->getInfoStep();
        statusAtCycle = camera->status();
    });
    QVERIFY(connectTo(*camera, *sim));

    QVERIFY(cycle.wait(Patience));
    // The whole list is compared, so a repeated, missing or reordered inquiry fails even if the
    // fields come out right.
    QCOMPARE(inquiriesAtCycle, pollCycle());
    // The step has already returned to 0 when the signal is emitted.
    QCOMPARE(stepAtCycle, 0);

    // No command is sent in this test, so the simulator's state is still the one the camera read.
    const CameraSimulator::State s = sim->state();
    QCOMPARE(fieldsOff(statusAtCycle, s), QStringList());

    // The thirteenth tick starts over with the zoom inquiry.
    QTRY_VERIFY_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size() >= 13, Patience);
    // Index 12 is the thirteenth inquiry, the first one after the twelve of the full cycle.
    QCOMPARE(inquiriesIn(sim->receivedPackets()).at(12), ViscaCommands::inquiry(INQ_ZOOM));
}

void TestIPCamera::reconnectRestartsPollWithEmptyQueue_data()
{
    QTest::addColumn<bool>("lost");
    QTest::newRow("connection lost") << true;
    QTest::newRow("connect again") << false;
}

void TestIPCamera::reconnectRestartsPollWithEmptyQueue()
{
    QFETCH(bool, lost);
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setSilent(true);
    const auto camera = cameraFor(*sim, testTimings(60000));
    QVERIFY(connectTo(*camera, *sim));
    // Waits until the poll has an inquiry in flight. The silent simulator leaves it there, so the
    // hue inquiry added next has to wait behind it.
    QTRY_VERIFY_WITH_TIMEOUT(camera->queuedCount() >= 1, Patience);
    camera->inquire(INQ_HUE);
    QCOMPARE(camera->queuedCount(), 2);
    QVERIFY(camera->getInfoStep() >= 1);

    // Silence ends before the second connection, so that the new poll gets answers.
    sim->setSilent(false);
    QSignalSpy disconnected(camera.get(), &CameraWrapper::clientDisconnected);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);
    QSignalSpy connected(camera.get(), &CameraWrapper::clientConnected);
    // A link lost from outside is reported as a disconnection and an error. Connecting again on
    // purpose gives the disconnection alone, and gives it before `connectCamera` returns, since no
    // event loop runs before the count is checked.
    if (lost) {
        sim->dropConnections();
        QVERIFY(disconnected.wait(Patience));
        QCOMPARE(errors.count(), 1);
        camera->connectCamera();
    } else {
        camera->connectCamera();
        QCOMPARE(disconnected.count(), 1);
        QCOMPARE(errors.count(), 0);
    }
    // Checked before any event loop runs again, so these values are the work of the reset and not
    // of a new poll. An inquiry left over from the old link would wait for an answer that cannot
    // come.
    QCOMPARE(camera->queuedCount(), 0);
    QCOMPARE(camera->getInfoStep(), 0);
    QCOMPARE(camera->getAwaitedType(), DIRECT_COMMAND);

    QVERIFY(connected.wait(Patience));
    sim->clearReceived();
    // With the queue empty, an inquiry goes out at once, ahead of the first poll step.
    camera->inquire(INQ_HUE);
    QTRY_VERIFY_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size() >= 2, Patience);
    QCOMPARE(inquiriesIn(sim->receivedPackets()).mid(0, 2),
             (QList<QByteArray> {ViscaCommands::inquiry(INQ_HUE), ViscaCommands::inquiry(INQ_ZOOM)}));
    // The simulator may notice the end of the old link later than the camera does, so the count is
    // awaited.
    QTRY_COMPARE_WITH_TIMEOUT(sim->connectionCount(), 1, Patience);
}

void TestIPCamera::deviceNameAndSerialNumberAreRead()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setDeviceName(QStringLiteral("Studio Left"));
    sim->setSerialNumber(QStringLiteral("SN-2024-7"));
    const auto camera = cameraFor(*sim);
    // The name is read as part of connecting, so the spy has to be in place before `connectTo`.
    QSignalSpy gotName(camera.get(), &CameraWrapper::clientFinishGetName);
    QCOMPARE(camera->getDeviceName(), QStringLiteral("configured"));
    QCOMPARE(camera->getSerialNumber(), QStringLiteral("xx00000000"));

    QVERIFY(connectTo(*camera, *sim));
    // The signal may already have come while `connectTo` was waiting. `wait` looks only for a
    // further signal and would then run into its time-out, hence the count first.
    QVERIFY(gotName.count() == 1 || gotName.wait(Patience));
    QCOMPARE(camera->getDeviceName(), QStringLiteral("Studio Left"));
    QCOMPARE(camera->getSerialNumber(), QStringLiteral("SN-2024-7"));
    // One request serves both values; the page is not fetched a second time for the serial number.
    QCOMPARE(sim->httpRequests(), QStringList {QStringLiteral("/cgi-bin/param.cgi?get_device_conf")});
}

void TestIPCamera::snapshotIsStoredForItsPreset()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    const QString path = getDownloadImagePath(camera->getCameraId(), 3);
    {
        // An older, longer picture is replaced, not overwritten in place.
        QFile old(path);
        QVERIFY(old.open(QIODevice::WriteOnly));
        // 4 << 20 bytes are 4 MiB, meant to be longer than the new picture. If the file were not
        // cut, the remaining x bytes would follow the picture and the end check below would fail.
        old.write(QByteArray(4 << 20, 'x'));
    }
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);

    // Needs no `connectCamera`: the picture comes over HTTP, so the device page does not appear
    // among the requests either.
    camera->downloadImage(3);
    QVERIFY(finished.wait(Patience));
    QCOMPARE(finished.first().first().toInt(), 3);
    QCOMPARE(errors.count(), 0);
    const QByteArray picture = readFile(path);
    // A JPEG begins with FF D8 and ends with FF D9, so the two checks together show a picture
    // stored from its first byte to its last.
    QVERIFY(picture.startsWith("\xFF\xD8"));
    QVERIFY(picture.endsWith("\xFF\xD9"));
    QCOMPARE(sim->httpRequests(), QStringList {QStringLiteral("/snapshot.jpg")});
}

void TestIPCamera::snapshotsRunOneAtATime()
{
    HeldHttpServer server;
    QVERIFY(server.listen(nextAddress()));
    IPCamera::Ports ports;
    ports.http = server.port();
    const QString id = QStringLiteral("127.0.0.%1").arg(m_nextHost - 1);
    CameraTimings timings = testTimings();
    // Short, because the last request of this test is left to run into it.
    timings.httpTimeoutMs = 1500;
    IPCamera camera(id, QStringLiteral("Held"), QStringLiteral("held"), ports, timings);
    QSignalSpy finished(&camera, &CameraWrapper::clientFinishDownload);
    QSignalSpy failed(&camera, &CameraWrapper::clientFailed);

    // The first call goes out and the next one waits. The second 5 is dropped because a 5 is
    // already waiting, while the second 2 is kept because the first is in flight and no longer
    // waiting.
    camera.downloadImage(2);
    camera.downloadImage(5);
    camera.downloadImage(5);
    camera.downloadImage(2);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, Patience);
    // Preset 5 waits once; preset 2 asked again waits behind it for a fresh picture.
    QCOMPARE(camera.waitingSnapshots(), 2);
    // Twice as many presets as may wait, numbered from 10 so that none equals 2 or 5. The excess
    // is dropped and the count stays at the limit.
    for (int preset = 10; preset < 10 + 2 * IPCamera::MaxWaitingSnapshots; ++preset)
        camera.downloadImage(preset);
    QCOMPARE(camera.waitingSnapshots(), IPCamera::MaxWaitingSnapshots);

    server.answer(0, "picture two");
    QVERIFY(finished.wait(Patience));
    QCOMPARE(finished.at(0).first().toInt(), 2);
    // The second request appears only after the first has finished, which is what running one at a
    // time means.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, Patience);
    server.answer(1, "picture five");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, Patience);
    // Preset 5 keeps its place at the front although the queue overflowed behind it.
    QCOMPARE(finished.at(1).first().toInt(), 5);
    QCOMPARE(readFile(getDownloadImagePath(id, 5)), QByteArray("picture five"));
    // The repeated request for preset 2 has not been answered, so the first picture is still the
    // one on disk.
    QCOMPARE(readFile(getDownloadImagePath(id, 2)), QByteArray("picture two"));

    // The next one is never answered: it is given up after the time-out and reported as a snapshot failure.
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 3, Patience);
    QVERIFY(failed.wait(Patience));
    QCOMPARE(failed.first().first().value<CameraError>().kind, CameraError::Kind::Snapshot);
    // A picture that was given up does not count as finished.
    QCOMPARE(finished.count(), 2);
}

void TestIPCamera::unwritableSnapshotStillFinishes()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    // A folder where the picture should go makes the file impossible to open.
    QVERIFY(QDir().mkpath(getDownloadImagePath(camera->getCameraId(), 4)));
    // Installed before the download, since the log is the one place where this failure shows.
    LogCapture log;
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);

    camera->downloadImage(4);
    // The download still reports its end, so whoever waits for the picture is not left hanging. A
    // failed write does not raise `clientError`, in contrast to a failed HTTP request.
    QVERIFY(finished.wait(Patience));
    QCOMPARE(finished.first().first().toInt(), 4);
    QCOMPARE(errors.count(), 0);
    QVERIFY(log.contains(QStringLiteral("cannot write snapshot")));
}

void TestIPCamera::failuresAreReportedAsClientError_data()
{
    // `target` chooses where the ports or the host name lead, `connects` says whether the VISCA
    // link comes up all the same, and `kind` is the expected error class.
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("connects");
    QTest::addColumn<CameraError::Kind>("kind");

    using K = CameraError::Kind;
    QTest::newRow("refused connection") << "connect"
                                        << "closed port" << 200 << false << K::Link;
    QTest::newRow("unresolvable host name") << "connect"
                                            << "bad name" << 200 << false << K::Link;
    // The link and the device page are separate: the camera connects, and only then does reading
    // the page fail. Hence `connects` is true although an error is expected.
    QTest::newRow("device page 404") << "connect"
                                     << "simulator" << 404 << true << K::DeviceInfo;
    QTest::newRow("device page 500") << "connect"
                                     << "simulator" << 500 << true << K::DeviceInfo;
    // A snapshot does not open the VISCA link, so `connects` is false even though the simulator is
    // listening.
    QTest::newRow("snapshot 404") << "snapshot"
                                  << "simulator" << 404 << false << K::Snapshot;
    QTest::newRow("snapshot 500") << "snapshot"
                                  << "simulator" << 500 << false << K::Snapshot;
    QTest::newRow("snapshot unreachable") << "snapshot"
                                          << "closed port" << 200 << false << K::Snapshot;
}

void TestIPCamera::failuresAreReportedAsClientError()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(int, httpStatus);
    QFETCH(bool, connects);
    QFETCH(CameraError::Kind, kind);

    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setHttpStatus(httpStatus);
    QString id = sim->address().toString();
    IPCamera::Ports ports;
    ports.visca = sim->viscaPort();
    ports.http = sim->httpPort();
    if (target == QLatin1String("closed port")) {
        // Both services point to a port on which nothing listens, so the same target suits the
        // connect and the snapshot rows. A port of 0 would mean that none was found.
        ports.visca = ports.http = freePort(sim->address());
        QVERIFY(ports.visca != 0);
    } else if (target == QLatin1String("bad name")) {
        // An empty label fails before any name lookup leaves the machine.
        id = QStringLiteral("bad..host");
    }
    IPCamera camera(id, QStringLiteral("Failing"), QStringLiteral("configured"), ports, testTimings());
    QSignalSpy errors(&camera, &CameraWrapper::clientError);
    QSignalSpy failed(&camera, &CameraWrapper::clientFailed);
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    QSignalSpy disconnected(&camera, &CameraWrapper::clientDisconnected);
    QSignalSpy downloaded(&camera, &CameraWrapper::clientFinishDownload);
    QSignalSpy gotName(&camera, &CameraWrapper::clientFinishGetName);

    if (action == QLatin1String("connect"))
        camera.connectCamera();
    else
        camera.downloadImage(6);

    QVERIFY(errors.wait(Patience));
    // One failure must give exactly one report, not one from the socket and another from the layer
    // above.
    QCOMPARE(errors.count(), 1);
    QVERIFY(!errors.first().first().toString().isEmpty());
    QCOMPARE(failed.count(), 1);
    QCOMPARE(failed.first().first().value<CameraError>().kind, kind);
    // The same failure goes out on two signals: `clientFailed` adds the kind, and the text must be
    // the same on both.
    QCOMPARE(failed.first().first().value<CameraError>().text, errors.first().first().toString());
    QCOMPARE(connected.count(), connects ? 1 : 0);
    // A link that never came up is not reported as lost, and a failed page does not close a
    // working link.
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(downloaded.count(), 0);
    QCOMPARE(gotName.count(), 0);
    QCOMPARE(camera.getDeviceName(), QStringLiteral("configured"));
    QCOMPARE(camera.getSerialNumber(), QStringLiteral("xx00000000"));
    // Neither an error page nor an empty file may be left under the picture's name, or it would
    // later be shown as the preset's picture.
    QVERIFY(!QFile::exists(getDownloadImagePath(id, 6)));
}

void TestIPCamera::ipv6LiteralHostWorks()
{
    // Built here and not by `startSimulator`, because it needs the IPv6 loopback, and a machine
    // without one should skip the test instead of failing it.
    CameraSimulator sim;
    if (!sim.listen(QHostAddress::LocalHostIPv6, 0, 0))
        QSKIP("no IPv6 loopback here");
    sim.setDeviceName(QStringLiteral("Six"));
    const auto camera = cameraFor(sim);
    // The id is the address without brackets; they belong in the URL only.
    QCOMPARE(camera->getCameraId(), QStringLiteral("::1"));
    QSignalSpy gotName(camera.get(), &CameraWrapper::clientFinishGetName);
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);

    QVERIFY(connectTo(*camera, sim));
    QVERIFY(gotName.count() == 1 || gotName.wait(Patience));
    QCOMPARE(camera->getDeviceName(), QStringLiteral("Six"));
    camera->downloadImage(7);
    QVERIFY(finished.wait(Patience));
    QVERIFY(readFile(getDownloadImagePath(QStringLiteral("::1"), 7)).startsWith("\xFF\xD8"));
}

void TestIPCamera::slowCameraStormKeepsStatusRight_data()
{
    QTest::addColumn<bool>("syntaxError");
    QTest::newRow("refused with a syntax error") << true;
    QTest::newRow("not executable after the acknowledgement") << false;
}

// A camera that handles one message at a time, each answer ~700 ms after the one before against a
// 2 s reply time-out; here both scaled down by the same factor so the run takes seconds.
void TestIPCamera::slowCameraStormKeepsStatusRight()
{
    QFETCH(bool, syntaxError);
    constexpr int ReplyTimeoutMs = 300;
    // 300 * 700 / 2000 = 105 ms for each message.
    constexpr int SerialDelayMs = ReplyTimeoutMs * 700 / 2000;
    const auto sim = startSimulator();
    QVERIFY(sim);
    // Done before the delays and refusals are switched on, so the setup runs at full speed and
    // none of its commands is refused.
    QVERIFY(setFieldsApart(*sim));
    // One copy serves the whole test: the recalls are refused, and the marker in `setFieldsApart`
    // has already sent the camera home, so the storm changes none of these values.
    const CameraSimulator::State s = sim->state();
    const QByteArray recall = ViscaCommands::recallPreset(1);
    // Two ways to fail: an error in place of the acknowledgement, or an acknowledgement first and
    // the error afterwards. Each puts a different run of replies between the answers to the
    // inquiries.
    if (syntaxError)
        sim->setRefusedCommands({recall});
    else
        sim->setUnexecutableCommands({recall});
    sim->setSerial(true);
    sim->setReplyDelay(SerialDelayMs);

    const auto camera = cameraFor(*sim, testTimings(ReplyTimeoutMs));
    // Each field holds what the camera has or, not read yet, nothing; never another field's value.
    QStringList wrong;
    int reports = 0;
    // Passes false because fields fill up one by one during the first cycle. `reports` is counted
    // so that an empty `wrong` cannot pass merely because the handler never ran.
    auto check = [&](const CameraStatus& status) {
        ++reports;
        wrong += fieldsOff(status, s, false);
    };
    connect(camera.get(), &CameraWrapper::statusChanged, this, check);
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));

    // Commands faster than the camera serves them, every other one refused: its backlog grows.
    QTimer storm;
    connect(&storm, &QTimer::timeout, camera.get(), [&camera] {
        camera->send(CameraCommand::recallPreset(1));
        camera->send(CameraCommand::moveHome());
    });
    // Every 105 * 3 / 2 = 157 ms two commands are sent that take the camera 210 ms to serve, so it
    // falls further behind with each tick.
    storm.start(SerialDelayMs * 3 / 2);
    const int inquiriesBefore = inquiriesIn(sim->receivedPackets()).size();
    QTRY_VERIFY_WITH_TIMEOUT(sim->receivedPackets().count(recall) >= 30, 3 * Patience);
    storm.stop();
    // Commands must not crowd out the poll entirely: at least four inquiries have to get through
    // while the storm lasts.
    QVERIFY2(inquiriesIn(sim->receivedPackets()).size() - inquiriesBefore >= 4, "the poll stalled during the storm");

    // Then a run of full cycles, each field checked at every report.
    const int cyclesAfterStorm = cycles.count() + 4;
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= cyclesAfterStorm, 4 * Patience);
    // The same field may be wrong in many reports; each name is printed once.
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("decoded from other replies: ") + wrong.join(QLatin1Char(' '))));
    QVERIFY(reports > 0);
    // By now unknown counts as wrong, so every field must have been read and not merely be free of
    // foreign values.
    QCOMPARE(fieldsOff(camera->status(), s), QStringList());
}

// The same slow camera under a storm of drives, as from a joystick swept around: the stop reaches
// it with at most one message ahead, never behind the drives it replaced, and no reply lands in
// another field.
void TestIPCamera::stopOvertakesDriveStormOnSlowCamera()
{
    constexpr int ReplyTimeoutMs = 300;
    constexpr int SerialDelayMs = ReplyTimeoutMs * 700 / 2000;
    constexpr int Presses = 40;
    const auto sim = startSimulator();
    QVERIFY(sim);
    QVERIFY(setFieldsApart(*sim));
    // Taken before the drives, so pan and tilt in it soon go out of date; the handler below leaves
    // those two out.
    const CameraSimulator::State s = sim->state();
    sim->setSerial(true);
    sim->setReplyDelay(SerialDelayMs);

    const auto camera = cameraFor(*sim, testTimings(ReplyTimeoutMs));
    QStringList wrong;
    connect(camera.get(), &CameraWrapper::statusChanged, this, [&](const CameraStatus& status) {
        // The drives move pan and tilt; every other field stays as set.
        for (const QString& field : fieldsOff(status, s, false)) {
            if (field != QLatin1String("pan") && field != QLatin1String("tilt"))
                wrong.append(field);
        }
    });
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));

    // Built with the same speeds as the stop sent below, because the handlers recognise it by
    // comparing bytes.
    const QByteArray stop = ViscaCommands::stopMoving(5, 5);
    int received = 0;
    int executed = 0;
    int drivesReceived = 0;
    // -1 in this and the next two marks a value not taken yet, so each is recorded for the first
    // stop only.
    int executedAtPress = -1;
    int aheadOfStop = -1;
    int executedBeforeStop = -1;
    // Counts are read before they are raised, so the stop itself is not included: `received` -
    // `executed` is what the camera still holds when the stop arrives. With 12 received and 11
    // executed, one message is ahead of it.
    connect(sim.get(), &CameraSimulator::packetReceived, this, [&](const QByteArray& packet) {
        if (packet == stop && aheadOfStop < 0)
            aheadOfStop = received - executed;
        drivesReceived += ViscaCommands::isPanTiltDrive(packet) && packet != stop;
        ++received;
    });
    // Counts what the camera worked off between the press and the stop. If 20 were executed at the
    // press and 21 when the stop's turn comes, the result is 1.
    connect(sim.get(), &CameraSimulator::packetExecuted, this, [&](const QByteArray& packet) {
        if (packet == stop && executedBeforeStop < 0)
            executedBeforeStop = executed - executedAtPress;
        ++executed;
    });

    // Drives in pairs, each in another direction, the pairs three times as fast as the camera
    // serves messages.
    const std::vector<std::function<void()>> drives = {[&] { camera->send(CameraCommand::moveTopOnce(5, 5)); },
                                                       [&] { camera->send(CameraCommand::angleUpRight(5, 5)); },
                                                       [&] { camera->send(CameraCommand::moveRightOnce(5, 5)); },
                                                       [&] { camera->send(CameraCommand::angleDownRight(5, 5)); },
                                                       [&] { camera->send(CameraCommand::moveLeftOnce(5, 5)); }};
    int presses = 0;
    QTimer storm;
    // The stop is sent on the tick after the last pair. `executedAtPress` must be taken just
    // before it, since it is the starting point for the count in `packetExecuted`.
    connect(&storm, &QTimer::timeout, camera.get(), [&] {
        if (presses == Presses) {
            storm.stop();
            executedAtPress = executed;
            camera->send(CameraCommand::stopMoving(5, 5));
            return;
        }
        // Two presses in a row without returning to the event loop. The index runs through the
        // five drives, so neighbours always differ and a replaced drive can be told from a
        // repeated one.
        for (int i = 0; i < 2; ++i)
            drives[size_t(presses++ % int(drives.size()))]();
    });
    // A pair every 105 / 3 = 35 ms, so the 20 pairs are sent in about 700 ms.
    storm.start(SerialDelayMs / 3);
    QTRY_VERIFY_WITH_TIMEOUT(executedBeforeStop >= 0, 3 * Patience);
    // The storm outran the camera: of each pair, one at least was replaced while it waited.
    QVERIFY2(drivesReceived <= Presses / 2, qPrintable(QString::number(drivesReceived)));
    // Inquiries count here too, so whatever its type, at most one message may still be unfinished
    // when the stop arrives.
    QVERIFY2(aheadOfStop <= 1, qPrintable(QString::number(aheadOfStop)));
    // What the camera held when the stop was pressed, and nothing after.
    QVERIFY2(executedBeforeStop <= ViscaLink::MaxUnanswered, qPrintable(QString::number(executedBeforeStop)));

    // Still now: full cycles read every field as the camera has it.
    const int cyclesAfterStop = cycles.count() + 2;
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= cyclesAfterStop, 4 * Patience);
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("decoded from other replies: ") + wrong.join(QLatin1Char(' '))));
    // Compared with the present state and not with `s`, because the drives have moved pan and tilt
    // since.
    QCOMPARE(fieldsOff(camera->status(), sim->state()), QStringList());
}

void TestIPCamera::waitingStopGoesOutWhenLetGo()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setSilent(true);
    // With a long reply time-out and no poll tick, nothing but the commands below can fill or free
    // the link.
    CameraTimings timings = testTimings(60000);
    timings.pollIntervalMs = 600000;
    const auto camera = cameraFor(*sim, timings);
    QVERIFY(connectTo(*camera, *sim));

    // Two commands the camera never answers hold it; the drive and its stop wait, one replacing the other.
    camera->send(CameraCommand::recallPreset(1));
    camera->send(CameraCommand::recallPreset(2));
    camera->send(CameraCommand::moveTopOnce(0, 5));
    // The stop takes the place of the waiting drive, so that drive does not appear in the list
    // expected at the end.
    camera->send(CameraCommand::stopMoving(5, 5));
    // Only the two recalls arrive: the link holds further commands back while these are
    // unanswered.
    QTRY_COMPARE_WITH_TIMEOUT(commandsIn(sim->receivedPackets()).size(), 2, Patience);
    // Let go: the stop goes out before the link closes.
    camera->disconnectCamera();
    // Dropping the waiting stop on disconnection could leave a camera moving with no link to halt
    // it.
    QTRY_COMPARE_WITH_TIMEOUT(commandsIn(sim->receivedPackets()),
                              (QList<QByteArray> {ViscaCommands::recallPreset(1), ViscaCommands::recallPreset(2),
                                                  ViscaCommands::stopMoving(5, 5)}),
                              Patience);
}

void TestIPCamera::unansweredInquiryIsGivenUp()
{
    constexpr int ReplyTimeoutMs = 300;
    const auto sim = startSimulator();
    QVERIFY(sim);
    const QByteArray hue = ViscaCommands::inquiry(INQ_HUE);
    // Some cameras say nothing at all to an inquiry they do not know.
    sim->setIgnoredPackets({hue});
    QElapsedTimer clock;
    clock.start();
    // Arrival times are taken at the simulator, so they show the gaps on the wire and not the
    // moment the camera object decided to send.
    QList<QPair<QByteArray, qint64>> arrivals;
    connect(sim.get(), &CameraSimulator::packetReceived, this, [&](const QByteArray& packet) {
        arrivals.append({packet, clock.elapsed()});
    });
    const auto camera = cameraFor(*sim, testTimings(ReplyTimeoutMs));
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QSignalSpy responding(camera.get(), &CameraWrapper::respondingChanged);
    QVERIFY(connectTo(*camera, *sim));

    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= 2, 3 * Patience);
    // Hue is asked for again in the next cycle; one missing answer does not take it out of the
    // poll.
    QVERIFY(sim->receivedPackets().count(hue) >= 2);
    // The time-out, then as long again for a late answer, before the next inquiry.
    for (int i = 0; i + 1 < arrivals.size(); ++i) {
        // The gap must be at least 2 * 300 - 50 = 550 ms, where the 50 allows for timer and
        // delivery jitter. A shorter one could let a late hue reply be read as the next field. The
        // loop stops one short because the last arrival has no successor.
        if (arrivals[i].first == hue)
            QVERIFY(arrivals[i + 1].second - arrivals[i].second >= 2 * ReplyTimeoutMs - 50);
    }
    QCOMPARE(fieldsOff(camera->status(), sim->state()), QStringList {QStringLiteral("hue")});
    QVERIFY(!camera->status().hue);
    // One silent inquiry between answered ones is no silent camera.
    QCOMPARE(responding.count(), 1);
    QVERIFY(camera->isResponding());
}

void TestIPCamera::silentCameraIsNotRespondingUntilItAnswers()
{
    constexpr int ReplyTimeoutMs = 200;
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim, testTimings(ReplyTimeoutMs));
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));
    // Connecting alone is enough to count as responding, until silence shows otherwise.
    QVERIFY(camera->isResponding());
    QVERIFY(cycles.wait(Patience));
    QCOMPARE(fieldsOff(camera->status(), sim->state()), QStringList());

    LogCapture log;
    // Created after the first cycle, so the change to responding made on connection is not in it.
    QSignalSpy responding(camera.get(), &CameraWrapper::respondingChanged);
    QElapsedTimer silence;
    sim->setSilent(true);
    silence.start();
    QVERIFY(responding.wait(Patience));
    QCOMPARE(responding.last().first().toBool(), false);
    // Two inquiries' time-outs and the wait for a late answer between them.
    QVERIFY(silence.elapsed() >= 2 * ReplyTimeoutMs);
    const QString address = sim->address().toString();
    // The log line must name the camera, its address and its port, so that one of several cameras
    // can be found from it.
    QVERIFY(log.contains(QStringLiteral("'Sim' (%1:%2) is not responding").arg(address).arg(sim->viscaPort())));
    // Not responding is a state of its own: the link stays open, and the camera can recover
    // without a new connection.
    QCOMPARE(sim->connectionCount(), 1);

    sim->setSilent(false);
    QVERIFY(responding.wait(Patience));
    QCOMPARE(responding.last().first().toBool(), true);
    QVERIFY(camera->isResponding());
    // After the recovery the poll has to complete further cycles, not just take one late answer.
    const int cyclesNow = cycles.count();
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() > cyclesNow, Patience);
}

void TestIPCamera::unreportedFieldsAreUnknown()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    // A camera that refuses two inquiries and answers the rest.
    sim->setRefusedCommands({ViscaCommands::inquiry(INQ_HUE), ViscaCommands::inquiry(INQ_IRIS)});
    const auto camera = cameraFor(*sim);
    QVERIFY(camera->status() == CameraStatus {});
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QSignalSpy changed(camera.get(), &CameraWrapper::statusChanged);
    QVERIFY(connectTo(*camera, *sim));
    QVERIFY(cycles.wait(Patience));
    // Iris comes first because `fieldsOff` checks it before hue; the order in which the refusals
    // were set does not matter.
    QCOMPARE(fieldsOff(camera->status(), sim->state()), (QStringList {QStringLiteral("iris"), QStringLiteral("hue")}));
    QVERIFY(!camera->status().hue);
    QVERIFY(!camera->status().iris);
    QVERIFY(changed.count() > 0);
    // The status carried by the last signal must equal the one read directly, so a listener that
    // only follows the signal is up to date.
    QVERIFY(changed.last().first().value<CameraStatus>() == camera->status());

    // A lost link forgets everything the camera said.
    QSignalSpy disconnected(camera.get(), &CameraWrapper::clientDisconnected);
    sim->dropConnections();
    QVERIFY(disconnected.wait(Patience));
    // Keeping old values would show them as current although the camera can no longer confirm
    // them.
    QVERIFY(camera->status() == CameraStatus {});
    QVERIFY(!camera->isResponding());
}

void TestIPCamera::errorWithoutAcknowledgementStillLetsArrowsMove()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    // The simulator now refuses drives whose speeds are out of range, as with the pan speed 0 in
    // `moveTopOnce(0, 5)`.
    sim->setStrictSpeeds(true);
    const QByteArray recall = ViscaCommands::recallPreset(4);
    // This recall is answered by an error with no acknowledgement before it. The error has to be
    // charged to the recall; if it were charged to the drive, the refusal that follows would be
    // matched to the wrong command.
    sim->setUnacknowledgedErrors({recall});
    // Inquiries wait for good, so only the commands' answers are in play.
    CameraTimings timings = testTimings(60000);
    timings.pollIntervalMs = 600000;
    const auto camera = cameraFor(*sim, timings);
    QVERIFY(connectTo(*camera, *sim));

    sim->clearReceived();
    camera->send(CameraCommand::recallPreset(4));
    camera->send(CameraCommand::moveTopOnce(0, 5));
    // The drive's refusal is its own, so it is sent again with speeds in range and the camera moves.
    QTRY_VERIFY_WITH_TIMEOUT(sim->state().tiltSigned() > 30, Patience);
    camera->send(CameraCommand::stopMoving(5, 5));
    QTRY_VERIFY_WITH_TIMEOUT(sim->receivedPackets().contains(ViscaCommands::stopMoving(5, 5)), Patience);
    // Four commands in all: the recall is not repeated, and the drive appears twice, first as
    // specified and then with speeds in range.
    QCOMPARE(commandsIn(sim->receivedPackets()),
             (QList<QByteArray> {recall, ViscaCommands::moveTopOnce(0, 5),
                                 ViscaCommands::withSpeedsInRange(ViscaCommands::moveTopOnce(0, 5)),
                                 ViscaCommands::stopMoving(5, 5)}));
}

void TestIPCamera::strictCameraStillMovesOnArrows()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setStrictSpeeds(true);
    const auto camera = cameraFor(*sim);
    LogCapture log;
    QVERIFY(connectTo(*camera, *sim));

    struct Arrow
    {
        // `press` sends the drive, `specified` holds the bytes it should start with, and `moved`
        // tells from the simulator's state that the camera went the right way.
        std::function<void()> press;
        QByteArray specified;
        std::function<bool(const CameraSimulator::State&)> moved;
    };
    const std::vector<Arrow> arrows = {
        {[&] { camera->send(CameraCommand::moveTopOnce(0, 5)); }, ViscaCommands::moveTopOnce(0, 5),
         [](const CameraSimulator::State& st) { return st.tiltSigned() > 30; }},
        {[&] { camera->send(CameraCommand::moveBottomOnce(0, 5)); }, ViscaCommands::moveBottomOnce(0, 5),
         [](const CameraSimulator::State& st) { return st.tiltSigned() < -30; }},
        {[&] { camera->send(CameraCommand::moveLeftOnce(5, 0)); }, ViscaCommands::moveLeftOnce(5, 0),
         [](const CameraSimulator::State& st) { return st.panSigned() < -30; }},
        {[&] { camera->send(CameraCommand::moveRightOnce(5, 0)); }, ViscaCommands::moveRightOnce(5, 0),
         [](const CameraSimulator::State& st) { return st.panSigned() > 30; }},
    };
    const QByteArray stop = ViscaCommands::stopMoving(5, 5);
    for (size_t i = 0; i < arrows.size(); ++i) {
        // Starts the record afresh for each arrow; otherwise the stop of the previous one would
        // satisfy the wait below.
        sim->clearReceived();
        arrows[i].press();
        QTRY_VERIFY_WITH_TIMEOUT(arrows[i].moved(sim->state()), Patience);
        camera->send(CameraCommand::stopMoving(5, 5));
        QTRY_VERIFY_WITH_TIMEOUT(sim->receivedPackets().contains(stop), Patience);
        const QByteArray inRange = ViscaCommands::withSpeedsInRange(arrows[i].specified);
        // The bytes as specified go first; once refused, the connection sends in-range speeds.
        const QList<QByteArray> expected
            = i == 0 ? QList<QByteArray> {arrows[i].specified, inRange, stop} : QList<QByteArray> {inRange, stop};
        QCOMPARE(commandsIn(sim->receivedPackets()), expected);
        // The refusal is remembered for the connection, which spares the later arrows a refused
        // attempt.
        QVERIFY(camera->sendsSpeedsInRange());
        // Back to the centre, because `moved` compares with fixed positions and the next arrow
        // must not pass on movement left by this one.
        camera->send(CameraCommand::moveHome());
        QTRY_VERIFY_WITH_TIMEOUT(sim->state().pan == 0 && sim->state().tilt == 0, Patience);
    }
    // The change to in-range speeds is logged once, not again for each of the four arrows.
    QCOMPARE(log.messages().filter(QStringLiteral("refuses speeds outside the VISCA ranges")).size(), 1);

    // A new connection tries the specified bytes again.
    QSignalSpy connected(camera.get(), &CameraWrapper::clientConnected);
    camera->connectCamera();
    QVERIFY(connected.wait(Patience));
    // What was learned belongs to one connection, since a different device may answer at the
    // address next time.
    QVERIFY(!camera->sendsSpeedsInRange());
    sim->clearReceived();
    arrows[0].press();
    QTRY_VERIFY_WITH_TIMEOUT(arrows[0].moved(sim->state()), Patience);
    // No stop was sent after this press, so the list holds just the refused drive and its repeat.
    QCOMPARE(commandsIn(sim->receivedPackets()),
             (QList<QByteArray> {arrows[0].specified, ViscaCommands::withSpeedsInRange(arrows[0].specified)}));
}

void TestIPCamera::strictCameraRetryNeverFollowsTheStop()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setStrictSpeeds(true);
    // Long enough for the stop to be sent while the refusal of the drive is still on its way back.
    sim->setReplyDelay(300);
    const auto camera = cameraFor(*sim, testTimings(2000));
    QVERIFY(connectTo(*camera, *sim));

    // A short tap: the stop is on its way before the refusal of the drive comes back.
    sim->clearReceived();
    camera->send(CameraCommand::moveTopOnce(0, 5));
    camera->send(CameraCommand::stopMoving(5, 5));
    // Replies come in order, so once an inquiry sent after them has been answered and the next one
    // has gone out, the refusal has been handled and any resend would have arrived first.
    QTRY_VERIFY_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size() >= 3, Patience);
    // A resend arriving after the stop would set the camera moving with nothing left to halt it,
    // so the refused drive must be given up here.
    QCOMPARE(commandsIn(sim->receivedPackets()),
             (QList<QByteArray> {ViscaCommands::moveTopOnce(0, 5), ViscaCommands::stopMoving(5, 5)}));
    // The only drive was refused, so the camera has not moved at all.
    QCOMPARE(sim->state().tilt, 0);
}

// Uses a QCoreApplication, which supplies the event loop that the sockets and timers need, without
// a display.
QTEST_GUILESS_MAIN(TestIPCamera)
#include "tst_ipcamera.moc"
