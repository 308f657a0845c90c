/*
 * Drives the real main window against simulated cameras on loopback sockets and checks both ends:
 * what the widgets show, and which VISCA commands the simulator received. Most tests prime a
 * simulator with values, connect through the window's camera buttons, wait for the hub's fill
 * state to become Normal, act on a widget and then compare the commands that arrived. That wait
 * matters, because until then the window is still copying the camera's values into its controls.
 * Simulators and window are built before a test function and shared by the rows of its data table,
 * so a row has to set up the controls it depends on.
 */
#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/applog.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/ui/windowfixture.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/cameraerrorrouter.h"
#include "ui/cameraselectpane.h"
#include "ui/mainwindow.h"
#include "ui/noticebar.h"
#include "ui/statusbarpane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSlider>
#include <QTcpSocket>
#include <QtTest>

#include <cmath>
#include <functional>
#include <memory>

// Puts values in a camera's status as if the camera had reported them.
struct ReportedStatus : CameraWrapper
{
    // Naming setStatus through ReportedStatus is the form C++ asks for when a derived class
    // reaches a protected member. Since the member is inherited, the resulting pointer belongs to
    // the base class and can be applied to a plain CameraWrapper; no ReportedStatus object is ever
    // created.
    static void set(CameraWrapper* camera, const CameraStatus& status)
    {
        (camera->*(&ReportedStatus::setStatus))(status);
    }
};

namespace {

// Camera 1 and 2 are simulators on their own loopback addresses; nothing listens for camera 3.
const QString Cam1Address = QStringLiteral("127.0.0.41");
const QString Cam2Address = QStringLiteral("127.0.0.42");
// The entry for this address borrows camera 1's port numbers, so a connection is refused only
// because nobody listens on this address. A test can bring the camera to life later by listening
// here on those same ports, which does not clash with camera 1 because the addresses differ.
const QString DeadAddress = QStringLiteral("127.0.0.43");
// In milliseconds, and an upper bound: the waits return as soon as their condition holds. Tests
// that must also sit through the pauses between reconnection attempts allow three times this.
constexpr int ConnectTimeout = 10000;
// Twelve inquiries a poll interval apart, then one more report.
constexpr int FillTimeout = 20000;

using Packets = QList<QByteArray>;
using Action = std::function<void(MainWindow*)>;

// Finds a child by type and object name together, so a widget of the right name but another class
// counts as missing. A miss ends the whole run through qFatal, which is why callers use the result
// without a null check.
template<typename T> T* widget(MainWindow* win, const char* name)
{
    T* w = win->findChild<T*>(QString::fromLatin1(name));
    if (!w)
        qFatal("no widget %s", name);
    return w;
}

QPushButton* button(MainWindow* win, const char* name) { return widget<QPushButton>(win, name); }

QComboBox* combo(MainWindow* win, const char* name) { return widget<QComboBox>(win, name); }

// Sends the two halves of a click one after the other, because the movement, zoom and focus
// buttons act on both: the press starts the drive and the release sends the stop. The table of
// packets below expects the pair in that order.
void pressAndRelease(MainWindow* win, const char* name)
{
    QTest::mousePress(button(win, name), Qt::LeftButton);
    QTest::mouseRelease(button(win, name), Qt::LeftButton);
}

// Returns the whole log, or an empty list when it cannot be opened. Tests note the size first and
// look at mid(size) afterwards, so lines from earlier tests do not count. Empty parts are skipped,
// otherwise the final newline would add a line of its own.
QStringList logLines()
{
    QFile file(AppLog::defaultPath());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// WCAG contrast ratio of two colours, 1 to 21.
double contrast(const QColor& a, const QColor& b)
{
    // Works on the 0 to 1 channel values of QColor, undoing the sRGB curve for each before
    // weighting them. The weights add up to 1, so white has a luminance of 1 and black 0.
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    // Taking the larger over the smaller makes the order of the arguments irrelevant. White
    // against black gives (1 + 0.05) / (0 + 0.05) = 21, and two equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` in the widget's picture has against the point
// `background`: the text's own, when the area holds text.
double textContrast(QWidget* widget, const QRect& area, const QPoint& background)
{
    const QImage picture = widget->grab().toImage();
    const QColor ground = picture.pixelColor(background);
    // Starts at 1, the ratio of a colour to itself, so an empty area or one filled with the ground
    // colour alone returns 1 and fails a readability check.
    double best = 1.0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            best = qMax(best, contrast(ground, picture.pixelColor(x, y)));
    }
    return best;
}

// Compared with whole log lines, so the dash counts must match exactly: 35 before the word and 36
// after it, which makes 80 characters for "Connected".
const QString ConnectedBanner = QString(35, '-') + "Connected" + QString(36, '-');
const QString DisconnectedBanner = QString(35, '-') + "Disconnected" + QString(36, '-');
const QString ReconnectingBanner = QString(35, '-') + "Reconnecting" + QString(36, '-');

} // namespace

// Lets a std::function be stored in a QtTest column and fetched again; addColumn<Action>() does
// not compile without it.
Q_DECLARE_METATYPE(Action)

// The window against simulated cameras on real loopback sockets.
class TstMainWindowCamera : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init() before and cleanup() after each test function, and for a function with a
    // table around each of its rows. cleanupTestCase() runs once at the very end.
    void init();
    void cleanup();
    void cleanupTestCase();
    void nothingIsSentWithoutAConnection();
    void firstCycleFillsTheControlsAndSendsNothing();
    void laterReportsChangeOnlyTheLabels();
    void statusValuesPastTheTablesShowRaw();
    void switchingCamerasClearsTheReadings();
    void controlSendsItsPacket_data();
    void controlSendsItsPacket();
    void focusLockTogglesTheFocusControls();
    void speedsAndLockAreStoredPerCamera();
    void reconnectingTheCurrentCameraLogsBothBanners();
    void switchingKeepsTheNewSelection();
    void disconnectionMidMoveLeavesTheWindowUsable();
    void restartedCameraComesBackByItself();
    void cameraThatNeverConnects();
    void unopenableLogStillConnects();
    void failuresNobodyClickedForNeverOpenABox();
    void statusLightsFollowEachCamera();
    void statusBarSaysWhatTheLightSays();
    void cameraSwitchedOnLaterIsUsableOnceGreen_data();
    void cameraSwitchedOnLaterIsUsableOnceGreen();
    void unreachableChoiceTellsInTheNoticeAndBlocksNothing();

private:
    // Speaks VISCA to a simulator as a second client, to set what it reports.
    void prime(CameraSimulator* sim, const Packets& packets);
    void connectCamera(int number);
    // Camera 1 connected and filled, whatever ran before.
    void useCameraOne();
    // Sends a marker command, waits until the simulator holds it and takes the commands before it.
    Packets commandsUpToMarker(CameraSimulator* sim, CameraWrapper* cam);

    CameraHub* hub() const { return win->hub(); }
    CameraWrapper* camera(int number) const { return fixture->camera(number); }
    void tearDown();

    // Fresh simulators and a fresh window for each test function; the rows of one table share them.
    QByteArray fixtureFor;
    // The simulators are declared ahead of the fixture, so that destruction in reverse order takes
    // the window away first, the same order tearDown() uses.
    std::unique_ptr<CameraSimulator> sim1;
    std::unique_ptr<CameraSimulator> sim2;
    std::unique_ptr<WindowFixture> fixture;
    // Not owned: it points into the fixture and is valid only while that exists, so tearDown()
    // sets it to null before resetting the fixture.
    MainWindow* win = nullptr;
    // Gathers the texts of message boxes and of notices separately, which lets a test demand a
    // notice and no box. init() clears it, also between rows that share a window.
    MessageBoxCloser boxes;
};

// Builds the simulators and the window, or keeps them when the last row belonged to the same test
// function. A failed row has already been torn down by cleanup(), so the fixture is null then and
// the next row gets a new one.
void TstMainWindowCamera::init()
{
    boxes.clear();
    if (fixture && fixtureFor == QTest::currentTestFunction())
        return;
    // The last row of a table leaves its window standing, since cleanup() cannot tell that no row
    // follows. It is removed here, before the next function binds the same two addresses.
    tearDown();
    fixtureFor = QTest::currentTestFunction();
    sim1 = std::make_unique<CameraSimulator>();
    sim2 = std::make_unique<CameraSimulator>();
    // Port 0 lets the system pick a free port, so nothing depends on a fixed number being
    // available. The ports actually chosen are read back with viscaPort() and httpPort() for the
    // entries below.
    QVERIFY(sim1->listen(QHostAddress(Cam1Address), 0, 0));
    QVERIFY(sim2->listen(QHostAddress(Cam2Address), 0, 0));
    sim1->setDeviceName(QStringLiteral("Studio PTZ"));
    sim1->setSerialNumber(QStringLiteral("SN4711"));

    QList<CameraEntry> entries;
    // The position in the list gives the camera its number: the first entry belongs to
    // connectCam1. The third combines the dead address with the ports of the first simulator.
    entries << CameraEntry {IP_CAMERA, Cam1Address, "Conference Room", Cam1Address, sim1->viscaPort(), sim1->httpPort()}
            << CameraEntry {IP_CAMERA, Cam2Address, "Stage", Cam2Address, sim2->viscaPort(), sim2->httpPort()}
            << CameraEntry {IP_CAMERA, DeadAddress, "Nobody", DeadAddress, sim1->viscaPort(), sim1->httpPort()};
    fixture = std::make_unique<WindowFixture>(entries);
    win = fixture->window();
    // Shows that the entries reached the window, and that a button carries a shortened name:
    // "Conference Room" reads "Conference" there, while the tooltip checked further down has it in
    // full.
    QCOMPARE(button(win, "connectCam1")->text(), QStringLiteral("Conference"));
}

// currentDataTag() is null in a test without a table, so such a test always tears down. A failed
// row does so too, which keeps its leftovers out of the rows after it.
void TstMainWindowCamera::cleanup()
{
    // The rows of a table go on with the same window and simulators unless one failed.
    if (!QTest::currentDataTag() || QTest::currentTestFailed())
        tearDown();
}

void TstMainWindowCamera::cleanupTestCase() { tearDown(); }

// The window goes before the simulators, so it never sees them vanish and starts no reconnection
// on the way out. Calling this again does nothing, as resetting an empty pointer has no effect;
// cleanup(), init(), cleanupTestCase() and a scope guard can all reach it.
void TstMainWindowCamera::tearDown()
{
    win = nullptr;
    fixture.reset();
    sim1.reset();
    sim2.reset();
    fixtureFor.clear();
}

// Opens a connection of its own, writes the packets and waits until the simulator has counted
// exactly that many more commands, so its state is set when this returns. A check that fails in
// here marks the test as failed but returns from this method only.
void TstMainWindowCamera::prime(CameraSimulator* sim, const Packets& packets)
{
    QTcpSocket socket;
    socket.connectToHost(sim->address(), sim->viscaPort());
    QVERIFY(socket.waitForConnected(5000));
    // Counted among commands only: a connected window polls the same camera all the while.
    const int before = SimCommands::commandsOf(*sim).size();
    for (const QByteArray& packet : packets)
        socket.write(packet);
    // With two commands already held and three packets written, this waits for 5. Commands sent by
    // the window in the meantime would count as well, so call this only while the window has
    // nothing of its own to send.
    QTRY_COMPARE_WITH_TIMEOUT(SimCommands::commandsOf(*sim).size(), before + packets.size(), 5000);
    socket.disconnectFromHost();
    // What the primer sent is not the window's traffic.
    sim->clearReceived();
}

// Clicks the button of a camera, numbered from 1, and waits for the link only. The controls may
// not be filled yet when it returns; useCameraOne() adds that second wait.
void TstMainWindowCamera::connectCamera(int number)
{
    QTest::mouseClick(button(win, qPrintable(QStringLiteral("connectCam%1").arg(number))), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    QCOMPARE(win->getCurrentCam(), camera(number));
}

void TstMainWindowCamera::useCameraOne()
{
    // Clicking the button of the camera already in use drops its link and opens it again, so the
    // click is made only when camera 1 is not connected. The rows of a table therefore share one
    // connection.
    if (!win->isCameraConnected() || win->getCurrentCam() != camera(1))
        connectCamera(1);
    // A new link starts at AwaitingFirstCycle and reaches Normal once the first round of answers
    // has been put into the controls. Acting earlier would let that fill overwrite what a test has
    // just set.
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);
}

Packets TstMainWindowCamera::commandsUpToMarker(CameraSimulator* sim, CameraWrapper* cam)
{
    // The marker is not part of the result, so a test that expects silence compares with an empty
    // list. Because the commands returned are also taken from the simulator, a call whose result
    // is ignored serves to throw away earlier traffic.
    return SimCommands::commandsUpToMarker(sim, cam);
}

void TstMainWindowCamera::nothingIsSentWithoutAConnection()
{
    // A camera with an open socket that the window does not count as connected: only the window's
    // own test can keep the controls quiet.
    IPCamera direct(Cam1Address, "direct", Cam1Address, IPCamera::Ports {sim1->viscaPort(), sim1->httpPort()});
    // The spy is attached before connecting, so the signal cannot slip by unseen.
    QSignalSpy connected(&direct, &CameraWrapper::clientConnected);
    direct.connectCamera();
    QVERIFY(connected.wait(ConnectTimeout));
    win->setCurrentCam(&direct);
    QVERIFY(!win->isCameraConnected());
    // Drops whatever opening the connection itself sent, leaving only what the controls cause from
    // here on.
    sim1->clearReceived();

    for (const char* name : {"MoveLeft", "MoveRight", "MoveTop", "MoveBottom", "angleUpLeft", "angleUpRight",
                             "angleDownLeft", "angleDownRight", "MoveHome", "ZoomIn", "ZoomOut", "focusIn", "focusOut"})
        pressAndRelease(win, name);
    // The order leaves a trace that is checked below: low light is clicked before sports day, so
    // the shutter box ends up at the 1/250 of sports day.
    for (const char* name : {"applyPresetSpeedBtn", "syncOnBtn", "syncOffBtn", "brightUp", "brightDown", "osdMenuBtn",
                             "osdEnterBtn", "osdBackBtn", "lowLightBtn", "sportsDayBtn", "onePushTriggerBtn"})
        QTest::mouseClick(button(win, name), Qt::LeftButton);
    for (const char* name : {"lockFocus", "autoFocus", "imgFlipBtn", "imgMirrorBtn"})
        QTest::mouseClick(widget<QCheckBox>(win, name), Qt::LeftButton);
    // Setting an index or a value from code emits the same change signal as a choice by the
    // operator. The direct calls after these cover the entry points that do not pass through a
    // widget.
    combo(win, "wbCombo")->setCurrentIndex(2);
    combo(win, "brightCombo")->setCurrentIndex(3);
    combo(win, "aeModeSelect")->setCurrentIndex(4);
    widget<QSlider>(win, "hueSlider")->setValue(9);
    win->moveTop(3);
    win->zoomIn(2);
    win->setAutoFocus(true);
    win->setCameraPresetCallSpeed(4);

    // The marker travels over the camera's own open socket, so its arrival proves that commands
    // could have got through. An empty list then means the window held them back.
    QCOMPARE(commandsUpToMarker(sim1.get(), &direct), Packets());
    // The widgets still changed.
    QCOMPARE(combo(win, "shutterCombo")->currentText(), QStringLiteral("1/250"));
    // The one-push button is enabled only for its own white balance entry, index 3 in the table of
    // packets; index 2 was chosen above.
    QVERIFY(!button(win, "onePushTriggerBtn")->isEnabled());

    // The camera object goes with this test; the window must not keep it.
    win->setCurrentCam(nullptr);
    direct.disconnectCamera();
}

void TstMainWindowCamera::firstCycleFillsTheControlsAndSendsNothing()
{
    // Manual exposure at 1/60 and F4.0, brightness 9, manual white balance, manual focus, levels 3/4/5.
    prime(sim1.get(),
          {ViscaCommands::setAeMode(1), ViscaCommands::changeShutter(1), ViscaCommands::changeIris(7),
           ViscaCommands::setWbMode(4), ViscaCommands::autoFocusChange(false), ViscaCommands::setLuminance(3),
           ViscaCommands::setContrast(4), ViscaCommands::setHue(5)});
    // The command builders take a position in the list while the camera keeps a code: exposure
    // mode 1 is stored as 0x03 and white balance 4 as 0x05. Checking here confirms that the
    // priming took hold before the window looks.
    QCOMPARE(sim1->state().aeMode, 0x03);
    QCOMPARE(sim1->state().wbMode, 0x05);
    const int logSize = logLines().size();

    connectCamera(1);
    // Checked without waiting, straight after the link came up: the status already says connected,
    // but the focus buttons stay off until the camera's values are known.
    QCOMPARE(hub()->fillState(), CameraHub::FillState::AwaitingFirstCycle);
    QCOMPARE(widget<QLabel>(win, "onlineStatus")->text(), QStringLiteral("Connected"));
    QVERIFY(!button(win, "focusIn")->isEnabled());
    QCOMPARE(logLines().mid(logSize), QStringList({ConnectedBanner}));
    // The device name comes in after the link is up, so it has to be waited for; the serial number
    // is expected to be there along with it.
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(win, "devNameLabel")->text(), QStringLiteral("Studio PTZ"),
                              ConnectTimeout);
    QCOMPARE(widget<QLabel>(win, "serialNum")->text(), QStringLiteral("SN4711"));

    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);
    QCOMPARE(combo(win, "aeModeSelect")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(combo(win, "wbCombo")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(combo(win, "shutterCombo")->currentText(), QStringLiteral("1/60"));
    QCOMPARE(combo(win, "irisCombo")->currentText(), QStringLiteral("F4.0"));
    // Brightness was not primed, so it is compared with the simulator's own state. The position in
    // the box is the camera's value itself, without a table in between.
    QCOMPARE(combo(win, "brightCombo")->currentIndex(), sim1->state().bright);
    QCOMPARE(widget<QSlider>(win, "luminanceSlider")->value(), 3);
    QCOMPARE(widget<QSlider>(win, "contrastSlider")->value(), 4);
    QCOMPARE(widget<QSlider>(win, "hueSlider")->value(), 5);
    QVERIFY(!widget<QCheckBox>(win, "autoFocus")->isChecked());
    QVERIFY(button(win, "focusIn")->isEnabled());
    QVERIFY(button(win, "focusOut")->isEnabled());
    // Manual exposure hands over shutter and iris and locks brightness, so one box must be enabled
    // and the other not.
    QVERIFY(combo(win, "shutterCombo")->isEnabled());
    QVERIFY(!combo(win, "brightCombo")->isEnabled());

    QCOMPARE(widget<QLabel>(win, "shutterStatus")->text(), QStringLiteral("Shutter:1/60"));
    QCOMPARE(widget<QLabel>(win, "irisStatus")->text(), QStringLiteral("Iris:F4.0"));
    QCOMPARE(widget<QLabel>(win, "brightStatus")->text(), QStringLiteral("Bright:%1").arg(sim1->state().bright));
    QVERIFY(widget<QLabel>(win, "panStatus")->text().startsWith("Pan:"));
    QCOMPARE(widget<QLabel>(win, "zoomStatus")->text(), QStringLiteral("Zoom:0000"));

    // Only the connection's own packets; the fill echoed nothing back.
    QCOMPARE(commandsUpToMarker(sim1.get(), win->getCurrentCam()), Packets());
}

void TstMainWindowCamera::laterReportsChangeOnlyTheLabels()
{
    // Filled with manual exposure at F4.0.
    prime(sim1.get(), {ViscaCommands::setAeMode(1), ViscaCommands::changeIris(7)});
    // Waits for the fill to finish, since only reports that come afterwards are restricted to the
    // labels.
    useCameraOne();
    QCOMPARE(combo(win, "irisCombo")->currentText(), QStringLiteral("F4.0"));
    // Changes the camera behind the window's back, as another controller would. Iris 10 is F2.4
    // and exposure 0 is automatic; the status label follows at a later poll while the boxes keep
    // F4.0 and Manual.
    prime(sim1.get(), {ViscaCommands::setAeMode(0), ViscaCommands::changeIris(10)});
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(win, "irisStatus")->text(), QStringLiteral("Iris:F2.4"), FillTimeout);
    QCOMPARE(combo(win, "irisCombo")->currentText(), QStringLiteral("F4.0"));
    QCOMPARE(combo(win, "aeModeSelect")->currentText(), QStringLiteral("Manual"));
}

void TstMainWindowCamera::statusValuesPastTheTablesShowRaw()
{
    prime(sim1.get(), {ViscaCommands::setAeMode(1), ViscaCommands::setHue(5)});
    useCameraOne();
    CameraWrapper* cam = win->getCurrentCam();
    QVERIFY(cam);
    const QString shutterBefore = combo(win, "shutterCombo")->currentText();
    const QString irisBefore = combo(win, "irisCombo")->currentText();
    // Starts from a copy of the real status, so the fields not changed below keep plausible
    // values.
    CameraStatus status = cam->status();
    // The label writes each digit as one hexadecimal character: 0, 1, 10 and 15 become "01af".
    status.pan = CameraStatus::Digits {0, 1, 10, 15};
    status.iris = 40;
    status.shutter = 30;
    status.bright = 99;
    // Neither mode code belongs to an entry of its box, so the boxes have to stay where they are.
    // The hue of 200 is likewise outside the slider, which keeps the 5 it was primed with.
    status.aeMode = 0x42;
    status.wbMode = 0x42;
    status.hue = 200;
    ReportedStatus::set(cam, status);
    // As if the first cycle had just completed.
    hub()->setFillState(CameraHub::FillState::FirstCycleComplete);
    // Called directly, so labels and controls are updated before it returns. The checks follow
    // without running the event loop, which leaves no chance for a poll to replace the made-up
    // status.
    hub()->onCameraStatusUpdated();
    QCOMPARE(widget<QLabel>(win, "panStatus")->text(), QStringLiteral("Pan:01af"));
    QCOMPARE(widget<QLabel>(win, "irisStatus")->text(), QStringLiteral("Iris:40"));
    QCOMPARE(widget<QLabel>(win, "shutterStatus")->text(), QStringLiteral("Shutter:30"));
    QCOMPARE(widget<QLabel>(win, "brightStatus")->text(), QStringLiteral("Bright:99"));
    QCOMPARE(combo(win, "shutterCombo")->currentText(), shutterBefore);
    QCOMPARE(combo(win, "irisCombo")->currentText(), irisBefore);
    QCOMPARE(combo(win, "brightCombo")->currentIndex() >= 0, true);
    QCOMPARE(combo(win, "aeModeSelect")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(widget<QSlider>(win, "hueSlider")->value(), 5);
    // The fill counts as finished although some values could not be shown in a control. Otherwise
    // one odd value would keep the window waiting for its first cycle.
    QCOMPARE(hub()->fillState(), CameraHub::FillState::Normal);

    // A shutter of 0 reads as the first entry; the camera's status keeps what it said.
    status.shutter = 0;
    ReportedStatus::set(cam, status);
    hub()->onCameraStatusUpdated();
    QCOMPARE(widget<QLabel>(win, "shutterStatus")->text(), QStringLiteral("Shutter:1/30"));
    QCOMPARE(cam->status().shutter, std::optional<quint8>(0));

    // What the camera never reported shows as unknown, never as a made-up value.
    ReportedStatus::set(cam, CameraStatus {});
    // A default status holds no values at all, which is different from holding zeros: each label
    // must end in a dash.
    hub()->onCameraStatusUpdated();
    for (const char* name :
         {"panStatus", "tiltStatus", "zoomStatus", "focusStatus", "irisStatus", "shutterStatus", "brightStatus"})
        QVERIFY2(widget<QLabel>(win, name)->text().endsWith(QStringLiteral(":\u2014")), name);
    QCOMPARE(commandsUpToMarker(sim1.get(), cam), Packets());
}

// Each row gives a setup, an action and the exact commands the action must cause, in order. The
// rows run on one window, so a setup begins by putting the shared controls back to known values,
// whatever the row before it left behind.
void TstMainWindowCamera::controlSendsItsPacket_data()
{
    QTest::addColumn<Action>("setup");
    QTest::addColumn<Action>("action");
    QTest::addColumn<Packets>("expected");

    using V = ViscaCommands;
    // Pan "9", tilt "3", zoom "0", focus "6", lock off, manual focus, manual exposure.
    const Action speeds = [](MainWindow* win) {
        // The lock has to come off first. While it is on, choosing a pan speed moves the tilt
        // speed along with it, and 9 and 3 could not stand side by side.
        widget<QCheckBox>(win, "panTiltLock")->setChecked(false);
        // Pan and tilt send the number shown, one more than the index: index 8 shows and sends 9,
        // index 2 gives 3. Zoom and focus send the index itself, so 0 and 6 go out unchanged.
        combo(win, "panSpeed")->setCurrentIndex(8);
        combo(win, "tiltSpeed")->setCurrentIndex(2);
        combo(win, "zoomSpeed")->setCurrentIndex(0);
        combo(win, "focusSpeed")->setCurrentIndex(6);
        // Clicked only when it is checked, because a click toggles. Manual focus is needed for the
        // focus buttons to be enabled in the rows that press them.
        if (widget<QCheckBox>(win, "autoFocus")->isChecked())
            QTest::mouseClick(widget<QCheckBox>(win, "autoFocus"), Qt::LeftButton);
        combo(win, "aeModeSelect")->setCurrentIndex(1);
    };
    // Captures only the pointer to the name, which is fine for string literals since they live as
    // long as the program. A name built at run time would be gone before the row runs.
    auto press = [](const char* name) { return Action([name](MainWindow* win) { pressAndRelease(win, name); }); };
    auto click = [](const char* name) {
        // Looks the target up as a plain QWidget, so the same helper serves push buttons and check
        // boxes.
        return Action([name](MainWindow* win) { QTest::mouseClick(win->findChild<QWidget*>(name), Qt::LeftButton); });
    };
    // Runs the common setup first and the row's own changes after it, so that the latter win. Both
    // are captured by value, because the rows run after this function has returned and its locals
    // are gone.
    auto setup = [speeds](std::function<void(MainWindow*)> more) {
        return Action([speeds, more](MainWindow* win) {
            speeds(win);
            more(win);
        });
    };

    // A move along one axis passes 0 as the speed of the other, while the stop carries both
    // speeds: (9, 0) and then (9, 3). Diagonal moves pass both from the start.
    QTest::newRow("left") << speeds << press("MoveLeft") << Packets {V::moveLeftOnce(9, 0), V::stopMoving(9, 3)};
    QTest::newRow("right") << speeds << press("MoveRight") << Packets {V::moveRightOnce(9, 0), V::stopMoving(9, 3)};
    QTest::newRow("up") << speeds << press("MoveTop") << Packets {V::moveTopOnce(0, 3), V::stopMoving(9, 3)};
    QTest::newRow("down") << speeds << press("MoveBottom") << Packets {V::moveBottomOnce(0, 3), V::stopMoving(9, 3)};
    QTest::newRow("up left") << speeds << press("angleUpLeft") << Packets {V::angleUpLeft(9, 3), V::stopMoving(9, 3)};
    QTest::newRow("up right") << speeds << press("angleUpRight")
                              << Packets {V::angleUpRight(9, 3), V::stopMoving(9, 3)};
    QTest::newRow("down left") << speeds << press("angleDownLeft")
                               << Packets {V::angleDownLeft(9, 3), V::stopMoving(9, 3)};
    QTest::newRow("down right") << speeds << press("angleDownRight")
                                << Packets {V::angleDownRight(9, 3), V::stopMoving(9, 3)};
    // Spells out the bytes, where the other rows build them with ViscaCommands and would not
    // notice an error in the builder. Index 4 is speed 5: the move holds 05 and 00 followed by
    // direction 01 03, the stop holds 05 and 05 followed by 03 03.
    QTest::newRow("left at 5/5 literally")
        << setup([](MainWindow* win) {
               combo(win, "panSpeed")->setCurrentIndex(4);
               combo(win, "tiltSpeed")->setCurrentIndex(4);
           })
        << press("MoveLeft")
        << Packets {QByteArray::fromHex("8101060105000103ff"), QByteArray::fromHex("8101060105050303ff")};
    // Pressed and released like the other pad buttons, yet one command is expected: the release
    // must not add a stop that would cut the move home short.
    QTest::newRow("home: press only") << speeds << press("MoveHome") << Packets {V::moveHome()};
    QTest::newRow("zoom in at 0") << speeds << press("ZoomIn") << Packets {V::zoomInOnce(0), V::stopZooming()};
    QTest::newRow("zoom out at 0") << speeds << press("ZoomOut") << Packets {V::zoomOutOnce(0), V::stopZooming()};
    QTest::newRow("focus in") << speeds << press("focusIn") << Packets {V::focusInOnce(6), V::stopFocusing()};
    QTest::newRow("focus out") << speeds << press("focusOut") << Packets {V::focusOutOnce(6), V::stopFocusing()};
    QTest::newRow("auto focus on") << speeds << click("autoFocus") << Packets {V::autoFocusChange(true)};
    QTest::newRow("preset speed 1 passes 0")
        << speeds << click("applyPresetSpeedBtn") << Packets {V::setCallPresetSpeed(0)};
    // Preset speed passes the index, not the number shown: "9" is index 8 and sends 8, just as "1"
    // sends 0 in the row before.
    QTest::newRow("preset speed 9") << setup([](MainWindow* win) { combo(win, "presetSpeed")->setCurrentIndex(8); })
                                    << click("applyPresetSpeedBtn") << Packets {V::setCallPresetSpeed(8)};
    QTest::newRow("sync on") << speeds << click("syncOnBtn") << Packets {V::setMotionSync(true)};
    QTest::newRow("sync off") << speeds << click("syncOffBtn") << Packets {V::setMotionSync(false)};
    // A combo box signals only a real change, so the setup must leave another entry selected. It
    // leaves index 1 here, and the move to 2 is what sends the command.
    QTest::newRow("ae mode SAE") << speeds
                                 << Action([](MainWindow* win) { combo(win, "aeModeSelect")->setCurrentIndex(2); })
                                 << Packets {V::setAeMode(2)};
    // Up means the next entry of the shutter list and down the one before: from index 3 they send
    // 4 and 2.
    QTest::newRow("shutter up") << setup([](MainWindow* win) { combo(win, "shutterCombo")->setCurrentIndex(3); })
                                << click("shutterUp") << Packets {V::changeShutter(4)};
    QTest::newRow("shutter down") << setup([](MainWindow* win) { combo(win, "shutterCombo")->setCurrentIndex(3); })
                                  << click("shutterDown") << Packets {V::changeShutter(2)};
    // Index 16 is the end of the list, so there is nothing further to step to and nothing may be
    // sent. The next row does the same at index 0.
    QTest::newRow("shutter up at 1/10000")
        << setup([](MainWindow* win) { combo(win, "shutterCombo")->setCurrentIndex(16); }) << click("shutterUp")
        << Packets {};
    QTest::newRow("shutter down at 1/30")
        << setup([](MainWindow* win) { combo(win, "shutterCombo")->setCurrentIndex(0); }) << click("shutterDown")
        << Packets {};
    // A brighter iris is a higher index, and F1.8 at 12 is the last one. Up therefore sends
    // nothing, while down from the same place sends 11.
    QTest::newRow("brighter at F1.8") << setup([](MainWindow* win) { combo(win, "irisCombo")->setCurrentIndex(12); })
                                      << click("irisUp") << Packets {};
    QTest::newRow("darker from F1.8") << setup([](MainWindow* win) { combo(win, "irisCombo")->setCurrentIndex(12); })
                                      << click("irisDown") << Packets {V::changeIris(11)};
    QTest::newRow("iris combo") << speeds
                                << Action([](MainWindow* win) { combo(win, "irisCombo")->setCurrentIndex(2); })
                                << Packets {V::changeIris(2)};
    // The brightness controls work only in their own exposure mode; in manual, where the common
    // setup leaves the window, the box is disabled. Starting at 5 leaves room to step both ways.
    const Action brightMode = setup([](MainWindow* win) {
        combo(win, "aeModeSelect")->setCurrentIndex(4);
        combo(win, "brightCombo")->setCurrentIndex(5);
    });
    // The two buttons send relative commands without a value, whereas choosing in the box sends
    // the brightness itself.
    QTest::newRow("bright up") << brightMode << click("brightUp") << Packets {V::increaseBrightness()};
    QTest::newRow("bright down") << brightMode << click("brightDown") << Packets {V::reduceBrightness()};
    QTest::newRow("bright combo") << brightMode
                                  << Action([](MainWindow* win) { combo(win, "brightCombo")->setCurrentIndex(9); })
                                  << Packets {V::changeBrightness(9)};
    QTest::newRow("luminance") << speeds
                               << Action([](MainWindow* win) { widget<QSlider>(win, "luminanceSlider")->setValue(11); })
                               << Packets {V::setLuminance(11)};
    QTest::newRow("contrast") << speeds
                              << Action([](MainWindow* win) { widget<QSlider>(win, "contrastSlider")->setValue(1); })
                              << Packets {V::setContrast(1)};
    QTest::newRow("hue") << speeds << Action([](MainWindow* win) { widget<QSlider>(win, "hueSlider")->setValue(13); })
                         << Packets {V::setHue(13)};
    // Three triggers in the same direction make one step, so hue goes from 4 to 5 with a single
    // command. The reset in the setup makes the count start afresh; without it, triggers left over
    // from before could bring the step early.
    QTest::newRow("three hue triggers step once") << setup([](MainWindow* win) {
        widget<QSlider>(win, "hueSlider")->setValue(4);
        win->hub()->settingsModel()->resetLevelStepping();
    }) << Action([](MainWindow* win) {
        for (int i = 0; i < 3; ++i)
            win->onHueChangeTriggered(true);
    }) << Packets {V::setHue(5)};
    // Three triggers would be enough for a step, but the slider already stands at its top value of
    // 14, so no command may follow.
    QTest::newRow("luminance stays at 14") << setup([](MainWindow* win) {
        widget<QSlider>(win, "luminanceSlider")->setValue(14);
        win->hub()->settingsModel()->resetLevelStepping();
    }) << Action([](MainWindow* win) {
        for (int i = 0; i < 3; ++i)
            win->onLuminanceChangeTriggered(true);
    }) << Packets {};
    QTest::newRow("white balance indoor")
        << speeds << Action([](MainWindow* win) { combo(win, "wbCombo")->setCurrentIndex(1); })
        << Packets {V::setWbMode(1)};
    // The trigger button is enabled only while white balance stands on index 3, so the setup has
    // to choose that first.
    QTest::newRow("one push") << setup([](MainWindow* win) { combo(win, "wbCombo")->setCurrentIndex(3); })
                              << click("onePushTriggerBtn") << Packets {V::setOnePushTrigger()};
    QTest::newRow("osd menu") << speeds << click("osdMenuBtn") << Packets {V::osdMenuToggle()};
    QTest::newRow("osd enter") << speeds << click("osdEnterBtn") << Packets {V::osdMenuEnter()};
    QTest::newRow("osd back") << speeds << click("osdBackBtn") << Packets {V::osdMenuBack()};
    // A click toggles the box, so the setup puts it in the opposite state: unchecked becomes
    // checked and sends true. The next row starts checked and expects false.
    QTest::newRow("flip on") << setup([](MainWindow* win) { widget<QCheckBox>(win, "imgFlipBtn")->setChecked(false); })
                             << click("imgFlipBtn") << Packets {V::imageFlip(true)};
    QTest::newRow("flip off") << setup([](MainWindow* win) { widget<QCheckBox>(win, "imgFlipBtn")->setChecked(true); })
                              << click("imgFlipBtn") << Packets {V::imageFlip(false)};
    QTest::newRow("mirror on") << setup([](MainWindow* win) {
        widget<QCheckBox>(win, "imgMirrorBtn")->setChecked(false);
    }) << click("imgMirrorBtn") << Packets {V::imageMirror(true)};
    // Puts exposure on automatic and shutter and iris at their first entries, so that a scene
    // button finds a difference in each of the three and has to send them all.
    const Action fromAuto = setup([](MainWindow* win) {
        combo(win, "aeModeSelect")->setCurrentIndex(0);
        combo(win, "shutterCombo")->setCurrentIndex(0);
        combo(win, "irisCombo")->setCurrentIndex(0);
    });
    // The order counts as well: manual exposure has to be in force before the shutter and iris of
    // the scene are sent.
    QTest::newRow("sports day from auto")
        << fromAuto << click("sportsDayBtn") << Packets {V::setAeMode(1), V::changeShutter(6), V::changeIris(5)};
    QTest::newRow("sports night from auto")
        << fromAuto << click("sportsNightBtn") << Packets {V::setAeMode(1), V::changeShutter(4), V::changeIris(12)};
    // The common setup has already chosen manual exposure, and shutter 1 with iris 12 is exactly
    // what low light asks for. With nothing to change, nothing is sent.
    QTest::newRow("low light already shown") << setup([](MainWindow* win) {
        combo(win, "shutterCombo")->setCurrentIndex(1);
        combo(win, "irisCombo")->setCurrentIndex(12);
    }) << click("lowLightBtn") << Packets {};
    // Only the iris differs from the scene, 3 instead of 12, so one command is enough.
    QTest::newRow("low light changes iris only") << setup([](MainWindow* win) {
        combo(win, "shutterCombo")->setCurrentIndex(1);
        combo(win, "irisCombo")->setCurrentIndex(3);
    }) << click("lowLightBtn") << Packets {V::changeIris(12)};
    // These calls bring their own speeds and pass them on as given, whatever the boxes show:
    // moveTop(7) sends 7 although tilt stands at 3. The final stop takes no argument and uses the
    // speeds of the boxes, 9 and 3.
    QTest::newRow("web api moves") << speeds << Action([](MainWindow* win) {
        // Request after request, each completed before the next: waiting drives of one axis merge.
        const std::function<void()> calls[] = {
            [win] { win->moveTop(7); },     [win] { win->moveBottom(6); },
            [win] { win->moveLeft(5); },    [win] { win->moveRight(4); },
            [win] { win->moveHome(); },     [win] { win->zoomIn(3); },
            [win] { win->zoomOut(2); },     [win] { win->focusIn(1); },
            [win] { win->focusOut(7); },    [win] { win->setCameraPresetCallSpeed(10); },
            [win] { win->onStopMoving(); },
        };
        for (const auto& call : calls) {
            call();
            // Lets one command finish before the next is issued, so that each appears in the list
            // on its own.
            SimCommands::settle(win->getCurrentCam());
        }
    }) << Packets {V::moveTopOnce(0, 7), V::moveBottomOnce(0, 6),   V::moveLeftOnce(5, 0), V::moveRightOnce(4, 0),
                   V::moveHome(),        V::zoomInOnce(3),          V::zoomOutOnce(2),     V::focusInOnce(1),
                   V::focusOutOnce(7),   V::setCallPresetSpeed(10), V::stopMoving(9, 3)};
    QTest::newRow("web api auto focus") << speeds << Action([](MainWindow* win) { win->setAutoFocus(true); })
                                        << Packets {V::autoFocusChange(true)};
}

void TstMainWindowCamera::controlSendsItsPacket()
{
    QFETCH(Action, setup);
    QFETCH(Action, action);
    QFETCH(Packets, expected);

    useCameraOne();
    CameraWrapper* cam = win->getCurrentCam();
    setup(win);
    // Takes away what the setup caused, so that the comparison below sees the action alone. The
    // result is ignored on purpose.
    commandsUpToMarker(sim1.get(), cam);
    action(win);
    QCOMPARE(commandsUpToMarker(sim1.get(), cam), expected);
}

void TstMainWindowCamera::switchingCamerasClearsTheReadings()
{
    // Manual exposure at F4.0 on camera 1, automatic at F2.4 on camera 2: each one's values are its own.
    prime(sim1.get(), {ViscaCommands::setAeMode(1), ViscaCommands::changeIris(7)});
    prime(sim2.get(), {ViscaCommands::setAeMode(0), ViscaCommands::changeIris(10)});
    useCameraOne();
    const QString unknown = QStringLiteral("\u2014");
    QTRY_VERIFY_WITH_TIMEOUT(!widget<QLabel>(win, "irisStatus")->text().endsWith(unknown), FillTimeout);
    QCOMPARE(combo(win, "irisCombo")->currentText(), QStringLiteral("F4.0"));
    const char* const readings[]
        = {"panStatus", "tiltStatus", "zoomStatus", "focusStatus", "irisStatus", "shutterStatus", "brightStatus"};
    const char* const exposure[] = {"aeModeSelect", "shutterCombo", "irisCombo", "brightCombo"};
    // Checks the seven readings for the dash and the four exposure boxes for having no selection.
    // A check that fails in here returns from the lambda only, though the test is still marked as
    // failed.
    const auto nothingShown = [&] {
        for (const char* name : readings)
            QVERIFY2(widget<QLabel>(win, name)->text().endsWith(unknown), name);
        for (const char* name : exposure)
            QVERIFY2(combo(win, name)->currentIndex() == -1, name);
    };

    // Camera 2 says nothing until it is looked at: none of camera 1's values may stay on show.
    sim2->setSilent(true);
    // The readings are checked directly after the click, then once the link is up, and again when
    // the camera counts as not responding. The first check proves that the switch itself clears
    // them, without waiting for the new camera.
    QTest::mouseClick(button(win, "connectCam2"), Qt::LeftButton);
    nothingShown();
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    nothingShown();
    QTRY_COMPARE_WITH_TIMEOUT(hub()->cameraState(2), CameraHub::CameraState::NotResponding, ConnectTimeout);
    nothingShown();

    // Once it answers, what it reported shows.
    sim2->setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(widget<QLabel>(win, "irisStatus")->text(), QStringLiteral("Iris:F2.4"), FillTimeout);
    // Waited for separately from the label: labels follow each report, but the box is filled only
    // when the first cycle is complete.
    QTRY_COMPARE_WITH_TIMEOUT(combo(win, "irisCombo")->currentText(), QStringLiteral("F2.4"), FillTimeout);
    QCOMPARE(combo(win, "aeModeSelect")->currentText(), QStringLiteral("Auto"));
}

void TstMainWindowCamera::focusLockTogglesTheFocusControls()
{
    useCameraOne();
    CameraWrapper* cam = win->getCurrentCam();
    auto* lock = widget<QCheckBox>(win, "lockFocus");
    auto* autoFocus = widget<QCheckBox>(win, "autoFocus");
    // The lock has to be released first, because it disables the auto focus box and a click on
    // that would then do nothing.
    if (lock->isChecked())
        QTest::mouseClick(lock, Qt::LeftButton);
    if (autoFocus->isChecked())
        QTest::mouseClick(autoFocus, Qt::LeftButton);
    QVERIFY(button(win, "focusIn")->isEnabled());
    // Unlocking goes by the focus mode the camera reported, not by the check box. Setting it to
    // manual here makes the buttons' return predictable.
    CameraStatus manualFocus = cam->status();
    manualFocus.autoFocusOn = false;
    ReportedStatus::set(cam, manualFocus);
    commandsUpToMarker(sim1.get(), cam);
    sim1->clearReceived();

    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(lock->isChecked());
    QVERIFY(!autoFocus->isEnabled());
    QVERIFY(!button(win, "focusIn")->isEnabled());
    QVERIFY(!button(win, "focusOut")->isEnabled());
    QCOMPARE(commandsUpToMarker(sim1.get(), cam), Packets {ViscaCommands::setFocusLock(true)});

    sim1->clearReceived();
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(!lock->isChecked());
    QVERIFY(autoFocus->isEnabled());
    // Manual focus: the focus buttons come back.
    QVERIFY(button(win, "focusIn")->isEnabled());
    QCOMPARE(commandsUpToMarker(sim1.get(), cam), Packets {ViscaCommands::setFocusLock(false)});

    // In auto focus, unlocking leaves them off.
    QTest::mouseClick(lock, Qt::LeftButton);
    // Only the reported status turns to auto focus while the check box stays as it was, so the
    // buttons staying off shows which of the two decides.
    CameraStatus autoFocusOn = cam->status();
    autoFocusOn.autoFocusOn = true;
    ReportedStatus::set(cam, autoFocusOn);
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(!button(win, "focusIn")->isEnabled());
    QVERIFY(autoFocus->isEnabled());
}

void TstMainWindowCamera::speedsAndLockAreStoredPerCamera()
{
    useCameraOne();
    AppSettings* settings = fixture->settings();
    auto* lock = widget<QCheckBox>(win, "panTiltLock");
    auto* pan = combo(win, "panSpeed");
    auto* tilt = combo(win, "tiltSpeed");
    lock->setChecked(false);
    QVERIFY(!settings->getPanTiltLockVal(Cam1Address));
    pan->setCurrentIndex(23);
    tilt->setCurrentIndex(2);

    // Turning the lock on replaces both speeds, 24 and 3, with a common 7. The settings store the
    // index, hence 6.
    QTest::mouseClick(lock, Qt::LeftButton);
    QCOMPARE(pan->currentText(), QStringLiteral("7"));
    QCOMPARE(tilt->currentText(), QStringLiteral("7"));
    QVERIFY(settings->getPanTiltLockVal(Cam1Address));
    QCOMPARE(settings->getPanSpeed(Cam1Address), 6);
    QCOMPARE(settings->getTiltSpeed(Cam1Address), 6);

    // Asks for 22 while locked and gets 20 on both, stored as 19. In VISCA the pan speeds run up
    // to 24 but the tilt speeds only to 20, so a shared speed has to stop there.
    pan->setCurrentIndex(21);
    QCOMPARE(pan->currentText(), QStringLiteral("20"));
    QCOMPARE(tilt->currentText(), QStringLiteral("20"));
    QCOMPARE(settings->getPanSpeed(Cam1Address), 19);
    QCOMPARE(settings->getTiltSpeed(Cam1Address), 19);

    // The coupling works in the other direction too: choosing 12 for tilt brings pan to 12, and
    // both are stored as 11.
    tilt->setCurrentIndex(11);
    QCOMPARE(pan->currentText(), QStringLiteral("12"));
    QCOMPARE(settings->getPanSpeed(Cam1Address), 11);
    QCOMPARE(settings->getTiltSpeed(Cam1Address), 11);

    combo(win, "zoomSpeed")->setCurrentIndex(2);
    combo(win, "focusSpeed")->setCurrentIndex(3);
    QCOMPARE(settings->getZoomSpeed(Cam1Address), 2);
    QCOMPARE(settings->getFocusSpeed(Cam1Address), 3);
    // Camera 2 keeps its defaults.
    QCOMPARE(settings->getPanSpeed(Cam2Address), 7);
}

void TstMainWindowCamera::reconnectingTheCurrentCameraLogsBothBanners()
{
    useCameraOne();
    // Lock on at 12, stored for this camera.
    widget<QCheckBox>(win, "panTiltLock")->setChecked(true);
    // With the lock on, this sets pan to 12 as well, which is the value looked for after the
    // reconnection.
    combo(win, "tiltSpeed")->setCurrentIndex(11);
    CameraWrapper* cam = win->getCurrentCam();
    const int logSize = logLines().size();
    // Leave a command unflushed so that the close cannot finish at once.
    QTest::mousePress(button(win, "MoveLeft"), Qt::LeftButton);
    QTest::mouseClick(button(win, "connectCam1"), Qt::LeftButton);
    // The disconnection is logged within the click itself, while the old socket may still be
    // closing. The camera stays selected throughout.
    QCOMPARE(logLines().mid(logSize), QStringList({DisconnectedBanner}));
    QCOMPARE(win->getCurrentCam(), cam);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    QCOMPARE(logLines().mid(logSize), QStringList({DisconnectedBanner, ConnectedBanner}));
    QCOMPARE(widget<QLabel>(win, "onlineStatus")->text(), QStringLiteral("Connected"));
    // The speeds came back from the settings of this camera (lock on, 12).
    QVERIFY(widget<QCheckBox>(win, "panTiltLock")->isChecked());
    QCOMPARE(combo(win, "panSpeed")->currentText(), QStringLiteral("12"));
    QTest::mouseRelease(button(win, "MoveLeft"), Qt::LeftButton);
    // Still the one connection a moment later: no stale report undid it.
    QTRY_COMPARE_WITH_TIMEOUT(sim1->connectionCount(), 1, ConnectTimeout);
    // Only the last command is compared, since the move from the earlier press may or may not be
    // in the list. The release goes out over the new link, with the restored speeds of 12 and 12.
    QCOMPARE(commandsUpToMarker(sim1.get(), cam).last(), ViscaCommands::stopMoving(12, 12));
    QVERIFY(win->isCameraConnected());
}

void TstMainWindowCamera::switchingKeepsTheNewSelection()
{
    useCameraOne();
    const int logSize = logLines().size();
    // Holding the button down across the switch leaves camera 1 with a command on its way, so its
    // socket closes later than the switch. The release then happens with camera 2 already chosen.
    QTest::mousePress(button(win, "MoveRight"), Qt::LeftButton);
    QTest::mouseClick(button(win, "connectCam2"), Qt::LeftButton);
    QTest::mouseRelease(button(win, "MoveRight"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    CameraWrapper* cam2 = camera(2);
    QCOMPARE(win->getCurrentCam(), cam2);
    // Camera 1's socket closes in its own time; its report must not clear camera 2.
    QTRY_COMPARE_WITH_TIMEOUT(sim1->connectionCount(), 0, ConnectTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(sim2->connectionCount(), 1, ConnectTimeout);
    QVERIFY(win->isCameraConnected());
    QCOMPARE(win->getCurrentCam(), cam2);
    QCOMPARE(logLines().mid(logSize), QStringList({DisconnectedBanner, ConnectedBanner}));
    // The selected camera's button is told from the others by its background colour in the style
    // sheet.
    QVERIFY(button(win, "connectCam2")->styleSheet().contains("#4f4f4f"));
    QVERIFY(button(win, "connectCam1")->styleSheet().contains("background : #666666"));

    sim2->clearReceived();
    pressAndRelease(win, "MoveTop");
    // One command for the press and one for the release, on camera 2's own simulator: the pad
    // drives the new camera.
    QCOMPARE(commandsUpToMarker(sim2.get(), cam2).size(), 2);
}

void TstMainWindowCamera::disconnectionMidMoveLeavesTheWindowUsable()
{
    connectCamera(2);
    // With reconnection off the camera is let go, as an operator who turned it off expects.
    fixture->settings()->setAutoReconnect(false);
    QTest::mousePress(button(win, "MoveLeft"), Qt::LeftButton);
    sim2->dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(!win->isCameraConnected(), ConnectTimeout);
    QTest::mouseRelease(button(win, "MoveLeft"), Qt::LeftButton);
    // With reconnection off the selection is cleared, unlike in the next test, where the camera
    // stays current while it is being tried again.
    QVERIFY(!win->getCurrentCam());
    // The link may have dropped before the first cycle was complete. The fill state must not be
    // left waiting, or it would be wrong for whatever is connected next.
    QCOMPARE(hub()->fillState(), CameraHub::FillState::Normal);
    QCOMPARE(widget<QLabel>(win, "onlineStatus")->text(), QStringLiteral("Disconnected"));
    QCOMPARE(widget<QLabel>(win, "devNameLabel")->text(), QStringLiteral("Device Name"));
    QCOMPARE(widget<QLabel>(win, "serialNum")->text(), QStringLiteral("Serial Number"));
    QVERIFY(!button(win, "focusIn")->isEnabled());
    // The buttons keep their styles.
    QVERIFY(button(win, "connectCam2")->styleSheet().contains("#4f4f4f"));

    // The same button connects again.
    connectCamera(2);
}

void TstMainWindowCamera::restartedCameraComesBackByItself()
{
    useCameraOne();
    CameraWrapper* cam1 = win->getCurrentCam();
    const int logSize = logLines().size();
    // The ports are noted before closing, because the simulator has to come back on the same ones
    // for the window's attempts to reach it.
    const quint16 viscaPort = sim1->viscaPort();
    const quint16 httpPort = sim1->httpPort();

    commandsUpToMarker(sim1.get(), cam1);
    // The camera reboots: its connection drops and nothing listens for a while.
    sim1->close();
    QTRY_COMPARE_WITH_TIMEOUT(hub()->link(), CameraHub::Link::Reconnecting, ConnectTimeout);
    QCOMPARE(win->getCurrentCam(), cam1);
    QCOMPARE(widget<QLabel>(win, "onlineStatus")->text(), QStringLiteral("Reconnecting"));
    QCOMPARE(logLines().mid(logSize), QStringList({DisconnectedBanner, ReconnectingBanner}));
    // While it is down nothing is sent and the attempts wait longer each time.
    pressAndRelease(win, "MoveLeft");
    // The delay before the next attempt grows after a refusal. Seeing at least twice the first
    // delay shows that attempts have been made and are spreading out.
    QTRY_VERIFY_WITH_TIMEOUT(hub()->nextReconnectDelayMs() >= 2 * hub()->timings().reconnectFirstDelayMs,
                             ConnectTimeout);

    QVERIFY(sim1->listen(QHostAddress(Cam1Address), viscaPort, httpPort));
    // Allows more time than usual, since the camera may return just after a failed attempt and the
    // next one is still waiting out its longer delay.
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), 3 * ConnectTimeout);
    QCOMPARE(win->getCurrentCam(), cam1);
    // However many attempts were refused, the log holds one line for reconnecting and one for the
    // link that succeeded.
    QCOMPARE(logLines().mid(logSize), QStringList({DisconnectedBanner, ReconnectingBanner, ConnectedBanner}));
    // Filled again from the first cycle, sending nothing back.
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, FillTimeout);
    // This covers the press made while the camera was down as well: that move was not kept back
    // and delivered on the camera's return, which would have set it moving unexpectedly.
    QCOMPARE(commandsUpToMarker(sim1.get(), cam1), Packets());
    // The refused attempts piled up neither boxes nor notices.
    QCOMPARE(boxes.texts().join(QLatin1Char('\n')), QString());
    QCOMPARE(boxes.notices(), QStringList());
    sim1->clearReceived();
    pressAndRelease(win, "MoveHome");
    QCOMPARE(commandsUpToMarker(sim1.get(), cam1), Packets {ViscaCommands::moveHome()});
}

void TstMainWindowCamera::cameraThatNeverConnects()
{
    QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
    CameraWrapper* dead = camera(3);
    // The clicked camera becomes the current one at once, before the outcome of the connection is
    // known, and stays so after the refusal.
    QCOMPARE(win->getCurrentCam(), dead);
    QVERIFY(!win->isCameraConnected());
    // Refused at once on loopback; the error reaches the notice, once, however often it is tried again.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.notices().size(), 1, ConnectTimeout);
    QCOMPARE(boxes.notices().first(),
             QStringLiteral("Camera 3 'Nobody' (127.0.0.43:%1) refused the connection "
                            "— check the address and that the camera is on")
                 .arg(sim1->viscaPort()));
    QVERIFY(!win->isCameraConnected());
    QCOMPARE(win->getCurrentCam(), dead);
    QCOMPARE(widget<QLabel>(win, "onlineStatus")->text(), QStringLiteral("Unreachable"));
    pressAndRelease(win, "MoveLeft");

    // A failed choice must not hinder the next one: camera 1 connects, and its pad sends just the
    // command pressed here. The move pressed while camera 3 was unreachable does not turn up.
    connectCamera(1);
    sim1->clearReceived();
    pressAndRelease(win, "MoveHome");
    QCOMPARE(commandsUpToMarker(sim1.get(), win->getCurrentCam()), Packets {ViscaCommands::moveHome()});
}

void TstMainWindowCamera::unopenableLogStillConnects()
{
    connectCamera(1);
    const QString path = AppLog::defaultPath();
    // Replaces the log with a directory of the same name. Opening that as a file for writing fails
    // whatever rights the user has, which withdrawing permissions would not guarantee.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    QVERIFY(!win->log(QStringLiteral("anything")));

    QTest::mouseClick(button(win, "connectCam2"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    QCOMPARE(win->getCurrentCam(), camera(2));
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).isEmpty());
    // The directory has to go again, otherwise later tests could not write their log.
    QVERIFY(QDir().rmdir(path));
}

void TstMainWindowCamera::failuresNobodyClickedForNeverOpenABox()
{
    CameraErrorRouter* errors = win->errorRouter();
    StatusBarPane* statusLine = win->statusPane();
    QList<QPair<bool, QString>> replies;
    // Records the replies in order, so that their number shows whether a selection was answered
    // once and only once.
    const auto reply = [&replies](bool ok, const QString& message) { replies.append({ok, message}); };
    const QString refused = QStringLiteral("Camera 3 'Nobody' (127.0.0.43:%1) refused the connection — check the "
                                           "address and that the camera is on")
                                .arg(sim1->viscaPort());

    // A browser's selection: the failure is its reply, and the status line says it too.
    errors->selectCamera(3, CameraErrorRouter::Origin::Request, reply);
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 1, ConnectTimeout);
    QCOMPARE(replies.last(), qMakePair(false, refused));
    QCOMPARE(statusLine->currentMessage(), refused);
    // An empty slot is answered at once.
    errors->selectCamera(5, CameraErrorRouter::Origin::Request, reply);
    // Checked without waiting: with no camera to try, the answer is given before selectCamera()
    // returns.
    QCOMPARE(replies.size(), 2);
    QCOMPARE(replies.last(),
             qMakePair(false, QStringLiteral("Camera 5 is not configured — set it up in Settings > Multi Cameras")));
    // The game controller's camera button.
    statusLine->clearMessage();
    // The status line was cleared just before, so the text waited for here is a new one and not
    // the message of the browser's selection.
    win->onSwitchCamera(3);
    QTRY_COMPARE_WITH_TIMEOUT(statusLine->currentMessage(), refused, ConnectTimeout);
    // A camera that connects answers OK.
    errors->selectCamera(1, CameraErrorRouter::Origin::Request, reply);
    // The controller's selection in between had no reply to call, so the count goes from 2
    // straight to 3.
    QTRY_COMPARE_WITH_TIMEOUT(replies.size(), 3, ConnectTimeout);
    QCOMPARE(replies.last(), qMakePair(true, QString()));
    QVERIFY(win->isCameraConnected());

    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(boxes.notices(), QStringList());
}

void TstMainWindowCamera::statusLightsFollowEachCamera()
{
    using S = CameraHub::CameraState;
    CameraSelectPane* pane = win->cameraPane();
    // Shape tells each state apart, not colour alone.
    QSet<QString> marks;
    // A set drops duplicates, so two states with the same mark would bring the count below 7.
    for (S state :
         {S::NotConfigured, S::Idle, S::Connecting, S::Connected, S::NotResponding, S::Reconnecting, S::Unreachable})
        marks.insert(CameraSelectPane::lightSymbol(state));
    QCOMPARE(marks.size(), 7);
    // Every light shows its slot's state, in its mark and in words.
    const auto showsState = [pane, this](int n) {
        // Reads the state afresh on each call, so the light is compared with the state of that
        // moment. Camera 3 goes on changing while it is tried again, which is why the loop at the
        // end retries instead of checking once.
        const S state = hub()->cameraState(n);
        return pane->light(n)->text() == CameraSelectPane::lightSymbol(state)
            && pane->light(n)->toolTip()
            == QStringLiteral("Camera %1 '%2': ").arg(n).arg(camera(n)->getCameraName())
                + CameraHub::cameraStateText(state);
    };

    QCOMPARE(pane->light(5)->toolTip(), QStringLiteral("Camera 5 'Camera5': Not configured"));
    connectCamera(1);
    QTRY_COMPARE(pane->light(1)->text(), CameraSelectPane::lightSymbol(S::Connected));
    QCOMPARE(pane->light(1)->toolTip(), QStringLiteral("Camera 1 'Conference Room': Connected"));
    QCOMPARE(pane->button(1)->toolTip(), pane->light(1)->toolTip());

    QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
    // Either state will do: between attempts at a camera that refuses, the hub may be in the one
    // or the other.
    QTRY_VERIFY_WITH_TIMEOUT(hub()->cameraState(3) == S::Unreachable || hub()->cameraState(3) == S::Reconnecting,
                             ConnectTimeout);
    for (int n = 1; n <= CameraSelectPane::ButtonCount; ++n)
        QTRY_VERIFY2(showsState(n), qPrintable(pane->light(n)->toolTip()));
}

void TstMainWindowCamera::statusBarSaysWhatTheLightSays()
{
    using S = CameraHub::CameraState;
    QLabel* status = widget<QLabel>(win, "onlineStatus");
    QLabel* light = win->cameraPane()->light(2);
    // The link is up but the camera never answers.
    sim2->setSilent(true);
    connectCamera(2);
    QTRY_COMPARE_WITH_TIMEOUT(hub()->cameraState(2), S::NotResponding, ConnectTimeout);
    QCOMPARE(status->text(), QStringLiteral("Not responding"));
    QVERIFY2(light->toolTip().endsWith(QStringLiteral(": Not responding")), qPrintable(light->toolTip()));
    // Still a link: what the operator sends goes out.
    QVERIFY(win->isCameraConnected());

    // The same link recovers as soon as the camera answers; nobody clicks and no new connection is
    // asked for.
    sim2->setSilent(false);
    QTRY_COMPARE_WITH_TIMEOUT(hub()->cameraState(2), S::Connected, ConnectTimeout);
    QCOMPARE(status->text(), QStringLiteral("Connected"));
    QVERIFY2(light->toolTip().endsWith(QStringLiteral(": Connected")), qPrintable(light->toolTip()));
}

// The rows differ in what the operator does while camera 3 comes on: clicks it again, simply
// waits, or returns to camera 1 with all cameras being watched and chooses camera 3 later.
void TstMainWindowCamera::cameraSwitchedOnLaterIsUsableOnceGreen_data()
{
    QTest::addColumn<bool>("watchAll");
    QTest::addColumn<bool>("clickAgain");
    QTest::newRow("chosen again") << false << true;
    QTest::newRow("tried again by itself") << false << false;
    QTest::newRow("watched meanwhile, then chosen") << true << true;
}

void TstMainWindowCamera::cameraSwitchedOnLaterIsUsableOnceGreen()
{
    QFETCH(bool, watchAll);
    QFETCH(bool, clickAgain);
    using S = CameraHub::CameraState;
    // The rows leave camera 3 linked in different ways: each gets a fresh window.
    auto fresh = qScopeGuard([this] { tearDown(); });
    // Set explicitly because the row that only waits depends on the window trying again by itself.
    // updateWatching() then makes the hub act on the changed watch setting.
    fixture->settings()->setAutoReconnect(true);
    fixture->settings()->setWatchAllCameras(watchAll);
    hub()->updateWatching();
    CameraSelectPane* pane = win->cameraPane();
    QLabel* status = widget<QLabel>(win, "onlineStatus");
    const auto green = [pane] { return pane->light(3)->text() == CameraSelectPane::lightSymbol(S::Connected); };
    connectCamera(1);

    // Chosen while it is still off.
    QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(hub()->cameraState(3), S::Unreachable, ConnectTimeout);
    QCOMPARE(status->text(), QStringLiteral("Unreachable"));
    // The notice has to be seen first, or its absence at the end would prove nothing.
    QTRY_VERIFY_WITH_TIMEOUT(win->notice()->isVisible(), ConnectTimeout);

    // Switched on; the operator meanwhile goes back to camera 1, or clicks camera 3 again, or waits.
    CameraSimulator late;
    // Listens where camera 3 is expected, on the ports its entry borrowed from the first
    // simulator.
    QVERIFY(late.listen(QHostAddress(DeadAddress), sim1->viscaPort(), sim1->httpPort()));
    if (watchAll)
        connectCamera(1);
    else if (clickAgain)
        QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(green(), 3 * ConnectTimeout);
    if (watchAll) {
        // A watched camera turning green must not take over the selection; it changes hands only
        // with the click that follows.
        QCOMPARE(win->getCurrentCam(), camera(1));
        QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
        QVERIFY(green());
    }

    // Green is usable at once, and everything says so.
    QCOMPARE(win->getCurrentCam(), camera(3));
    // No waiting here: as soon as the light is green, the camera must accept commands. In the
    // watched row this comes directly after the click.
    QVERIFY(win->isCameraConnected());
    QCOMPARE(status->text(), QStringLiteral("Connected"));
    QVERIFY2(pane->light(3)->toolTip().endsWith(QStringLiteral(": Connected")), qPrintable(pane->light(3)->toolTip()));
    // What the notice said about it no longer holds.
    QVERIFY(!win->notice()->isVisible());
    QTest::mousePress(button(win, "MoveTop"), Qt::LeftButton);
    // The expected speed is read from the model, since no test step has set it. The button is
    // still held down at this point, so the list holds the move without the stop.
    QCOMPARE(commandsUpToMarker(&late, camera(3)),
             Packets {ViscaCommands::moveTopOnce(0, hub()->settingsModel()->tiltSpeed())});
    QTest::mouseRelease(button(win, "MoveTop"), Qt::LeftButton);
}

void TstMainWindowCamera::unreachableChoiceTellsInTheNoticeAndBlocksNothing()
{
    connectCamera(1);
    NoticeBar* notice = win->notice();
    QVERIFY(!notice->isVisible());
    QTest::mouseClick(button(win, "connectCam3"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(notice->isVisible(), ConnectTimeout);
    QVERIFY(!QApplication::activeModalWidget());
    QCOMPARE(boxes.texts(), QStringList());
    const QString refused = QStringLiteral("Camera 3 'Nobody' (127.0.0.43:%1) refused the connection — check the "
                                           "address and that the camera is on")
                                .arg(sim1->viscaPort());
    QCOMPARE(notice->text(), refused);
    QCOMPARE(boxes.notices(), QStringList {refused});

    // In the window beside the pad, never over it, and readable on its dark red.
    QWidget* control = win->findChild<QWidget*>(QStringLiteral("groupBox_2"));
    QVERIFY(control);
    // Both rectangles are brought into the window's coordinates; the geometry each widget keeps
    // for itself is relative to its own parent and could not be compared.
    const QRect pad(control->mapTo(win, QPoint()), control->size());
    const QRect line(notice->mapTo(win, QPoint()), notice->size());
    QVERIFY(win->isAncestorOf(notice));
    QVERIFY(!line.intersects(pad));
    auto* text = notice->findChild<QLabel*>(QStringLiteral("noticeText"));
    auto* dismiss = notice->findChild<QPushButton*>(QStringLiteral("noticeDismiss"));
    QVERIFY(text && dismiss);
    // The point (3, 3) lies near the corner, in the background and away from the text. 4.5 is the
    // WCAG minimum for text of normal size.
    const double textRatio = textContrast(notice, text->geometry(), QPoint(3, 3));
    QVERIFY2(textRatio >= 4.5, qPrintable(QString::number(textRatio)));
    // The inset of 4 pixels keeps the button's border out of the search, as a bright frame could
    // otherwise pass for readable text.
    const double buttonRatio = textContrast(dismiss, dismiss->rect().adjusted(4, 4, -4, -4), QPoint(3, 3));
    QVERIFY2(buttonRatio >= 4.5, qPrintable(QString::number(buttonRatio)));

    // The operator goes straight on with another camera: it connects and its pad answers.
    QTest::mouseClick(button(win, "connectCam1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), ConnectTimeout);
    QTest::mousePress(button(win, "MoveTop"), Qt::LeftButton);
    QCOMPARE(commandsUpToMarker(sim1.get(), camera(1)),
             Packets {ViscaCommands::moveTopOnce(0, hub()->settingsModel()->tiltSpeed())});
    QTest::mouseRelease(button(win, "MoveTop"), Qt::LeftButton);

    // A newer notice takes the place of the older; its button closes it.
    win->showNotice(QStringLiteral("Camera 2 'Stage' (127.0.0.42:5678) closed the connection"), 2);
    QCOMPARE(notice->text(), QStringLiteral("Camera 2 'Stage' (127.0.0.42:5678) closed the connection"));
    // The newer text went into the same bar; notices do not pile up as extra widgets.
    QCOMPARE(win->findChildren<NoticeBar*>().size(), 1);
    QTest::mouseClick(dismiss, Qt::LeftButton);
    QVERIFY(!notice->isVisible());
    QVERIFY(!QApplication::activeModalWidget());
}

int main(int argc, char** argv)
{
    // Constructed ahead of the application and therefore destroyed after it, so it is in place for
    // as long as the application exists. qExec() returns the number of failed tests, which makes 0
    // the exit code of a clean run.
    TestEnvironment env;
    QApplication app(argc, argv);
    TstMainWindowCamera tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwindowcamera.moc"
