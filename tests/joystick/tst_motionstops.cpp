/*
 * Runs the whole application against two simulated cameras and checks that a pan/tilt drive still
 * held when something else ends it is stopped on the camera that received it. Each data row pairs
 * a way of starting the drive with an event that ends it. The single test body starts the drive,
 * waits for its packet at the first simulator, triggers the event, waits for the stop there, and
 * only then sends the late release. The rows share one application, so init makes camera 1 current
 * again and cleanup insists that no motion is left behind.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "joystick/qjoysticks.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/mainwindow.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// In milliseconds. The QTRY macros return as soon as their condition holds, so a generous limit
// costs time only when a row fails.
constexpr int Timeout = 20000;
const QString FirstAddress = QStringLiteral("127.0.0.131");
const QString SecondAddress = QStringLiteral("127.0.0.132");

// Nine bytes: a four-byte header, two speed bytes, two direction bytes and the FF terminator.
// Direction 03 03 means stop, and the speeds are ignored, so 81 01 06 01 05 05 03 03 FF counts as
// a stop whatever the two 05s are.
bool isPanTiltStop(const QByteArray& packet)
{
    return packet.size() == 9 && packet.startsWith(QByteArray::fromHex("81010601")) && packet.endsWith("\x03\x03\xff");
}

// Any direction other than 03 03 counts, so a drive is recognised without tying the test to speed
// or direction.
bool isPanTiltDrive(const QByteArray& packet)
{
    return packet.size() == 9 && packet.startsWith(QByteArray::fromHex("81010601")) && !isPanTiltStop(packet);
}

} // namespace

// A drive held through whatever ends it before its release: the camera that got the drive gets
// the stop, whichever camera is current by then and whichever way the drive came in.
class TstMotionStops : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void theCameraLeftStops_data();
    void theCameraLeftStops();

private:
    CameraHub* hub() const { return camvelaApp()->getCameraHub(); }
    AppSettings* settings() const { return camvelaApp()->getAppSettings(); }
    MainWindow* window() const { return camvelaApp()->getMainWindow(); }
    QPushButton* button(const char* name) const { return window()->findChild<QPushButton*>(QLatin1String(name)); }
    // Sent synchronously, so the event has been handled when this returns. Without a focus widget,
    // which is what init arranges, the main window gets it.
    void key(QEvent::Type type, int key)
    {
        QKeyEvent event(type, key, Qt::NoModifier);
        QWidget* focus = QApplication::focusWidget();
        QApplication::sendEvent(focus ? focus : window(), &event);
    }
    // On a timeout the macro returns from here only; the failure is recorded and the caller
    // carries on.
    void select(int cameraNum)
    {
        hub()->selectCamera(cameraNum);
        QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), Timeout);
        QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, Timeout);
    }

    // A changed list: the cameras stay, the list is rebuilt around them.
    void renameSecondCamera()
    {
        QList<CameraEntry> entries = settings()->getCameraEntries();
        // The counter gives Choir 1, then Choir 2, so every call really changes the saved list.
        entries[1].cameraName = QStringLiteral("Choir %1").arg(++m_renames);
        settings()->saveCameraEntries(entries);
        camvelaApp()->rebuildCameraList();
    }

    int m_renames = 0;
    CameraSimulator m_first;
    CameraSimulator m_second;
    // Null except in the hat and stick rows, and null again once a row has unplugged it.
    std::unique_ptr<VirtualPad> m_pad;
};

void TstMotionStops::initTestCase()
{
    // The ports are passed as 0 and read back below, so both simulators must be listening before
    // the entries are built.
    QVERIFY(m_first.listen(QHostAddress(FirstAddress), 0, 0));
    QVERIFY(m_second.listen(QHostAddress(SecondAddress), 0, 0));
    QList<CameraEntry> entries {
        CameraEntry {IP_CAMERA, FirstAddress, "Pulpit", FirstAddress, m_first.viscaPort(), m_first.httpPort()},
        CameraEntry {IP_CAMERA, SecondAddress, "Choir", SecondAddress, m_second.viscaPort(), m_second.httpPort()}};
    // Slots 3 up to SlotCount get placeholders, which gives the saved list one entry for each
    // slot.
    for (int i = 3; i <= CameraListJson::SlotCount; ++i)
        entries << AppSettings::placeholderEntry(i);
    settings()->saveCameraEntries(entries);
    camvelaApp()->loadAllCameras();
    camvelaApp()->setCameraEventConnections();
    settings()->setHotKeyEnabled(true);
    settings()->setProportionalStickEnabled(true);
    window()->show();
    // The rows that take the keyboard away need a window that was active to begin with.
    QApplication::setActiveWindow(window());
    QVERIFY(QTest::qWaitForWindowActive(window()));
}

void TstMotionStops::init()
{
    if (hub()->currentCameraNum() != 1 || !hub()->isConnected())
        select(1);
    // Keys go to the window itself, not into a field that would type them.
    if (QApplication::focusWidget())
        QApplication::focusWidget()->clearFocus();
    // Cleared last, because a drive or stop left from an earlier row would satisfy this row's
    // waits at once.
    m_first.clearReceived();
    m_second.clearReceived();
}

void TstMotionStops::cleanup()
{
    // A row that failed halfway may still hold its pad. The wait matters because the next pad row
    // skips itself unless the device count is 0.
    if (m_pad) {
        m_pad.reset();
        QTRY_COMPARE_WITH_TIMEOUT(QJoysticks::getInstance()->count(), 0, Timeout);
    }
    if (!window()->isActiveWindow()) {
        QApplication::setActiveWindow(window());
        QVERIFY(QTest::qWaitForWindowActive(window()));
    }
    QVERIFY(hub()->gate()->motion().isEmpty());
}

// Four ways times two endings make eight rows, and the five single ones below bring the total to
// thirteen.
void TstMotionStops::theCameraLeftStops_data()
{
    QTest::addColumn<QString>("way");
    QTest::addColumn<QString>("ending");
    const QStringList ways {QStringLiteral("hotkey"), QStringLiteral("arrow"), QStringLiteral("hat"),
                            QStringLiteral("stick")};
    for (const QString& way : ways) {
        for (const QString& ending : {QStringLiteral("switch"), QStringLiteral("rebuild")})
            QTest::newRow(qPrintable(way + QLatin1String(" across a ") + ending)) << way << ending;
    }
    QTest::newRow("hotkey, window loses the keyboard") << QStringLiteral("hotkey") << QStringLiteral("deactivate");
    QTest::newRow("arrow, window loses the keyboard") << QStringLiteral("arrow") << QStringLiteral("deactivate");
    QTest::newRow("hotkey, program quitting") << QStringLiteral("hotkey") << QStringLiteral("quit");
    QTest::newRow("hat, controller unplugged") << QStringLiteral("hat") << QStringLiteral("unplug");
    QTest::newRow("stick, controller unplugged") << QStringLiteral("stick") << QStringLiteral("unplug");
}

void TstMotionStops::theCameraLeftStops()
{
    QFETCH(QString, way);
    QFETCH(QString, ending);
    QJoysticks* joysticks = QJoysticks::getInstance();
    if (way == QLatin1String("hat") || way == QLatin1String("stick")) {
        if (joysticks->count() != 0)
            QSKIP("A real controller is attached; this test chooses the first device");
        m_pad = std::make_unique<VirtualPad>("Held Pad", 6, 17, 1);
        QVERIFY(m_pad->isValid());
        QTRY_COMPARE_WITH_TIMEOUT(joysticks->count(), 1, Timeout);
        // Switched on only after the pad is listed, so that index 0 names it.
        settings()->setJoystickEnabled(true);
        settings()->setSelectedJoystickIndex(0);
    }

    // The drive, held.
    if (way == QLatin1String("hotkey"))
        key(QEvent::KeyPress, Qt::Key_D);
    else if (way == QLatin1String("arrow"))
        QTest::mousePress(button("MoveRight"), Qt::LeftButton);
    else if (way == QLatin1String("hat"))
        m_pad->setHat(0, SDL_HAT_RIGHT);
    else
        m_pad->setAxis(0, 32767);
    // The drive has to reach the first camera before anything ends it; otherwise there would be
    // nothing to stop.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(m_first.receivedPackets().cbegin(), m_first.receivedPackets().cend(), isPanTiltDrive), Timeout);

    // Whatever ends the intent before the release arrives.
    if (ending == QLatin1String("switch"))
        button("connectCam2")->click();
    else if (ending == QLatin1String("rebuild"))
        renameSecondCamera();
    else if (ending == QLatin1String("deactivate"))
        QApplication::setActiveWindow(nullptr);
    else if (ending == QLatin1String("quit"))
        QVERIFY(QMetaObject::invokeMethod(qApp, "aboutToQuit", Qt::DirectConnection));
    else {
        // Destroying the pad is the unplugging. m_pad stays null afterwards, so no release is sent
        // for it below.
        m_pad.reset();
        QTRY_COMPARE_WITH_TIMEOUT(joysticks->count(), 0, Timeout);
    }

    // Looked for at the first camera even in the switch rows, where the second has been chosen by
    // now.
    QTRY_VERIFY_WITH_TIMEOUT(
        std::any_of(m_first.receivedPackets().cbegin(), m_first.receivedPackets().cend(), isPanTiltStop), Timeout);
    QVERIFY(hub()->gate()->motion().isEmpty());

    // The release comes late: it moves nothing.
    if (way == QLatin1String("hotkey"))
        key(QEvent::KeyRelease, Qt::Key_D);
    else if (way == QLatin1String("arrow"))
        QTest::mouseRelease(button("MoveRight"), Qt::LeftButton);
    else if (m_pad && way == QLatin1String("hat"))
        m_pad->setHat(0, SDL_HAT_CENTERED);
    else if (m_pad)
        m_pad->setAxis(0, 0);
    // These packets have been collected since init, so the check covers the ending itself as well
    // as the release.
    QVERIFY(!std::any_of(m_second.receivedPackets().cbegin(), m_second.receivedPackets().cend(), isPanTiltDrive));
    if (m_pad) {
        // The pad's release comes in through the event loop, so the gate gets time to settle
        // before joystick input is switched off.
        QTRY_VERIFY_WITH_TIMEOUT(hub()->gate()->motion().isEmpty(), Timeout);
        settings()->setJoystickEnabled(false);
    }
}

// The environment is built before the application and, in reverse order, destroyed after it. The
// tests reach everything through camvelaApp(), so CamvelaApp itself has to be the application
// object.
int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstMotionStops tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_motionstops.moc"
