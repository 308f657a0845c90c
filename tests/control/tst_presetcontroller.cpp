/*
 * Runs the preset controller end to end: each test gets a fresh hub and empty settings, while two
 * simulated cameras on loopback addresses stay up for the whole run. A typical test selects a
 * camera, writes preset values straight into the settings, recalls the preset and waits for
 * restoreFinished, whose arguments are the preset number and whether the chain ran to its end. It
 * then compares the commands the simulator received, in order. Expected values are derived from
 * what the settings model shows at that moment, because a restore step sends nothing when its
 * value is already shown.
 */
#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/presetcontroller.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

using Packets = QList<QByteArray>;
constexpr int ConnectTimeout = SimulatedCameras::ConnectTimeout;
// A whole chain takes 3.5 s.
constexpr int ChainTimeout = 15000;

// One preset's exposure values. The order of the fields matters, since the tests fill this type by
// position from brace lists.
struct Stored
{
    int aeMode, shutter, iris, bright, luminance, contrast, hue, wbMode;
};

} // namespace

Q_DECLARE_METATYPE(Stored)

// Storing and recalling presets through the control layer, against simulated cameras on real
// sockets; the restore chain runs on its own timers.
class TstPresetController : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void restoreFollowsTheAeModeRows_data();
    void restoreFollowsTheAeModeRows();
    void gatesLeaveOnlyTheRecall_data();
    void gatesLeaveOnlyTheRecall();
    void uncheckingTheBoxEndsARunningChain();
    void overlappingChainsBothFinish();
    void chainStopsWhenItsCameraIsNoLongerCurrent();
    void storingSavesNamesAndValuesPerCamera();
    void snapshotsOnlyForPicturePresets();
    void presetModeNeedsAConnection();
    void removeClearsNameAndValues();

private:
    // Makes camera 1 or 2 current and waits until its values are loaded; the tests that restore
    // need this, as they read the shown values first.
    void connectAndFill(int number);
    void store(int presetNum, const Stored& s);
    Stored differentFromShown(int aeMode) const;
    Packets commandsOf(CameraSimulator* sim);
    PresetController* presets() const { return hub->presets(); }

    // The hub holds a plain pointer to these settings, so it has to be destroyed before them.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
    // Both simulators outlive the single tests, so cleanup has to empty their packet records.
    CameraSimulator sim1;
    CameraSimulator sim2;
    // Owned by this class and deleted in cleanup. Entry 0 talks to sim1 and entry 1 to sim2, while
    // the hub counts cameras from 1.
    QList<CameraWrapper*> cameras;
};

void TstPresetController::initTestCase()
{
    // A separate loopback address for each simulator lets one host stand in for two cameras.
    QVERIFY(sim1.listen(QHostAddress(QStringLiteral("127.0.0.61")), 0, 0));
    QVERIFY(sim2.listen(QHostAddress(QStringLiteral("127.0.0.62")), 0, 0));
}

void TstPresetController::init()
{
    settings = std::make_unique<AppSettings>();
    // Values kept from an earlier test would otherwise show up as stored presets or names.
    settings->settings()->clear();
    hub = std::make_unique<CameraHub>(settings.get(), CameraTimings::fast());
    cameras = SimulatedCameras::create({&sim1, &sim2}, hub.get(), CameraTimings::fast());
    // Restoring exposure depends on this box, so the tests start with it on and those about the
    // unchecked state turn it off themselves.
    presets()->setStoreExposure(true);
}

void TstPresetController::cleanup()
{
    // The order counts: the hub uses both the cameras and the settings, so it goes first.
    hub.reset();
    qDeleteAll(cameras);
    cameras.clear();
    settings.reset();
    // The simulators are reused, so wait until they have seen the old links close. A late
    // disconnect or packet would otherwise leak into the next test. The records are emptied after
    // that, not before.
    QTRY_COMPARE_WITH_TIMEOUT(sim1.connectionCount() + sim2.connectionCount(), 0, ConnectTimeout);
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstPresetController::connectAndFill(int number)
{
    QVERIFY(SimulatedCameras::selectAndFill(hub.get(), number));
    // Drops what connecting and filling sent, so the lists compared later start with the test's
    // own commands.
    sim1.clearReceived();
    sim2.clearReceived();
}

void TstPresetController::store(int presetNum, const Stored& s)
{
    // Writes directly to the settings under the current camera's id, past the controller and
    // without sending anything. A camera must therefore be selected first.
    const QString id = hub->currentCamera()->getCameraId();
    settings->setPresetExposure(id, presetNum,
                                {s.aeMode, s.shutter, s.iris, s.bright, s.luminance, s.contrast, s.hue, s.wbMode});
}

// Values that all differ from what the controls show now, so each restore step has something to send.
Stored TstPresetController::differentFromShown(int aeMode) const
{
    const CameraHub::Exposure& e = hub->settingsModel()->exposure();
    // Returns the first candidate unless it is the shown value, then the second. With shutter 5 on
    // show the result is 6; with any other it is 5. The two candidates must differ for this to
    // hold.
    auto other = [](int shown, int a, int b) { return shown == a ? b : a; };
    // The AE mode is taken as given and may equal the shown one, so callers have to allow for a
    // missing AE command.
    return {aeMode,
            other(e.shutter, 5, 6),
            other(e.iris, 4, 3),
            other(e.bright, 9, 10),
            other(e.luminance, 2, 3),
            other(e.contrast, 11, 12),
            other(e.hue, 1, 13),
            other(e.wbMode, 2, 1)};
}

Packets TstPresetController::commandsOf(CameraSimulator* sim)
{
    // The camera passed along must belong to the simulator that is read, hence the lookup by
    // address of the object.
    return SimCommands::commandsUpToMarker(sim, cameras.at(sim == &sim1 ? 0 : 1));
}

void TstPresetController::restoreFollowsTheAeModeRows_data()
{
    // Which of shutter, iris and brightness a preset restores depends on its AE mode.
    QTest::addColumn<int>("aeMode");
    QTest::addColumn<bool>("shutter");
    QTest::addColumn<bool>("iris");
    QTest::addColumn<bool>("bright");
    QTest::newRow("Auto") << 0 << false << false << false;
    QTest::newRow("Manual") << 1 << true << true << false;
    QTest::newRow("SAE") << 2 << true << false << false;
    QTest::newRow("AAE") << 3 << false << true << false;
    QTest::newRow("Brightness") << 4 << false << false << true;
}

void TstPresetController::restoreFollowsTheAeModeRows()
{
    QFETCH(int, aeMode);
    QFETCH(bool, shutter);
    QFETCH(bool, iris);
    QFETCH(bool, bright);
    connectAndFill(1);
    // Read before the recall, because the restore changes the model and the old mode would be
    // lost.
    const int shownAe = hub->settingsModel()->exposure().aeMode;
    const Stored s = differentFromShown(aeMode);
    store(4, s);

    // The spy must exist before the recall, or it could miss the signal.
    QSignalSpy finished(presets(), &PresetController::restoreFinished);
    presets()->recallPreset(4);
    QVERIFY(finished.wait(ChainTimeout));
    QCOMPARE(finished.first(), QVariantList({4, true}));

    // The expected list is built in the chain's own order. Going from Auto to Manual, for example,
    // gives eight packets: the recall, the AE mode, shutter, iris, and the four picture values.
    // Staying in Auto gives five.
    Packets expected = {ViscaCommands::recallPreset(4)};
    if (aeMode != shownAe)
        expected << ViscaCommands::setAeMode(aeMode);
    if (shutter)
        expected << ViscaCommands::changeShutter(s.shutter);
    if (iris)
        expected << ViscaCommands::changeIris(s.iris);
    if (bright)
        expected << ViscaCommands::changeBrightness(s.bright);
    expected << ViscaCommands::setLuminance(s.luminance) << ViscaCommands::setContrast(s.contrast)
             << ViscaCommands::setHue(s.hue) << ViscaCommands::setWbMode(s.wbMode);
    QCOMPARE(commandsOf(&sim1), expected);
    // A restore also has to update what the controls show, not just the camera.
    QCOMPARE(hub->settingsModel()->exposure().luminance, s.luminance);
    QCOMPARE(hub->settingsModel()->exposure().wbMode, s.wbMode);
}

void TstPresetController::gatesLeaveOnlyTheRecall_data()
{
    QTest::addColumn<bool>("boxChecked");
    QTest::addColumn<bool>("storedEqualsShown");
    // Each row closes one gate alone: the first has values worth sending but the box off, the
    // second has the box on but nothing that differs.
    QTest::newRow("box unchecked") << false << false;
    QTest::newRow("values already shown") << true << true;
}

void TstPresetController::gatesLeaveOnlyTheRecall()
{
    QFETCH(bool, boxChecked);
    QFETCH(bool, storedEqualsShown);
    connectAndFill(1);
    const CameraHub::Exposure& e = hub->settingsModel()->exposure();
    const Stored shown = {e.aeMode, e.shutter, e.iris, e.bright, e.luminance, e.contrast, e.hue, e.wbMode};
    store(2, storedEqualsShown ? shown : differentFromShown(1));
    presets()->setStoreExposure(boxChecked);

    QSignalSpy finished(presets(), &PresetController::restoreFinished);
    presets()->recallPreset(2);
    // QSignalSpy::wait reacts only to a new signal. A recall that ends at once has already emitted
    // it, so the count is checked first.
    QVERIFY(finished.count() > 0 || finished.wait(ChainTimeout));
    // Equal values still count as a completed restore and report true; the unchecked box reports
    // false.
    QCOMPARE(finished.first(), QVariantList({2, boxChecked}));
    QCOMPARE(commandsOf(&sim1), Packets({ViscaCommands::recallPreset(2)}));
}

void TstPresetController::uncheckingTheBoxEndsARunningChain()
{
    connectAndFill(1);
    const Stored s = differentFromShown(1);
    store(3, s);
    // Records whether step 0 changed the model, which decides below if an AE command is expected.
    QSignalSpy exposure(hub.get()->settingsModel(), &CameraSettingsModel::exposureChanged);
    QSignalSpy finished(presets(), &PresetController::restoreFinished);
    presets()->recallPreset(3);
    // Step 0 ran at once; the box goes off before the next one.
    presets()->setStoreExposure(false);
    QVERIFY(finished.wait(ChainTimeout));
    QCOMPARE(finished.first(), QVariantList({3, false}));
    Packets expected = {ViscaCommands::recallPreset(3)};
    // The mode shown at the start may already have been 1. Then step 0 had nothing to send and the
    // recall stands alone.
    if (exposure.count() > 0)
        expected << ViscaCommands::setAeMode(1);
    QCOMPARE(commandsOf(&sim1), expected);
}

void TstPresetController::overlappingChainsBothFinish()
{
    connectAndFill(1);
    const Stored first = differentFromShown(1);
    Stored second = first;
    // Luminance becomes 6 or 7 against 2 or 3, and white balance 1 or 4 against 2 or 1, so the two
    // presets are certain to differ in both.
    second.luminance = first.luminance + 4;
    second.wbMode = first.wbMode == 1 ? 4 : 1;
    store(1, first);
    store(2, second);

    QSignalSpy finished(presets(), &PresetController::restoreFinished);
    presets()->recallPreset(1);
    presets()->recallPreset(2);
    // Two signals are needed, and a single wait would return after the first.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, ChainTimeout);
    QCOMPARE(finished.at(0), QVariantList({1, true}));
    QCOMPARE(finished.at(1), QVariantList({2, true}));
    // Each step of the later recall runs just after the same step of the earlier one.
    const Packets sent = commandsOf(&sim1);
    // Both recalls go out before the later steps. The rest is checked by selected packets, since
    // the presets share their other values and the second chain may find those already shown.
    QCOMPARE(sent.mid(0, 2), Packets({ViscaCommands::recallPreset(1), ViscaCommands::recallPreset(2)}));
    QVERIFY(sent.contains(ViscaCommands::setLuminance(first.luminance)));
    QCOMPARE(sent.last(), ViscaCommands::setWbMode(second.wbMode));
    QCOMPARE(hub->settingsModel()->exposure().luminance, second.luminance);
}

void TstPresetController::chainStopsWhenItsCameraIsNoLongerCurrent()
{
    connectAndFill(1);
    store(5, differentFromShown(1));
    QSignalSpy finished(presets(), &PresetController::restoreFinished);
    presets()->recallPreset(5);
    hub->selectCamera(2);
    QTRY_VERIFY_WITH_TIMEOUT(hub->isConnected(), ConnectTimeout);
    // The chain may have ended while the second camera was still connecting, so an earlier signal
    // counts too.
    QVERIFY(finished.count() > 0 || finished.wait(ChainTimeout));
    QCOMPARE(finished.first(), QVariantList({5, false}));
    // The second camera was never told anything of the first one's preset.
    QCOMPARE(commandsOf(&sim2), Packets());
}

void TstPresetController::storingSavesNamesAndValuesPerCamera()
{
    connectAndFill(1);
    const QString id1 = hub->currentCamera()->getCameraId();
    // Quotes, a slash, a non-ASCII letter and 300 further characters must come back unchanged,
    // even through the settings store.
    const QString odd = QStringLiteral("Pulpit \"left\" / Kanzel ü ") + QString(300, QLatin1Char('x'));
    QSignalSpy named(presets(), &PresetController::presetNameChanged);
    presets()->setPreset(7, odd);
    QCOMPARE(named.first(), QVariantList({7, odd}));
    QCOMPARE(commandsOf(&sim1), Packets({ViscaCommands::setPreset(7)}));
    QCOMPARE(presets()->presetName(7), odd);
    // With the box on, setPreset saves the shown exposure along with the name.
    QCOMPARE(settings->presetExposure(id1, 7).aeMode, hub->settingsModel()->exposure().aeMode);

    // With the box off, a store keeps the values stored before.
    store(6, differentFromShown(3));
    presets()->setStoreExposure(false);
    // This must change the name alone: AE mode 3, written just above, has to survive.
    presets()->savePresetSettings(6, QStringLiteral("Choir"));
    QCOMPARE(settings->presetExposure(id1, 6).aeMode, 3);
    QCOMPARE(settings->getPresetName(id1, 6), QStringLiteral("Choir"));

    // The other camera has its own names: never named shows the number.
    QSignalSpy reloaded(presets(), &PresetController::presetTitlesReloaded);
    connectAndFill(2);
    QVERIFY(reloaded.count() > 0);
    // The controller falls back to the number as a title when the settings hold no name for this
    // camera.
    QCOMPARE(presets()->presetName(7), QStringLiteral("7"));
    // Pending changes are written out first, so that the second AppSettings object reads the
    // stored name.
    settings->settings()->sync();
    AppSettings reread;
    QCOMPARE(reread.getPresetName(id1, 7), odd);
}

void TstPresetController::snapshotsOnlyForPicturePresets()
{
    connectAndFill(1);
    // Requests made while connecting may already be on the list, so the test compares the increase
    // instead of the total.
    const int snapshotsBefore = sim1.httpRequests().filter(QStringLiteral("snapshot")).size();
    QSignalSpy ready(presets(), &PresetController::snapshotReady);
    // Preset 8 goes first: if it also took a picture, the request count would rise by two instead
    // of one.
    QVERIFY(presets()->storeInCamera(8));
    QVERIFY(presets()->storeInCamera(2));
    QVERIFY(ready.wait(ConnectTimeout));
    QCOMPARE(ready.first(), QVariantList({2}));
    QCOMPARE(commandsOf(&sim1), Packets({ViscaCommands::setPreset(8), ViscaCommands::setPreset(2)}));
    QCOMPARE(sim1.httpRequests().filter(QStringLiteral("snapshot")).size(), snapshotsBefore + 1);
    QVERIFY(QFile::exists(presets()->snapshotPath(2)));
    QVERIFY(hub->didNewImgDownloaded());

    // The web API's store takes a picture whatever the number.
    QVERIFY(presets()->setPreset(9, QStringLiteral("Organ")));
    QVERIFY(ready.wait(ConnectTimeout));
    QCOMPARE(ready.last(), QVariantList({9}));
}

// No camera is selected in the first half, so each call must be refused without a signal. After
// connecting, the same mode switch works, and neither entering nor leaving it sends a command.
void TstPresetController::presetModeNeedsAConnection()
{
    QSignalSpy mode(presets(), &PresetController::presetModeChanged);
    presets()->setPresetModeActive(true);
    QVERIFY(!presets()->isPresetModeActive());
    QVERIFY(!presets()->storeInCamera(1));
    presets()->recallPreset(1);
    // Nothing stored is said so: the web API answers it as a failure.
    QVERIFY(!presets()->setPreset(1, QStringLiteral("x")));
    QCOMPARE(mode.count(), 0);

    connectAndFill(1);
    presets()->setPresetModeActive(true);
    QVERIFY(presets()->isPresetModeActive());
    presets()->returnRecallMode();
    QVERIFY(!presets()->isPresetModeActive());
    QCOMPARE(commandsOf(&sim1), Packets());
}

void TstPresetController::removeClearsNameAndValues()
{
    connectAndFill(1);
    const QString id = hub->currentCamera()->getCameraId();
    store(1, differentFromShown(4));
    settings->setPresetName(id, 1, QStringLiteral("Stage"));
    presets()->removePresetSettings(1);
    // The settings return an empty name here; the number as a fallback title comes from the
    // controller, not from the settings.
    QCOMPARE(settings->getPresetName(id, 1), QString());
    // Removed values read like a default-constructed PresetExposure, just as if none had been
    // stored.
    QCOMPARE(settings->presetExposure(id, 1), PresetExposure {});
}

int main(int argc, char** argv)
{
    // Built before the application object and destroyed after it, so it is in place for the whole
    // run. The application itself supplies the event loop that sockets and timers need.
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    TstPresetController tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_presetcontroller.moc"
