/*
 * Tests the joystick layer on the real SDL with virtual pads: arrival and departure, hat, axis and
 * button input, blacklisting, sorting, rumble, failed starts and the ways input gets picked up.
 * Each test starts with a fresh QJoysticks from init, and cleanup destroys it and empties the
 * stored blacklist. Most tests change a pad, call poll, and then compare both the emitted signal
 * and the value QJoysticks now reports. Tests that need another SDL back end, or a start under
 * special conditions, drop the instance from init first and build their own.
 */
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "joystick/virtualjoystick.h"
#include "tests/joystick/devicenodestandin.h"
#include "tests/joystick/nodestandinsdl.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"

#include <QSettings>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

// Fails the SDL subsystems named in failing, and runs the others on the real SDL.
class PartlyFailingSdl : public SdlSubsystems
{
public:
    // A mask of SDL_INIT flags: SDL_INIT_HAPTIC fails only haptics, while ~0u fails whatever is
    // asked for.
    explicit PartlyFailingSdl(quint32 failing)
        : m_failing(failing)
    { }
    // One overlapping bit is enough to refuse the whole call, and SDL is not touched then.
    // Otherwise the answer is SDL's own, where 0 means success.
    bool init(quint32 flags) override { return (flags & m_failing) == 0 && SDL_InitSubSystem(flags) == 0; }
    void quit(quint32 flags) override { SDL_QuitSubSystem(flags); }
    // A fixed text, so that the tests can recognise it in errorString and in the log.
    QString lastError() const override { return QStringLiteral("No joystick support here"); }
    // SDL gives a null path for a device without one, and fromUtf8 turns that into an empty
    // string.
    QString devicePath(int index) const override { return QString::fromUtf8(SDL_JoystickPathForIndex(index)); }

private:
    quint32 m_failing;
};

// The blacklist as the platform's native settings keep it.
class Blacklist
{
public:
    // The names are read when the object is built, so they have to be set before the first
    // Blacklist is made.
    Blacklist()
        : m_settings(QSettings::NativeFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName())
    {
        // The group stays open for the life of the object, so callers pass bare device names: Pad
        // A is kept as Blacklisted Joysticks/Pad A.
        m_settings.beginGroup(QStringLiteral("Blacklisted Joysticks"));
    }
    // A name never stored gives an invalid QVariant, which keeps a stored false apart from no
    // entry at all.
    QVariant value(const QString& name) const { return m_settings.value(name); }
    void store(const QString& name, bool blacklisted) { m_settings.setValue(name, blacklisted); }
    // Removing the empty key clears everything in the open group and leaves other groups alone.
    void clear() { m_settings.remove(QString()); }

private:
    QSettings m_settings;
};

using Signal = QList<QVariant>;
// The three helpers build the arguments in the order and types a QSignalSpy records, so one
// comparison checks a whole emission. js is the position in the device list, not SDL's instance
// id.
Signal povArgs(int js, int pov, int angle) { return {js, pov, angle}; }
Signal axisArgs(int js, int axis, double value) { return {js, axis, value}; }
Signal buttonArgs(int js, int button, bool pressed) { return {js, button, pressed}; }

} // namespace

class TstQJoysticks : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void noControllerMeansAnEmptyList();
    void controllerArrivesAndLeaves();
    void hatValuesBecomeAngles_data();
    void hatValuesBecomeAngles();
    void hatUpThenCentred();
    void axisValuesAreScaled_data();
    void axisValuesAreScaled();
    void buttonsPressAndRelease_data();
    void buttonsPressAndRelease();
    void eventsReachTheirOwnController();
    void dynamicIdFollowsDeviceNumbers();
    void blacklistedDeviceIsListedButSilent();
    void blacklistingReleasesOnlyHeldInputs();
    void sortingPutsBlacklistedDevicesLast();
    void rumbleReachesTheController();
    void pollTimerDeliversWithoutHelp();
    void readableNodeDeliversWithoutPolling();
    void sdlStartFailureKeepsTheProgramRunning();
    void hapticFailureKeepsControllers();
    void sdlLeavesTerminationSignalsAlone();
    void oneSharedInstanceLivesWithTheApplication();
    void blacklistWithoutAnOrganisationName();

private:
    // Reads SDL by hand, so a test sees its input without running the event loop.
    void poll() { m_joysticks->sdlJoysticks()->poll(); }
    // Attaches and lets the device layer see it; the initial axis reports SDL sends on opening
    // are drained so each test sees only what it does.
    std::unique_ptr<VirtualPad> attach(const char* name, int axes = 6, int buttons = 17, int hats = 1)
    {
        auto pad = std::make_unique<VirtualPad>(name, axes, buttons, hats);
        poll();
        // The caller has to keep the pointer, because letting it go takes the device away again.
        return pad;
    }

    // Declared before m_joysticks, so it is set up earlier and outlives it.
    TestEnvironment m_env;
    std::unique_ptr<QJoysticks> m_joysticks;
};

void TstQJoysticks::initTestCase()
{
    QVERIFY(m_env.isValid());
    // These two names decide which settings file is used, and so keep the test's blacklist in a
    // place of its own.
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_qjoysticks"));
}

void TstQJoysticks::init()
{
    m_joysticks = std::make_unique<QJoysticks>();
    QVERIFY(m_joysticks->isAvailable());
    // Without this poll a controller that is really attached would not be counted yet, and the
    // check below would miss it.
    poll();
    if (m_joysticks->count() != 0)
        QSKIP("A real controller is attached; these tests count devices");
}

void TstQJoysticks::cleanup()
{
    m_joysticks.reset();
    // The stored list outlives the test, so an entry left here would silence a pad of the same
    // name in a later one.
    Blacklist().clear();
}

void TstQJoysticks::noControllerMeansAnEmptyList()
{
    m_joysticks->updateInterfaces();
    QCOMPARE(m_joysticks->count(), 0);
    QCOMPARE(m_joysticks->nonBlacklistedCount(), 0);
    QCOMPARE(m_joysticks->deviceNames(), QStringList());
    QCOMPARE(m_joysticks->property("deviceNames").toStringList(), QStringList());

    // Asking for a device that is not there has to give a plain answer, with negative and too
    // large indexes alike. It counts as blacklisted, its input counts and hat angle read -1, its
    // axes 0.0 and its buttons false.
    QCOMPARE(m_joysticks->getInputDevice(0), nullptr);
    QVERIFY(!m_joysticks->joystickExists(0));
    QVERIFY(m_joysticks->isBlacklisted(0));
    QCOMPARE(m_joysticks->getName(0), QStringLiteral("Invalid Joystick"));
    QCOMPARE(m_joysticks->getNumAxes(0), -1);
    QCOMPARE(m_joysticks->getNumPOVs(-1), -1);
    QCOMPARE(m_joysticks->getNumButtons(3), -1);
    QCOMPARE(m_joysticks->getAxis(0, 0), 0.0);
    QCOMPARE(m_joysticks->getButton(0, 0), false);
    QCOMPARE(m_joysticks->getPOV(0, 0), -1);
}

void TstQJoysticks::controllerArrivesAndLeaves()
{
    QSignalSpy counted(m_joysticks.get(), &QJoysticks::countChanged);
    // Four axes, twelve buttons and two hats: three different numbers, so counts that were mixed
    // up would show below.
    VirtualPad pad("Pad A", 4, 12, 2);
    QVERIFY(pad.isValid());
    QCOMPARE(m_joysticks->count(), 0); // not before the poll has seen the arrival
    poll();

    QCOMPARE(counted.count(), 1);
    QCOMPARE(m_joysticks->count(), 1);
    QCOMPARE(m_joysticks->nonBlacklistedCount(), 1);
    QCOMPARE(m_joysticks->deviceNames(), QStringList {QStringLiteral("Pad A")});
    QCOMPARE(m_joysticks->getName(0), QStringLiteral("Pad A"));
    QCOMPARE(m_joysticks->getNumAxes(0), 4);
    QCOMPARE(m_joysticks->getNumButtons(0), 12);
    QCOMPARE(m_joysticks->getNumPOVs(0), 2);
    // The second hat has not been touched, and a hat at rest reads -1.
    QCOMPARE(m_joysticks->getPOV(0, 1), -1);
    QCOMPARE(m_joysticks->getInputDevice(0)->id, 0);
    QVERIFY(!m_joysticks->isBlacklisted(0));

    // Nothing is held on the pad when it leaves, so its departure must not invent a button
    // release.
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    pad.detach();
    poll();
    QCOMPARE(counted.count(), 2);
    QCOMPARE(m_joysticks->count(), 0);
    QCOMPARE(m_joysticks->deviceNames(), QStringList());
    QCOMPARE(buttons.count(), 0);
}

// Angles run clockwise from up at 0 in steps of 45, which puts right at 90 and left up at 315.
void TstQJoysticks::hatValuesBecomeAngles_data()
{
    QTest::addColumn<int>("hat");
    QTest::addColumn<int>("angle");

    QTest::newRow("up") << int(SDL_HAT_UP) << 0;
    QTest::newRow("right up") << int(SDL_HAT_RIGHTUP) << 45;
    QTest::newRow("right") << int(SDL_HAT_RIGHT) << 90;
    QTest::newRow("right down") << int(SDL_HAT_RIGHTDOWN) << 135;
    QTest::newRow("down") << int(SDL_HAT_DOWN) << 180;
    QTest::newRow("left down") << int(SDL_HAT_LEFTDOWN) << 225;
    QTest::newRow("left") << int(SDL_HAT_LEFT) << 270;
    QTest::newRow("left up") << int(SDL_HAT_LEFTUP) << 315;
    // Opposite directions together point nowhere, so they read the same as a centred hat.
    QTest::newRow("up and down at once") << int(SDL_HAT_UP | SDL_HAT_DOWN) << -1;
    // The four direction bits are 1, 2, 4 and 8, and 15 sets them all.
    QTest::newRow("every bit") << 15 << -1;
}

void TstQJoysticks::hatValuesBecomeAngles()
{
    QFETCH(int, hat);
    QFETCH(int, angle);
    auto pad = attach("Pad A");
    QSignalSpy povs(m_joysticks.get(), &QJoysticks::povChanged);

    pad->setHat(0, hat);
    poll();
    // The rows with angle -1 expect a signal too, although a centred hat already reads -1: the
    // report follows the change of the hat, not of the angle.
    QCOMPARE(povs.count(), 1);
    QCOMPARE(povs.at(0), povArgs(0, 0, angle));
    QCOMPARE(m_joysticks->getPOV(0, 0), angle);
}

void TstQJoysticks::hatUpThenCentred()
{
    auto pad = attach("Pad A");
    QSignalSpy povs(m_joysticks.get(), &QJoysticks::povChanged);

    pad->setHat(0, SDL_HAT_UP);
    poll();
    pad->setHat(0, SDL_HAT_CENTERED);
    poll();
    QCOMPARE(povs.count(), 2);
    // Angle 0 is up and not rest, so code that treats 0 as centred would lose this direction.
    QCOMPARE(povs.at(0), povArgs(0, 0, 0));
    QCOMPARE(povs.at(1), povArgs(0, 0, -1));
    QCOMPARE(m_joysticks->getPOV(0, 0), -1);
}

void TstQJoysticks::axisValuesAreScaled_data()
{
    QTest::addColumn<int>("axis");
    QTest::addColumn<int>("raw");

    QTest::newRow("full negative") << 0 << -32768;
    QTest::newRow("full positive") << 1 << 32767;
    QTest::newRow("half") << 3 << 16384;
    // Comes out as about -0.00003. It must still be reported, so this layer applies no dead zone.
    QTest::newRow("slightly off centre") << 5 << -1;
}

void TstQJoysticks::axisValuesAreScaled()
{
    QFETCH(int, axis);
    QFETCH(int, raw);
    auto pad = attach("Pad A");
    QSignalSpy axes(m_joysticks.get(), &QJoysticks::axisChanged);

    pad->setAxis(axis, raw);
    poll();
    QCOMPARE(axes.count(), 1);
    // Dividing by 32767 makes full positive exactly 1.0 and 16384 about 0.50002. Full negative
    // becomes about -1.00003 and is not clamped, which the last check below holds on to; users of
    // the value must allow for it.
    QCOMPARE(axes.at(0), axisArgs(0, axis, raw / 32767.0));
    QCOMPARE(m_joysticks->getAxis(0, axis), raw / 32767.0);
    if (raw == -32768)
        QVERIFY(m_joysticks->getAxis(0, axis) < -1.0);
}

void TstQJoysticks::buttonsPressAndRelease_data()
{
    QTest::addColumn<int>("type");
    QTest::newRow("plain joystick") << int(SDL_JOYSTICK_TYPE_UNKNOWN);
    QTest::newRow("game controller") << int(SDL_JOYSTICK_TYPE_GAMECONTROLLER);
}

void TstQJoysticks::buttonsPressAndRelease()
{
    QFETCH(int, type);
    VirtualPad pad("Pad A", 6, 17, 1, SDL_JoystickType(type));
    poll();
    QCOMPARE(m_joysticks->count(), 1);
    // Held open as a game controller where SDL knows one, as a plain joystick otherwise.
    QCOMPARE(SDL_GameControllerFromInstanceID(pad.instanceId()) != nullptr, type == SDL_JOYSTICK_TYPE_GAMECONTROLLER);
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);

    // Buttons 0 and 16 are the first and the last of the pad's seventeen.
    pad.setButton(0, true);
    pad.setButton(16, true);
    poll();
    QCOMPARE(m_joysticks->getButton(0, 16), true);
    pad.setButton(16, false);
    poll();

    // Two signals from the first poll and one from the second: button 0 is still held then, but
    // holding is not reported again.
    QCOMPARE(buttons.count(), 3);
    QCOMPARE(buttons.at(0), buttonArgs(0, 0, true));
    QCOMPARE(buttons.at(1), buttonArgs(0, 16, true));
    QCOMPARE(buttons.at(2), buttonArgs(0, 16, false));
    QCOMPARE(m_joysticks->getButton(0, 0), true);
    QCOMPARE(m_joysticks->getButton(0, 16), false);
}

void TstQJoysticks::eventsReachTheirOwnController()
{
    auto first = attach("Pad A");
    auto second = attach("Pad B");
    auto third = attach("Pad C");
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad A", "Pad B", "Pad C"}));
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);

    // Polling after each press fixes the order of the signals, so each can be matched to its pad.
    first->setButton(1, true);
    poll();
    second->setButton(2, true);
    poll();
    third->setButton(3, true);
    poll();
    QCOMPARE(buttons.count(), 3);
    QCOMPARE(buttons.at(0), buttonArgs(0, 1, true));
    QCOMPARE(buttons.at(1), buttonArgs(1, 2, true));
    QCOMPARE(buttons.at(2), buttonArgs(2, 3, true));

    // The ones after a departed controller move up in the list, and so do their events.
    first->detach();
    poll();
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad B", "Pad C"}));
    buttons.clear();
    third->setButton(3, false);
    poll();
    second->setButton(2, false);
    poll();
    QCOMPARE(buttons.count(), 2);
    // Pad C was 2 and is now 1, and Pad B was 1 and is now 0. Releasing them in reverse order
    // makes a stale position visible.
    QCOMPARE(buttons.at(0), buttonArgs(1, 3, false));
    QCOMPARE(buttons.at(1), buttonArgs(0, 2, false));
}

void TstQJoysticks::dynamicIdFollowsDeviceNumbers()
{
    SDL_Joysticks* sdl = m_joysticks->sdlJoysticks();
    auto first = attach("Pad A");
    auto second = attach("Pad B");
    auto third = attach("Pad C");
    // The instance id stays with a pad while it is connected; the dynamic id is its present
    // position in the list.
    QCOMPARE(sdl->getDynamicID(first->instanceId()), 0);
    QCOMPARE(sdl->getDynamicID(second->instanceId()), 1);
    QCOMPARE(sdl->getDynamicID(third->instanceId()), 2);

    // Kept so that the id can still be looked up once its device has gone.
    const int gone = second->instanceId();
    second->detach();
    poll();
    QCOMPARE(sdl->getDynamicID(first->instanceId()), 0);
    QCOMPARE(sdl->getDynamicID(third->instanceId()), 1);
    QCOMPARE(sdl->getDynamicID(gone), -1);

    auto fourth = attach("Pad D");
    // The newcomer goes to the end as 2; Pad C has already moved up into the place Pad B left.
    QCOMPARE(sdl->getDynamicID(fourth->instanceId()), 2);
    QCOMPARE(sdl->joysticks().size(), 3);
    QCOMPARE(sdl->joysticks().at(2)->name, QStringLiteral("Pad D"));

    LogCapture log;
    // Unlike getInputDevice, which returns null for a missing index, this hands back a blank
    // device and logs the id, so a caller cannot tell a miss by testing for null.
    QJoystickDevice* missing = sdl->getJoystick(7);
    QVERIFY(missing);
    QVERIFY(missing->name.isEmpty());
    QVERIFY(missing->axes.isEmpty() && missing->buttons.isEmpty() && missing->povs.isEmpty());
    QVERIFY(!missing->blacklisted);
    QVERIFY(log.contains(
        QStringLiteral("QJoystickDevice *SDL_Joysticks::getJoystick(int) Cannot find joystick with id: 7")));
}

void TstQJoysticks::blacklistedDeviceIsListedButSilent()
{
    // Stored before the pads arrive, so Pad B is known by its name from the moment it is picked
    // up.
    Blacklist().store(QStringLiteral("Pad B"), true);
    auto first = attach("Pad A");
    auto second = attach("Pad B");
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad A", "Pad B"}));
    QVERIFY(!m_joysticks->isBlacklisted(0));
    QVERIFY(m_joysticks->isBlacklisted(1));
    QCOMPARE(m_joysticks->count(), 2);
    QCOMPARE(m_joysticks->nonBlacklistedCount(), 1);

    QSignalSpy povs(m_joysticks.get(), &QJoysticks::povChanged);
    QSignalSpy axes(m_joysticks.get(), &QJoysticks::axisChanged);
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    second->setButton(0, true);
    second->setAxis(0, 20000);
    second->setHat(0, SDL_HAT_LEFT);
    poll();
    QCOMPARE(povs.count() + axes.count() + buttons.count(), 0);
    // The stored state stays quiet as well: the button is down on the pad, yet it reads as
    // released.
    QCOMPARE(m_joysticks->getButton(1, 0), false);

    first->setButton(0, true);
    poll();
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0), buttonArgs(0, 0, true));
}

void TstQJoysticks::blacklistingReleasesOnlyHeldInputs()
{
    auto pad = attach("Pad A");
    pad->setButton(3, true);
    pad->setAxis(2, 16384);
    pad->setHat(0, SDL_HAT_UP);
    poll();
    QSignalSpy povs(m_joysticks.get(), &QJoysticks::povChanged);
    QSignalSpy axes(m_joysticks.get(), &QJoysticks::axisChanged);
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    QSignalSpy counted(m_joysticks.get(), &QJoysticks::countChanged);

    // The signals checked next come from this call itself, with no poll between. Of six axes,
    // seventeen buttons and one hat, only the three inputs that were held go back to rest, so a
    // listener is not left with a drive it would never see end.
    m_joysticks->setBlacklisted(0, true);
    QCOMPARE(axes.count(), 1);
    QCOMPARE(axes.at(0), axisArgs(0, 2, 0.0));
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0), buttonArgs(0, 3, false));
    QCOMPARE(povs.count(), 1);
    QCOMPARE(povs.at(0), povArgs(0, 0, -1));
    QCOMPARE(counted.count(), 1);
    QVERIFY(m_joysticks->isBlacklisted(0));
    Blacklist blacklist;
    QCOMPARE(blacklist.value(QStringLiteral("Pad A")), QVariant(true));

    // Pressed while blacklisted, so the count of button signals has to stay at 1.
    pad->setButton(4, true);
    poll();
    QCOMPARE(buttons.count(), 1);

    // Blacklisting again changes nothing and releases nothing.
    m_joysticks->setBlacklisted(0, true);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(buttons.count(), 1);

    m_joysticks->setBlacklisted(0, false);
    // Lifting the blacklist stores false instead of removing the entry.
    QCOMPARE(blacklist.value(QStringLiteral("Pad A")), QVariant(false));
    pad->setButton(4, false);
    poll();
    // Lifting it brought no signal for button 4, whose press went unheard. The listener gets only
    // the release, so a release without a press before it has to be harmless to the listener.
    QCOMPARE(buttons.count(), 2);
    QCOMPARE(buttons.at(1), buttonArgs(0, 4, false));
}

void TstQJoysticks::sortingPutsBlacklistedDevicesLast()
{
    Blacklist().store(QStringLiteral("Pad A"), true);
    auto first = attach("Pad A");
    auto second = attach("Pad B");
    m_joysticks->setVirtualJoystickEnabled(true);
    // Unsorted, the blacklisted pad keeps its place, and the virtual joystick comes after the real
    // ones with id 2.
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad A", "Pad B", "Virtual Joystick"}));
    QCOMPARE(m_joysticks->virtualJoystick()->joystick()->id, 2);

    QSignalSpy counted(m_joysticks.get(), &QJoysticks::countChanged);
    m_joysticks->setSortJoysticksByBlacklistState(true);
    // The second call changes nothing and must not emit countChanged again.
    m_joysticks->setSortJoysticksByBlacklistState(true);
    QCOMPARE(counted.count(), 1);
    // Only Pad A moves. The others keep their order, so the virtual joystick goes from 2 to 1.
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad B", "Virtual Joystick", "Pad A"}));
    QCOMPARE(m_joysticks->virtualJoystick()->joystick()->id, 1);
    // Ids are handed out anew after sorting, because the signals and the getters both use the list
    // position.
    for (int i = 0; i < m_joysticks->count(); ++i)
        QCOMPARE(m_joysticks->getInputDevice(i)->id, i);

    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    second->setButton(5, true);
    // Pad A is blacklisted, so of the two presses only Pad B's comes through, now under index 0.
    first->setButton(5, true);
    poll();
    QCOMPARE(buttons.count(), 1);
    QCOMPARE(buttons.at(0), buttonArgs(0, 5, true));

    // Blacklisting the virtual one moves it behind the controller already blacklisted.
    m_joysticks->setBlacklisted(1, true);
    QCOMPARE(m_joysticks->deviceNames(), QStringList({"Pad B", "Pad A", "Virtual Joystick"}));
    QCOMPARE(m_joysticks->nonBlacklistedCount(), 1);
}

void TstQJoysticks::rumbleReachesTheController()
{
    auto pad = attach("Pad A");
    SDL_Joysticks* sdl = m_joysticks->sdlJoysticks();

    sdl->rumble({200, 0.5, m_joysticks->getInputDevice(0)});
    QCOMPARE(pad->rumbleCalls, 1);
    // Half of 65535 is 32767.5 and is cut to 32767, which is 0x7FFF; rounding up would give
    // 0x8000.
    QCOMPARE(int(pad->lowRumble), 0x7FFF);
    QCOMPARE(int(pad->highRumble), 0x7FFF);

    sdl->rumble({200, 3.0, m_joysticks->getInputDevice(0)});
    // A strength above 1.0 is held at the maximum instead of wrapping round in sixteen bits.
    QCOMPARE(int(pad->lowRumble), 0xFFFF);

    // Not a controller of the back end: nothing to shake, nothing breaks.
    QJoystickDevice stranger;
    sdl->rumble({200, 1.0, &stranger});
    sdl->rumble({200, 1.0, nullptr});
    sdl->rumble({200, 1.0, m_joysticks->virtualJoystick()->joystick()});
    // Still the two calls from above, so none of the last three requests reached the pad.
    QCOMPARE(pad->rumbleCalls, 2);
}

void TstQJoysticks::pollTimerDeliversWithoutHelp()
{
    VirtualPad pad("Pad A");
    // This test never calls poll(); the waiting macro runs the event loop, and the pad is found
    // from there.
    QTRY_COMPARE_WITH_TIMEOUT(m_joysticks->count(), 1, 10000);
    // A virtual pad has no device node: from now on only the poll can pick its input up.
    DeviceNodeWatcher::Timings timings;
    // An hour lies far beyond the ten-second waits, so neither of these timers can bring the
    // button in. pollMs keeps its default.
    timings.firstWakeMs = timings.idleMs = 3600 * 1000;
    timings.settleMs = 0;
    m_joysticks->sdlJoysticks()->setWaitTimings(timings);
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    pad.setButton(7, true);
    QVERIFY(buttons.wait(10000));
    QCOMPARE(buttons.at(0), buttonArgs(0, 7, true));
}

void TstQJoysticks::readableNodeDeliversWithoutPolling()
{
    DeviceNodeStandIn node;
    QVERIFY(node.isValid());
    // Assigning alone would build the new instance while the old one still held SDL, so the old
    // one goes first.
    m_joysticks.reset();
    m_joysticks = std::make_unique<QJoysticks>(std::make_unique<NodeStandInSdl>(QStringLiteral("Pad A"), node.path()));
    // Nothing is polled for an hour: only the node can get input read.
    DeviceNodeWatcher::Timings timings;
    // Here pollMs is put off as well, which the test before this one leaves alone.
    timings.pollMs = timings.idleMs = timings.firstWakeMs = 3600 * 1000;
    m_joysticks->sdlJoysticks()->setWaitTimings(timings);
    // The manual poll inside attach gets the pad listed; after it, nothing in this test polls by
    // hand.
    auto pad = attach("Pad A");
    QCOMPARE(m_joysticks->count(), 1);

    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    QSignalSpy axes(m_joysticks.get(), &QJoysticks::axisChanged);
    pad->setButton(7, true);
    pad->setAxis(1, 16384);
    // Both changes are made before the one report, so a single wake-up has to deliver the button
    // and the axis.
    node.report();
    QVERIFY(buttons.wait(10000));
    QCOMPARE(buttons.at(0), buttonArgs(0, 7, true));
    QTRY_COMPARE(axes.count(), 1);
    QCOMPARE(axes.at(0), axisArgs(0, 1, 16384 / 32767.0));
    // The report has been read out of the node; left there, it would keep the node readable.
    QCOMPARE(node.unread(), 0);

    // Each report brings what came since, once.
    pad->setButton(7, false);
    node.report();
    QVERIFY(buttons.wait(10000));
    QCOMPARE(buttons.count(), 2);
    QCOMPARE(buttons.at(1), buttonArgs(0, 7, false));
}

void TstQJoysticks::sdlStartFailureKeepsTheProgramRunning()
{
    m_joysticks.reset();
    LogCapture log;
    // With every bit set, no subsystem can start.
    m_joysticks = std::make_unique<QJoysticks>(std::make_unique<PartlyFailingSdl>(~0u));

    QVERIFY(!m_joysticks->isAvailable());
    QCOMPARE(m_joysticks->errorString(), QStringLiteral("No joystick support here"));
    QVERIFY(log.contains(QStringLiteral("controller input is off")));
    QVERIFY(log.contains(QStringLiteral("No joystick support here")));

    // Nothing asked the event loop to quit: the first thing it runs is ours.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [] { QCoreApplication::exit(42); }, Qt::QueuedConnection);
    // Posted events run in order, so a quit posted by the failed start would come first and exec
    // would return something other than 42.
    QCOMPARE(QCoreApplication::exec(), 42);

    // Every call from here to the rumble must also work with no subsystem behind it: the lists
    // stay empty and the id lookup gives -1.
    poll();
    m_joysticks->updateInterfaces();
    QCOMPARE(m_joysticks->count(), 0);
    QVERIFY(m_joysticks->sdlJoysticks()->joysticks().isEmpty());
    QCOMPARE(m_joysticks->sdlJoysticks()->getDynamicID(0), -1);
    m_joysticks->sdlJoysticks()->rumble({100, 1.0, m_joysticks->virtualJoystick()->joystick()});

    // The keyboard-driven joystick needs no SDL.
    m_joysticks->setVirtualJoystickEnabled(true);
    QCOMPARE(m_joysticks->deviceNames(), QStringList {QStringLiteral("Virtual Joystick")});
}

void TstQJoysticks::hapticFailureKeepsControllers()
{
    m_joysticks.reset();
    LogCapture log;
    // Only haptics fail here. The layer still counts as available, and the loss is told in the
    // log, not in errorString.
    m_joysticks = std::make_unique<QJoysticks>(std::make_unique<PartlyFailingSdl>(SDL_INIT_HAPTIC));
    QVERIFY(m_joysticks->isAvailable());
    QVERIFY(m_joysticks->errorString().isEmpty());
    QVERIFY(log.contains(QStringLiteral("haptic feedback is unavailable")));

    auto pad = attach("Pad A");
    QSignalSpy buttons(m_joysticks.get(), &QJoysticks::buttonChanged);
    pad->setButton(2, true);
    poll();
    QCOMPARE(buttons.count(), 1);
    m_joysticks->sdlJoysticks()->rumble({100, 1.0, m_joysticks->getInputDevice(0)});
    // Rumble still arrives, so it does not depend on the haptic subsystem having started.
    QCOMPARE(pad->rumbleCalls, 1);
}

void TstQJoysticks::sdlLeavesTerminationSignalsAlone()
{
    // SDL has to start anew below, after the signals have been put back to their defaults.
    m_joysticks.reset();
    // SDL only takes signals still at their default, and the test runner has its own handlers.
    const int taken[] = {SIGINT, SIGTERM};
    struct sigaction runner[2];
    struct sigaction defaults = {};
    defaults.sa_handler = SIG_DFL;
    // Sets the default action for both signals and keeps the runner's handlers in the same call.
    for (int i = 0; i < 2; ++i)
        sigaction(taken[i], &defaults, &runner[i]);

    m_joysticks = std::make_unique<QJoysticks>();
    struct sigaction now[2];
    for (int i = 0; i < 2; ++i) {
        // One call puts the runner's handler back and fetches what SDL left in place.
        sigaction(taken[i], &runner[i], &now[i]);
    }
    // Checked only after the handlers are restored, because a failing check returns at once and
    // would leave the runner without them.
    QVERIFY(m_joysticks->isAvailable());
    for (int i = 0; i < 2; ++i)
        QVERIFY2(now[i].sa_handler == SIG_DFL, qPrintable(QStringLiteral("signal %1 was taken").arg(taken[i])));
}

void TstQJoysticks::oneSharedInstanceLivesWithTheApplication()
{
    m_joysticks.reset();
    // A QPointer becomes null when its object is deleted, so it can watch an instance the test
    // does not own.
    QPointer<QJoysticks> shared = QJoysticks::getInstance();
    QVERIFY(shared);
    QCOMPARE(QJoysticks::getInstance(), shared.data());
    // As a child of the application the instance is deleted along with it.
    QCOMPARE(shared->parent(), QCoreApplication::instance());
    delete shared.data();
    // Once the shared instance has been deleted, asking again must create a new one and not return
    // the old pointer.
    QVERIFY(QJoysticks::getInstance() != nullptr);
    // Removed so that it does not live on beside the instances of later tests.
    delete QJoysticks::getInstance();
}

void TstQJoysticks::blacklistWithoutAnOrganisationName()
{
    // As the program runs on a platform that derives no organisation: the blacklist is filed
    // under the application's name, readable and written.
    m_joysticks.reset();
    // Cleared before QJoysticks is built, so the new instance never sees an organisation name.
    QCoreApplication::setOrganizationName(QString());
    m_joysticks = std::make_unique<QJoysticks>();
    auto pad = attach("Pad A");
    m_joysticks->setBlacklisted(0, true);
    const QString app = QCoreApplication::applicationName();
    // The application's name stands in for the organisation as well as for itself, so the test
    // looks in that file.
    QSettings stored(QSettings::NativeFormat, QSettings::UserScope, app, app);
    QCOMPARE(stored.status(), QSettings::NoError);
    QCOMPARE(stored.value(QStringLiteral("Blacklisted Joysticks/Pad A")), QVariant(true));
    // Qt uses this folder name when it is given no organisation, so its absence shows that the
    // fallback was not relied on.
    QVERIFY(!QFileInfo::exists(m_env.home() + QStringLiteral("/.config/Unknown Organization")));
    QVERIFY(stored.fileName().startsWith(m_env.home()));

    // cleanup clears the blacklist under the organisation name that is set again below and would
    // not reach this entry, so it is removed here.
    stored.remove(QStringLiteral("Blacklisted Joysticks"));
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
}

// The tests need an event loop for timers and queued calls but no windows, so a QCoreApplication
// is enough.
QTEST_GUILESS_MAIN(TstQJoysticks)
#include "tst_qjoysticks.moc"
