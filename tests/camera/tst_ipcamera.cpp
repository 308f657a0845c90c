#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/ipcamera.h"
#include "camera/viscacommands.h"
#include "tests/camera/viscacommandtable.h"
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

namespace {

constexpr int Patience = 15000;

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

bool isInquiry(const QByteArray& packet) { return packet.size() > 1 && quint8(packet.at(1)) == 0x09; }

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

QList<QByteArray> pollCycle()
{
    QList<QByteArray> out;
    for (const COMMANDTYPE type : {INQ_ZOOM, INQ_FOCUS, INQ_AF_MODE, INQ_SHUTTER, INQ_IRIS, INQ_BRIGHT, INQ_PAN_TILT,
                                   INQ_LUMINANCE, INQ_CONTRAST, INQ_HUE, INQ_AE_MODE, INQ_WB_MODE})
        out.append(ViscaCommands::inquiry(type));
    return out;
}

std::array<quint8, 4> digitsOf(int value)
{
    return {quint8((value >> 12) & 0xF), quint8((value >> 8) & 0xF), quint8((value >> 4) & 0xF), quint8(value & 0xF)};
}

// The status fields holding neither the simulated camera's value nor, when given, the one in `unread`.
QStringList fieldsOff(const CameraWrapper& c, const CameraSimulator::State& s, const CameraWrapper* unread = nullptr)
{
    QStringList off;
    const CameraWrapper& u = unread ? *unread : c;
    const auto field = [&](const char* name, auto value, auto expected, auto unreadValue) {
        if (value != expected && (!unread || value != unreadValue))
            off.append(QString::fromLatin1(name));
    };
    field("zoom", c.zoomPosition, digitsOf(s.zoom), u.zoomPosition);
    field("focus", c.focusPosition, digitsOf(s.focus), u.focusPosition);
    field("pan", c.panPosition, digitsOf(s.pan), u.panPosition);
    field("tilt", c.tiltPosition, digitsOf(s.tilt), u.tiltPosition);
    field("af", c.autoFocusOn, s.autoFocus, u.autoFocusOn);
    field("shutter", int(c.shutter), s.shutter, int(u.shutter));
    field("iris", int(c.iris), s.iris, int(u.iris));
    field("bright", int(c.bright), s.bright, int(u.bright));
    field("luminance", int(c.luminance), s.luminance, int(u.luminance));
    field("contrast", int(c.contrast), s.contrast, int(u.contrast));
    field("hue", int(c.hue), s.hue, int(u.hue));
    field("ae", int(c.aeMode), s.aeMode, int(u.aeMode));
    field("wb", int(c.wbMode), s.wbMode, int(u.wbMode));
    return off;
}

// Values no reply decodes to, so a field read from another inquiry's reply always shows.
void markUnread(CameraWrapper& c, bool autoFocus)
{
    c.zoomPosition = c.focusPosition = c.panPosition = c.tiltPosition = {0xA, 0xB, 0xC, 0xD};
    c.autoFocusOn = autoFocus;
    c.shutter = c.iris = c.bright = c.luminance = c.contrast = c.hue = c.aeMode = c.wbMode = 99;
}

QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An HTTP server that answers only when told, so the test decides the order of completion.
class HeldHttpServer : public QObject
{
public:
    bool listen(const QHostAddress& address)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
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
    void answer(int request, const QByteArray& body)
    {
        QTcpSocket* socket = m_requests.at(request);
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nConnection: close\r\nContent-Length: "
                      + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    QHash<QTcpSocket*, QByteArray> m_partial;
    QList<QTcpSocket*> m_requests;
};

} // namespace

class TestIPCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void commandReachesCamera_data();
    void commandReachesCamera();
    void reservedOperationsSendNothing();
    void operationsWhileDisconnectedAreDropped();
    void queueAdvancesOnlyOnInquiryOrErrorReply();
    void emptyQueueSendsNothingAndKeepsAwaitedType();
    void silentCameraKeepsQueueBounded();
    void pollCycleReadsEveryField_data();
    void pollCycleReadsEveryField();
    void reconnectRestartsPollWithEmptyQueue_data();
    void reconnectRestartsPollWithEmptyQueue();
    void deviceNameAndSerialNumberAreRead();
    void snapshotIsStoredForItsPreset();
    void snapshotsCompleteInTheirOwnOrder();
    void unwritableSnapshotStillFinishes();
    void failuresAreReportedAsClientError_data();
    void failuresAreReportedAsClientError();
    void ipv6LiteralHostWorks();
    void slowCameraStormKeepsStatusRight_data();
    void slowCameraStormKeepsStatusRight();
    void unansweredInquiryIsGivenUp();
    void strictCameraStillMovesOnArrows();
    void strictCameraRetryNeverFollowsTheStop();

private:
    QHostAddress nextAddress() { return QHostAddress(QStringLiteral("127.0.0.%1").arg(m_nextHost++)); }
    std::unique_ptr<CameraSimulator> startSimulator();
    static std::unique_ptr<IPCamera> cameraFor(const CameraSimulator& sim);
    static bool connectTo(IPCamera& camera, const CameraSimulator& sim);
    // Sends a marker command and waits for it, so everything written before it has arrived.
    static bool drain(IPCamera& camera, const CameraSimulator& sim);

    TestEnvironment m_env;
    int m_nextHost = 2;
};

void TestIPCamera::initTestCase()
{
    QVERIFY(m_env.isValid());
    QVERIFY(QDir().mkpath(AppSettings::downloadsFolder()));
}

std::unique_ptr<CameraSimulator> TestIPCamera::startSimulator()
{
    auto sim = std::make_unique<CameraSimulator>();
    if (!sim->listen(nextAddress(), 0, 0))
        return nullptr;
    return sim;
}

std::unique_ptr<IPCamera> TestIPCamera::cameraFor(const CameraSimulator& sim)
{
    IPCamera::Ports ports;
    ports.visca = sim.viscaPort();
    ports.http = sim.httpPort();
    return std::make_unique<IPCamera>(sim.address().toString(), QStringLiteral("Sim"), QStringLiteral("configured"),
                                      ports);
}

bool TestIPCamera::connectTo(IPCamera& camera, const CameraSimulator& sim)
{
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    camera.connectCamera();
    if (!connected.wait(Patience))
        return false;
    return QTest::qWaitFor([&sim] { return sim.connectionCount() == 1; }, Patience);
}

bool TestIPCamera::drain(IPCamera& camera, const CameraSimulator& sim)
{
    const QByteArray marker = ViscaCommands::moveHome();
    camera.moveHome();
    return QTest::qWaitFor([&] { return sim.receivedPackets().contains(marker); }, Patience);
}

void TestIPCamera::commandReachesCamera_data()
{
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
    QCOMPARE(commandsIn(sim->receivedPackets()), (QList<QByteArray> {command.packet, ViscaCommands::moveHome()}));
    // Commands never wait in the inquiry queue.
    QVERIFY(camera->queuedCount() <= 1);
}

void TestIPCamera::reservedOperationsSendNothing()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));
    sim->clearReceived();

    camera->resetCamera();
    camera->osdMenuChange(2);
    camera->getZoomFocusInfo();
    camera->getShutterIrisInfo();
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(commandsIn(sim->receivedPackets()), QList<QByteArray> {ViscaCommands::moveHome()});
    for (const QByteArray& inquiry : inquiriesIn(sim->receivedPackets()))
        QVERIFY(pollCycle().contains(inquiry));
}

void TestIPCamera::operationsWhileDisconnectedAreDropped()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    camera->recallPreset(3);
    camera->getHueInfo();
    QCOMPARE(camera->queuedCount(), 0);

    QVERIFY(connectTo(*camera, *sim));
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(commandsIn(sim->receivedPackets()), QList<QByteArray> {ViscaCommands::moveHome()});
    QVERIFY(!sim->receivedPackets().contains(ViscaCommands::inquiry(INQ_HUE)));
}

void TestIPCamera::queueAdvancesOnlyOnInquiryOrErrorReply()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setSilent(true);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));
    const QByteArray zoom = ViscaCommands::inquiry(INQ_ZOOM);
    const QByteArray focus = ViscaCommands::inquiry(INQ_FOCUS);
    const QByteArray autoFocus = ViscaCommands::inquiry(INQ_AF_MODE);

    // The poll's first inquiry is in flight and the next ones wait behind it.
    QTRY_VERIFY_WITH_TIMEOUT(camera->queuedCount() >= 3, Patience);
    QCOMPARE(inquiriesIn(sim->receivedPackets()), QList<QByteArray> {zoom});
    QCOMPARE(camera->getAwaitedType(), INQ_ZOOM);
    const auto zoomBefore = camera->zoomPosition;

    QSignalSpy status(camera.get(), &CameraWrapper::clientStatusUpdated);
    sim->sendRaw(hex("90 41 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 1, Patience);
    sim->sendRaw(hex("90 51 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(status.count(), 2, Patience);
    QVERIFY(drain(*camera, *sim));
    QCOMPARE(inquiriesIn(sim->receivedPackets()), QList<QByteArray> {zoom});
    QCOMPARE(camera->getAwaitedType(), INQ_ZOOM);

    // An error answering the awaited inquiry gives it up without a status update.
    sim->sendRaw(hex("90 60 02 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()), (QList<QByteArray> {zoom, focus}), Patience);
    QCOMPARE(camera->getAwaitedType(), INQ_FOCUS);
    QCOMPARE(camera->zoomPosition, zoomBefore);
    QCOMPARE(status.count(), 2);

    sim->sendRaw(hex("90 50 01 02 03 04 FF"));
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()), (QList<QByteArray> {zoom, focus, autoFocus}),
                              Patience);
    QCOMPARE(camera->focusPosition, (std::array<quint8, 4> {1, 2, 3, 4}));
    QCOMPARE(status.count(), 3);
    QCOMPARE(camera->getAwaitedType(), INQ_AF_MODE);
}

void TestIPCamera::emptyQueueSendsNothingAndKeepsAwaitedType()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));

    // The zoom reply has emptied the queue and the next tick has not come yet.
    QTRY_VERIFY_WITH_TIMEOUT(camera->getAwaitedType() == INQ_ZOOM && camera->queuedCount() == 0, Patience);
    sim->clearReceived();
    camera->moveToNextCommand();
    QCOMPARE(camera->getAwaitedType(), INQ_ZOOM);
    QCOMPARE(camera->queuedCount(), 0);
    QVERIFY(drain(*camera, *sim));
    QVERIFY(!sim->receivedPackets().contains(ViscaCommands::inquiry(INQ_ZOOM)));
}

void TestIPCamera::silentCameraKeepsQueueBounded()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setSilent(true);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));

    for (int round = 0; round < 50; ++round) {
        camera->loadCameraInfo();
        camera->getZoomInfo();
        camera->getWBMode();
        camera->getPanTiltInfo();
    }
    QCOMPARE(camera->queuedCount(), IPCamera::PollSteps);
    QVERIFY(drain(*camera, *sim));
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
    sim->setGarbage(fault == QLatin1String("garbage"));
    sim->setSplitFrames(fault == QLatin1String("split"));
    sim->setReplyDelay(fault == QLatin1String("delay") ? 200 : 0);
    const auto camera = cameraFor(*sim);
    QSignalSpy cycle(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));

    QVERIFY(cycle.wait(Patience));
    QCOMPARE(cycle.count(), 1);
    QCOMPARE(inquiriesIn(sim->receivedPackets()), pollCycle());
    QCOMPARE(camera->getInfoStep(), 0);

    const CameraSimulator::State s = sim->state();
    QCOMPARE(fieldsOff(*camera, s), QStringList());

    // The thirteenth tick starts over with the zoom inquiry.
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size(), 13, Patience);
    QCOMPARE(inquiriesIn(sim->receivedPackets()).last(), ViscaCommands::inquiry(INQ_ZOOM));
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
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));
    QTRY_VERIFY_WITH_TIMEOUT(camera->queuedCount() >= 3, Patience);
    QVERIFY(camera->getInfoStep() >= 3);

    sim->setSilent(false);
    QSignalSpy disconnected(camera.get(), &CameraWrapper::clientDisconnected);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);
    QSignalSpy connected(camera.get(), &CameraWrapper::clientConnected);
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
    QCOMPARE(camera->queuedCount(), 0);
    QCOMPARE(camera->getInfoStep(), 0);
    QCOMPARE(camera->getAwaitedType(), DIRECT_COMMAND);

    QVERIFY(connected.wait(Patience));
    sim->clearReceived();
    // With the queue empty, an inquiry goes out at once, ahead of the first poll step.
    camera->getHueInfo();
    QTRY_COMPARE_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size(), 2, Patience);
    QCOMPARE(inquiriesIn(sim->receivedPackets()),
             (QList<QByteArray> {ViscaCommands::inquiry(INQ_HUE), ViscaCommands::inquiry(INQ_ZOOM)}));
    QTRY_COMPARE_WITH_TIMEOUT(sim->connectionCount(), 1, Patience);
}

void TestIPCamera::deviceNameAndSerialNumberAreRead()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setDeviceName(QStringLiteral("Studio Left"));
    sim->setSerialNumber(QStringLiteral("SN-2024-7"));
    const auto camera = cameraFor(*sim);
    QSignalSpy gotName(camera.get(), &CameraWrapper::clientFinishGetName);
    QCOMPARE(camera->getDeviceName(), QStringLiteral("configured"));
    QCOMPARE(camera->getSerialNumber(), QStringLiteral("xx00000000"));

    QVERIFY(connectTo(*camera, *sim));
    QVERIFY(gotName.count() == 1 || gotName.wait(Patience));
    QCOMPARE(camera->getDeviceName(), QStringLiteral("Studio Left"));
    QCOMPARE(camera->getSerialNumber(), QStringLiteral("SN-2024-7"));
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
        old.write(QByteArray(4 << 20, 'x'));
    }
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);

    camera->downloadImage(3);
    QVERIFY(finished.wait(Patience));
    QCOMPARE(finished.first().first().toInt(), 3);
    QCOMPARE(errors.count(), 0);
    const QByteArray picture = readFile(path);
    QVERIFY(picture.startsWith("\xFF\xD8"));
    QVERIFY(picture.endsWith("\xFF\xD9"));
    QCOMPARE(sim->httpRequests(), QStringList {QStringLiteral("/snapshot.jpg")});
}

void TestIPCamera::snapshotsCompleteInTheirOwnOrder()
{
    HeldHttpServer server;
    QVERIFY(server.listen(nextAddress()));
    IPCamera::Ports ports;
    ports.http = server.port();
    const QString id = QStringLiteral("127.0.0.%1").arg(m_nextHost - 1);
    IPCamera camera(id, QStringLiteral("Held"), QStringLiteral("held"), ports);
    QSignalSpy finished(&camera, &CameraWrapper::clientFinishDownload);

    camera.downloadImage(2);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 1, Patience);
    camera.downloadImage(5);
    QTRY_COMPARE_WITH_TIMEOUT(server.requestCount(), 2, Patience);

    server.answer(1, "picture five");
    QVERIFY(finished.wait(Patience));
    server.answer(0, "picture two");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, Patience);
    QCOMPARE(finished.at(0).first().toInt(), 5);
    QCOMPARE(finished.at(1).first().toInt(), 2);
    QCOMPARE(readFile(getDownloadImagePath(id, 5)), QByteArray("picture five"));
    QCOMPARE(readFile(getDownloadImagePath(id, 2)), QByteArray("picture two"));
}

void TestIPCamera::unwritableSnapshotStillFinishes()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    // A folder where the picture should go makes the file impossible to open.
    QVERIFY(QDir().mkpath(getDownloadImagePath(camera->getCameraId(), 4)));
    LogCapture log;
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);

    camera->downloadImage(4);
    QVERIFY(finished.wait(Patience));
    QCOMPARE(finished.first().first().toInt(), 4);
    QCOMPARE(errors.count(), 0);
    QVERIFY(log.contains(QStringLiteral("cannot write snapshot")));
}

void TestIPCamera::failuresAreReportedAsClientError_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<bool>("connects");

    QTest::newRow("refused connection") << "connect"
                                        << "closed port" << 200 << false;
    QTest::newRow("unresolvable host name") << "connect"
                                            << "bad name" << 200 << false;
    QTest::newRow("device page 404") << "connect"
                                     << "simulator" << 404 << true;
    QTest::newRow("device page 500") << "connect"
                                     << "simulator" << 500 << true;
    QTest::newRow("snapshot 404") << "snapshot"
                                  << "simulator" << 404 << false;
    QTest::newRow("snapshot 500") << "snapshot"
                                  << "simulator" << 500 << false;
    QTest::newRow("snapshot unreachable") << "snapshot"
                                          << "closed port" << 200 << false;
}

void TestIPCamera::failuresAreReportedAsClientError()
{
    QFETCH(QString, action);
    QFETCH(QString, target);
    QFETCH(int, httpStatus);
    QFETCH(bool, connects);

    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setHttpStatus(httpStatus);
    QString id = sim->address().toString();
    IPCamera::Ports ports;
    ports.visca = sim->viscaPort();
    ports.http = sim->httpPort();
    if (target == QLatin1String("closed port")) {
        QTcpServer probe;
        QVERIFY(probe.listen(sim->address()));
        ports.visca = ports.http = probe.serverPort();
    } else if (target == QLatin1String("bad name")) {
        // An empty label fails before any name lookup leaves the machine.
        id = QStringLiteral("bad..host");
    }
    IPCamera camera(id, QStringLiteral("Failing"), QStringLiteral("configured"), ports);
    QSignalSpy errors(&camera, &CameraWrapper::clientError);
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    QSignalSpy disconnected(&camera, &CameraWrapper::clientDisconnected);
    QSignalSpy downloaded(&camera, &CameraWrapper::clientFinishDownload);
    QSignalSpy gotName(&camera, &CameraWrapper::clientFinishGetName);

    if (action == QLatin1String("connect"))
        camera.connectCamera();
    else
        camera.downloadImage(6);

    QVERIFY(errors.wait(Patience));
    QCOMPARE(errors.count(), 1);
    QVERIFY(!errors.first().first().toString().isEmpty());
    QCOMPARE(connected.count(), connects ? 1 : 0);
    QCOMPARE(disconnected.count(), 0);
    QCOMPARE(downloaded.count(), 0);
    QCOMPARE(gotName.count(), 0);
    QCOMPARE(camera.getDeviceName(), QStringLiteral("configured"));
    QCOMPARE(camera.getSerialNumber(), QStringLiteral("xx00000000"));
    QVERIFY(!QFile::exists(getDownloadImagePath(id, 6)));
}

void TestIPCamera::ipv6LiteralHostWorks()
{
    CameraSimulator sim;
    if (!sim.listen(QHostAddress::LocalHostIPv6, 0, 0))
        QSKIP("no IPv6 loopback here");
    sim.setDeviceName(QStringLiteral("Six"));
    const auto camera = cameraFor(sim);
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

void TestIPCamera::slowCameraStormKeepsStatusRight()
{
    QFETCH(bool, syntaxError);
    const auto sim = startSimulator();
    QVERIFY(sim);
    {
        // Values that tell the fields apart, set by another client before the camera under test looks.
        const auto setup = cameraFor(*sim);
        QVERIFY(connectTo(*setup, *sim));
        setup->setAeMode(1);
        setup->changeShutter(5);
        setup->changeIris(3);
        setup->changeBrightness(9);
        setup->setLuminance(4);
        setup->setContrast(11);
        setup->setHue(2);
        setup->setWbMode(4);
        QVERIFY(drain(*setup, *sim));
    }
    const CameraSimulator::State s = sim->state();
    const QByteArray recall = ViscaCommands::recallPreset(1);
    if (syntaxError)
        sim->setRefusedCommands({recall});
    else
        sim->setUnexecutableCommands({recall});
    sim->setReplyDelay(700);

    const auto camera = cameraFor(*sim);
    CameraWrapper unread;
    markUnread(unread, s.autoFocus);
    markUnread(*camera, s.autoFocus);
    // Each field holds what the camera has or, not read yet, its marker; never another field's value.
    QStringList wrong;
    auto check = [&] { wrong += fieldsOff(*camera, s, &unread); };
    connect(camera.get(), &CameraWrapper::clientStatusUpdated, this, check);
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));

    // Commands faster than the poll, every other one refused, while inquiries wait on the slow camera.
    QTimer storm;
    connect(&storm, &QTimer::timeout, camera.get(), [&camera] {
        camera->recallPreset(1);
        camera->moveHome();
    });
    storm.start(150);
    const int inquiriesBefore = inquiriesIn(sim->receivedPackets()).size();
    QTRY_VERIFY_WITH_TIMEOUT(sim->receivedPackets().count(recall) >= 30, 3 * Patience);
    storm.stop();
    QVERIFY2(inquiriesIn(sim->receivedPackets()).size() - inquiriesBefore >= 4, "the poll stalled during the storm");

    const int cyclesAfterStorm = cycles.count() + 2;
    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= cyclesAfterStorm, 3 * Patience);
    wrong.removeDuplicates();
    QVERIFY2(wrong.isEmpty(),
             qPrintable(QStringLiteral("decoded from other replies: ") + wrong.join(QLatin1Char(' '))));
    QCOMPARE(fieldsOff(*camera, s), QStringList());
}

void TestIPCamera::unansweredInquiryIsGivenUp()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    const QByteArray hue = ViscaCommands::inquiry(INQ_HUE);
    // Some cameras say nothing at all to an inquiry they do not know.
    sim->setIgnoredPackets({hue});
    QElapsedTimer clock;
    clock.start();
    QList<QPair<QByteArray, qint64>> arrivals;
    connect(sim.get(), &CameraSimulator::packetReceived, this, [&](const QByteArray& packet) {
        arrivals.append({packet, clock.elapsed()});
    });
    const auto camera = cameraFor(*sim);
    camera->hue = 99;
    QSignalSpy cycles(camera.get(), &CameraWrapper::clientReadOneCycle);
    QVERIFY(connectTo(*camera, *sim));

    QTRY_VERIFY_WITH_TIMEOUT(cycles.count() >= 2, 3 * Patience);
    QCOMPARE(sim->receivedPackets().count(hue), 2);
    for (int i = 0; i + 1 < arrivals.size(); ++i) {
        if (arrivals[i].first == hue)
            QVERIFY(arrivals[i + 1].second - arrivals[i].second >= IPCamera::ReplyTimeoutMs - 50);
    }
    QCOMPARE(int(camera->hue), 99);
    QCOMPARE(fieldsOff(*camera, sim->state()), QStringList {QStringLiteral("hue")});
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
        std::function<void()> press;
        QByteArray specified;
        std::function<bool(const CameraSimulator::State&)> moved;
    };
    const std::vector<Arrow> arrows = {
        {[&] { camera->moveTopOnce(0, 5); }, ViscaCommands::moveTopOnce(0, 5),
         [](const CameraSimulator::State& st) { return st.tiltSigned() > 30; }},
        {[&] { camera->moveBottomOnce(0, 5); }, ViscaCommands::moveBottomOnce(0, 5),
         [](const CameraSimulator::State& st) { return st.tiltSigned() < -30; }},
        {[&] { camera->moveLeftOnce(5, 0); }, ViscaCommands::moveLeftOnce(5, 0),
         [](const CameraSimulator::State& st) { return st.panSigned() < -30; }},
        {[&] { camera->moveRightOnce(5, 0); }, ViscaCommands::moveRightOnce(5, 0),
         [](const CameraSimulator::State& st) { return st.panSigned() > 30; }},
    };
    const QByteArray stop = ViscaCommands::stopMoving(5, 5);
    for (size_t i = 0; i < arrows.size(); ++i) {
        sim->clearReceived();
        arrows[i].press();
        QTRY_VERIFY_WITH_TIMEOUT(arrows[i].moved(sim->state()), Patience);
        camera->stopMoving(5, 5);
        QTRY_VERIFY_WITH_TIMEOUT(sim->receivedPackets().contains(stop), Patience);
        const QByteArray inRange = ViscaCommands::withSpeedsInRange(arrows[i].specified);
        // The bytes as specified go first; once refused, the connection sends in-range speeds.
        const QList<QByteArray> expected
            = i == 0 ? QList<QByteArray> {arrows[i].specified, inRange, stop} : QList<QByteArray> {inRange, stop};
        QCOMPARE(commandsIn(sim->receivedPackets()), expected);
        QVERIFY(camera->sendsSpeedsInRange());
        camera->moveHome();
        QTRY_VERIFY_WITH_TIMEOUT(sim->state().pan == 0 && sim->state().tilt == 0, Patience);
    }
    QCOMPARE(log.messages().filter(QStringLiteral("refuses speeds outside the VISCA ranges")).size(), 1);

    // A new connection tries the specified bytes again.
    QSignalSpy connected(camera.get(), &CameraWrapper::clientConnected);
    camera->connectCamera();
    QVERIFY(connected.wait(Patience));
    QVERIFY(!camera->sendsSpeedsInRange());
    sim->clearReceived();
    arrows[0].press();
    QTRY_VERIFY_WITH_TIMEOUT(arrows[0].moved(sim->state()), Patience);
    QCOMPARE(commandsIn(sim->receivedPackets()),
             (QList<QByteArray> {arrows[0].specified, ViscaCommands::withSpeedsInRange(arrows[0].specified)}));
}

void TestIPCamera::strictCameraRetryNeverFollowsTheStop()
{
    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setStrictSpeeds(true);
    sim->setReplyDelay(300);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera, *sim));

    // A short tap: the stop is on its way before the refusal of the drive comes back.
    sim->clearReceived();
    camera->moveTopOnce(0, 5);
    camera->stopMoving(5, 5);
    // Replies come in order, so once an inquiry sent after them has been answered and the next one
    // has gone out, the refusal has been handled and any resend would have arrived first.
    QTRY_VERIFY_WITH_TIMEOUT(inquiriesIn(sim->receivedPackets()).size() >= 3, Patience);
    QCOMPARE(commandsIn(sim->receivedPackets()),
             (QList<QByteArray> {ViscaCommands::moveTopOnce(0, 5), ViscaCommands::stopMoving(5, 5)}));
    QCOMPARE(sim->state().tilt, 0);
}

QTEST_GUILESS_MAIN(TestIPCamera)
#include "tst_ipcamera.moc"
