/*
 * Clicks the preset buttons of a MainWindow and checks what the simulated cameras receive, what is
 * stored in the settings and what the buttons then show. The two simulators last for the whole
 * run, while init() builds settings, hub, cameras and window anew and cleanup() takes them down in
 * the reverse direction. A test selects a camera with connectAndFill(), which also empties the
 * simulators' logs, then clicks and compares the packets from commandsOf() with the expected VISCA
 * commands.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/presetcontroller.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/namedialoganswer.h"
#include "tools/camsim/camerasimulator.h"
#include "ui/mainwindow.h"
#include "ui/presetpane.h"

#include <QApplication>
#include <QCheckBox>
#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

using Packets = QList<QByteArray>;
using V = ViscaCommands;
constexpr int ConnectTimeout = SimulatedCameras::ConnectTimeout;

} // namespace

// The preset buttons of the window against simulated cameras on real sockets; every test builds
// its own window.
class TstPresetPane : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void setStoresWithTheGivenNameAndReturnsToRecall();
    void cancelledNameStillStoresUnderTheOldName();
    void setWithoutACameraKeepsRecalling();
    void namesFollowTheCurrentCamera();
    void snapshotOfAPlainPresetChangesNoButton();
    void failedSnapshotLeavesTheButtonUsable();

private:
    // Empties the logs only after the camera is selected and filled, so the traffic of connecting
    // does not turn up in the packets a test compares.
    void connectAndFill(int number);
    QPushButton* mem(int n) const { return win->findChild<QPushButton*>(QStringLiteral("mem%1").arg(n)); }
    template<typename T> T* child(const char* name) const { return win->findChild<T*>(QLatin1String(name)); }
    // cameras holds the wrappers in the order given to create() in init(): index 0 belongs to
    // sim1, index 1 to sim2. Tests that call this twice expect the second result to hold only the
    // newer packets, such as recallPreset(2) without the earlier setPreset(2).
    Packets commandsOf(CameraSimulator* sim)
    {
        return SimCommands::commandsUpToMarker(sim, cameras.at(sim == &sim1 ? 0 : 1));
    }

    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
    std::unique_ptr<MainWindow> win;
    CameraSimulator sim1;
    CameraSimulator sim2;
    // Raw pointers owned by the test: cleanup() deletes them once the hub is gone.
    QList<CameraWrapper*> cameras;
};

void TstPresetPane::initTestCase()
{
    // The simulators listen once for all tests, each on its own loopback address; init() makes new
    // cameras for them each time.
    QVERIFY(sim1.listen(QHostAddress(QStringLiteral("127.0.0.71")), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(QStringLiteral("127.0.0.72")), 0, 0));
}

void TstPresetPane::init()
{
    settings = std::make_unique<AppSettings>();
    // Emptied before the hub is built, so preset names from an earlier test are gone.
    settings->settings()->clear();
    hub = std::make_unique<CameraHub>(settings.get());
    cameras = SimulatedCameras::create({&sim1, &sim2}, hub.get());
    win = std::make_unique<MainWindow>(hub.get());
    win->show();
}

void TstPresetPane::cleanup()
{
    // The order matters: the window uses the hub, and the hub uses the cameras and the settings,
    // so each goes before what it points to.
    win.reset();
    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    settings.reset();
    // Undoes the error status that failedSnapshotLeavesTheButtonUsable() sets.
    sim1.setHttpStatus(200);
    // Waits until the old connections are closed. Only then are the logs cleared, so a late packet
    // cannot show up in the next test.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount() + sim2.connectionCount(), 0, ConnectTimeout);
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstPresetPane::connectAndFill(int number)
{
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), number));
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstPresetPane::setStoresWithTheGivenNameAndReturnsToRecall()
{
    connectAndFill(1);
    // Created before the store, so a snapshot that arrives early is still counted.
    QSignalSpy snapshot(hub->presets(), &PresetController::snapshotReady);
    QTest::mouseClick(child<QRadioButton>("presetMode"), Qt::LeftButton);
    QVERIFY(hub->presets()->isPresetModeActive());
    // Every preset button shows that a click now stores.
    for (int n = 1; n <= PresetPane::ButtonCount; ++n) {
        QVERIFY2(mem(n)->styleSheet().endsWith(PresetPane::SetModeMark), qPrintable(mem(n)->styleSheet()));
        QVERIFY(mem(n)->toolTip().startsWith(QStringLiteral("Set mode: a click stores")));
    }
    {
        // The answer has to be in place before the click, because the name dialog is shown and
        // answered while click() runs. The quotes in the name must reach both button and settings
        // unchanged.
        NameDialogAnswer answer(QStringLiteral("Altar \"wide\""), true);
        mem(2)->click();
        QCOMPARE(answer.shown, 1);
        QCOMPARE(answer.title, QStringLiteral("Camvela"));
        QCOMPARE(answer.label, QStringLiteral("Preset #2 Name:"));
        // A preset without a name is offered under its number.
        QCOMPARE(answer.initialText, QStringLiteral("2"));
    }
    QCOMPARE(mem(2)->text(), QStringLiteral("Altar \"wide\""));
    QCOMPARE(settings->getPresetName(cameras.at(0)->getCameraId(), 2), QStringLiteral("Altar \"wide\""));
    QVERIFY(child<QRadioButton>("recallMode")->isChecked());
    QVERIFY(!hub->presets()->isPresetModeActive());
    QCOMPARE(commandsOf(&sim1), Packets({V::setPreset(2)}));
    for (int n = 1; n <= PresetPane::ButtonCount; ++n) {
        QVERIFY(!mem(n)->styleSheet().contains(PresetPane::SetModeMark));
        QVERIFY(mem(n)->toolTip().isEmpty());
    }

    // The snapshot becomes the button's picture.
    QVERIFY(snapshot.count() > 0 || snapshot.wait(ConnectTimeout));
    const QString path = getDownloadImagePath(cameras.at(0)->getCameraId(), 2);
    QCOMPARE(mem(2)->styleSheet(),
             QStringLiteral("QPushButton{\n\theight : 40px;\n\timage : url('") + path + QStringLiteral("');\n}"));

    // One store per click of Set: the next click recalls.
    mem(2)->click();
    QCOMPARE(commandsOf(&sim1), Packets({V::recallPreset(2)}));
}

void TstPresetPane::cancelledNameStillStoresUnderTheOldName()
{
    connectAndFill(1);
    // Taken as a starting value, to be compared after the store.
    const int snapshotsBefore = sim1.httpRequests().size();
    QTest::mouseClick(child<QRadioButton>("presetMode"), Qt::LeftButton);
    {
        // The false makes the dialog end as cancelled. Its text must not appear anywhere, yet
        // preset 8 is still stored on the camera.
        NameDialogAnswer answer(QStringLiteral("ignored"), false);
        mem(8)->click();
        QCOMPARE(answer.shown, 1);
    }
    QCOMPARE(mem(8)->text(), QStringLiteral("8"));
    QCOMPARE(settings->getPresetName(cameras.at(0)->getCameraId(), 8), QStringLiteral("8"));
    QVERIFY(child<QRadioButton>("recallMode")->isChecked());
    // Preset 8 has no picture.
    QCOMPARE(commandsOf(&sim1), Packets({V::setPreset(8)}));
    QCOMPARE(sim1.httpRequests().size(), snapshotsBefore);
}

void TstPresetPane::setWithoutACameraKeepsRecalling()
{
    QTest::mouseClick(child<QRadioButton>("presetMode"), Qt::LeftButton);
    QVERIFY(child<QRadioButton>("presetMode")->isChecked());
    // The radio button and the controller differ here: Set is checked, but without a camera the
    // mode does not become active.
    QVERIFY(!hub->presets()->isPresetModeActive());
    // The buttons tell what a click does, and it does not store.
    QVERIFY(!mem(1)->styleSheet().contains(PresetPane::SetModeMark));
    // Nothing is connected, so this click must leave no trace: after connecting, the log holds the
    // second click's recall alone.
    mem(1)->click();

    connectAndFill(1);
    // Prepared only to count dialogs. A recall asks for no name, so shown has to stay 0.
    NameDialogAnswer answer(QStringLiteral("x"), true);
    mem(1)->click();
    QCOMPARE(answer.shown, 0);
    QCOMPARE(commandsOf(&sim1), Packets({V::recallPreset(1)}));
}

void TstPresetPane::namesFollowTheCurrentCamera()
{
    // Awkward text on purpose: a slash in one name and 300 non-ASCII characters in the other must
    // come back from the settings whole.
    const QString long300 = QString(300, QChar(0x00e9));
    settings->setPresetName(cameras.at(0)->getCameraId(), 1, QStringLiteral("Pulpit / left"));
    settings->setPresetName(cameras.at(0)->getCameraId(), 9, long300);
    connectAndFill(1);
    QCOMPARE(mem(1)->text(), QStringLiteral("Pulpit / left"));
    QCOMPARE(mem(9)->text(), long300);
    QCOMPARE(mem(5)->text(), QStringLiteral("5"));
    // The picture path is made from the camera's id and the preset number, so button 5 shows
    // another file for each camera.
    QVERIFY(mem(5)->styleSheet().contains(getDownloadImagePath(cameras.at(0)->getCameraId(), 5)));

    connectAndFill(2);
    // Names are kept per camera id: those given to the first camera must not appear for the
    // second, which falls back to plain numbers.
    QCOMPARE(mem(1)->text(), QStringLiteral("1"));
    QCOMPARE(mem(9)->text(), QStringLiteral("9"));
    QVERIFY(mem(5)->styleSheet().contains(getDownloadImagePath(cameras.at(1)->getCameraId(), 5)));
}

void TstPresetPane::snapshotOfAPlainPresetChangesNoButton()
{
    connectAndFill(1);
    const QString before = mem(7)->styleSheet();
    QSignalSpy snapshot(hub->presets(), &PresetController::snapshotReady);
    // Stores through the window directly, without Set mode or the name dialog. The snapshot is
    // still taken and reported with its preset number; button 7 takes the new name but keeps its
    // style.
    win->setPreset(7, QStringLiteral("Band"));
    QVERIFY(snapshot.wait(ConnectTimeout));
    QCOMPARE(snapshot.first(), QVariantList({7}));
    QCOMPARE(mem(7)->styleSheet(), before);
    QCOMPARE(mem(7)->text(), QStringLiteral("Band"));
    QVERIFY(child<QRadioButton>("recallMode")->isChecked());
}

void TstPresetPane::failedSnapshotLeavesTheButtonUsable()
{
    connectAndFill(1);
    // Set after connecting, so that the failing answer meets the snapshot request.
    sim1.setHttpStatus(500);
    QTest::mouseClick(child<QRadioButton>("presetMode"), Qt::LeftButton);
    {
        NameDialogAnswer answer(QStringLiteral("Lectern"), true);
        mem(3)->click();
    }
    QCOMPARE(commandsOf(&sim1), Packets({V::setPreset(3)}));
    // Waits until the snapshot has really been asked for; otherwise the checks below could run
    // before the failure.
    QTRY_VERIFY_WITH_TIMEOUT(sim1.httpRequests().filter(QStringLiteral("snapshot")).size() > 0, ConnectTimeout);
    QVERIFY(mem(3)->isEnabled());
    mem(3)->click();
    QCOMPARE(commandsOf(&sim1), Packets({V::recallPreset(3)}));
    QCOMPARE(mem(3)->text(), QStringLiteral("Lectern"));
}

// The simulators are members of tc, so they are built after the application object and destroyed
// before it.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstPresetPane tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_presetpane.moc"
