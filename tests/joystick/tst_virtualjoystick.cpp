/*
 * Drives the keyboard-operated joystick with synthetic key events and checks the axis, hat and
 * button events that come out. The first tests use a VirtualJoystick that init() builds and
 * enables anew, with a bare window as the key target. The last two drop it and go through
 * QJoysticks, which owns a virtual joystick of its own and passes its events on under a device id.
 * Signal spies record what is emitted, so their position in a test decides which events count.
 */
#include "joystick/qjoysticks.h"
#include "joystick/virtualjoystick.h"
#include "tests/support/testenvironment.h"

#include <QLineEdit>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>
#include <QtTest>

#include <memory>

using Signal = QList<QVariant>;

// Keys go to a window the way the platform delivers them, so they pass the application's
// filters as a real keystroke does.
class TstVirtualJoystick : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsAtRestAndOff();
    void lettersMoveAxes_data();
    void lettersMoveAxes();
    void arrowsMoveTheHat_data();
    void arrowsMoveTheHat();
    void otherKeysLeaveAHeldHat_data();
    void otherKeysLeaveAHeldHat();
    void digitsAreButtons();
    void disabledIgnoresKeys();
    void oneEventPerKeystrokeThroughWidgets();
    void listedLastWhileEnabled();
    void keysReachTheDeviceSignals();

private:
    TestEnvironment m_env;
    std::unique_ptr<QWindow> m_window;
    std::unique_ptr<VirtualJoystick> m_joystick;
};

// If the environment is not valid, QtTest runs none of the tests. The names are set before any
// joystick object exists, because default settings and standard paths are derived from them.
void TstVirtualJoystick::initTestCase()
{
    QVERIFY(m_env.isValid());
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_virtualjoystick"));
}

// A fresh pair per test keeps a held key or a changed range from leaking into the next one. The
// joystick has to be switched on here since it starts disabled. The window is never shown; QTest
// hands it the keys directly.
void TstVirtualJoystick::init()
{
    m_window = std::make_unique<QWindow>();
    m_joystick = std::make_unique<VirtualJoystick>();
    m_joystick->setJoystickEnabled(true);
}

void TstVirtualJoystick::cleanup()
{
    // Already empty after the tests that use QJoysticks; resetting an empty pointer does nothing.
    m_joystick.reset();
    m_window.reset();
}

void TstVirtualJoystick::startsAtRestAndOff()
{
    VirtualJoystick fresh;
    QVERIFY(!fresh.joystickEnabled());
    QCOMPARE(fresh.axisRange(), 1.0);
    const QJoystickDevice* device = fresh.joystick();
    QCOMPARE(device->name, QStringLiteral("Virtual Joystick"));
    // One hat, with -1 for centred. 0 would not do as the rest value, since hat values are angles.
    QCOMPARE(device->povs, QVector<int>({-1}));
    QCOMPARE(device->axes, QVector<double>(6, 0.0));
    QCOMPARE(device->buttons, QVector<bool>(10, false));
    QVERIFY(!device->blacklisted);

    // The spy is attached before the switch, so the single count is the change from off to on.
    QSignalSpy enabled(&fresh, &VirtualJoystick::enabledChanged);
    fresh.setJoystickEnabled(true);
    QVERIFY(fresh.joystickEnabled());
    QCOMPARE(enabled.count(), 1);
}

void TstVirtualJoystick::lettersMoveAxes_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<double>("range");
    QTest::addColumn<int>("axis");
    QTest::addColumn<double>("value");

    QTest::newRow("A") << int(Qt::Key_A) << 1.0 << 0 << -1.0;
    QTest::newRow("D") << int(Qt::Key_D) << 1.0 << 0 << 1.0;
    QTest::newRow("W") << int(Qt::Key_W) << 1.0 << 1 << -1.0;
    QTest::newRow("S") << int(Qt::Key_S) << 1.0 << 1 << 1.0;
    QTest::newRow("Q") << int(Qt::Key_Q) << 1.0 << 2 << -1.0;
    QTest::newRow("E") << int(Qt::Key_E) << 1.0 << 2 << 1.0;
    QTest::newRow("U") << int(Qt::Key_U) << 1.0 << 3 << -1.0;
    QTest::newRow("O") << int(Qt::Key_O) << 1.0 << 3 << 1.0;
    QTest::newRow("J") << int(Qt::Key_J) << 1.0 << 4 << -1.0;
    QTest::newRow("L") << int(Qt::Key_L) << 1.0 << 4 << 1.0;
    QTest::newRow("K") << int(Qt::Key_K) << 1.0 << 5 << -1.0;
    QTest::newRow("I") << int(Qt::Key_I) << 1.0 << 5 << 1.0;
    QTest::newRow("half range") << int(Qt::Key_D) << 0.5 << 0 << 0.5;
    // Only the size of the range is used and the key gives the direction. Multiplying by the
    // signed range would turn W's -1 into +0.25.
    QTest::newRow("negative range counts by size") << int(Qt::Key_W) << -0.25 << 1 << -0.25;
    // 3.0 is cut to 1.0, so an axis value cannot leave -1 to 1 whatever range is set.
    QTest::newRow("range capped at full") << int(Qt::Key_S) << 3.0 << 1 << 1.0;
}

void TstVirtualJoystick::lettersMoveAxes()
{
    QFETCH(int, key);
    QFETCH(double, range);
    QFETCH(int, axis);
    QFETCH(double, value);
    // The range has to be in place before the press, because the value sent with the press is
    // worked out from it.
    m_joystick->setAxisRange(range);
    QSignalSpy axes(m_joystick.get(), &VirtualJoystick::axisEvent);
    QSignalSpy buttons(m_joystick.get(), &VirtualJoystick::buttonEvent);

    QTest::keyPress(m_window.get(), Qt::Key(key));
    QTest::keyRelease(m_window.get(), Qt::Key(key));
    QCOMPARE(axes.count(), 2);
    // The first index picks the emission and the second its argument: emission 0 is the press and
    // emission 1 the release.
    const auto pressed = axes.at(0).at(0).value<QJoystickAxisEvent>();
    const auto released = axes.at(1).at(0).value<QJoystickAxisEvent>();
    QCOMPARE(pressed.axis, axis);
    QCOMPARE(pressed.value, value);
    // The event carries a pointer to the joystick's own device, which is how a receiver tells the
    // sender.
    QCOMPARE(pressed.joystick, m_joystick->joystick());
    QCOMPARE(released.axis, axis);
    QCOMPARE(released.value, 0.0);
    QCOMPARE(buttons.count(), 0);
}

void TstVirtualJoystick::arrowsMoveTheHat_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("angle");

    QTest::newRow("left") << int(Qt::Key_Left) << 270;
    // Up is reported as 360, not 0, so listeners must not treat the two as interchangeable here.
    QTest::newRow("up") << int(Qt::Key_Up) << 360;
    QTest::newRow("right") << int(Qt::Key_Right) << 90;
    QTest::newRow("down") << int(Qt::Key_Down) << 180;
}

void TstVirtualJoystick::arrowsMoveTheHat()
{
    QFETCH(int, key);
    QFETCH(int, angle);
    QSignalSpy povs(m_joystick.get(), &VirtualJoystick::povEvent);

    QTest::keyPress(m_window.get(), Qt::Key(key));
    QTest::keyRelease(m_window.get(), Qt::Key(key));
    QCOMPARE(povs.count(), 2);
    const auto pressed = povs.at(0).at(0).value<QJoystickPOVEvent>();
    const auto released = povs.at(1).at(0).value<QJoystickPOVEvent>();
    QCOMPARE(pressed.pov, 0);
    QCOMPARE(pressed.angle, angle);
    QCOMPARE(released.angle, -1); // centred, not "up"
}

void TstVirtualJoystick::otherKeysLeaveAHeldHat_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QVector<int>>("angles");

    QTest::newRow("letter") << int(Qt::Key_W) << QVector<int>({-1});
    QTest::newRow("digit") << int(Qt::Key_4) << QVector<int>({-1});
    // Pressing Up turns the hat to 360. Left's release then sends nothing, because the hat now
    // belongs to Up, and Up's release sends -1. In the two rows above, the single -1 comes from
    // Left's release.
    QTest::newRow("arrow pressed since") << int(Qt::Key_Up) << QVector<int>({360, -1});
}

void TstVirtualJoystick::otherKeysLeaveAHeldHat()
{
    // Left is held while another key comes and goes around Left's release: only the hat's own
    // arrow may centre it.
    QFETCH(int, key);
    QFETCH(QVector<int>, angles);
    QTest::keyPress(m_window.get(), Qt::Key_Left);
    // Attached after Left goes down, so its 270 is not among the recorded angles.
    QSignalSpy povs(m_joystick.get(), &VirtualJoystick::povEvent);

    QTest::keyPress(m_window.get(), Qt::Key(key));
    QTest::keyRelease(m_window.get(), Qt::Key_Left);
    QTest::keyRelease(m_window.get(), Qt::Key(key));
    QVector<int> seen;
    // qAsConst keeps the range loop from detaching the spy's list.
    for (const QList<QVariant>& event : qAsConst(povs))
        seen.append(event.at(0).value<QJoystickPOVEvent>().angle);
    QCOMPARE(seen, angles);
}

void TstVirtualJoystick::digitsAreButtons()
{
    QSignalSpy buttons(m_joystick.get(), &VirtualJoystick::buttonEvent);
    QSignalSpy axes(m_joystick.get(), &VirtualJoystick::axisEvent);
    for (int digit = 0; digit <= 9; ++digit) {
        QTest::keyPress(m_window.get(), Qt::Key(Qt::Key_0 + digit));
        QTest::keyRelease(m_window.get(), Qt::Key(Qt::Key_0 + digit));
    }
    // F1 is neither digit, letter nor arrow. Its press and release must add nothing to the 20
    // button events (ten digits, two each) or to the axis events.
    QTest::keyClick(m_window.get(), Qt::Key_F1);
    QCOMPARE(buttons.count(), 20);
    for (int digit = 0; digit <= 9; ++digit) {
        // Events alternate press and release in digit order, so digit 3 is found at 6 and 7.
        const auto pressed = buttons.at(2 * digit).at(0).value<QJoystickButtonEvent>();
        const auto released = buttons.at(2 * digit + 1).at(0).value<QJoystickButtonEvent>();
        QCOMPARE(pressed.button, digit);
        QVERIFY(pressed.pressed);
        QCOMPARE(released.button, digit);
        QVERIFY(!released.pressed);
    }
    QCOMPARE(axes.count(), 0);
}

void TstVirtualJoystick::disabledIgnoresKeys()
{
    m_joystick->setJoystickEnabled(false);
    // The spies start after the switch-off, so only the three key clicks below could add to them.
    QSignalSpy povs(m_joystick.get(), &VirtualJoystick::povEvent);
    QSignalSpy axes(m_joystick.get(), &VirtualJoystick::axisEvent);
    QSignalSpy buttons(m_joystick.get(), &VirtualJoystick::buttonEvent);
    QTest::keyClick(m_window.get(), Qt::Key_W);
    QTest::keyClick(m_window.get(), Qt::Key_Left);
    QTest::keyClick(m_window.get(), Qt::Key_1);
    QCOMPARE(povs.count() + axes.count() + buttons.count(), 0);
}

void TstVirtualJoystick::oneEventPerKeystrokeThroughWidgets()
{
    // A key no widget takes travels from the window to the focus widget and up its parents.
    QWidget top;
    auto* layout = new QVBoxLayout(&top);
    auto* inner = new QWidget(&top);
    auto* focus = new QWidget(inner);
    focus->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(inner);
    top.show();
    // The native window that the keys are sent to exists only once the widget has been shown.
    QVERIFY(QTest::qWaitForWindowExposed(&top));
    focus->setFocus();
    QSignalSpy buttons(m_joystick.get(), &VirtualJoystick::buttonEvent);

    // The same press is seen again at several stops on its way up through focus, inner and top.
    // Two events in all, one press and one release, show that the repeats are dropped.
    QTest::keyClick(top.windowHandle(), Qt::Key_3);
    QCOMPARE(buttons.count(), 2);
    QVERIFY(buttons.at(0).at(0).value<QJoystickButtonEvent>().pressed);
    QVERIFY(!buttons.at(1).at(0).value<QJoystickButtonEvent>().pressed);

    // Keys still count while a text field consumes them.
    auto* edit = new QLineEdit(inner);
    // A child added to a parent that is already visible stays hidden until it is shown, and needs
    // to be visible to take the focus at once.
    edit->show();
    edit->setFocus();
    QTest::keyClick(top.windowHandle(), Qt::Key_5);
    // The counter runs on from the 2 above. The text check below shows the other half: the
    // joystick listens without swallowing the key.
    QCOMPARE(buttons.count(), 4);
    QCOMPARE(edit->text(), QStringLiteral("5"));
}

void TstVirtualJoystick::listedLastWhileEnabled()
{
    // QJoysticks brings its own virtual joystick, so the one from init() is removed first.
    m_joystick.reset();
    QJoysticks joysticks;
    QSignalSpy counted(&joysticks, &QJoysticks::countChanged);
    QSignalSpy enabled(&joysticks, &QJoysticks::enabledChanged);
    // Real controllers may be plugged in where the test runs, so the counts are taken relative to
    // this number.
    const int controllers = joysticks.count();

    joysticks.setVirtualJoystickEnabled(true);
    QCOMPARE(counted.count(), 1);
    QCOMPARE(enabled.count(), 1);
    QCOMPARE(enabled.at(0).at(0).toBool(), true);
    QCOMPARE(joysticks.count(), controllers + 1);
    QCOMPARE(joysticks.deviceNames().last(), QStringLiteral("Virtual Joystick"));
    // Ids count from zero, so the device listed after n controllers has id n: 2 with two
    // controllers present.
    QCOMPARE(joysticks.virtualJoystick()->joystick()->id, controllers);
    QCOMPARE(joysticks.getNumAxes(controllers), 6);
    QCOMPARE(joysticks.getNumButtons(controllers), 10);
    QCOMPARE(joysticks.getNumPOVs(controllers), 1);

    joysticks.setVirtualJoystickRange(0.5);
    QCOMPARE(joysticks.virtualJoystick()->axisRange(), 0.5);

    joysticks.setVirtualJoystickEnabled(false);
    QCOMPARE(joysticks.count(), controllers);
    // Emission 0 was the switch-on, so the switch-off is emission 1.
    QCOMPARE(enabled.at(1).at(0).toBool(), false);
}

void TstVirtualJoystick::keysReachTheDeviceSignals()
{
    // Left alive, this joystick would hear the same keys as the one inside QJoysticks.
    m_joystick.reset();
    QJoysticks joysticks;
    joysticks.setVirtualJoystickEnabled(true);
    const int id = joysticks.virtualJoystick()->joystick()->id;
    QSignalSpy povs(&joysticks, &QJoysticks::povChanged);
    QSignalSpy axes(&joysticks, &QJoysticks::axisChanged);
    QSignalSpy buttons(&joysticks, &QJoysticks::buttonChanged);

    QTest::keyPress(m_window.get(), Qt::Key_W);
    QCOMPARE(axes.count(), 1);
    // The arguments are device id, axis number and value; W pushes axis 1 to -1 at the full range.
    QCOMPARE(axes.at(0), Signal({id, 1, -1.0}));
    // The state that can be queried is already up to date when the signal has been sent.
    QCOMPARE(joysticks.getAxis(id, 1), -1.0);
    QTest::keyRelease(m_window.get(), Qt::Key_W);
    QCOMPARE(axes.at(1), Signal({id, 1, 0.0}));

    QTest::keyPress(m_window.get(), Qt::Key_Up);
    QCOMPARE(povs.last(), Signal({id, 0, 360}));
    QCOMPARE(joysticks.getPOV(id, 0), 360);
    QTest::keyRelease(m_window.get(), Qt::Key_Up);
    QCOMPARE(povs.last(), Signal({id, 0, -1}));

    QTest::keyPress(m_window.get(), Qt::Key_7);
    QCOMPARE(buttons.last(), Signal({id, 7, true}));
    QVERIFY(joysticks.getButton(id, 7));

    // Blacklisted, it still types but reaches no one.
    joysticks.setBlacklisted(id, true);
    // Key 7 is still held here. Blacklisting has to send its release, or listeners would keep
    // button 7 down for good.
    QCOMPARE(buttons.last(), Signal({id, 7, false}));
    const int seen = buttons.count();
    // A click would normally add two button events, a press and a release.
    QTest::keyClick(m_window.get(), Qt::Key_8);
    QCOMPARE(buttons.count(), seen);
    joysticks.setBlacklisted(id, false);
}

// Widgets are used above, so the tests need a full application object with an event loop.
QTEST_MAIN(TstVirtualJoystick)
#include "tst_virtualjoystick.moc"
