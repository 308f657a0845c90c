/*
 * Drives the real main window with mouse clicks and checks the effect at two simulated cameras on
 * loopback sockets, an ONVIF one that requires a login and a VISCA one. For each test or data row,
 * init() starts both simulators and then builds the window around their actual ports, and
 * cleanup() takes it all down again. Most tests first choose the ONVIF camera through the window.
 * They then compare what the simulator received and where it stands with what the labels, lights,
 * status bar, settings and message boxes show. Because everything runs over sockets, results are
 * awaited with a generous limit rather than read at once.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/ui/namedialoganswer.h"
#include "tests/ui/windowfixture.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simcameramodel.h"
#include "tools/camsim/simonvifserver.h"
#include "ui/cameraselectpane.h"
#include "ui/mainwindow.h"
#include "ui/noticebar.h"
#include "ui/statusbarpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Camera 1 is an ONVIF simulator with an account, camera 2 a VISCA one.
const QString OnvifAddress = QStringLiteral("127.0.0.221");
const QString ViscaAddress = QStringLiteral("127.0.0.222");
const QString User = QStringLiteral("operator");
const QString Password = QStringLiteral("s3cret-Pw!");
// The longest wait in milliseconds. The retrying checks return as soon as their condition holds,
// so a high value costs time only when a test fails.
constexpr int Patience = 10000;

using Packets = QList<QByteArray>;
using Action = std::function<void(MainWindow*)>;

// The VISCA model with its ONVIF side, on one loopback address.
struct OnvifSim
{
    // Declared before the ONVIF server and so destroyed after it, because the server works on this
    // simulator's model and clock.
    CameraSimulator camera;
    std::unique_ptr<SimOnvifServer> onvif;

    // The names of the operations in the order they arrived, status polls included. The list goes
    // on growing, so counts taken from it are totals since the simulator started.
    QStringList received() const { return onvif->handler().received(); }
    int count(const QString& operation) const { return received().count(operation); }
    // The PTZ operations, without the status poll.
    QStringList drives() const
    {
        QStringList ops;
        // Keeps the order of arrival, so first() and last() of the result tell how a drive began
        // and how it ended.
        for (const QString& op : received()) {
            if (op == QLatin1String("ContinuousMove") || op == QLatin1String("Stop")
                || op == QLatin1String("GotoHomePosition") || op == QLatin1String("GotoPreset"))
                ops.append(op);
        }
        return ops;
    }
    SimCameraState state() const { return camera.state(); }
};

// Starts the VISCA simulator and then an ONVIF server on the same model, so that a move ordered
// through ONVIF shows in the simulator's state. Returns null if either cannot listen, which init()
// turns into a test failure.
std::unique_ptr<OnvifSim> startOnvif(const QString& address)
{
    // Held on the heap because the address of its camera is captured below and has to stay the
    // same after the object is handed to the caller.
    auto sim = std::make_unique<OnvifSim>();
    // Zero asks for free ports, so the real numbers are read from the simulator afterwards.
    if (!sim->camera.listen(QHostAddress(address), 0, 0))
        return nullptr;
    CameraSimulator* camera = &sim->camera;
    SimOnvifHandler::Options options;
    options.user = User;
    options.password = Password;
    options.deviceName = QStringLiteral("PTZ Sim 20X");
    options.serialNumber = QStringLiteral("SN-221");
    sim->onvif = std::make_unique<SimOnvifServer>(
        camera->model(), [camera] { return camera->modelTime(); }, options);
    if (!sim->onvif->listen(QHostAddress(address), 0))
        return nullptr;
    // The HTTP port is known only once the camera is listening. The preset picture is later
    // fetched from this port, not from the ONVIF one.
    sim->onvif->setMediaPorts(camera->httpPort(), 554);
    return sim;
}

// Takes address and port from the running simulator, so the simulator must be listening before the
// entry is made. The login matches the one startOnvif() sets.
CameraEntry onvifEntry(const QString& name, const OnvifSim& sim)
{
    CameraEntry entry {ONVIF_CAMERA, sim.camera.address().toString(), name, QString()};
    entry.onvifPort = sim.onvif->port();
    entry.onvifUser = User;
    entry.onvifPassword = Password;
    return entry;
}

// Finds a child by its object name and stops the whole program if there is none. A renamed widget
// is therefore reported by name, and callers can use the result without a null check.
template<typename T> T* widget(MainWindow* win, const QString& name)
{
    T* w = win->findChild<T*>(name);
    if (!w)
        qFatal("no widget %s", qPrintable(name));
    return w;
}

QPushButton* button(MainWindow* win, const char* name) { return widget<QPushButton>(win, QLatin1String(name)); }

QString labelText(MainWindow* win, const char* name) { return widget<QLabel>(win, QLatin1String(name))->text(); }

// How the status bar shows a position of the -1..1 range.
QString positionShown(const QString& axis, double value)
{
    // The sign is written separately so that zero gets a plus: 0 becomes "Pan:+0.00" and -0.5
    // becomes "Pan:-0.50".
    return axis + QLatin1Char(':') + (value < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QString::number(qAbs(value), 'f', 2);
}

// The cast comes before the division; dividing the integers would cut almost every position down
// to 0.
double panOf(const SimCameraState& s) { return double(s.panSigned()) / SimCameraModel::PanMax; }

// Maps TiltMin to -1 and TiltMax to 1, also when the limits are not equally far from 0. With
// limits of -30 and 90, for example, a tilt of 0 gives 2 * 30 / 120 - 1 = -0.5.
double tiltOf(const SimCameraState& s)
{
    return 2.0 * (s.tiltSigned() - SimCameraModel::TiltMin) / (SimCameraModel::TiltMax - SimCameraModel::TiltMin) - 1.0;
}

// Zoom has no negative side: the result runs from 0 to 1.
double zoomOf(const SimCameraState& s) { return double(s.zoom) / SimCameraModel::ZoomMax; }

} // namespace

// Qt Test keeps its data columns as meta types, so the function type has to be declared before it
// can be used in one.
Q_DECLARE_METATYPE(Action)

// An ONVIF camera driven through the window, the control layer and real loopback sockets.
class TstOnvifWindow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void chosenCameraFillsAndOffersOnlyWhatItCan_data();
    void chosenCameraFillsAndOffersOnlyWhatItCan();
    void padDrivesUntilReleasedAndPositionsShowNormalised_data();
    void padDrivesUntilReleasedAndPositionsShowNormalised();
    void presetsStoreAndRecallTheCameraToken();
    void driveHeldOverASwitchIsStoppedOnItsCamera_data();
    void driveHeldOverASwitchIsStoppedOnItsCamera();
    void refusedPasswordIsToldAndShownOnItsLight();
    void refusedSnapshotAccountIsToldAndThePresetKept();

private:
    void chooseOnvifCamera();
    CameraHub* hub() const { return fixture->hub(); }
    CameraWrapper* camera(int number) const { return fixture->camera(number); }
    // Waits until the camera holds still and its stop was answered.
    void settled(OnvifSim* sim, int stops);

    std::unique_ptr<OnvifSim> sim1;
    std::unique_ptr<CameraSimulator> sim2;
    std::unique_ptr<WindowFixture> fixture;
    MainWindow* win = nullptr;
    MessageBoxCloser boxes;
};

// Runs before each test and each data row, so counts such as "one Stop" start from zero every
// time.
void TstOnvifWindow::init()
{
    boxes.clear();
    sim1 = startOnvif(OnvifAddress);
    QVERIFY(sim1);
    sim2 = std::make_unique<CameraSimulator>();
    QVERIFY(sim2->listen(QHostAddress(ViscaAddress), 0, 0));

    QList<CameraEntry> entries;
    // The entries need the ports the simulators were given, so the window can be built only after
    // both are listening.
    entries << onvifEntry(QStringLiteral("Balcony"), *sim1)
            << CameraEntry {IP_CAMERA,    ViscaAddress,      QStringLiteral("Stage"),
                            ViscaAddress, sim2->viscaPort(), sim2->httpPort()};
    fixture = std::make_unique<WindowFixture>(entries);
    win = fixture->window();
}

// The window goes first, while the simulators it is connected to still exist. The win pointer does
// not own anything; it is cleared because the window belongs to the fixture.
void TstOnvifWindow::cleanup()
{
    win = nullptr;
    fixture.reset();
    sim1.reset();
    sim2.reset();
}

// Leaves the window connected to camera 1 and ready for use. A connection alone is not enough for
// the tests that follow, so it also waits for the hub's fill state to become Normal.
void TstOnvifWindow::chooseOnvifCamera()
{
    QTest::mouseClick(button(win, "connectCam1"), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), Patience);
    QCOMPARE(win->getCurrentCam(), camera(1));
    QTRY_COMPARE_WITH_TIMEOUT(hub()->fillState(), CameraHub::FillState::Normal, Patience);
}

// Here stops is the total number of Stop operations since the simulator started, not the number of
// new ones.
void TstOnvifWindow::settled(OnvifSim* sim, int stops)
{
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("Stop")), stops, Patience);
    // The camera answered the stop before it answered the next status request.
    const int polls = sim->count(QStringLiteral("GetStatus"));
    // Waits for two further polls, not one: with 7 counted it goes on until there are 9. By the
    // second, the stop's answer is behind it.
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("GetStatus")) > polls + 1, Patience);
}

void TstOnvifWindow::chosenCameraFillsAndOffersOnlyWhatItCan_data()
{
    QTest::addColumn<bool>("watchAll");
    QTest::newRow("chosen with its link closed") << false;
    // Watched, its light shows before it is chosen, and the open link is taken over.
    QTest::newRow("watched, then chosen") << true;
}

void TstOnvifWindow::chosenCameraFillsAndOffersOnlyWhatItCan()
{
    QFETCH(bool, watchAll);
    using S = CameraHub::CameraState;
    CameraSelectPane* pane = win->cameraPane();
    if (watchAll) {
        fixture->settings()->setWatchAllCameras(true);
        hub()->updateWatching();
        // The light must reach Connected while the window itself is not yet connected, so it can
        // only come from watching.
        QTRY_COMPARE_WITH_TIMEOUT(pane->light(1)->text(), CameraSelectPane::lightSymbol(S::Connected), Patience);
        QVERIFY(!win->isCameraConnected());
    }
    chooseOnvifCamera();
    QCOMPARE(labelText(win, "onlineStatus"), QStringLiteral("Connected"));
    QCOMPARE(pane->light(1)->text(), CameraSelectPane::lightSymbol(S::Connected));
    QCOMPARE(pane->light(1)->toolTip(), QStringLiteral("Camera 1 'Balcony': Connected"));
    QCOMPARE(labelText(win, "devNameLabel"), QStringLiteral("PTZ Sim 20X"));
    QCOMPARE(labelText(win, "serialNum"), QStringLiteral("SN-221"));
    // Retried, because the position arrives with a status answer that may come later than the
    // connection. The plus sign fits the starting position, as zero is shown with a plus too.
    QTRY_VERIFY_WITH_TIMEOUT(labelText(win, "panStatus").startsWith(QLatin1String("Pan:+")), Patience);

    for (const char* name : {"MoveTop", "MoveBottom", "MoveLeft", "MoveRight", "angleUpLeft", "angleUpRight",
                             "angleDownLeft", "angleDownRight", "MoveHome", "ZoomIn", "ZoomOut"})
        QVERIFY2(button(win, name)->isEnabled(), name);
    // Auto focus stays available, unlike the controls in the next list and the focus lock among
    // them.
    QVERIFY(widget<QCheckBox>(win, QStringLiteral("autoFocus"))->isEnabled());
    // Exposure, picture, white balance, menu and image controls go through VISCA only.
    for (const char* name :
         {"aeModeSelect",   "shutterCombo", "irisCombo",   "brightCombo",  "wbCombo",        "luminanceSlider",
          "contrastSlider", "hueSlider",    "shutterUp",   "shutterDown",  "irisUp",         "irisDown",
          "brightUp",       "brightDown",   "lowLightBtn", "sportsDayBtn", "sportsNightBtn", "onePushTriggerBtn",
          "osdMenuBtn",     "osdEnterBtn",  "osdBackBtn",  "imgFlipBtn",   "imgMirrorBtn",   "lockFocus"})
        QVERIFY2(!widget<QWidget>(win, QLatin1String(name))->isEnabled(), name);
    // Choosing a camera with fewer abilities must not be reported as a problem, neither in a box
    // nor in a notice.
    QCOMPARE(boxes.texts(), QStringList());
    QCOMPARE(boxes.notices(), QStringList());
}

// A sign gives the direction an axis must move in, with 1 for right, up and zooming in and -1 for
// the opposite. A 0 means that the axis must not move at all, which also catches a drive on the
// wrong axis.
void TstOnvifWindow::padDrivesUntilReleasedAndPositionsShowNormalised_data()
{
    QTest::addColumn<QString>("pad");
    QTest::addColumn<int>("panSign");
    QTest::addColumn<int>("tiltSign");
    QTest::addColumn<int>("zoomSign");
    QTest::newRow("right") << QStringLiteral("MoveRight") << 1 << 0 << 0;
    QTest::newRow("up") << QStringLiteral("MoveTop") << 0 << 1 << 0;
    QTest::newRow("down left") << QStringLiteral("angleDownLeft") << -1 << -1 << 0;
    QTest::newRow("zoom in") << QStringLiteral("ZoomIn") << 0 << 0 << 1;
}

void TstOnvifWindow::padDrivesUntilReleasedAndPositionsShowNormalised()
{
    QFETCH(QString, pad);
    QFETCH(int, panSign);
    QFETCH(int, tiltSign);
    QFETCH(int, zoomSign);
    chooseOnvifCamera();
    const SimCameraState before = sim1->state();
    QPushButton* held = widget<QPushButton>(win, pad);
    // Far enough from the start that the two decimals show the move.
    const auto movedFar = [&] {
        // Takes a fresh state on each call, so the same lambda serves for the retried wait while
        // the button is held and for the final check after the stop.
        const SimCameraState now = sim1->state();
        const auto far = [](int sign, double from, double to) {
            // Multiplying by the sign makes one comparison serve both directions: from 0 to -0.06
            // with sign -1 gives 0.06, which is above 0.05. For an axis that must stay still, 1.0
            // is added because qFuzzyCompare is relative and of no use for values at 0.
            return sign == 0 ? qFuzzyCompare(1.0 + from, 1.0 + to) : (to - from) * sign > 0.05;
        };
        return far(panSign, panOf(before), panOf(now)) && far(tiltSign, tiltOf(before), tiltOf(now))
            && far(zoomSign, zoomOf(before), zoomOf(now));
    };

    // Press and release are separate events, since the drive lasts as long as the button is held.
    // A click would end it at once.
    QTest::mousePress(held, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(movedFar(), Patience);
    QTest::mouseRelease(held, Qt::LeftButton);
    // Must come before the state is taken as the resting position, or the camera could still be
    // moving.
    settled(sim1.get(), 1);
    QCOMPARE(sim1->drives().first(), QStringLiteral("ContinuousMove"));
    QCOMPARE(sim1->drives().last(), QStringLiteral("Stop"));
    const SimCameraState stopped = sim1->state();
    QVERIFY(movedFar());

    // Held still, and the status bar shows where it stands.
    QTRY_COMPARE_WITH_TIMEOUT(labelText(win, "panStatus"), positionShown(QStringLiteral("Pan"), panOf(stopped)),
                              Patience);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(win, "tiltStatus"), positionShown(QStringLiteral("Tilt"), tiltOf(stopped)),
                              Patience);
    QTRY_COMPARE_WITH_TIMEOUT(labelText(win, "zoomStatus"), positionShown(QStringLiteral("Zoom"), zoomOf(stopped)),
                              Patience);
    // One digit before the point and two after it: a position in the camera's own units, such as
    // "Pan:+1234", would not match.
    static const QRegularExpression shape(QStringLiteral("^Pan:[+-]\\d\\.\\d\\d$"));
    QVERIFY2(shape.match(labelText(win, "panStatus")).hasMatch(), qPrintable(labelText(win, "panStatus")));
    // Compared in the camera's own units, so a slow drift too small for the two decimals would be
    // noticed.
    QCOMPARE(sim1->state().panSigned(), stopped.panSigned());
    QCOMPARE(sim1->state().tiltSigned(), stopped.tiltSigned());
    QCOMPARE(sim1->state().zoom, stopped.zoom);
}

void TstOnvifWindow::presetsStoreAndRecallTheCameraToken()
{
    chooseOnvifCamera();
    // Set up before the preset is stored, so the signal cannot be missed.
    QSignalSpy snapshot(hub()->presets(), &PresetController::snapshotReady);
    QTest::mouseClick(widget<QRadioButton>(win, QStringLiteral("presetMode")), Qt::LeftButton);
    {
        // Has to exist before the click, because that click opens the name dialog it answers. The
        // braces end its life once the dialog has been dealt with.
        NameDialogAnswer answer(QStringLiteral("Pulpit"));
        button(win, "mem2")->click();
        QCOMPARE(answer.shown, 1);
    }
    // Storing switches the mode back to recall, which is why the second click on the same button
    // further down recalls the preset without changing the mode.
    QVERIFY(widget<QRadioButton>(win, QStringLiteral("recallMode"))->isChecked());
    QTRY_COMPARE_WITH_TIMEOUT(sim1->count(QStringLiteral("SetPreset")), 1, Patience);
    // The camera's own token, kept for this camera.
    QTRY_VERIFY_WITH_TIMEOUT(!fixture->settings()->onvifPresetToken(OnvifAddress, 2).isEmpty(), Patience);
    const QString token = fixture->settings()->onvifPresetToken(OnvifAddress, 2);
    // The token kept in the settings is the one and only preset the camera holds.
    QCOMPARE(sim1->onvif->handler().presetTokens(), QStringList {token});
    // Token and button number must differ, or a recall that wrongly sent the number would pass
    // unnoticed.
    QVERIFY(token != QLatin1String("2"));
    QVERIFY(fixture->settings()->onvifPresetToken(ViscaAddress, 2).isEmpty());
    // The preset's picture comes from the camera's snapshot address.
    QVERIFY(snapshot.count() > 0 || snapshot.wait(Patience));
    QCOMPARE(sim1->camera.httpRequests(), QStringList {QStringLiteral("/snapshot.jpg")});
    QVERIFY(QFile::exists(getDownloadImagePath(OnvifAddress, 2)));
    QCOMPARE(button(win, "mem2")->text(), QStringLiteral("Pulpit"));

    // Moved away, recalled by the button: back where it was stored.
    const SimCameraState stored = sim1->state();
    QTest::mousePress(button(win, "MoveLeft"), Qt::LeftButton);
    // A clear distance to the left, in the camera's own units, so that the return to the stored
    // position is a real move.
    QTRY_VERIFY_WITH_TIMEOUT(sim1->state().panSigned() < stored.panSigned() - 200, Patience);
    QTest::mouseRelease(button(win, "MoveLeft"), Qt::LeftButton);
    // Waits for the hand-driven move to be over, so the recall starts from rest and the Stop
    // cannot interfere with it.
    settled(sim1.get(), 1);
    button(win, "mem2")->click();
    QTRY_COMPARE_WITH_TIMEOUT(sim1->count(QStringLiteral("GotoPreset")), 1, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(sim1->state().panSigned(), stored.panSigned(), Patience);
    QCOMPARE(sim1->state().tiltSigned(), stored.tiltSigned());
    // Recalled by the token the camera gave, with no new preset made.
    QCOMPARE(sim1->onvif->handler().presetTokens(), QStringList {token});
    // The count is still the one from storing, so the second click did not store again.
    QCOMPARE(sim1->count(QStringLiteral("SetPreset")), 1);
}

void TstOnvifWindow::driveHeldOverASwitchIsStoppedOnItsCamera_data()
{
    // The actions receive the window as an argument because the rows are built before init() has
    // made the window they will work on.
    QTest::addColumn<Action>("press");
    QTest::addColumn<Action>("release");
    QTest::addColumn<bool>("zoom");
    // Which ways in and which axis: the pad's pan, the browser's pan, a controller's zoom.
    QTest::newRow("pad") << Action([](MainWindow* w) {
        QTest::mousePress(w->findChild<QPushButton*>(QStringLiteral("MoveLeft")), Qt::LeftButton);
    }) << Action([](MainWindow* w) {
        QTest::mouseRelease(w->findChild<QPushButton*>(QStringLiteral("MoveLeft")), Qt::LeftButton);
    }) << false;
    QTest::newRow("browser") << Action(
        [](MainWindow* w) { w->hub()->gate()->moveRight(CameraHub::Origin::Remote, 12); })
                             << Action([](MainWindow* w) { w->hub()->gate()->stopMoving(); }) << false;
    QTest::newRow("controller zoom") << Action(
        [](MainWindow* w) { w->hub()->gate()->zoomIn(CameraHub::Origin::Controller, 5); })
                                     << Action([](MainWindow* w) { w->hub()->gate()->stopZooming(); }) << true;
}

// Holds a drive on the ONVIF camera, switches to the other one and only then releases. The first
// camera must be stopped by the switch itself, and the late release must concern only the second.
void TstOnvifWindow::driveHeldOverASwitchIsStoppedOnItsCamera()
{
    QFETCH(Action, press);
    QFETCH(Action, release);
    QFETCH(bool, zoom);
    chooseOnvifCamera();
    const SimCameraState before = sim1->state();
    const auto moved = [&] {
        const SimCameraState now = sim1->state();
        // Watches only the axis that this row drives.
        return zoom ? now.zoom != before.zoom : now.panSigned() != before.panSigned();
    };
    press(win);
    QTRY_VERIFY_WITH_TIMEOUT(moved(), Patience);

    // The operator switches to the VISCA camera with the drive still held.
    QTest::mouseClick(button(win, "connectCam2"), Qt::LeftButton);
    // Nothing has been released yet, so this Stop can only come from the switch.
    QTRY_COMPARE_WITH_TIMEOUT(sim1->count(QStringLiteral("Stop")), 1, Patience);
    QTRY_VERIFY_WITH_TIMEOUT(win->isCameraConnected(), Patience);
    QCOMPARE(win->getCurrentCam(), camera(2));
    CameraWrapper* cam2 = camera(2);
    // The result is dropped on purpose. This takes away what the connection sent to camera 2, so
    // the next call returns only what the release caused.
    SimCommands::commandsUpToMarker(sim2.get(), cam2);

    // The late release reaches the camera now current, as a stop; nothing moves anywhere.
    const int handled = sim1->received().size();
    const SimCameraState stopped = sim1->state();
    release(win);
    // The pan and tilt stop carries the current speeds, so the expected packet is built from the
    // hub's settings and not from fixed numbers.
    const Packets expected = zoom
        ? Packets {ViscaCommands::stopZooming()}
        : Packets {ViscaCommands::stopMoving(hub()->settingsModel()->panSpeed(), hub()->settingsModel()->tiltSpeed())};
    QCOMPARE(SimCommands::commandsUpToMarker(sim2.get(), cam2), expected);
    QCOMPARE(sim1->drives().last(), QStringLiteral("Stop"));
    QCOMPARE(sim1->received().size(), handled);
    QCOMPARE(sim1->state().panSigned(), stopped.panSigned());
    QCOMPARE(sim1->state().zoom, stopped.zoom);
    // The simulator starts at 0 on both axes, so this shows that camera 2 has not moved.
    QCOMPARE(sim2->state().panSigned(), 0);
    QCOMPARE(sim2->state().zoom, 0);
}

void TstOnvifWindow::refusedPasswordIsToldAndShownOnItsLight()
{
    // The window made by init() has the right password, so it is removed and a new one is built
    // with a single entry. The simulator stays the same, and only the password in the entry is
    // wrong.
    fixture.reset();
    CameraEntry entry = onvifEntry(QStringLiteral("Foyer"), *sim1);
    entry.onvifPassword = QStringLiteral("not-the-password");
    fixture = std::make_unique<WindowFixture>(QList<CameraEntry> {entry});
    win = fixture->window();

    QTest::mouseClick(button(win, "connectCam1"), Qt::LeftButton);
    // The port in the message is the ONVIF one, as the login failed there.
    const QString told = QStringLiteral("Camera 1 'Foyer' (%1:%2) refused the user name or password — check them in "
                                        "Settings > Multi Cameras")
                             .arg(OnvifAddress)
                             .arg(sim1->onvif->port());
    QTRY_COMPARE_WITH_TIMEOUT(win->statusPane()->currentMessage(), told, Patience);
    QCOMPARE(win->notice()->text(), told);
    CameraSelectPane* pane = win->cameraPane();
    QCOMPARE(pane->light(1)->text(), CameraSelectPane::lightSymbol(CameraHub::CameraState::LoginRefused));
    QCOMPARE(pane->light(1)->toolTip(), QStringLiteral("Camera 1 'Foyer': User name or password refused"));
    QVERIFY(!win->isCameraConnected());
    // The refusal is told in the status bar, the notice and the light, without a message box that
    // someone would have to close.
    QCOMPARE(boxes.texts(), QStringList());
}

void TstOnvifWindow::refusedSnapshotAccountIsToldAndThePresetKept()
{
    // The camera guards its pictures with another password than its controls.
    sim1->camera.setSnapshotAccount(User, QStringLiteral("pictures-only"));
    // The path depends only on address and preset number, and the preset test stores a picture
    // under the same two. One left over would make the check for a missing file fail.
    QFile::remove(getDownloadImagePath(OnvifAddress, 2));
    chooseOnvifCamera();
    QTest::mouseClick(widget<QRadioButton>(win, QStringLiteral("presetMode")), Qt::LeftButton);
    {
        NameDialogAnswer answer(QStringLiteral("Pulpit"));
        button(win, "mem2")->click();
    }
    // The camera accepted the preset, so the ONVIF login works and only the picture is refused.
    QTRY_COMPARE_WITH_TIMEOUT(sim1->count(QStringLiteral("SetPreset")), 1, Patience);
    // Unlike the refused login, this message names the HTTP port, because that is where the
    // picture is requested.
    const QString told = QStringLiteral("Camera 1 'Balcony' (%1:%2) could not send the preset picture: refused the "
                                        "user name or password — check them in Settings > Multi Cameras; the preset "
                                        "itself is stored")
                             .arg(OnvifAddress)
                             .arg(sim1->camera.httpPort());
    QTRY_COMPARE_WITH_TIMEOUT(win->statusPane()->currentMessage(), told, Patience);
    QVERIFY(!QFile::exists(getDownloadImagePath(OnvifAddress, 2)));
    // The failed picture must not undo the preset: its token stays in the settings and it can
    // still be recalled.
    QVERIFY(!fixture->settings()->onvifPresetToken(OnvifAddress, 2).isEmpty());
    QCOMPARE(boxes.texts(), QStringList());
}

int main(int argc, char** argv)
{
    // Constructed before the application and the test object, and so destroyed after both.
    TestEnvironment env;
    QApplication app(argc, argv);
    TstOnvifWindow tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_onvifwindow.moc"
