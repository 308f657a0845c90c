#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "joystick/joystickdlg.h"
#include "joystick/qjoysticks.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/mainwindow.h"

#include <QAction>
#include <QKeyEvent>
#include <QTimer>
#include <QtTest>

namespace {

constexpr int Timeout = 20000;
const QString CamAddress = QStringLiteral("127.0.0.63");

} // namespace

// The application as it starts: the window's keys, a game controller through the shared device
// layer and its 10 ms poll, and the menu's input settings, against a simulated camera.
class TstJoystickApp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void hotkeysReachTheCameraThroughTheWindow();
    void controllerReachesTheCameraThroughTheApp();
    void menuRunsTheInputSettings();

private:
    CameraHub* hub() const { return camvelaApp()->getCameraHub(); }
    AppSettings* settings() const { return camvelaApp()->getAppSettings(); }

    CameraSimulator m_sim;
};

void TstJoystickApp::initTestCase()
{
    QVERIFY(m_sim.listen(QHostAddress(CamAddress), 0, 0));
    QList<CameraEntry> entries {
        CameraEntry {IP_CAMERA, CamAddress, "Stage", CamAddress, m_sim.viscaPort(), m_sim.httpPort()}};
    for (int i = 2; i <= CameraListJson::SlotCount; ++i)
        entries << AppSettings::placeholderEntry(i);
    settings()->saveCameraEntries(entries);
    camvelaApp()->loadAllCameras();
    camvelaApp()->setCameraEventConnections();
    hub()->selectCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(hub()->isConnected(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, Timeout);
    m_sim.clearReceived();
}

void TstJoystickApp::hotkeysReachTheCameraThroughTheWindow()
{
    settings()->setHotKeyEnabled(true);
    MainWindow* window = camvelaApp()->getMainWindow();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_D, Qt::NoModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_D, Qt::NoModifier);
    // To the focus widget, as the platform delivers keys.
    QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window;
    const int pan = hub()->settingsModel()->panSpeed();
    const int tilt = hub()->settingsModel()->tiltSpeed();
    // Held until the camera has the drive: a release while the drive still waits replaces it.
    QApplication::sendEvent(target, &press);
    QTRY_VERIFY_WITH_TIMEOUT(SimCommands::commandsOf(m_sim).contains(ViscaCommands::moveRightOnce(pan, tilt)), Timeout);
    QApplication::sendEvent(target, &release);
    QCOMPARE(SimCommands::commandsUpToMarker(&m_sim, hub()->currentCamera()),
             QList<QByteArray>({ViscaCommands::moveRightOnce(pan, tilt), ViscaCommands::stopMoving(pan, tilt)}));
}

void TstJoystickApp::controllerReachesTheCameraThroughTheApp()
{
    QJoysticks* joysticks = QJoysticks::getInstance();
    QVERIFY(joysticks->isAvailable());
    if (joysticks->count() != 0)
        QSKIP("A real controller is attached; this test chooses the first device");
    VirtualPad pad("App Pad", 6, 17, 1);
    QVERIFY(pad.isValid());
    QTRY_COMPARE_WITH_TIMEOUT(joysticks->count(), 1, Timeout);
    settings()->setJoystickEnabled(true);
    settings()->setSelectedJoystickIndex(0);

    // No poll by hand: the layer's own timer picks the changes up. SDL reports the state it finds
    // at each poll, so the release waits until the press has been seen.
    pad.setButton(7, true);
    QTRY_VERIFY_WITH_TIMEOUT(joysticks->getButton(0, 7), Timeout);
    QCOMPARE(SimCommands::commandsOf(m_sim), QList<QByteArray>());
    pad.setButton(7, false);
    QTRY_COMPARE_WITH_TIMEOUT(SimCommands::commandsOf(m_sim), QList<QByteArray>({ViscaCommands::osdMenuToggle()}),
                              Timeout);
    m_sim.clearReceived();
}

void TstJoystickApp::menuRunsTheInputSettings()
{
    auto* action = camvelaApp()->getMainWindow()->findChild<QAction*>(QStringLiteral("actionJoyStick"));
    QVERIFY(action);
    QString title;
    QTimer::singleShot(0, this, [&title] {
        auto* dialog = qobject_cast<JoyStickDlg*>(QApplication::activeModalWidget());
        if (dialog) {
            title = dialog->windowTitle();
            dialog->reject();
        }
    });
    action->trigger();
    QCOMPARE(title, QStringLiteral("Additional Input Setting"));
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstJoystickApp tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_joystickapp.moc"
