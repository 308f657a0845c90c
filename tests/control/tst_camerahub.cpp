/*
 * Drives a CameraHub through its command gate, settings model and presets, then checks which
 * packets reach a simulated camera and which state the hub shows. Each test gets a new store, hub
 * and camera list, while the two simulators keep listening for the whole run. A typical test
 * selects a camera, waits for the link or the first status cycle, performs an action and reads the
 * commands up to a marker. That marker makes it possible to prove that nothing was sent. Tear-down
 * waits until both simulators have lost their connections, so no traffic crosses into the next
 * test.
 */
#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "tests/support/freeport.h"
#include "tests/support/logcapture.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Packets = QList<QByteArray>;
using Action = std::function<void(CameraHub*)>;
// Both limits are milliseconds and upper bounds: the QTRY macros return as soon as their condition
// holds, so a generous value costs time on failure only.
constexpr int ConnectTimeout = 10000;
// Allows more than a connection does, because the fill needs a status cycle once the link is up.
constexpr int FillTimeout = 20000;

} // namespace

// Test columns travel through QVariant, which needs Action registered as a metatype. The macro
// must stand outside any namespace. Packets needs no such line, as Qt registers a QList of a known
// type by itself.
Q_DECLARE_METATYPE(Action)

// The control layer without any widget, against simulated cameras on real sockets.
class TstCameraHub : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once, and init and cleanup around every test function and every
    // data row. The _data slots supply the rows for the slot of the same name.
    void initTestCase();
    void init();
    void cleanup();
    void nothingGoesOutUntilConnected();
    void firstCycleFillsTheValuesAndSendsNothingBack();
    void lockCouplesPanAndTilt_data();
    void lockCouplesPanAndTilt();
    void storedSpeedsComeBackAsStored();
    void onlyChangedValuesAreSent_data();
    void onlyChangedValuesAreSent();
    void switchingLetsTheOldCameraGo();
    void wildcardAddressesAreUnconfigured_data();
    void wildcardAddressesAreUnconfigured();
    void unconfiguredSlotNeverConnects();
    void slotStatesFollowTheLink();
    void unansweredConnectionIsUnreachable_data();
    void unansweredConnectionIsUnreachable();
    void unreachableChoiceIsTriedUntilItAnswers();
    void anotherChoiceForgetsTheShownExposure();
    void outOfRangeInputsSendWellFormedPacketsOrNothing_data();
    void outOfRangeInputsSendWellFormedPacketsOrNothing();

private:
    void connectCamera(int number);
    Packets commandsUpToMarker(CameraSimulator* sim);

    // Declared before hub, which holds a raw pointer to it: members are destroyed in reverse
    // order, so the store outlives the hub even without cleanup.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
    // The simulators live as long as the test object; cleanup resets their silence and their
    // received packets between tests.
    CameraSimulator sim1;
    CameraSimulator sim2;
    // Owned by the fixture and deleted in cleanup. Index 0 is camera number 1, so number n is at n
    // - 1.
    QList<CameraWrapper*> cameras;
};

void TstCameraHub::initTestCase()
{
    // Each simulator has its own loopback address, because speeds and preset names are stored
    // under the camera's address. Port 0 lets the system pick free ports.
    QVERIFY(sim1.listen(QHostAddress(QStringLiteral("127.0.0.51")), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(QStringLiteral("127.0.0.52")), 0, 0));
}

void TstCameraHub::init()
{
    // A fresh store, hub and cameras for every test, so each runs alone and in any order.
    settings = std::make_unique<AppSettings>();
    // The store may hold values from an earlier test, so it is emptied before the hub is built on
    // it.
    settings->settings()->clear();
    // Only the current camera is connected here; watching every camera has its own test.
    settings->setWatchAllCameras(false);
    // The hub keeps working with this raw settings pointer, so the store has to exist first and go
    // last.
    hub = std::make_unique<CameraHub>(settings.get(), CameraTimings::fast());
    cameras = SimulatedCameras::create({&sim1, &sim2}, hub.get(), CameraTimings::fast());
}

void TstCameraHub::cleanup()
{
    // The hub goes first, while the cameras it refers to and the store still exist; the cameras
    // follow and the store goes last.
    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    settings.reset();
    // The simulators notice a closed socket only when the event loop runs. The sum reaches 0 only
    // when both counts are 0, and waiting for it keeps a late disconnection out of the next test.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount() + sim2.connectionCount(), 0, ConnectTimeout);
    // A test that fails midway returns early and may leave a simulator silent, so this is undone
    // here and not in the tests.
    sim1.setSilent(false);
    sim2.setSilent(false);
    // Cleared after the connections are gone, so no packet still in flight can land in the emptied
    // list.
    sim1.clearReceived();
    sim2.clearReceived();
}

// Takes the one-based camera number. A failed check in here returns from this helper and not from
// the test that called it.
void TstCameraHub::connectCamera(int number)
{
    hub->selectCamera(number);
    // selectCamera only starts the connection; the link comes up while this macro runs the event
    // loop.
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected(), ConnectTimeout);
    QCOMPARE(hub->currentCamera(), cameras.at(number - 1));
}

// Gives the commands that arrived since the previous call, in order. Tests also call it and drop
// the result, to discard their preparation traffic. A pointer other than sim1 is taken as the
// second camera, so a further simulator has to use SimCommands directly.
Packets TstCameraHub::commandsUpToMarker(CameraSimulator* sim)
{
    return SimCommands::commandsUpToMarker(sim, cameras.at(sim == &sim1 ? 0 : 1));
}

void TstCameraHub::nothingGoesOutUntilConnected()
{
    // The camera's own socket is open, but it was never selected.
    auto* cam = static_cast<IPCamera*>(cameras.at(0));
    // The spy exists before the connection starts, so the signal cannot be missed.
    QSignalSpy connected(cam, &CameraWrapper::clientConnected);
    cam->connectCamera();
    QVERIFY(connected.wait(ConnectTimeout));
    // The hub has no selected camera here, so these calls must stay inside it although the socket
    // below could carry them.
    hub->gate()->moveLeft(CameraHub::Origin::Desktop, 5);
    hub->gate()->zoomIn(CameraHub::Origin::Desktop, 3);
    hub->settingsModel()->setShutter(4);
    hub->settingsModel()->applyScene(1, 6, 5);
    hub->settingsModel()->osdMenuToggle();
    QCOMPARE(commandsUpToMarker(&sim1), Packets());
    // The model still remembers the choices: shutter 4 was replaced by the scene's shutter 6, and
    // that is what it shows.
    QCOMPARE(hub->settingsModel()->exposure().shutter, 6);
    cam->disconnectCamera();
    // The direct connection has to be gone before the hub opens its own, so the second half starts
    // from zero connections.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, ConnectTimeout);

    connectCamera(1);
    // Now the same call goes out. A pure pan carries tilt speed 0, hence moveLeftOnce(5, 0).
    hub->gate()->moveLeft(CameraHub::Origin::Desktop, 5);
    hub->gate()->stopMoving();
    // Stopping carries the speeds stored for this camera (defaults: 8 and 8).
    QCOMPARE(commandsUpToMarker(&sim1), Packets({ViscaCommands::moveLeftOnce(5, 0), ViscaCommands::stopMoving(8, 8)}));
}

void TstCameraHub::firstCycleFillsTheValuesAndSendsNothingBack()
{
    // Manual exposure at 1/60 and F4.0, manual white balance, manual focus, levels 3/4/5.
    QTcpSocket primer;
    // A plain socket sets the simulator up, so the hub has no part in these values and can learn
    // them only by asking.
    primer.connectToHost(sim1.address(), sim1.viscaPort());
    QVERIFY(primer.waitForConnected(ConnectTimeout));
    const Packets setup = {ViscaCommands::setAeMode(1),           ViscaCommands::changeShutter(1),
                           ViscaCommands::changeIris(7),          ViscaCommands::setWbMode(4),
                           ViscaCommands::autoFocusChange(false), ViscaCommands::setLuminance(3),
                           ViscaCommands::setContrast(4),         ViscaCommands::setHue(5)};
    for (const QByteArray& packet : setup)
        primer.write(packet);
    // All eight packets must have arrived before the socket closes, or the hub might read a
    // half-prepared camera.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.receivedPackets().size(), setup.size(), ConnectTimeout);
    primer.disconnectFromHost();
    // Removes the setup packets, which would otherwise look like commands from the hub at the end.
    sim1.clearReceived();

    // Created before connecting, so the report that carries the fill is counted.
    QSignalSpy status(hub.get(), &CameraHub::statusUpdated);
    connectCamera(1);
    QCOMPARE(hub->fillState(), CameraHub::FillState::AwaitingFirstCycle);
    // The camera is in manual focus, but the hub has not read that yet; the buttons stay disabled
    // until it has.
    QVERIFY(!hub->settingsModel()->focusButtonsEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(hub->fillState(), CameraHub::FillState::Normal, FillTimeout);
    // Exactly one report carried the fill.
    int fills = 0;
    // The first argument of statusUpdated is true for the report that fills the values and false
    // for the ordinary ones.
    for (const QList<QVariant>& args : status)
        fills += args.at(0).toBool() ? 1 : 0;
    QCOMPARE(fills, 1);

    const CameraHub::Exposure& e = hub->settingsModel()->exposure();
    QCOMPARE(e.aeMode, 1);
    QCOMPARE(e.shutter, 1);
    QCOMPARE(e.iris, 7);
    QCOMPARE(e.wbMode, 4);
    QCOMPARE(e.luminance, 3);
    QCOMPARE(e.contrast, 4);
    QCOMPARE(e.hue, 5);
    // Manual focus, as primed, is what enables the focus buttons.
    QVERIFY(!hub->settingsModel()->isAutoFocus());
    QVERIFY(hub->settingsModel()->focusButtonsEnabled());
    // Filling the model runs through values that also have setters; none of them may echo a
    // command to the camera.
    QCOMPARE(commandsUpToMarker(&sim1), Packets());
}

void TstCameraHub::lockCouplesPanAndTilt_data()
{
    // The expected numbers are zero-based list indexes, while the row titles speak of speeds:
    // index 6 is speed 7.
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<bool>("locked");

    // The default index is 7 for both, so this row shows that switching the lock on sets 6 even
    // when the two already agree.
    QTest::newRow("lock sets both to 7") << Action([](CameraHub* h) { h->settingsModel()->setPanTiltLock(true); }) << 6
                                         << 6 << true;
    QTest::newRow("locked pan moves tilt") << Action([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(true);
        h->settingsModel()->setPanSpeedIndex(11);
    }) << 11 << 11 << true;
    // Pan goes up to index 23 but tilt ends at 19, so a coupled pair is held at 19, which is speed
    // 20.
    QTest::newRow("locked pan past the tilt list stops at 20") << Action([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(true);
        h->settingsModel()->setPanSpeedIndex(23);
    }) << 19 << 19 << true;
    QTest::newRow("locked tilt moves pan") << Action([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(true);
        h->settingsModel()->setTiltSpeedIndex(2);
    }) << 2 << 2 << true;
    // Without the lock, pan may use its full list: 23 stays 23 while tilt takes 2.
    QTest::newRow("unlocked keeps them apart") << Action([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(false);
        h->settingsModel()->setPanSpeedIndex(23);
        h->settingsModel()->setTiltSpeedIndex(2);
    }) << 23 << 2 << false;
    // Under the lock, pan 9 pulls tilt to 9. Unlocking leaves 9 and 9, and the following tilt
    // change moves tilt alone, giving 9 and 1.
    QTest::newRow("unlocking keeps the speeds") << Action([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(true);
        h->settingsModel()->setPanSpeedIndex(9);
        h->settingsModel()->setPanTiltLock(false);
        h->settingsModel()->setTiltSpeedIndex(1);
    }) << 9 << 1 << false;
    // Index 24 is one past the pan list and -1 is before the tilt list. Both calls leave the
    // defaults, 7 and 7 with the lock on, as they were.
    QTest::newRow("out of range is ignored") << Action([](CameraHub* h) {
        h->settingsModel()->setPanSpeedIndex(24);
        h->settingsModel()->setTiltSpeedIndex(-1);
    }) << 7 << 7 << true;
}

void TstCameraHub::lockCouplesPanAndTilt()
{
    // QFETCH looks columns up by name and type, so these must match the addColumn calls exactly.
    QFETCH(Action, action);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(bool, locked);

    // Connected before the action, because the speeds are stored under the camera in use.
    connectCamera(1);
    action(hub.get());
    QCOMPARE(hub->settingsModel()->speeds().pan, pan);
    QCOMPARE(hub->settingsModel()->speeds().tilt, tilt);
    QCOMPARE(hub->settingsModel()->speeds().locked, locked);
    // Stored for this camera while it is connected.
    const QString id = sim1.address().toString();
    QCOMPARE(settings->getPanSpeed(id), pan);
    QCOMPARE(settings->getTiltSpeed(id), tilt);
    QCOMPARE(settings->getPanTiltLockVal(id), locked);
    // Stopping sends both speeds, which makes it a way to see them on the wire. Indexes turn into
    // speeds by adding one: 19 and 19 are sent as 20 and 20.
    hub->gate()->stopMoving();
    QCOMPARE(commandsUpToMarker(&sim1), Packets({ViscaCommands::stopMoving(pan + 1, tilt + 1)}));
}

void TstCameraHub::storedSpeedsComeBackAsStored()
{
    // A camera stored with its lock on and speeds 12/12 gets them back even though the hub's lock
    // is off when it connects: the lock's coupling must not overwrite them with 7.
    hub->settingsModel()->setPanTiltLock(false);
    const QString id = sim2.address().toString();
    // Written before the connection, since the hub loads a camera's speeds when it takes that
    // camera up.
    settings->setPanTiltLockVal(id, true);
    settings->setPanSpeed(id, 11);
    settings->setTiltSpeed(id, 11);
    settings->setZoomSpeed(id, 2);
    // Confirms the starting point: without a lock that is off, loading a stored lock would not be
    // a change and the test would prove nothing.
    QVERIFY(!hub->settingsModel()->speeds().locked);
    connectCamera(2);
    // Pan, tilt and zoom are the stored 11, 11 and 2. The 5 was not stored here and shows a
    // default.
    QCOMPARE(hub->settingsModel()->speeds(), (CameraHub::Speeds {11, 11, 2, 5, true}));
    // The store is checked too, because coupling during loading could have written its own value
    // back.
    QCOMPARE(settings->getPanSpeed(id), 11);
    // Camera 1 keeps its own (the defaults: locked, 8 and 8).
    hub->selectCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected(), ConnectTimeout);
    QCOMPARE(hub->settingsModel()->speeds().pan, 7);
    QVERIFY(hub->settingsModel()->speeds().locked);
}

void TstCameraHub::onlyChangedValuesAreSent_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Packets>("expected");
    using V = ViscaCommands;

    // Packets are compared in order and number, so a repeated value must leave exactly one packet.
    // These rows start from the state set in the test body: mode 0, shutter 0, iris 0, levels 0.
    QTest::newRow("shutter twice") << Action([](CameraHub* h) {
        h->settingsModel()->setShutter(3);
        h->settingsModel()->setShutter(3);
    }) << Packets {V::changeShutter(3)};
    // The mode change comes first, ahead of the shutter and iris it makes adjustable.
    QTest::newRow("scene from auto") << Action([](CameraHub* h) { h->settingsModel()->applyScene(1, 6, 5); })
                                     << Packets {V::setAeMode(1), V::changeShutter(6), V::changeIris(5)};
    // The second call finds all three values shown already, so it adds nothing to the first call's
    // three packets.
    QTest::newRow("scene already shown") << Action([](CameraHub* h) {
        h->settingsModel()->applyScene(1, 1, 12);
        h->settingsModel()->applyScene(1, 1, 12);
    }) << Packets {V::setAeMode(1), V::changeShutter(1), V::changeIris(12)};
    // Shutter starts at 0, so a step of -1 has nowhere to go.
    QTest::newRow("step at the end sends nothing")
        << Action([](CameraHub* h) { h->settingsModel()->stepShutter(-1); }) << Packets {};
    QTest::newRow("step up") << Action([](CameraHub* h) { h->settingsModel()->stepIris(+1); })
                             << Packets {V::changeIris(1)};
    QTest::newRow("level out of range") << Action([](CameraHub* h) { h->settingsModel()->setHue(15); }) << Packets {};
    // Three quick triggers raise contrast from 0 to 1, not to 3. The stepping is reset first so
    // that an earlier trigger cannot swallow the first one.
    QTest::newRow("three triggers, one step") << Action([](CameraHub* h) {
        h->settingsModel()->resetLevelStepping();
        for (int i = 0; i < 3; ++i)
            h->settingsModel()->stepContrast(true);
    }) << Packets {V::setContrast(1)};
    QTest::newRow("white balance and one push") << Action([](CameraHub* h) {
        h->settingsModel()->setWbMode(3);
        h->settingsModel()->triggerOnePush();
    }) << Packets {V::setWbMode(3), V::setOnePushTrigger()};
}

void TstCameraHub::onlyChangedValuesAreSent()
{
    QFETCH(Action, action);
    QFETCH(Packets, expected);

    connectCamera(1);
    // Without this wait, the first status cycle could arrive later and overwrite the state
    // prepared below.
    QTRY_COMPARE_WITH_TIMEOUT(hub->fillState(), CameraHub::FillState::Normal, FillTimeout);
    // From a known state: auto exposure, first entries, levels 0.
    hub->settingsModel()->applyScene(0, 0, 0);
    // The three setters share one signature, so pointers to them fit one list and each is called
    // with 0.
    for (auto setter :
         {&CameraSettingsModel::setLuminance, &CameraSettingsModel::setContrast, &CameraSettingsModel::setHue})
        (hub->settingsModel()->*setter)(0);
    hub->settingsModel()->setWbMode(0);
    // Discards the packets of this preparation; the next call returns what the action alone sent.
    commandsUpToMarker(&sim1);
    action(hub.get());
    QCOMPARE(commandsUpToMarker(&sim1), expected);
}

void TstCameraHub::switchingLetsTheOldCameraGo()
{
    connectCamera(1);
    // Attached after camera 1 is up, so it records the switch and nothing earlier.
    QSignalSpy links(hub.get(), &CameraHub::linkChanged);
    hub->selectCamera(2);
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected(), ConnectTimeout);
    QCOMPARE(hub->currentCamera(), cameras.at(1));
    // Waiting for the first simulator to lose its link makes the late disconnection happen before
    // the checks that follow.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, ConnectTimeout);
    // The old camera's late disconnection neither clears the new one nor starts a reconnection.
    QVERIFY(hub->isConnected());
    QCOMPARE(hub->link(), CameraHub::Link::Connected);
    // Looks at every recorded change and not just the final state, as a brief reconnection would
    // be gone by now.
    for (const QList<QVariant>& args : links)
        QVERIFY(args.at(0).value<CameraHub::Link>() != CameraHub::Link::Reconnecting);
    hub->gate()->moveHome(CameraHub::Origin::Desktop);
    QCOMPARE(commandsUpToMarker(&sim2), Packets({ViscaCommands::moveHome()}));
}

void TstCameraHub::wildcardAddressesAreUnconfigured_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("unconfigured");
    // Surrounding spaces do not hide the placeholder, while loopback and host names count as real
    // targets. Empty text is not treated as a wildcard either.
    QTest::newRow("placeholder") << "0.0.0.0" << true;
    QTest::newRow("IPv6 wildcard") << "::" << true;
    QTest::newRow("padded placeholder") << " 0.0.0.0 " << true;
    QTest::newRow("loopback") << "127.0.0.1" << false;
    QTest::newRow("camera") << "192.168.1.88" << false;
    QTest::newRow("host name") << "camera.local" << false;
    QTest::newRow("empty") << "" << false;
}

void TstCameraHub::wildcardAddressesAreUnconfigured()
{
    QFETCH(QString, id);
    QFETCH(bool, unconfigured);
    QCOMPARE(IPCamera::isUnconfiguredAddress(id), unconfigured);
}

void TstCameraHub::unconfiguredSlotNeverConnects()
{
    // Connecting to 0.0.0.0 reaches this machine: a listener on loopback stands in for whatever
    // may be running here.
    QTcpServer local;
    // Port 0 picks a free port, so the test does not collide with a service already running.
    QVERIFY(local.listen(QHostAddress::LocalHost, 0));
    // Both ports lead to the same listener, so an attempt on either one would be seen.
    auto* placeholder = new IPCamera(QStringLiteral("0.0.0.0"), QStringLiteral("Camera3"), QStringLiteral("0.0.0.0"),
                                     IPCamera::Ports {local.serverPort(), local.serverPort()});
    // Appended to the fixture's list so that cleanup deletes it; its index 2 makes it camera
    // number 3.
    cameras.append(placeholder);
    hub->setCameras(cameras);
    connectCamera(1);

    QSignalSpy notConfigured(hub.get(), &CameraHub::cameraNotConfigured);
    QSignalSpy selections(hub.get(), &CameraHub::selectionChanged);
    hub->selectCamera(3);
    // Checked without waiting: the refusal is signalled from within selectCamera, and no selection
    // change may accompany it.
    QCOMPARE(notConfigured.size(), 1);
    QCOMPARE(notConfigured.at(0).at(0).toInt(), 3);
    QCOMPARE(selections.size(), 0);
    // The camera in use stays in use.
    QVERIFY(hub->isConnected());
    QCOMPARE(hub->currentCamera(), cameras.at(0));
    // Nor does the camera itself connect when asked directly.
    placeholder->connectCamera();

    // A connection made after both is the only one the listener gets.
    QTcpSocket marker;
    // Absence cannot be waited for, so a known connection is made last. Pending connections are
    // handed out in order, and an earlier one from the placeholder would come out first.
    marker.connectToHost(QHostAddress::LocalHost, local.serverPort());
    QVERIFY(marker.waitForConnected(ConnectTimeout));
    QTRY_VERIFY_WITH_TIMEOUT(local.hasPendingConnections(), ConnectTimeout);
    QTcpSocket* first = local.nextPendingConnection();
    // The peer's port equals the marker's local port only if the first connection is the marker
    // itself.
    QCOMPARE(first->peerPort(), marker.localPort());
    QVERIFY(!local.hasPendingConnections());
    hub->gate()->moveHome(CameraHub::Origin::Desktop);
    QCOMPARE(commandsUpToMarker(&sim1), Packets({ViscaCommands::moveHome()}));
}

void TstCameraHub::slotStatesFollowTheLink()
{
    using State = CameraHub::CameraState;
    // Needed for the part where the link is dropped and has to come back by itself.
    settings->setAutoReconnect(true);
    QCOMPARE(hub->cameraState(1), State::Idle);
    QCOMPARE(hub->cameraState(2), State::Idle);
    // With two cameras in the list, numbers 0, 3, 8 and 9 have none behind them; all report the
    // same state, without an index error.
    for (int n : {0, 3, 8, 9})
        QCOMPARE(hub->cameraState(n), State::NotConfigured);

    QSignalSpy states(hub.get(), &CameraHub::cameraStateChanged);
    // Picks one slot's states out of the mixed signal record. The spy is captured by reference, so
    // later calls see what was recorded or cleared since.
    const auto statesOf = [&states](int slot) {
        QList<State> out;
        for (const QList<QVariant>& args : states) {
            if (args.at(0).toInt() == slot)
                out.append(args.at(1).value<State>());
        }
        return out;
    };
    connectCamera(1);
    // The whole sequence is compared, so a repeated or additional state would fail, not just a
    // wrong final one.
    QCOMPARE(statesOf(1), (QList<State> {State::Connecting, State::Connected}));

    // Link up, camera silent: not responding after two time-outs; answering again, connected.
    LogCapture log;
    sim1.setSilent(true);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::NotResponding, ConnectTimeout);
    // A silent camera is a state of the slot and not a lost link: the hub still counts as
    // connected.
    QVERIFY(hub->isConnected());
    QVERIFY(log.contains(QStringLiteral("(%1) is not responding").arg(sim1.address().toString())));
    QCOMPARE(CameraHub::cameraStateText(hub->cameraState(1)), QStringLiteral("Not responding"));
    sim1.setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::Connected, ConnectTimeout);

    // Lost: reconnecting until it is back.
    states.clear();
    // Closes the open connections while the simulator goes on listening, so the next attempt can
    // succeed.
    sim1.dropConnections();
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::Reconnecting, ConnectTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(1), State::Connected, ConnectTimeout);
    // Only the first state is pinned, since the number of attempts before the link returns may
    // vary.
    QCOMPARE(statesOf(1).first(), State::Reconnecting);

    // Another camera: the first lets go.
    states.clear();
    connectCamera(2);
    QCOMPARE(hub->cameraState(1), State::Idle);
    QCOMPARE(hub->cameraState(2), State::Connected);
    // Letting go on purpose leads straight to Idle, with no Reconnecting, although automatic
    // reconnection is on.
    QCOMPARE(statesOf(1), QList<State> {State::Idle});
    QCOMPARE(statesOf(2), (QList<State> {State::Connecting, State::Connected}));
}

void TstCameraHub::unansweredConnectionIsUnreachable_data()
{
    QTest::addColumn<bool>("silent");
    // The two rows end in the same slot state and differ in the error text the camera gives.
    QTest::newRow("refused") << false;
    // Its listen queue full: the address neither accepts nor refuses, as a camera gone from the network.
    QTest::newRow("silent") << true;
}

void TstCameraHub::unansweredConnectionIsUnreachable()
{
    QFETCH(bool, silent);
    using State = CameraHub::CameraState;
    // With retries off there is one attempt, which is why exactly one failure is expected below.
    settings->setAutoReconnect(false);
    const QHostAddress address(QStringLiteral("127.0.0.53"));
    quint16 port = 0;
    int listener = -1;
    // Qt Test macros return from the function on failure, so a guard closes the raw descriptor on
    // every path. The value -1 means none was opened.
    auto closeListener = qScopeGuard([&] {
        if (listener >= 0)
            ::close(listener);
    });
    QTcpSocket filler;
    if (silent) {
        // A raw socket is used because the queue length has to be controlled and nothing may
        // accept from it.
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(address.toIPv4Address());
        QCOMPARE(::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
        // Linux still queues one connection with a backlog of 0. The filler takes that place, and
        // later attempts get no answer until they time out.
        QCOMPARE(::listen(listener, 0), 0);
        // The address was bound with port 0, so the port the system chose has to be read back, and
        // ntohs turns it into host order.
        socklen_t size = sizeof at;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size);
        port = ntohs(at.sin_port);
        filler.connectToHost(address, port);
        QVERIFY(filler.waitForConnected(5000));
    } else {
        // Nothing listens on this port, so the connection is refused at once.
        port = freePort(address);
        QVERIFY(port != 0);
    }
    auto* camera = new IPCamera(address.toString(), QStringLiteral("Gone"), QStringLiteral("Gone"),
                                IPCamera::Ports {port, port}, CameraTimings::fast());
    cameras.append(camera);
    hub->setCameras(cameras);
    // Connected before the selection, because a refusal on loopback can come very quickly.
    QSignalSpy failed(camera, &CameraWrapper::clientFailed);
    QCOMPARE(hub->cameraState(3), State::Idle);
    hub->selectCamera(3);
    // The state changes inside selectCamera, before the event loop runs again.
    QCOMPARE(hub->cameraState(3), State::Connecting);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Unreachable, ConnectTimeout);
    QVERIFY(!hub->isConnected());
    QCOMPARE(failed.size(), 1);
    const QString said = failed.at(0).at(0).value<CameraError>().text;
    QVERIFY2(said.contains(silent ? "timed out" : "refused", Qt::CaseInsensitive), qPrintable(said));
}

void TstCameraHub::unreachableChoiceIsTriedUntilItAnswers()
{
    using State = CameraHub::CameraState;
    settings->setAutoReconnect(true);
    const QHostAddress address(QStringLiteral("127.0.0.54"));
    CameraSimulator late;
    // Listens briefly to obtain two usable ports, then closes. The camera gets those numbers now
    // and is refused until the simulator returns on the same ones.
    QVERIFY(late.listen(address, 0, 0));
    const quint16 visca = late.viscaPort();
    const quint16 http = late.httpPort();
    late.close();
    auto* camera = new IPCamera(address.toString(), QStringLiteral("Late"), QStringLiteral("Late"),
                                IPCamera::Ports {visca, http}, CameraTimings::fast());
    // Tells the hub about this camera's link, so that a later success reaches it as it does for
    // the fixture's cameras.
    connect(camera, &CameraWrapper::clientConnected, hub.get(), &CameraHub::onCameraConnected);
    connect(camera, &CameraWrapper::clientDisconnected, hub.get(), &CameraHub::onCameraDisconnected);
    cameras.append(camera);
    hub->setCameras(cameras);
    // Whether each failure is for the operator, asked as each one arrives.
    QList<bool> told;
    // The answer depends on the moment, so it is taken inside the signal and not computed
    // afterwards from a list of failures.
    connect(camera, &CameraWrapper::clientFailed, this, [&] { told.append(hub->shouldReportError(camera)); });

    hub->selectCamera(3);
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Unreachable, ConnectTimeout);
    // Tried again in the background, quietly: only the first failure is the operator's.
    QTRY_VERIFY_WITH_TIMEOUT(told.size() >= 3, ConnectTimeout);
    // At least three failures have been seen, so the part after the first is not empty and its
    // check means something.
    QCOMPARE(told.first(), true);
    QVERIFY(!told.mid(1).contains(true));
    // The background attempts do not flicker through Connecting: the slot still reads Unreachable.
    QCOMPARE(hub->cameraState(3), State::Unreachable);
    QVERIFY(!hub->isConnected());

    // Switched on: it comes up by itself, as the current camera, and takes commands at once.
    QVERIFY(late.listen(address, visca, http));
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(3), State::Connected, ConnectTimeout);
    QVERIFY(hub->isConnected());
    QCOMPARE(hub->currentCamera(), camera);
    // A success ends the quiet period, so the next failure would be the operator's again.
    QVERIFY(hub->shouldReportError(camera));
    hub->gate()->moveHome(CameraHub::Origin::Desktop);
    // The fixture's helper knows sim1 and sim2 only, so the simulator and its camera are passed
    // directly.
    QCOMPARE(SimCommands::commandsUpToMarker(&late, camera), Packets({ViscaCommands::moveHome()}));
    // The hub drops the camera first, then the list does, so cleanup does not delete it a second
    // time. It is deleted here while the local simulator it talks to still exists.
    hub->setCameras(cameras.mid(0, 2));
    cameras.removeOne(camera);
    delete camera;
}

void TstCameraHub::anotherChoiceForgetsTheShownExposure()
{
    using F = CameraHub::Exposure::Field;
    connectCamera(1);
    QTRY_COMPARE_WITH_TIMEOUT(hub->fillState(), CameraHub::FillState::Normal, FillTimeout);
    QVERIFY(hub->settingsModel()->exposure().isKnown(F::Iris));
    // Gives camera 1 the very value that is chosen for camera 2 later on.
    hub->settingsModel()->setIris(5);
    commandsUpToMarker(&sim1);

    // Camera 2 has reported nothing yet: nothing of camera 1 stands for it.
    sim2.setSilent(true);
    QSignalSpy shown(hub.get()->settingsModel(), &CameraSettingsModel::exposureChanged);
    hub->selectCamera(2);
    // Checked straight after the selection: the old values vanish at once and not when the new
    // link is up.
    QVERIFY(!shown.isEmpty());
    // The known fields are kept as bits, so 0 means that not one of them is known.
    QCOMPARE(hub->settingsModel()->exposure().known, 0u);
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected(), ConnectTimeout);
    // Nor is a value the operator picks held back because camera 1 had it: it goes out.
    hub->settingsModel()->setIris(5);
    // Choosing a value makes it known, without waiting for the camera to confirm it.
    QVERIFY(hub->settingsModel()->exposure().isKnown(F::Iris));
    // Polls for the packet among those that arrived, as silence stops answers and not the
    // receiving of commands.
    QTRY_VERIFY_WITH_TIMEOUT(SimCommands::commandsOf(sim2).contains(ViscaCommands::changeIris(5)), ConnectTimeout);
}

void TstCameraHub::outOfRangeInputsSendWellFormedPacketsOrNothing_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Packets>("expected");
    // Says whether the action must leave a "clamped" or "refused" message, so in-range rows also
    // prove that no such message appears.
    QTest::addColumn<bool>("logged");
    using V = ViscaCommands;

    // In range: the bytes as specified.
    QTest::newRow("pan speed 5") << Action([](CameraHub* h) { h->gate()->moveLeft(CameraHub::Origin::Desktop, 5); })
                                 << Packets {V::moveLeftOnce(5, 0)} << false;
    // The first two numbers are directions, the next two speeds: 1, 1 means right and up, at pan
    // 24 and tilt 23, the highest values that pass unchanged.
    QTest::newRow("hotkey drive, both speeds in range")
        << Action([](CameraHub* h) { h->gate()->moveAt(CameraHub::Origin::Desktop, 1, 1, 0x18, 0x17); })
        << Packets {V::angleUpRight(0x18, 0x17)} << false;
    QTest::newRow("zoom speed 7") << Action([](CameraHub* h) { h->gate()->zoomIn(CameraHub::Origin::Desktop, 7); })
                                  << Packets {V::zoomInOnce(7)} << false;
    QTest::newRow("preset 127") << Action([](CameraHub* h) { h->presets()->recallPreset(127); })
                                << Packets {V::recallPreset(127)} << false;
    // Speeds clamped to the VISCA ranges.
    QTest::newRow("pan speed -1") << Action(
        [](CameraHub* h) { h->gate()->moveAt(CameraHub::Origin::Desktop, -1, 0, -1, 5); })
                                  << Packets {V::moveLeftOnce(1, 5)} << true;
    // 99 is lowered to 0x18, which is 24, the pan maximum.
    QTest::newRow("pan speed 99") << Action([](CameraHub* h) { h->gate()->moveRight(CameraHub::Origin::Desktop, 99); })
                                  << Packets {V::moveRightOnce(0x18, 0)} << true;
    // Tilt has a lower maximum than pan: 40 becomes 0x17, which is 23.
    QTest::newRow("tilt speed 40") << Action([](CameraHub* h) { h->gate()->moveTop(CameraHub::Origin::Desktop, 40); })
                                   << Packets {V::moveTopOnce(0, 0x17)} << true;
    QTest::newRow("tilt speed -5") << Action(
        [](CameraHub* h) { h->gate()->moveBottom(CameraHub::Origin::Desktop, -5); })
                                   << Packets {V::moveBottomOnce(0, 1)} << true;
    QTest::newRow("zoom speed 16") << Action([](CameraHub* h) { h->gate()->zoomIn(CameraHub::Origin::Desktop, 16); })
                                   << Packets {V::zoomInOnce(7)} << true;
    // Zoom speeds start at 0, so -1 becomes 0, whereas a negative pan or tilt speed becomes 1.
    QTest::newRow("zoom speed -1") << Action([](CameraHub* h) { h->gate()->zoomOut(CameraHub::Origin::Desktop, -1); })
                                   << Packets {V::zoomOutOnce(0)} << true;
    QTest::newRow("focus speed 9") << Action([](CameraHub* h) { h->gate()->focusOut(CameraHub::Origin::Desktop, 9); })
                                   << Packets {V::focusOutOnce(7)} << true;
    // 30 is held at 23. The packet builder alone would turn too large a speed into its slowest
    // byte, so the clamping has to come before it.
    QTest::newRow("preset call speed 30")
        << Action([](CameraHub* h) { h->settingsModel()->setCameraPresetCallSpeed(30); })
        << Packets {V::setCallPresetSpeed(23)} << true;
    QTest::newRow("preset call speed -4")
        << Action([](CameraHub* h) { h->settingsModel()->setCameraPresetCallSpeed(-4); })
        << Packets {V::setCallPresetSpeed(0)} << true;
    // Refused: nothing goes out.
    QTest::newRow("recall preset 256") << Action([](CameraHub* h) { h->presets()->recallPreset(256); }) << Packets {}
                                       << true;
    // Presets are refused, not clamped: moving 128 to 127 would overwrite a different stored
    // position.
    QTest::newRow("store preset 128") << Action([](CameraHub* h) { h->presets()->setPreset(128, QStringLiteral("x")); })
                                      << Packets {} << true;
    QTest::newRow("store preset -1") << Action([](CameraHub* h) { h->presets()->storeInCamera(-1); }) << Packets {}
                                     << true;
    // The modes are 0 to 4. The builder would encode an unknown one as mode 0, so the model has to
    // stop it earlier.
    QTest::newRow("AE mode 5") << Action([](CameraHub* h) { h->settingsModel()->setAeMode(5); }) << Packets {} << true;
    QTest::newRow("shutter 99") << Action([](CameraHub* h) { h->settingsModel()->setShutter(99); }) << Packets {}
                                << true;
    QTest::newRow("iris -1") << Action([](CameraHub* h) { h->settingsModel()->setIris(-1); }) << Packets {} << true;
    QTest::newRow("brightness 99") << Action([](CameraHub* h) { h->settingsModel()->setBrightness(99); }) << Packets {}
                                   << true;
    QTest::newRow("white balance 9") << Action([](CameraHub* h) { h->settingsModel()->setWbMode(9); }) << Packets {}
                                     << true;
    // Levels end at 14, so 15 is the first value that is refused.
    QTest::newRow("luminance 15") << Action([](CameraHub* h) { h->settingsModel()->setLuminance(15); }) << Packets {}
                                  << true;
    QTest::newRow("contrast -1") << Action([](CameraHub* h) { h->settingsModel()->setContrast(-1); }) << Packets {}
                                 << true;
    QTest::newRow("hue 255") << Action([](CameraHub* h) { h->settingsModel()->setHue(255); }) << Packets {} << true;
}

void TstCameraHub::outOfRangeInputsSendWellFormedPacketsOrNothing()
{
    QFETCH(Action, action);
    QFETCH(Packets, expected);
    QFETCH(bool, logged);

    // Waits for the fill as well as the link, so a late status report cannot disturb the
    // comparison.
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), 1));
    commandsUpToMarker(&sim1);
    // Starts after the preparation, so messages from connecting do not count towards the row.
    LogCapture log;
    action(hub.get());
    const Packets sent = commandsUpToMarker(&sim1);
    QCOMPARE(sent, expected);
    for (const QByteArray& packet : sent) {
        // 8x .. FF, no terminator inside and no byte with the top bit set between.
        QCOMPARE(quint8(packet.front()), quint8(0x81));
        QCOMPARE(quint8(packet.back()), quint8(0xFF));
        // Skips the first and last byte: for a packet of six bytes it checks indexes 1 to 4.
        for (int i = 1; i + 1 < packet.size(); ++i)
            QVERIFY2(quint8(packet.at(i)) < 0x80, packet.toHex(' ').constData());
    }
    const bool said = log.contains(QStringLiteral("clamped")) || log.contains(QStringLiteral("refused"));
    QCOMPARE(said, logged);
    // A refused preset keeps no name.
    const QString id = sim1.address().toString();
    // An unnamed preset is reported as its own number, so 128 must still give "128" after the row
    // that tried to name it "x".
    for (int preset : {-1, 128, 256})
        QCOMPARE(settings->getPresetName(id, preset), QString::number(preset));
}

int main(int argc, char** argv)
{
    // Set up before the application and the test object, so it is in place when they are created.
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    // Created after the application object and destroyed before it, as its simulators and sockets
    // depend on Qt's event loop.
    TstCameraHub tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_camerahub.moc"
