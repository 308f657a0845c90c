#include "base/appsettings.h"
#include "camera/onvif/onvifcamera.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/camerasettingsmodel.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using State = CameraHub::CameraState;
constexpr int Timeout = 10000;

QByteArray powerInquiry() { return QByteArray::fromHex("81090400FF"); }

} // namespace

// Every configured camera keeps a link: the current one polls its full cycle, the others only
// answer a power inquiry now and then, and selecting one takes over its open link.
class TstCameraWatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void othersGetOnlyTheLivenessInquiry();
    void selectingAWatchedCameraKeepsItsLink();
    void watchedSlotFollowsItsSimulator();
    void watchingOffConnectsOnlyTheCurrent();
    void onvifCameraIsWatchedToo();
    void refusedLoginIsNotHammered();

private:
    void makeHub(bool watching);

    CameraTimings timings;
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
    CameraSimulator sim1;
    CameraSimulator sim2;
    QList<CameraWrapper*> cameras;
};

void TstCameraWatch::initTestCase()
{
    QVERIFY(sim1.listen(QHostAddress(QStringLiteral("127.0.0.81")), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(QStringLiteral("127.0.0.82")), 0, 0));
    timings = CameraTimings::fast();
    timings.livenessIntervalMs = 150;
}

void TstCameraWatch::init()
{
    settings = std::make_unique<AppSettings>();
    settings->settings()->clear();
}

void TstCameraWatch::cleanup()
{
    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(sim2.connectionCount(), 0, Timeout);
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstCameraWatch::makeHub(bool watching)
{
    settings->setWatchAllCameras(watching);
    hub = std::make_unique<CameraHub>(settings.get(), timings);
    cameras = SimulatedCameras::create({&sim1, &sim2}, hub.get(), timings);
}

void TstCameraWatch::othersGetOnlyTheLivenessInquiry()
{
    makeHub(true);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(2), State::Connected, Timeout);
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), 1));

    // From here on camera 2 hears only the power inquiry, about one per liveness interval.
    sim2.clearReceived();
    QList<qint64> arrivals;
    QElapsedTimer clock;
    clock.start();
    QObject context;
    connect(&sim2, &CameraSimulator::packetReceived, &context, [&](const QByteArray&) { arrivals << clock.elapsed(); });
    QTRY_VERIFY_WITH_TIMEOUT(arrivals.size() >= 5, Timeout);
    const QList<QByteArray> packets = sim2.receivedPackets();
    QCOMPARE(packets.count(powerInquiry()), packets.size());
    for (int i = 1; i < arrivals.size(); ++i)
        QVERIFY2(arrivals.at(i) - arrivals.at(i - 1) >= timings.livenessIntervalMs / 2,
                 qPrintable(QStringLiteral("inquiries %1 ms apart").arg(arrivals.at(i) - arrivals.at(i - 1))));
    // The current camera runs its full cycle meanwhile.
    QVERIFY(sim1.receivedPackets().contains(ViscaCommands::inquiry(INQ_ZOOM)));
    QCOMPARE(hub->cameraState(1), State::Connected);
    QCOMPARE(hub->cameraState(2), State::Connected);
}

void TstCameraWatch::selectingAWatchedCameraKeepsItsLink()
{
    makeHub(true);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::Connected, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(2), State::Connected, Timeout);
    QSignalSpy newLinks1(&sim1, &CameraSimulator::clientConnected);
    QSignalSpy newLinks2(&sim2, &CameraSimulator::clientConnected);

    // Connected at once, on the link that was open; the full cycle fills the controls.
    hub->selectCamera(1);
    QVERIFY(hub->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(hub->fillState(), CameraHub::FillState::Normal, SimulatedCameras::FillTimeout);
    QVERIFY(sim1.receivedPackets().contains(ViscaCommands::inquiry(INQ_WB_MODE)));

    // The camera left goes back to being watched, its link still open.
    hub->selectCamera(2);
    QVERIFY(hub->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(hub->fillState(), CameraHub::FillState::Normal, SimulatedCameras::FillTimeout);
    QCOMPARE(hub->cameraState(1), State::Connected);
    sim1.clearReceived();
    QTRY_VERIFY_WITH_TIMEOUT(sim1.receivedPackets().size() >= 2, Timeout);
    const QList<QByteArray> packets = sim1.receivedPackets();
    QCOMPARE(packets.count(powerInquiry()), packets.size());

    QCOMPARE(newLinks1.count(), 0);
    QCOMPARE(newLinks2.count(), 0);
    QCOMPARE(sim1.connectionCount(), 1);
    QCOMPARE(sim2.connectionCount(), 1);
}

void TstCameraWatch::watchedSlotFollowsItsSimulator()
{
    // A camera whose simulator is not there yet: unreachable, then connected once it listens.
    CameraSimulator sim3;
    const QHostAddress address(QStringLiteral("127.0.0.83"));
    QVERIFY(sim3.listen(address, 0, 0));
    const quint16 visca = sim3.viscaPort();
    const quint16 http = sim3.httpPort();
    sim3.close();

    makeHub(true);
    QList<State> seen;
    connect(hub.get(), &CameraHub::cameraStateChanged, this, [&](int num, State s) {
        if (num == 3)
            seen << s;
    });
    auto* camera
        = new IPCamera(address.toString(), QStringLiteral("Third"), QString(), IPCamera::Ports {visca, http}, timings);
    connect(camera, &CameraWrapper::clientConnected, hub.get(), &CameraHub::onCameraConnected);
    connect(camera, &CameraWrapper::clientDisconnected, hub.get(), &CameraHub::onCameraDisconnected);
    cameras << camera;
    hub->setCameras(cameras);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Unreachable, Timeout);

    QVERIFY(sim3.listen(address, visca, http));
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Connected, Timeout);

    // Lost: reconnecting for as long as it is away, connected again when it is back.
    sim3.close();
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Reconnecting, Timeout);
    QSignalSpy attempts(camera, &CameraWrapper::clientFailed);
    QVERIFY(attempts.wait(Timeout));
    QCOMPARE(hub->cameraState(3), State::Reconnecting);
    QVERIFY(sim3.listen(address, visca, http));
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Connected, Timeout);
    QCOMPARE(seen.mid(seen.lastIndexOf(State::Unreachable)),
             QList<State>({State::Unreachable, State::Connected, State::Reconnecting, State::Connected}));
    // The current camera was never touched.
    QCOMPARE(hub->currentCameraNum(), 0);

    hub.reset();
    cameras.removeOne(camera);
    delete camera;
}

void TstCameraWatch::watchingOffConnectsOnlyTheCurrent()
{
    makeHub(false);
    QCOMPARE(hub->cameraState(1), State::Idle);
    QCOMPARE(hub->cameraState(2), State::Idle);
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), 1));
    QCOMPARE(sim1.connectionCount(), 1);
    QCOMPARE(sim2.connectionCount(), 0);
    QCOMPARE(hub->cameraState(2), State::Idle);

    // Turned on: the other camera gets its link; turned off again, it goes.
    settings->setWatchAllCameras(true);
    hub->updateWatching();
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(2), State::Connected, Timeout);
    QCOMPARE(sim2.connectionCount(), 1);
    settings->setWatchAllCameras(false);
    hub->updateWatching();
    QCOMPARE(hub->cameraState(2), State::Idle);
    QTRY_COMPARE_WITH_TIMEOUT(sim2.connectionCount(), 0, Timeout);
    QCOMPARE(hub->cameraState(1), State::Connected);
}

void TstCameraWatch::onvifCameraIsWatchedToo()
{
    // Its slot's light tells whether it answers before anyone picks it, and picking it keeps that link.
    CameraSimulator sim3;
    QVERIFY(sim3.listen(QHostAddress(QStringLiteral("127.0.0.84")), 0, 0));
    SimOnvifServer onvif(
        sim3.model(), [&sim3] { return sim3.modelTime(); }, SimOnvifHandler::Options {});
    QVERIFY(onvif.listen(QHostAddress(QStringLiteral("127.0.0.84")), 0));
    makeHub(true);
    OnvifCamera::Config config;
    config.port = onvif.port();
    auto* camera = new OnvifCamera(QStringLiteral("127.0.0.84"), QStringLiteral("Onvif"), QString(), config, timings);
    CameraRoster::connectToHub({camera}, hub.get());
    cameras << camera;
    hub->setCameras(cameras);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Connected, Timeout);
    QCOMPARE(hub->currentCameraNum(), 0);
    QSignalSpy asked(&onvif, &SimOnvifServer::operationHandled);
    QVERIFY(asked.wait(Timeout)); // it keeps being asked while it only shows its light
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), 3));
    QCOMPARE(asked.count(QList<QVariant>({QStringLiteral("GetProfiles")})), 0);
    // The first status filled the controls: the camera focuses by itself, so the focus buttons rest.
    QVERIFY(hub->settingsModel()->isAutoFocus());
    QVERIFY(!hub->settingsModel()->focusButtonsEnabled());

    hub.reset();
    cameras.removeOne(camera);
    delete camera;
}

void TstCameraWatch::refusedLoginIsNotHammered()
{
    // Cameras lock an account that fails often: a refused one is tried again only after the long
    // login delay, while a camera that is merely away is tried at the short reconnect delays.
    CameraSimulator onvifSim;
    QVERIFY(onvifSim.listen(QHostAddress(QStringLiteral("127.0.0.85")), 0, 0));
    SimOnvifHandler::Options account;
    account.user = QStringLiteral("operator");
    account.password = QStringLiteral("right");
    SimOnvifServer onvif(
        onvifSim.model(), [&onvifSim] { return onvifSim.modelTime(); }, account);
    QVERIFY(onvif.listen(QHostAddress(QStringLiteral("127.0.0.85")), 0));
    CameraSimulator away;
    QVERIFY(away.listen(QHostAddress(QStringLiteral("127.0.0.86")), 0, 0));
    const quint16 awayPort = away.viscaPort();
    away.close();

    timings.reconnectFirstDelayMs = 10;
    timings.reconnectMaxDelayMs = 20;
    timings.loginRetryDelayMs = 3600 * 1000;
    settings->setWatchAllCameras(true);
    hub = std::make_unique<CameraHub>(settings.get(), timings);
    OnvifCamera::Config config;
    config.port = onvif.port();
    config.user = account.user;
    config.password = QStringLiteral("wrong");
    auto* refused = new OnvifCamera(QStringLiteral("127.0.0.85"), QStringLiteral("Foyer"), QString(), config, timings);
    auto* unreachable = new IPCamera(QStringLiteral("127.0.0.86"), QStringLiteral("Away"), QString(),
                                     IPCamera::Ports {awayPort, 0}, timings);
    cameras = {refused, unreachable};
    CameraRoster::connectToHub(cameras, hub.get());
    hub->setCameras(cameras);
    const auto attempts = [&onvif] { return onvif.handler().received().count(QStringLiteral("GetSystemDateAndTime")); };
    QSignalSpy awayFailures(unreachable, &CameraWrapper::clientFailed);

    // Watched: refused once, and not again while the other camera is tried over and over.
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::LoginRefused, Timeout);
    QTRY_VERIFY_WITH_TIMEOUT(awayFailures.count() >= 5, Timeout);
    QCOMPARE(attempts(), 1);
    QCOMPARE(hub->cameraState(2), State::Unreachable);

    // Chosen: the operator's choice tries at once, then the same patience.
    hub->selectCamera(1);
    QTRY_COMPARE_WITH_TIMEOUT(attempts(), 2, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::LoginRefused, Timeout);
    QCOMPARE(CameraHub::cameraStateText(State::LoginRefused), QStringLiteral("User name or password refused"));
    const int failuresSoFar = awayFailures.count();
    QTRY_VERIFY_WITH_TIMEOUT(awayFailures.count() >= failuresSoFar + 5, Timeout);
    QCOMPARE(attempts(), 2);
    QVERIFY(!hub->isConnected());

    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    timings = CameraTimings::fast();
    timings.livenessIntervalMs = 150;
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    TstCameraWatch tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_camerawatch.moc"
