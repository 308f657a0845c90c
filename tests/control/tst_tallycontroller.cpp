/*
 * Drives the tally controller with lists of camera states, as a video switcher would report them,
 * and checks what reaches two simulated cameras. Camera 1 is the hub's current camera and camera 2
 * is merely watched, so both kinds of link are covered. Each test feeds tally()->update and then
 * reads the received packets up to a marker; reading also uses them up, so the next read starts
 * after that point. The lockout test goes through the hub's command gate instead, where the origin
 * of a move decides whether it passes.
 */
#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "control/tallycontroller.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

using Tally = TallyController::State;
using Packets = QList<QByteArray>;
using Action = std::function<void(CameraHub*, CameraHub::Origin)>;
// Upper limit for the waits; they return as soon as their condition holds, so a passing run does
// not take this long.
constexpr int Timeout = 10000;

// The lamp packets are spelled out as bytes, independent of the command builders. On and off
// differ in the byte before the terminator, 02 against 03.
QByteArray lampOn() { return QByteArray::fromHex("81017E010A0002FF"); }
QByteArray lampOff() { return QByteArray::fromHex("81017E010A0003FF"); }

} // namespace

// Lets a std::function travel in a QVariant, which the data column of the lockout test requires.
Q_DECLARE_METATYPE(Action)

// Program and preview per camera: the lamps at two cameras (the current one and a watched one),
// the preset on preview and the live lockout, against simulated cameras.
class TstTallyController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void lampsFollowProgramAndRepeat();
    void switcherGoneClearsAndSwitchesLampsOff();
    void linkUpSetsTheLampAtOnce_data();
    void linkUpSetsTheLampAtOnce();
    void previewPresetOncePerTransition_data();
    void previewPresetOncePerTransition();
    void liveLockout_data();
    void liveLockout();

private:
    // Takes the camera number counted from 1, while the camera list counts from 0.
    Packets commandsUpToMarker(CameraSimulator* sim, int cameraNum);

    // Settings, hub and cameras are rebuilt for each test; the simulators listen once and are
    // shared.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
    CameraSimulator sim1;
    CameraSimulator sim2;
    QList<CameraWrapper*> cameras;
};

void TstTallyController::initTestCase()
{
    QVERIFY(sim1.listen(QHostAddress(QStringLiteral("127.0.0.85")), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(QStringLiteral("127.0.0.86")), 0, 0));
}

void TstTallyController::init()
{
    settings = std::make_unique<AppSettings>();
    settings->settings()->clear();
    // Lamp settings are stored per camera, with the address text as the id. Both lamps start
    // enabled, and tests that do not need them switch them off.
    settings->setTallyLamp(sim1.address().toString(), true);
    settings->setTallyLamp(sim2.address().toString(), true);
    hub = std::make_unique<CameraHub>(settings.get(), CameraTimings::fast());
    // Short enough for a test to see the repeated lamp state within its timeout.
    hub->tally()->setRepeatIntervalMs(200);
    cameras = SimulatedCameras::create({&sim1, &sim2}, hub.get(), CameraTimings::fast());
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), 1));
    // Selecting camera 1 says nothing about camera 2, whose link comes up on its own. Without this
    // wait, a test could update the tally before that lamp can be reached.
    QTRY_COMPARE_WITH_TIMEOUT(hub->cameraState(2), CameraHub::CameraState::Connected, Timeout);
    // Removes the traffic of connecting, including lamp packets sent as the links came up.
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstTallyController::cleanup()
{
    // The hub goes before the cameras it uses. The settings stay until init replaces them, when no
    // hub points to them any longer.
    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount(), 0, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(sim2.connectionCount(), 0, Timeout);
}

Packets TstTallyController::commandsUpToMarker(CameraSimulator* sim, int cameraNum)
{
    return SimCommands::commandsUpToMarker(sim, cameras.at(cameraNum - 1));
}

void TstTallyController::lampsFollowProgramAndRepeat()
{
    TallyController* tally = hub->tally();
    QSignalSpy changes(tally, &TallyController::tallyChanged);
    QElapsedTimer clock;
    // Stays at -1 until the first lamp packet arrives; later repeats must not overwrite the time.
    qint64 lampAt = -1;
    // Declared after the locals that the lambda captures, so it is destroyed before them and takes
    // the connection with it.
    QObject context;
    connect(&sim2, &CameraSimulator::packetReceived, &context, [&](const QByteArray& packet) {
        if (packet == lampOn() && lampAt < 0)
            lampAt = clock.elapsed();
    });

    // Camera 2 (watched, not current) goes on program, camera 1 to preview.
    clock.start();
    tally->update({Tally::Preview, Tally::Program}, true);
    QTRY_VERIFY_WITH_TIMEOUT(lampAt >= 0, Timeout);
    qInfo() << "tallyChanged to lamp bytes at the watched camera:" << lampAt << "ms";
    // One signal per camera whose state changed. Cameras beyond the given list keep an empty text.
    QCOMPARE(changes.count(), 2);
    QCOMPARE(tally->texts(), QStringList({"preview", "program", "", "", "", "", "", ""}));
    // Going on program must not make the watched camera the current one.
    QCOMPARE(hub->currentCameraNum(), 1);

    // The cut: camera 1 on program, camera 2 leaves it.
    tally->update({Tally::Program, Tally::Preview}, true);
    // Just the start of the list is compared, because repeats may follow. Camera 2 gets on from
    // the first update and off from the cut.
    QCOMPARE(commandsUpToMarker(&sim2, 2).mid(0, 2), Packets({lampOn(), lampOff()}));
    // The first packet for camera 1 is already the on: its earlier move to preview left the lamp
    // dark and had nothing to send. value(0) gives an empty packet if nothing came.
    QCOMPARE(commandsUpToMarker(&sim1, 1).value(0), lampOn());

    // The state is sent again while a switcher is connected.
    QSignalSpy at1(&sim1, &CameraSimulator::packetReceived);
    QSignalSpy at2(&sim2, &CameraSimulator::packetReceived);
    QTRY_VERIFY_WITH_TIMEOUT(at1.contains({lampOn()}) && at2.contains({lampOff()}), Timeout);
}

void TstTallyController::switcherGoneClearsAndSwitchesLampsOff()
{
    TallyController* tally = hub->tally();
    tally->update({Tally::Program, Tally::Program}, true);
    // Reading here also removes the on packets, so the lists compared at the end hold what the
    // lost switcher caused.
    QCOMPARE(commandsUpToMarker(&sim1, 1).value(0), lampOn());
    QCOMPARE(commandsUpToMarker(&sim2, 2).value(0), lampOn());

    QSignalSpy changes(tally, &TallyController::tallyChanged);
    // The resolver of a lost switcher still says program; without a switcher nothing counts.
    tally->update({Tally::Program, Tally::Program}, false);
    QCOMPARE(changes.count(), 2);
    QCOMPARE(tally->texts(), QStringList({"", "", "", "", "", "", "", ""}));
    QVERIFY(!tally->isOnProgram(1));
    // The whole list is compared: the lamp goes off with one packet.
    QCOMPARE(commandsUpToMarker(&sim1, 1), Packets({lampOff()}));
    QCOMPARE(commandsUpToMarker(&sim2, 2), Packets({lampOff()}));
}

void TstTallyController::linkUpSetsTheLampAtOnce_data()
{
    QTest::addColumn<QVector<Tally>>("states");
    QTest::addColumn<bool>("switcherConnected");
    // Between them the rows put each camera on program, on preview and off. The last row shows
    // that a lamp is also set when no switcher is connected.
    QTest::newRow("preview and off") << QVector<Tally> {Tally::Preview, Tally::None} << true;
    QTest::newRow("program and preview") << QVector<Tally> {Tally::Program, Tally::Preview} << true;
    QTest::newRow("off and program") << QVector<Tally> {Tally::None, Tally::Program} << true;
    QTest::newRow("no switcher") << QVector<Tally> {Tally::None, Tally::None} << false;
}

// Both links drop and come back (the current camera through reconnection, the watched one through
// its watcher): each lamp is set from the tally as the link comes up. The repeat is far off, so it
// cannot be what sends it.
void TstTallyController::linkUpSetsTheLampAtOnce()
{
    QFETCH(QVector<Tally>, states);
    QFETCH(bool, switcherConnected);
    TallyController* tally = hub->tally();
    tally->setRepeatIntervalMs(3600 * 1000);
    tally->update(states, switcherConnected);
    // Uses up whatever the update itself sent, so that the packets read later date from the
    // reconnection.
    commandsUpToMarker(&sim1, 1);
    commandsUpToMarker(&sim2, 2);

    QSignalSpy changes(hub.get(), &CameraHub::cameraStateChanged);
    sim1.dropConnections();
    sim2.dropConnections();
    // Searches the recorded signals instead of asking for the state now: right after the drop the
    // hub may still report the old link as connected.
    const auto cameUp = [&changes](int cameraNum) {
        return std::any_of(changes.cbegin(), changes.cend(), [cameraNum](const QList<QVariant>& change) {
            return change.at(0).toInt() == cameraNum
                && change.at(1).value<CameraHub::CameraState>() == CameraHub::CameraState::Connected;
        });
    };
    QTRY_VERIFY_WITH_TIMEOUT(cameUp(1) && cameUp(2), Timeout);
    for (int num = 1; num <= 2; ++num) {
        // Anything but program means off, and the off packet is sent too, since the camera's lamp
        // may be in another state after the break.
        const QByteArray lamp = states.at(num - 1) == Tally::Program ? lampOn() : lampOff();
        QCOMPARE(commandsUpToMarker(num == 1 ? &sim1 : &sim2, num), Packets({lamp}));
    }
}

void TstTallyController::previewPresetOncePerTransition_data()
{
    QTest::addColumn<int>("cameraNum");
    QTest::newRow("current camera") << 1;
    QTest::newRow("watched camera") << 2;
}

void TstTallyController::previewPresetOncePerTransition()
{
    QFETCH(int, cameraNum);
    // Without the lamp, the tally has just the preset recall to send to this camera.
    settings->setTallyLamp(cameras.at(cameraNum - 1)->getCameraId(), false);
    settings->setTallyPreviewPreset(cameras.at(cameraNum - 1)->getCameraId(), 7);
    CameraSimulator* sim = cameraNum == 1 ? &sim1 : &sim2;
    // Only entering preview counts. The steps enter it at the first, fourth and sixth place; the
    // second and seventh repeat it and must add nothing, which makes three recalls.
    const QList<Tally> steps
        = {Tally::Preview, Tally::Preview, Tally::Program, Tally::Preview, Tally::None, Tally::Preview, Tally::Preview};
    for (Tally step : steps) {
        // The other camera stays off throughout, so its state cannot trigger a recall.
        QVector<Tally> states(2, Tally::None);
        states[cameraNum - 1] = step;
        hub->tally()->update(states, true);
    }
    // Three transitions to preview; the restore chain of the current camera may add its own steps.
    const Packets commands = commandsUpToMarker(sim, cameraNum);
    QCOMPARE(commands.count(ViscaCommands::recallPreset(7)), 3);
}

void TstTallyController::liveLockout_data()
{
    QTest::addColumn<bool>("lockout");
    QTest::addColumn<int>("origin");
    QTest::addColumn<bool>("onProgram");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QByteArray>("packet");

    using O = CameraHub::Origin;
    // Pairs a call through the gate with the packet it must produce. The drive row, for instance,
    // passes direction 1, 1 with speeds 3 and 4 and expects the up-right command with those
    // speeds.
    const QList<std::tuple<const char*, Action, QByteArray>> actions = {
        {"pan", [](CameraHub* h, O o) { h->gate()->moveLeft(o, 5); }, ViscaCommands::moveLeftOnce(5, 0)},
        {"drive", [](CameraHub* h, O o) { h->gate()->moveAt(o, 1, 1, 3, 4); }, ViscaCommands::angleUpRight(3, 4)},
        {"zoom", [](CameraHub* h, O o) { h->gate()->zoomIn(o, 3); }, ViscaCommands::zoomInOnce(3)},
        {"preset", [](CameraHub* h, O o) { h->gate()->recallPreset(o, 4); }, ViscaCommands::recallPreset(4)},
    };
    for (const auto& [name, action, packet] : actions) {
        // Two origins and two program states give four rows per action, and the extra row below
        // makes five, so 20 in total.
        for (int origin : {int(CameraHub::Origin::Desktop), int(CameraHub::Origin::Remote)}) {
            for (bool onProgram : {false, true}) {
                const QString row = QStringLiteral("%1 %2 %3")
                                        .arg(QLatin1String(name), origin == 0 ? "desktop" : "remote",
                                             onProgram ? "on program" : "off program");
                QTest::newRow(qPrintable(row)) << true << origin << onProgram << action << packet;
            }
        }
        // The one combination that is normally locked, now with the setting off: the move has to
        // pass, which shows that the setting itself decides.
        QTest::newRow(qPrintable(QStringLiteral("%1 remote on program, lockout off").arg(QLatin1String(name))))
            << false << int(CameraHub::Origin::Remote) << true << action << packet;
    }
}

void TstTallyController::liveLockout()
{
    QFETCH(bool, lockout);
    QFETCH(int, origin);
    QFETCH(bool, onProgram);
    QFETCH(Action, action);
    QFETCH(QByteArray, packet);
    settings->setTallyLockout(lockout);
    settings->setTallyLamp(sim1.address().toString(), false);
    // The off-program case uses preview instead of no state, so a lock that reacts to more than
    // program would show up here.
    hub->tally()->update({onProgram ? Tally::Program : Tally::Preview}, true);
    QSignalSpy refused(hub.get()->gate(), &CommandGate::refused);
    action(hub.get(), CameraHub::Origin(origin));
    // A stop always goes out.
    hub->gate()->moveAt(CameraHub::Origin(origin), 0, 0, 3, 4);
    // All three conditions must hold. A desktop move on program passes, as does a remote one off
    // program or with the lockout off.
    const bool locked = lockout && onProgram && origin == int(CameraHub::Origin::Remote);
    const Packets commands = commandsUpToMarker(&sim1, 1);
    QCOMPARE(commands.contains(packet), !locked);
    QVERIFY(commands.contains(ViscaCommands::stopMoving(3, 4)));
    // One refusal for the move and none for the stop; rows without a lock must report nothing.
    QCOMPARE(refused.count(), locked ? 1 : 0);
    if (locked)
        QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("Camera '127.0.0.85' is live: moves locked"));
}

int main(int argc, char** argv)
{
    // Exists before the application and outlives it, so it covers the whole test run.
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    TstTallyController tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_tallycontroller.moc"
