/*
 * Checks that a command reaches a camera only when the camera's capability set holds that
 * command's kind, and that the gate's record of running drives matches what was sent. Each test
 * starts with a new hub holding two recording cameras: slot 1 can do everything, slot 2 only what
 * motionOnly() lists. connectSlot() selects one, finishes its fill and empties its record; the
 * test then acts through the gate or the settings model and counts what the camera received.
 */
#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "tests/support/recordingcamera.h"
#include "tests/support/testenvironment.h"

#include <QtTest>

#include <functional>
#include <memory>

namespace {

using K = CameraCommand::Kind;
using Action = std::function<void(CameraHub*)>;

// Moves, zoom, focus and presets only, as a USB camera has.
CameraCapabilities motionOnly()
{
    CameraCapabilities caps;
    // PresetClear and AutoFocus are kinds of their own, so a camera with PresetSet, PresetRecall
    // and Focus still lacks them.
    caps.add({K::PanTilt, K::Home, K::Zoom, K::Focus, K::PresetSet, K::PresetRecall});
    return caps;
}

} // namespace

// Lets the std::function type serve as a test data column. The macro specialises a Qt template, so
// it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Action)

// The control layer's rules about what a camera can do, against cameras that record what they get:
// no socket, no simulator, nothing to wait for.
class TstCommandCapabilities : public QObject
{
    Q_OBJECT

private slots:
    // When this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void init();
    void cleanup();
    void onlyWhatTheCameraCanDoIsSent_data();
    void onlyWhatTheCameraCanDoIsSent();
    void aDriveTheCameraCannotDoIsNotRecorded();
    void settingCommandsCannotBypassTheDrives_data();
    void settingCommandsCannotBypassTheDrives();
    void capabilitiesFollowTheCurrentCamera();

private:
    void connectSlot(int number);

    TestEnvironment m_env;
    std::unique_ptr<AppSettings> settings;
    // Built on a raw pointer to settings, so it is declared after them and destroyed first.
    std::unique_ptr<CameraHub> hub;
    // init() makes both cameras anew for each test and hands them the hub; nothing here deletes
    // them, so use them only while that hub lives.
    RecordingCamera* full = nullptr;
    RecordingCamera* limited = nullptr;
};

void TstCommandCapabilities::init()
{
    settings = std::make_unique<AppSettings>();
    settings->settings()->clear();
    // Set before the hub is built, so that only the selected camera gets a link.
    settings->setWatchAllCameras(false);
    hub = std::make_unique<CameraHub>(settings.get(), CameraTimings::fast());
    full = new RecordingCamera(QStringLiteral("127.0.0.21"), QStringLiteral("Full"), IP_CAMERA, hub.get());
    limited = new RecordingCamera(QStringLiteral("Desk Cam"), QStringLiteral("Desk"), USB_CAMERA, hub.get());
    limited->caps = motionOnly();
    CameraRoster::connectToHub({full, limited}, hub.get());
    // The list order gives the slot numbers, counted from 1: full is 1, limited is 2.
    hub->setCameras({full, limited});
}

void TstCommandCapabilities::cleanup()
{
    // The hub goes first because it was given a raw pointer to the settings.
    hub.reset();
    settings.reset();
}

void TstCommandCapabilities::connectSlot(int number)
{
    // The link must be up as soon as this returns, since the next check does not wait.
    hub->selectCamera(number);
    QVERIFY(hub->isConnected());
    // The fill after connecting takes the first cycle's values and sends nothing back.
    static_cast<RecordingCamera*>(hub->currentCamera())->completeCycle();
    QCOMPARE(hub->fillState(), CameraHub::FillState::Normal);
    // Starts the record from nothing, so that later counts cover the test's own action alone.
    static_cast<RecordingCamera*>(hub->currentCamera())->sent.clear();
}

void TstCommandCapabilities::onlyWhatTheCameraCanDoIsSent_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<int>("kind");
    // Applies to slot 2 only; slot 1 is expected to get exactly one command in every row.
    QTest::addColumn<bool>("limitedGetsIt");

    QTest::newRow("pan") << Action([](CameraHub* h) { h->gate()->moveLeft(CameraHub::Origin::Desktop, 5); })
                         << int(K::PanTilt) << true;
    QTest::newRow("zoom") << Action([](CameraHub* h) { h->gate()->zoomIn(CameraHub::Origin::Desktop, 3); })
                          << int(K::Zoom) << true;
    QTest::newRow("focus") << Action([](CameraHub* h) { h->gate()->focusOut(CameraHub::Origin::Desktop, 2); })
                           << int(K::Focus) << true;
    QTest::newRow("home") << Action([](CameraHub* h) { h->gate()->moveHome(CameraHub::Origin::Desktop); })
                          << int(K::Home) << true;
    QTest::newRow("shutter") << Action([](CameraHub* h) { h->settingsModel()->setShutter(9); }) << int(K::Shutter)
                             << false;
    QTest::newRow("ae mode") << Action([](CameraHub* h) { h->settingsModel()->setAeMode(1); }) << int(K::AeMode)
                             << false;
    QTest::newRow("hue") << Action([](CameraHub* h) { h->settingsModel()->setHue(3); }) << int(K::Hue) << false;
    QTest::newRow("menu") << Action([](CameraHub* h) { h->settingsModel()->osdMenuToggle(); }) << int(K::MenuToggle)
                          << false;
    QTest::newRow("flip") << Action([](CameraHub* h) { h->settingsModel()->imageFlip(true); }) << int(K::ImageFlip)
                          << false;
    QTest::newRow("auto focus") << Action([](CameraHub* h) { h->settingsModel()->setAutoFocus(true); })
                                << int(K::AutoFocus) << false;
    QTest::newRow("preset clear") << Action([](CameraHub* h) { h->gate()->sendCommand(CameraCommand::clearPreset(3)); })
                                  << int(K::PresetClear) << false;
}

void TstCommandCapabilities::onlyWhatTheCameraCanDoIsSent()
{
    QFETCH(Action, action);
    QFETCH(int, kind);
    QFETCH(bool, limitedGetsIt);

    connectSlot(1);
    action(hub.get());
    QCOMPARE(full->sent.size(), 1);
    QCOMPARE(int(full->sent.first().kind), kind);

    // The same action runs again on the same hub, so only the camera's capabilities differ.
    connectSlot(2);
    action(hub.get());
    QCOMPARE(limited->sent.size(), limitedGetsIt ? 1 : 0);
}

void TstCommandCapabilities::aDriveTheCameraCannotDoIsNotRecorded()
{
    // motionOnly() would let zoom and focus through, so the set is cut down to pan and tilt before
    // the camera is selected.
    limited->caps = CameraCapabilities {};
    limited->caps.add({K::PanTilt});
    connectSlot(2);
    hub->gate()->zoomIn(CameraHub::Origin::Desktop, 4);
    hub->gate()->focusIn(CameraHub::Origin::Desktop, 4);
    QVERIFY(limited->sent.isEmpty());
    // A drive that was held back must leave no trace, or the gate would report a motion the camera
    // never began.
    QVERIFY(hub->gate()->motion().isEmpty());

    hub->gate()->moveRight(CameraHub::Origin::Desktop, 6);
    QCOMPARE(limited->sent.size(), 1);
    QVERIFY(!hub->gate()->motion().isEmpty());
    hub->gate()->stopMoving();
    // Two commands in all: the move and the stop that ends it.
    QCOMPARE(limited->sent.size(), 2);
    QVERIFY(limited->sent.last().isStop());
    QVERIFY(hub->gate()->motion().isEmpty());
}

void TstCommandCapabilities::settingCommandsCannotBypassTheDrives_data()
{
    QTest::addColumn<CameraCommand>("command");
    QTest::addColumn<bool>("sent");
    QTest::newRow("drive") << CameraCommand::moveLeftOnce(5, 0) << false;
    QTest::newRow("stop") << CameraCommand::stopZooming() << false;
    QTest::newRow("home") << CameraCommand::moveHome() << false;
    QTest::newRow("recall") << CameraCommand::recallPreset(2) << false;
    // Limits and storing a preset pass through sendCommand(), while drives, stops, home and recall
    // are turned away.
    QTest::newRow("limit") << CameraCommand::setUpRightLimit(3, 4) << true;
    QTest::newRow("store") << CameraCommand::setPreset(7) << true;
}

void TstCommandCapabilities::settingCommandsCannotBypassTheDrives()
{
    QFETCH(CameraCommand, command);
    QFETCH(bool, sent);
    // No camera is selected yet, so even the rows that are sent later return false here.
    QVERIFY(!hub->gate()->sendCommand(command));
    connectSlot(1);
    // Slot 1 has every capability, so a refusal here comes from the kind of command and not from
    // what the camera can do.
    QCOMPARE(hub->gate()->sendCommand(command), sent);
    QCOMPARE(full->sent.size(), sent ? 1 : 0);
    QVERIFY(hub->gate()->motion().isEmpty());
}

void TstCommandCapabilities::capabilitiesFollowTheCurrentCamera()
{
    // With no camera selected the hub reports the full set.
    QVERIFY(hub->capabilities() == CameraCapabilities::all());
    connectSlot(2);
    QVERIFY(hub->capabilities() == motionOnly());
    connectSlot(1);
    QVERIFY(hub->capabilities() == CameraCapabilities::all());

    // A camera that learns what it can do only once its link is up says so; only the current one counts.
    QSignalSpy learned(hub.get(), &CameraHub::capabilitiesChanged);
    // Slot 1 is current, so what slot 2 learns raises no signal from the hub.
    limited->learn(CameraCapabilities::all());
    QCOMPARE(learned.count(), 0);
    full->learn(motionOnly());
    QCOMPARE(learned.count(), 1);
    QVERIFY(hub->capabilities() == motionOnly());
}

// Runs under a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TstCommandCapabilities)
#include "tst_commandcapabilities.moc"
