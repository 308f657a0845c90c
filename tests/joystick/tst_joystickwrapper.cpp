/*
 * Follows controller input all the way to the bytes a camera gets. A test changes a VirtualPad,
 * poll() lets QJoysticks read the change from SDL and signal it, JoystickWrapper checks the
 * settings and acts on the hub, and commands() returns what the simulated camera received. Reading
 * drains that list, so a comparison covers just the traffic since the last one. init() builds the
 * device layer, wrapper and pad anew for each test, while the hub, settings and camera connection
 * in m_sim last for the whole run.
 */
#include "control/presetcontroller.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/simulatedhub.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/testenvironment.h"

#include <QtTest>

#include <memory>

namespace {

using Packets = QList<QByteArray>;

// Hex text, which packets() or QByteArray::fromHex must turn into bytes before a comparison. The
// moving stop carries the fixed speeds 0C and 0A, and the same packet ends proportional drives,
// whatever speed they ran at.
const char* const StopMoving = "81 01 06 01 0C 0A 03 03 FF";
const char* const StopZooming = "81 01 04 07 00 FF";
const char* const StopFocusing = "81 01 04 08 00 FF";

} // namespace

// SDL's own virtual controllers drive the mapping, the control layer and a simulated camera on a
// real socket; every test ends in the bytes the camera received.
class TstJoystickWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void buttonRowsReachTheCamera_data();
    void buttonRowsReachTheCamera();
    void oneShotActionsFireOnRelease();
    void presetButtonRestoresTheStoredValues();
    void holdingAButtonSendsOneStartAndOneStop();
    void focusButtonTogglesAutoFocus();
    void hatDirectionsReachTheCamera_data();
    void hatDirectionsReachTheCamera();
    void hatTurningGoesStraightToTheNextDirection();
    void unknownAnglesAndSticksDoNothing();
    void enableSwitchIsReadOnEveryEvent();
    void nothingCountsBeforeAJoystickIsChosen();
    void onlyTheSelectedJoystickCounts();
    void proportionalStickSendsOnlyNewSpeeds();
    void proportionalZoomFromStickAndTriggers();
    void proportionalStickStopsWhenSwitchedOffOrUnplugged();

private:
    // Reads the devices at once, so that a test need not wait for the layer's own timer.
    void poll() { m_joysticks->sdlJoysticks()->poll(); }
    // Six axes, 20 buttons and one hat cover the highest numbers used below, axis 5 and button 19.
    // The poll gets the pad listed before the function returns, so pads take their positions in
    // the order they are attached.
    std::unique_ptr<VirtualPad> attach(const char* name)
    {
        auto pad = std::make_unique<VirtualPad>(name, 6, 20, 1);
        poll();
        return pad;
    }
    // The poll between press and release is essential: SDL reports the state it finds at a poll,
    // so a press undone before one would go unseen.
    void pressAndRelease(VirtualPad* pad, int button)
    {
        pad->setButton(button, true);
        poll();
        pad->setButton(button, false);
        poll();
    }
    Packets commands() { return m_sim.commands(); }

    TestEnvironment m_env;
    SimulatedHub m_sim;
    std::unique_ptr<QJoysticks> m_joysticks;
    // The wrapper is given pointers to m_joysticks and to the settings in m_sim. Both are declared
    // earlier and so are destroyed after it.
    std::unique_ptr<JoystickWrapper> m_wrapper;
    std::unique_ptr<VirtualPad> m_pad;
};

void TstJoystickWrapper::initTestCase()
{
    QVERIFY(m_env.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_joystickwrapper"));
    m_sim.connect(QStringLiteral("127.0.0.61"));
}

void TstJoystickWrapper::init()
{
    m_joysticks = std::make_unique<QJoysticks>();
    QVERIFY(m_joysticks->isAvailable());
    // Devices already attached have to be listed before they can be counted.
    poll();
    if (m_joysticks->count() != 0)
        QSKIP("A real controller is attached; these tests choose devices by position");
    m_wrapper = std::make_unique<JoystickWrapper>(&m_sim.settings, m_joysticks.get());
    m_wrapper->connectActions(&m_sim.hub);
    m_pad = attach("Pad A");
    QVERIFY(m_pad->isValid());
    // The settings in m_sim outlive a test, and some tests leave other values behind, such as
    // index 1 or the proportional stick switched on, so all three are set again here.
    m_sim.settings.setJoystickEnabled(true);
    m_sim.settings.setSelectedJoystickIndex(0);
    m_sim.settings.setProportionalStickEnabled(false);
    QCOMPARE(commands(), Packets());
}

void TstJoystickWrapper::cleanup()
{
    // The pad goes while the wrapper still exists, and the wrapper before the device layer it
    // listens to. The last read throws away packets left over, or the empty check at the end of
    // the next init() would fail.
    m_pad.reset();
    m_wrapper.reset();
    m_joysticks.reset();
    m_sim.commands();
}

void TstJoystickWrapper::buttonRowsReachTheCamera_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<Packets>("expected");

    // Button 1 has no row because its packet depends on the current focus mode;
    // focusButtonTogglesAutoFocus() covers it.
    QTest::newRow("0 preset 1") << 0 << packets({"81 01 04 3F 02 01 FF"});
    QTest::newRow("2 preset 2") << 2 << packets({"81 01 04 3F 02 02 FF"});
    QTest::newRow("3 preset 3") << 3 << packets({"81 01 04 3F 02 03 FF"});
    QTest::newRow("4 back") << 4 << packets({"81 01 06 06 04 FF"});
    QTest::newRow("5 nothing") << 5 << Packets();
    QTest::newRow("6 enter") << 6 << packets({"81 01 06 06 05 FF"});
    // The menu packet has the form of a preset recall, with 5F in place of the preset number.
    QTest::newRow("7 menu") << 7 << packets({"81 01 04 3F 02 5F FF"});
    // This button has two actions, and the order is part of the check: home comes before the zoom
    // stop.
    QTest::newRow("8 zoom in, then home") << 8 << packets({"81 01 04 07 27 FF", "81 01 06 04 FF", StopZooming});
    // The last byte before FF holds direction and speed: 2 is zoom in, 3 is zoom out, and the 7 is
    // the speed.
    QTest::newRow("9 zoom in") << 9 << packets({"81 01 04 07 27 FF", StopZooming});
    QTest::newRow("10 zoom out") << 10 << packets({"81 01 04 07 37 FF", StopZooming});
    // The bytes after 06 01 are pan speed, tilt speed, pan direction and tilt direction. Up leaves
    // pan idle with speed 00 and direction 03, and tilts at 0A, which is 10, in direction 01.
    QTest::newRow("11 up") << 11 << packets({"81 01 06 01 00 0A 03 01 FF", StopMoving});
    QTest::newRow("12 down") << 12 << packets({"81 01 06 01 00 0A 03 02 FF", StopMoving});
    QTest::newRow("13 left") << 13 << packets({"81 01 06 01 0C 00 01 03 FF", StopMoving});
    QTest::newRow("14 right") << 14 << packets({"81 01 06 01 0C 00 02 03 FF", StopMoving});
    QTest::newRow("15 focus in") << 15 << packets({"81 01 04 08 33 FF", StopFocusing});
    QTest::newRow("16 focus out") << 16 << packets({"81 01 04 08 23 FF", StopFocusing});
    QTest::newRow("17 nothing") << 17 << Packets();
    QTest::newRow("19 nothing") << 19 << Packets();
}

void TstJoystickWrapper::buttonRowsReachTheCamera()
{
    QFETCH(int, button);
    QFETCH(Packets, expected);
    pressAndRelease(m_pad.get(), button);
    QCOMPARE(commands(), expected);
}

void TstJoystickWrapper::oneShotActionsFireOnRelease()
{
    m_pad->setButton(7, true);
    poll();
    // The table test reads the camera only after the release, so this check in between is what
    // shows that the press alone sends nothing.
    QCOMPARE(commands(), Packets());
    m_pad->setButton(7, false);
    poll();
    QCOMPARE(commands(), packets({"81 01 04 3F 02 5F FF"}));
}

void TstJoystickWrapper::presetButtonRestoresTheStoredValues()
{
    // Stored values equal to what is shown but for the luminance: the chain sends only that.
    const CameraHub::Exposure shown = m_sim.hub.settingsModel()->exposure();
    const QString id = m_sim.camera->getCameraId();
    AppSettings& s = m_sim.settings;
    // The value has to differ from the shown one, or the restore would have nothing to send. The
    // modulo keeps it within 0 to LevelMax, where a plain addition could run past the top.
    const int luminance = (shown.luminance + 5) % (CameraHub::LevelMax + 1);
    s.setPresetExposure(
        id, 2,
        {shown.aeMode, shown.shutter, shown.iris, shown.bright, luminance, shown.contrast, shown.hue, shown.wbMode});
    PresetController* presets = m_sim.hub.presets();
    presets->setStoreExposure(true);
    // Created before the press, so that the end of the restore cannot be missed.
    QSignalSpy finished(presets, &PresetController::restoreFinished);

    pressAndRelease(m_pad.get(), 2);
    QVERIFY(finished.wait(10000));
    // The preset controller is shared by the whole run. It is switched back before the
    // comparisons, since a failing QCOMPARE returns at once.
    presets->setStoreExposure(false);
    QCOMPARE(finished.at(0), QList<QVariant>({2, true}));
    QCOMPARE(commands(), Packets({ViscaCommands::recallPreset(2), ViscaCommands::setLuminance(luminance)}));
}

void TstJoystickWrapper::holdingAButtonSendsOneStartAndOneStop()
{
    m_pad->setButton(11, true);
    // The button stays down through 20 polls, yet one start is expected: a poll that finds no
    // change must send nothing.
    for (int i = 0; i < 20; ++i)
        poll();
    QCOMPARE(commands(), packets({"81 01 06 01 00 0A 03 01 FF"}));
    m_pad->setButton(11, false);
    poll();
    QCOMPARE(commands(), packets({StopMoving}));
}

void TstJoystickWrapper::focusButtonTogglesAutoFocus()
{
    const bool before = m_sim.hub.settingsModel()->isAutoFocus();
    pressAndRelease(m_pad.get(), 1);
    // The second press brings the focus mode back to where it began, so later tests find the
    // shared camera unchanged.
    pressAndRelease(m_pad.get(), 1);
    QCOMPARE(commands(), Packets({ViscaCommands::autoFocusChange(!before), ViscaCommands::autoFocusChange(before)}));
    QCOMPARE(m_sim.hub.settingsModel()->isAutoFocus(), before);

    // Like the window's box, the toggle is out of reach while the focus is locked.
    m_sim.hub.settingsModel()->setFocusLock(true);
    QCOMPARE(commands(), Packets({ViscaCommands::setFocusLock(true)}));
    // This press must send nothing. Had it toggled the focus, its packet would come before the
    // unlock in the next comparison.
    pressAndRelease(m_pad.get(), 1);
    m_sim.hub.settingsModel()->setFocusLock(false);
    QCOMPARE(commands(), Packets({ViscaCommands::setFocusLock(false)}));
}

void TstJoystickWrapper::hatDirectionsReachTheCamera_data()
{
    QTest::addColumn<int>("hat");
    QTest::addColumn<QByteArray>("move");

    QTest::newRow("up") << int(SDL_HAT_UP) << QByteArray::fromHex("81 01 06 01 00 0A 03 01 FF");
    // A diagonal drives both axes at once: pan speed 0C and tilt speed 0A, with 02 for right and
    // 01 for up.
    QTest::newRow("up right") << int(SDL_HAT_RIGHTUP) << QByteArray::fromHex("81 01 06 01 0C 0A 02 01 FF");
    QTest::newRow("right") << int(SDL_HAT_RIGHT) << QByteArray::fromHex("81 01 06 01 0C 00 02 03 FF");
    QTest::newRow("down right") << int(SDL_HAT_RIGHTDOWN) << QByteArray::fromHex("81 01 06 01 0C 0A 02 02 FF");
    QTest::newRow("down") << int(SDL_HAT_DOWN) << QByteArray::fromHex("81 01 06 01 00 0A 03 02 FF");
    QTest::newRow("down left") << int(SDL_HAT_LEFTDOWN) << QByteArray::fromHex("81 01 06 01 0C 0A 01 02 FF");
    QTest::newRow("left") << int(SDL_HAT_LEFT) << QByteArray::fromHex("81 01 06 01 0C 00 01 03 FF");
    QTest::newRow("up left") << int(SDL_HAT_LEFTUP) << QByteArray::fromHex("81 01 06 01 0C 0A 01 01 FF");
}

void TstJoystickWrapper::hatDirectionsReachTheCamera()
{
    QFETCH(int, hat);
    QFETCH(QByteArray, move);
    m_pad->setHat(0, hat);
    poll();
    m_pad->setHat(0, SDL_HAT_CENTERED);
    poll();
    QCOMPARE(commands(), Packets({move, QByteArray::fromHex(StopMoving)}));
}

void TstJoystickWrapper::hatTurningGoesStraightToTheNextDirection()
{
    // A hand turns the hat slower than the camera completes each drive.
    for (const int hat : {SDL_HAT_UP, SDL_HAT_RIGHTUP, SDL_HAT_RIGHT, SDL_HAT_CENTERED}) {
        m_pad->setHat(0, hat);
        poll();
        // Without this wait the next direction could replace a drive that the camera has not yet
        // taken, and fewer packets would arrive.
        QVERIFY(SimCommands::settle(m_sim.camera));
    }
    // Four hat positions give four packets. No stop is sent between directions, just the one when
    // the hat is centred.
    QCOMPARE(commands(),
             packets({"81 01 06 01 00 0A 03 01 FF", "81 01 06 01 0C 0A 02 01 FF", "81 01 06 01 0C 00 02 03 FF",
                      StopMoving}));
}

void TstJoystickWrapper::unknownAnglesAndSticksDoNothing()
{
    // 360 comes only from the keyboard's joystick, never from a hat.
    m_wrapper->joystickPOVChanged(0, 0, 360);
    // 30 degrees is none of the eight hat directions, which lie 45 degrees apart.
    m_wrapper->joystickPOVChanged(0, 0, 30);
    // init() switched the proportional stick off, so even a full deflection of any of the six axes
    // has to stay without effect.
    for (int axis = 0; axis < 6; ++axis) {
        m_pad->setAxis(axis, -32768);
        poll();
        m_pad->setAxis(axis, 0);
        poll();
    }
    QCOMPARE(commands(), Packets());
}

void TstJoystickWrapper::enableSwitchIsReadOnEveryEvent()
{
    m_pad->setButton(11, true);
    poll();
    m_sim.settings.setJoystickEnabled(false);
    // With the switch off, this release, the press of button 7 and the hat turn are all dropped,
    // so the start from button 11 is the only packet.
    m_pad->setButton(11, false);
    poll();
    pressAndRelease(m_pad.get(), 7);
    m_pad->setHat(0, SDL_HAT_LEFT);
    poll();
    QCOMPARE(commands(), packets({"81 01 06 01 00 0A 03 01 FF"}));

    m_sim.settings.setJoystickEnabled(true);
    // The wrapper ignored the hat's turn to the left, but centring it still sends a stop, and that
    // also ends the drive begun with button 11.
    m_pad->setHat(0, SDL_HAT_CENTERED);
    poll();
    QCOMPARE(commands(), packets({StopMoving}));
}

void TstJoystickWrapper::nothingCountsBeforeAJoystickIsChosen()
{
    // The dialog shows the first entry selected, but until "OK" stores it nothing is chosen.
    m_sim.settings.settings()->remove(QStringLiteral("selected_joystick"));
    // The getter answers 0 both when nothing is stored and when the first joystick was chosen. The
    // index alone cannot tell these apart, yet validEvent() must refuse the first case.
    QCOMPARE(m_sim.settings.getSelectedJoystickIndex(), 0);
    QVERIFY(!m_wrapper->validEvent(0));
    pressAndRelease(m_pad.get(), 7);
    QCOMPARE(commands(), Packets());

    m_sim.settings.setSelectedJoystickIndex(0);
    pressAndRelease(m_pad.get(), 7);
    QCOMPARE(commands(), packets({"81 01 04 3F 02 5F FF"}));
}

void TstJoystickWrapper::onlyTheSelectedJoystickCounts()
{
    auto second = attach("Pad B");
    QCOMPARE(m_wrapper->getJoystickNames(), QStringList({QStringLiteral("Pad A"), QStringLiteral("Pad B")}));
    // Pad A keeps position 0 and Pad B has position 1, so from here on input from m_pad must be
    // ignored.
    m_sim.settings.setSelectedJoystickIndex(1);

    pressAndRelease(m_pad.get(), 7);
    m_pad->setHat(0, SDL_HAT_UP);
    poll();
    QCOMPARE(commands(), Packets());
    pressAndRelease(second.get(), 6);
    QCOMPARE(commands(), packets({"81 01 06 06 05 FF"}));
}

void TstJoystickWrapper::proportionalStickSendsOnlyNewSpeeds()
{
    m_sim.settings.setProportionalStickEnabled(true);
    const struct
    {
        int axis;
        int raw;
    } steps[] = {
        {0, 3000}, // inside the dead zone
        {0, 16384}, // half right: pan 10
        {0, 16500}, // still pan 10
        {1, -32768}, // full up: tilt 20
        {0, 0}, // straight up
        {1, -32000}, // still tilt 20
        {1, 1000}, // centred: one stop
        {1, -800}, // drift
    };
    for (const auto& step : steps) {
        m_pad->setAxis(step.axis, step.raw);
        poll();
        QVERIFY(SimCommands::settle(m_sim.camera));
    }
    // Eight steps give four packets, because a step that leaves both speeds as they were sends
    // nothing. The first is pan 10 (0A) to the right, the second adds tilt 20 (14) upwards, the
    // third drops the pan, and the fourth stops. Full pan is 24, as 18 in the unplugging test
    // shows, yet half deflection gives 10 and not 12, so speed is not a plain share of the raw
    // value.
    QCOMPARE(commands(),
             packets({"81 01 06 01 0A 00 02 03 FF", "81 01 06 01 0A 14 02 01 FF", "81 01 06 01 00 14 03 01 FF",
                      StopMoving}));
}

void TstJoystickWrapper::proportionalZoomFromStickAndTriggers()
{
    m_sim.settings.setProportionalStickEnabled(true);
    const struct
    {
        int axis;
        int raw;
    } steps[] = {
        {3, -32768}, // right stick up: zoom in at 7
        {3, 0},      {5, 16384}, // right trigger half: zoom in at 3
        {5, -32768}, // a trigger resting at -1
        {4, 32767}, // left trigger: zoom out at 7
        {4, 0},
    };
    for (const auto& step : steps) {
        m_pad->setAxis(step.axis, step.raw);
        poll();
        QVERIFY(SimCommands::settle(m_sim.camera));
    }
    // A trigger at -32768 must count as released, not as a pull the other way: it ends the zoom at
    // speed 3, and the trigger on axis 4 then works while axis 5 still rests there.
    QCOMPARE(commands(),
             packets({"81 01 04 07 27 FF", StopZooming, "81 01 04 07 23 FF", StopZooming, "81 01 04 07 37 FF",
                      StopZooming}));
}

void TstJoystickWrapper::proportionalStickStopsWhenSwitchedOffOrUnplugged()
{
    m_sim.settings.setProportionalStickEnabled(true);
    m_pad->setAxis(0, -32768);
    m_pad->setAxis(3, 32767);
    poll();
    // Held until the camera has both drives, or the stops would replace the one still waiting.
    QVERIFY(SimCommands::settle(m_sim.camera));
    m_sim.settings.setProportionalStickEnabled(false);
    // A further movement gives the wrapper an axis event on which it can notice the changed
    // setting.
    m_pad->setAxis(0, -30000);
    poll();
    // Full left is pan speed 18, which is 24, and the right stick held down zooms out at 7. Both
    // drives were running, so both need their own stop.
    QCOMPARE(commands(), packets({"81 01 06 01 18 00 01 03 FF", "81 01 04 07 37 FF", StopMoving, StopZooming}));

    m_sim.settings.setProportionalStickEnabled(true);
    m_pad->setAxis(1, 32767);
    poll();
    // Axis 0 is still at -30000, so the new tilt at 20 (14) comes together with pan at 22 (16) to
    // the left. Axis 3 is still held too, but an event on axis 1 starts no zoom.
    QCOMPARE(commands(), packets({"81 01 06 01 16 14 01 02 FF"}));
    // SDL may centre a leaving device's axes first; either way the camera gets exactly one stop, last.
    m_pad->detach();
    poll();
    // Kept in a variable because reading drains the list and the checks below all need the same
    // packets.
    const Packets last = commands();
    QVERIFY2(!last.isEmpty(), "no stop after the controller left");
    QCOMPARE(last.last(), QByteArray::fromHex(StopMoving));
    QCOMPARE(last.count(QByteArray::fromHex(StopMoving)), 1);
}

QTEST_MAIN(TstJoystickWrapper)

#include "tst_joystickwrapper.moc"
