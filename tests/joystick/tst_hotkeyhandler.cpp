/*
 * Sends key events to widgets of a real window and compares the packets that a simulated camera
 * receives in response. The window, its controls, the hotkey handler and the camera connection are
 * built once and shared by the tests, so whatever a test changes has to be put back by it or by
 * init. Reading the commands also uses them up, which lets a test check its traffic in stages,
 * such as the start of a drive and then its stop.
 */
#include "joystick/hotkeyhandler.h"
#include "tests/joystick/simulatedhub.h"
#include "tests/support/testenvironment.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>
#include <QtTest>

namespace {

using Packets = QList<QByteArray>;

// In this VISCA packet 0C and 0A are the pan speed 12 and tilt speed 10 set by SimulatedHub, and
// 03 03 stops both axes. Changing those speeds means changing the expected packets here and in the
// tables.
const char* const StopMoving = "81 01 06 01 0C 0A 03 03 FF";
const char* const StopZooming = "81 01 04 07 00 FF";

} // namespace

// Key events sent the way the platform delivers them (through the application, to the focus
// widget and on to its parents), ending in the bytes a simulated camera receives.
class TstHotkeyHandler : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the first test and init before each test function,
    // and again for each row of a table.
    void initTestCase();
    void init();

    void keysDriveTheCamera_data();
    void keysDriveTheCamera();
    void heldKeySendsOneStartAndOneStop();
    void hotkeysOffDoNothing();
    void textFieldsTypeTheLetters();
    void focusedControlsChangeNothing_data();
    void focusedControlsChangeNothing();
    void windowLosingTheKeyboardStopsTheDrive();
    // Last: it leaves the camera unconnected.
    void nothingGoesOutWithoutACamera();

private:
    // Delivers a single key event and returns once the widgets have handled it, so the caller can
    // go straight on to the next event or to the commands.
    void send(QWidget* target, QEvent::Type type, int key, bool autoRepeat = false,
              Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Letters carry their text, as the platform's do, so an input can type them.
        const QString text = key >= Qt::Key_A && key <= Qt::Key_Z ? QString(QChar(key)).toLower() : QString();
        // Qt's letter key codes equal the code points of the capitals, so Key_W yields the text
        // "w"; it stays lower case even when Shift is passed. The event can live on the stack
        // because sendEvent does not take ownership.
        QKeyEvent event(type, key, modifiers, text, autoRepeat);
        QApplication::sendEvent(target, &event);
    }
    void tap(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        send(target, QEvent::KeyPress, key, false, modifiers);
        send(target, QEvent::KeyRelease, key, false, modifiers);
    }
    // A second call in a row returns an empty list, so keep the result in a variable when it is
    // checked more than once.
    Packets commands() { return m_sim.commands(); }

    // Members are built in the order they are declared, so the environment exists before the
    // settings and hub inside m_sim and outlives them.
    TestEnvironment m_env;
    SimulatedHub m_sim;
    // Declared after m_sim, so the window and its child widgets are destroyed while the hub and
    // settings still exist. The pointers below are owned by the window and must not be deleted.
    QWidget m_window;
    QLineEdit* m_input = nullptr;
    QComboBox* m_list = nullptr;
    QSlider* m_slider = nullptr;
    QPushButton* m_button = nullptr;
    int m_buttonClicks = 0;
};

void TstHotkeyHandler::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_sim.connect(QStringLiteral("127.0.0.62"));
    auto* layout = new QVBoxLayout(&m_window);
    m_input = new QLineEdit(&m_window);
    m_list = new QComboBox(&m_window);
    // Entries that start with hotkey letters, as the exposure list's "AAE" and "Auto" do.
    m_list->addItems({QStringLiteral("Manual"), QStringLiteral("AAE"), QStringLiteral("Auto"),
                      QStringLiteral("Shutter"), QStringLiteral("Dark")});
    // Starting at 7 in a range of 0 to 14 leaves room on both sides, so a key that moved the
    // slider either way would show.
    m_slider = new QSlider(Qt::Horizontal, &m_window);
    m_slider->setRange(0, 14);
    m_slider->setValue(7);
    // The ampersand makes S the button's mnemonic, so the plain S key is tried on a control that
    // has a use of its own for that letter.
    m_button = new QPushButton(QStringLiteral("&Save"), &m_window);
    connect(m_button, &QPushButton::clicked, this, [this] { ++m_buttonClicks; });
    for (QWidget* widget : {static_cast<QWidget*>(m_input), static_cast<QWidget*>(m_list),
                            static_cast<QWidget*>(m_slider), static_cast<QWidget*>(m_button)})
        layout->addWidget(widget);
    // No pointer is kept: the tests see the handler only through the packets that keys cause.
    new HotkeyHandler(&m_sim.settings, &m_sim.hub, &m_window, &m_window);
    m_window.show();
    QApplication::setActiveWindow(&m_window);
    // Focus widgets exist only in an active window, so the focus tests depend on this wait.
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TstHotkeyHandler::init()
{
    // Switched on before each test because hotkeysOffDoNothing turns it off and could fail before
    // turning it on again.
    m_sim.settings.setHotKeyEnabled(true);
    // Keys go where the platform sends them: to the focus widget, here the window itself.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    // Commands left over from an earlier test are caught here instead of being counted towards the
    // next one.
    QCOMPARE(commands(), Packets());
}

void TstHotkeyHandler::keysDriveTheCamera_data()
{
    // Qt Test checks that the streamed type matches the column's, hence the casts from Qt::Key to
    // int and the explicit KeyboardModifiers in the rows.
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Packets>("expected");

    // Every direction carries both speeds, unlike the window's buttons.
    QTest::newRow("W up") << int(Qt::Key_W) << Qt::KeyboardModifiers()
                          << packets({"81 01 06 01 0C 0A 03 01 FF", StopMoving});
    QTest::newRow("S down") << int(Qt::Key_S) << Qt::KeyboardModifiers()
                            << packets({"81 01 06 01 0C 0A 03 02 FF", StopMoving});
    // The two bytes before FF are the pan and tilt directions: 01 03 is left with the tilt at
    // rest, 02 03 is right, and 03 01 and 03 02 are up and down with the pan at rest.
    QTest::newRow("A left") << int(Qt::Key_A) << Qt::KeyboardModifiers()
                            << packets({"81 01 06 01 0C 0A 01 03 FF", StopMoving});
    QTest::newRow("D right") << int(Qt::Key_D) << Qt::KeyboardModifiers()
                             << packets({"81 01 06 01 0C 0A 02 03 FF", StopMoving});
    QTest::newRow("shift D, whatever the case") << int(Qt::Key_D) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                                << packets({"81 01 06 01 0C 0A 02 03 FF", StopMoving});
    // In 27 the first digit is the direction, zooming in, and the second is the zoom speed 7;
    // zooming out at the same speed is 37.
    QTest::newRow("Q zoom in") << int(Qt::Key_Q) << Qt::KeyboardModifiers()
                               << packets({"81 01 04 07 27 FF", StopZooming});
    QTest::newRow("E zoom out") << int(Qt::Key_E) << Qt::KeyboardModifiers()
                                << packets({"81 01 04 07 37 FF", StopZooming});
    // A recall is a single packet whose last byte before FF is the preset number, so F5 gives 05.
    // Releasing the key adds nothing, unlike the drives above.
    QTest::newRow("F1 preset 1") << int(Qt::Key_F1) << Qt::KeyboardModifiers() << packets({"81 01 04 3F 02 01 FF"});
    QTest::newRow("F5 preset 5") << int(Qt::Key_F5) << Qt::KeyboardModifiers() << packets({"81 01 04 3F 02 05 FF"});
    QTest::newRow("F9 preset 9") << int(Qt::Key_F9) << Qt::KeyboardModifiers() << packets({"81 01 04 3F 02 09 FF"});
    // The presets end at F9, so this checks the first key past them.
    QTest::newRow("F10 nothing") << int(Qt::Key_F10) << Qt::KeyboardModifiers() << Packets();
    QTest::newRow("X nothing") << int(Qt::Key_X) << Qt::KeyboardModifiers() << Packets();
}

void TstHotkeyHandler::keysDriveTheCamera()
{
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Packets, expected);
    tap(&m_window, key, modifiers);
    QCOMPARE(commands(), expected);
}

void TstHotkeyHandler::heldKeySendsOneStartAndOneStop()
{
    // A held key repeats as release/press pairs marked as automatic.
    send(&m_window, QEvent::KeyPress, Qt::Key_W);
    // Forty pairs make eighty extra events; a handler that acted on them would flood the camera
    // with starts and stops.
    for (int i = 0; i < 40; ++i) {
        send(&m_window, QEvent::KeyRelease, Qt::Key_W, true);
        send(&m_window, QEvent::KeyPress, Qt::Key_W, true);
    }
    // Read while the key is still down: there must be one start and no stop yet.
    QCOMPARE(commands(), packets({"81 01 06 01 0C 0A 03 01 FF"}));
    send(&m_window, QEvent::KeyRelease, Qt::Key_W);
    QCOMPARE(commands(), packets({StopMoving}));
}

void TstHotkeyHandler::hotkeysOffDoNothing()
{
    m_sim.settings.setHotKeyEnabled(false);
    for (const int key : {Qt::Key_W, Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_Q, Qt::Key_E, Qt::Key_F1})
        tap(&m_window, key);
    QCOMPARE(commands(), Packets());

    // Read on every key: a press while off and a release while on is a lone stop.
    send(&m_window, QEvent::KeyPress, Qt::Key_Q);
    m_sim.settings.setHotKeyEnabled(true);
    send(&m_window, QEvent::KeyRelease, Qt::Key_Q);
    QCOMPARE(commands(), packets({StopZooming}));
}

void TstHotkeyHandler::textFieldsTypeTheLetters()
{
    // A text field keeps its letters: nothing goes out, and the field types them.
    m_input->setFocus();
    tap(m_input, Qt::Key_W);
    QCOMPARE(m_input->text(), QStringLiteral("w"));
    QCOMPARE(commands(), Packets());

    // A drive the key began before the field took the focus still ends on its release.
    m_input->clearFocus();
    send(&m_window, QEvent::KeyPress, Qt::Key_D);
    m_input->setFocus();
    send(m_input, QEvent::KeyRelease, Qt::Key_D);
    QCOMPARE(commands(), packets({"81 01 06 01 0C 0A 02 03 FF", StopMoving}));
    // The field is shared with the other tests, so the typed letter is removed.
    m_input->clear();
}

void TstHotkeyHandler::focusedControlsChangeNothing_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("key");
    QTest::addColumn<Packets>("expected");
    // QComboBox selects entries by typed letters: from "Manual", A would jump to "AAE" and D to
    // "Dark" if the key reached the list.
    QTest::newRow("A on a list pans") << QStringLiteral("list") << int(Qt::Key_A)
                                      << packets({"81 01 06 01 0C 0A 01 03 FF", StopMoving});
    QTest::newRow("D on a list pans") << QStringLiteral("list") << int(Qt::Key_D)
                                      << packets({"81 01 06 01 0C 0A 02 03 FF", StopMoving});
    QTest::newRow("S on a slider tilts") << QStringLiteral("slider") << int(Qt::Key_S)
                                         << packets({"81 01 06 01 0C 0A 03 02 FF", StopMoving});
    QTest::newRow("S on a button tilts") << QStringLiteral("button") << int(Qt::Key_S)
                                         << packets({"81 01 06 01 0C 0A 03 02 FF", StopMoving});
    QTest::newRow("F1 on a list recalls")
        << QStringLiteral("list") << int(Qt::Key_F1) << packets({"81 01 04 3F 02 01 FF"});
}

void TstHotkeyHandler::focusedControlsChangeNothing()
{
    QFETCH(QString, control);
    QFETCH(int, key);
    QFETCH(Packets, expected);
    // The rows share these controls, so each starts from known values, whatever an earlier row
    // did.
    m_list->setCurrentIndex(0);
    m_slider->setValue(7);
    m_buttonClicks = 0;
    QWidget* target = control == QLatin1String("list") ? static_cast<QWidget*>(m_list)
        : control == QLatin1String("slider")           ? static_cast<QWidget*>(m_slider)
                                                       : static_cast<QWidget*>(m_button);
    target->setFocus();
    // If the control had not taken the focus, the checks below would say nothing about focused
    // controls.
    QCOMPARE(QApplication::focusWidget(), target);
    // Held, with the platform's repeats in between.
    send(target, QEvent::KeyPress, key);
    for (int i = 0; i < 5; ++i) {
        send(target, QEvent::KeyRelease, key, true);
        send(target, QEvent::KeyPress, key, true);
    }
    send(target, QEvent::KeyRelease, key);
    // Five repeats in between must add nothing: a drive gives one start and one stop, a recall one
    // packet.
    QCOMPARE(commands(), expected);
    QCOMPARE(m_list->currentIndex(), 0);
    QCOMPARE(m_slider->value(), 7);
    QCOMPARE(m_buttonClicks, 0);
}

void TstHotkeyHandler::windowLosingTheKeyboardStopsTheDrive()
{
    // The release of a key held while another window takes the keyboard never arrives.
    send(&m_window, QEvent::KeyPress, Qt::Key_A);
    // Pan and zoom run at the same time, so losing the keyboard has to stop two separate motions.
    send(&m_window, QEvent::KeyPress, Qt::Key_Q);
    // Also takes the two starts out of the record, so that only the stops remain to be read after
    // the window goes inactive.
    QCOMPARE(commands(), packets({"81 01 06 01 0C 0A 01 03 FF", "81 01 04 07 27 FF"}));
    QApplication::setActiveWindow(nullptr);
    QTRY_VERIFY(!m_window.isActiveWindow());
    const Packets stops = commands();
    QCOMPARE(stops.size(), 2);
    // The stops are looked up one by one because their order does not matter.
    QVERIFY(stops.contains(QByteArray::fromHex(StopMoving)));
    QVERIFY(stops.contains(QByteArray::fromHex(StopZooming)));
    // Nothing is left to stop when the keys come up later elsewhere.
    QVERIFY(m_sim.hub.gate()->motion().isEmpty());
    // Later tests use the same window, so it gets the keyboard back.
    QApplication::setActiveWindow(&m_window);
    QVERIFY(QTest::qWaitForWindowActive(&m_window));
}

void TstHotkeyHandler::nothingGoesOutWithoutACamera()
{
    CameraWrapper* camera = m_sim.hub.currentCamera();
    m_sim.hub.setCurrentCamera(camera); // current, but no longer counted as connected
    QVERIFY(!m_sim.hub.isConnected());
    for (const int key : {Qt::Key_W, Qt::Key_Q, Qt::Key_F1})
        tap(&m_window, key);
    // This reads from the simulator and its camera, not through the hub, so it can still tell that
    // nothing arrived.
    QCOMPARE(commands(), Packets());
}

// The test object has QWidget members, which need a QApplication; QTEST_MAIN creates it before the
// object.
QTEST_MAIN(TstHotkeyHandler)

#include "tst_hotkeyhandler.moc"
