/*
 * Checks the camera roster and its hub against three simulated cameras on loopback addresses. The
 * simulators listen for the whole run, while init() builds new settings, a new hub and a new
 * roster for each test and stores two simulators as the first two slots. A typical test edits the
 * stored entries, calls rebuild(), and then compares camera pointers, hub state and the commands a
 * simulator received. cleanup() takes everything down and waits for the links to close, so that
 * one test's traffic does not reach the next.
 */
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "tests/support/freeport.h"
#include "tests/support/simcommands.h"
#include "tests/support/testenvironment.h"
#include "tests/uvc/uvctestrig.h"
#include "tools/camsim/camerasimulator.h"

#include <QPointer>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
constexpr int Timeout = 10000;
const QString FirstAddress = QStringLiteral("127.0.0.71");
const QString SecondAddress = QStringLiteral("127.0.0.72");
const QString ThirdAddress = QStringLiteral("127.0.0.73");

// The simulators listen on ports picked by the system, so the entry has to take both ports from
// the running simulator. The address serves as id and as device name.
CameraEntry simEntry(const CameraSimulator& sim, const QString& name)
{
    const QString id = sim.address().toString();
    return CameraEntry {IP_CAMERA, id, name, id, sim.viscaPort(), sim.httpPort()};
}

// Matches a VISCA pan/tilt stop: four fixed bytes, two speed bytes, then 03 03 and the terminator
// ff, nine in all. The speed bytes are left open, because a stop may carry any speed.
bool isPanTiltStop(const QByteArray& p)
{
    return p.size() == 9 && p.startsWith(QByteArray::fromHex("81010601")) && p.endsWith(QByteArray::fromHex("0303ff"));
}
} // namespace

using EntryEdit = std::function<void(CameraEntry&, const CameraSimulator& other)>;
// Lets a data row carry a function, so each row states its own change to the stored entry.
Q_DECLARE_METATYPE(EntryEdit)

// The roster against simulated cameras, with short timings: what a rebuild keeps and retires, how a
// retired camera is stopped, and that the wiring reaches the control layer and the error hook.
class TstCameraRoster : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void rebuildKeepsWhatIsReachedTheSameWay_data();
    void rebuildKeepsWhatIsReachedTheSameWay();
    void replacedLiveCameraIsStoppedBeforeItsLinkCloses();
    void wiringReachesTheHubAndTheErrorHookOnce();
    void usbNamesComeFromTheFactory();
    void destructionDeletesEveryCameraWithoutWaiting();

private:
    void store(const QList<CameraEntry>& entries) { m_settings->saveCameraEntries(entries); }

    CameraSimulator m_first;
    CameraSimulator m_second;
    CameraSimulator m_third;
    // The hub and the roster get plain pointers to the settings, and the roster gets one to the
    // hub. The settings therefore have to be made first and released last.
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CameraHub> m_hub;
    std::unique_ptr<CameraRoster> m_roster;
};

void TstCameraRoster::initTestCase()
{
    // Port 0 asks the system for free ports, which simEntry() reads back later.
    QVERIFY(m_first.listen(QHostAddress(FirstAddress), 0, 0));
    QVERIFY(m_second.listen(QHostAddress(SecondAddress), 0, 0));
    QVERIFY(m_third.listen(QHostAddress(ThirdAddress), 0, 0));
}

void TstCameraRoster::init()
{
    m_settings = std::make_unique<AppSettings>();
    // Stored values outlive the settings object, so they are cleared to keep an earlier test's
    // list and switches out of this one.
    m_settings->settings()->clear();
    // With watching on, cameras would be tried without being selected, and the connection counts
    // below would no longer show what a selection did.
    m_settings->setWatchAllCameras(false);
    m_hub = std::make_unique<CameraHub>(m_settings.get(), CameraTimings::fast());
    m_roster = std::make_unique<CameraRoster>(m_settings.get(), m_hub.get(), CameraTimings::fast());
    store({simEntry(m_first, QStringLiteral("Pulpit")), simEntry(m_second, QStringLiteral("Choir"))});
    m_roster->load();
}

void TstCameraRoster::cleanup()
{
    // The hub works with cameras that the roster deletes, so it goes while they still exist.
    m_hub.reset();
    m_roster.reset();
    m_settings.reset();
    // Wait first, clear second. Commands that arrive while a link is closing would otherwise stay
    // in the record and be found by the next test.
    QTRY_COMPARE_WITH_TIMEOUT(m_first.connectionCount() + m_second.connectionCount() + m_third.connectionCount(), 0,
                              Timeout);
    m_first.clearReceived();
    m_second.clearReceived();
    m_third.clearReceived();
}

void TstCameraRoster::rebuildKeepsWhatIsReachedTheSameWay_data()
{
    QTest::addColumn<EntryEdit>("edit");
    // "kept" says whether slot 1 still holds the same object, "changed" whether the rebuilt signal
    // is sent. They are separate because a rename keeps the camera and its link but still has to
    // be announced.
    QTest::addColumn<bool>("kept");
    QTest::addColumn<bool>("changed");

    QTest::newRow("nothing") << EntryEdit([](CameraEntry&, const CameraSimulator&) {}) << true << false;
    QTest::newRow("renamed") << EntryEdit([](CameraEntry& e, const CameraSimulator&) { e.cameraName = "Altar"; })
                             << true << true;
    QTest::newRow("other address") << EntryEdit([](CameraEntry& e, const CameraSimulator& other) {
        // Takes address and ports from the other simulator but leaves the name, so only the way
        // the camera is reached differs.
        e = simEntry(other, e.cameraName);
    }) << false << true;
    QTest::newRow("other VISCA port") << EntryEdit([](CameraEntry& e, const CameraSimulator&) {
        e.viscaPort = quint16(e.viscaPort + 1);
    }) << false << true;
    QTest::newRow("other transport") << EntryEdit([](CameraEntry& e, const CameraSimulator&) {
        e.viscaTransport = ViscaTransportKind::Udp;
    }) << false << true;
}

void TstCameraRoster::rebuildKeepsWhatIsReachedTheSameWay()
{
    QFETCH(EntryEdit, edit);
    QFETCH(bool, kept);
    QFETCH(bool, changed);

    const QList<CameraWrapper*> before = m_roster->cameras();
    QCOMPARE(before.size(), 8);
    // The hub must hold the same objects in the same order as the roster, before the rebuild and
    // after it.
    QCOMPARE(m_hub->cameras(), before);
    QPointer<CameraWrapper> first = before.at(0);
    QList<CameraEntry> entries = m_settings->getCameraEntries();
    edit(entries[0], m_third);
    store(entries);
    // Created after load(), so only the signal of the rebuild is counted.
    QSignalSpy rebuilt(m_roster.get(), &CameraRoster::rebuilt);
    m_roster->rebuild();

    QCOMPARE(rebuilt.count(), changed ? 1 : 0);
    const QList<CameraWrapper*> after = m_roster->cameras();
    // Slots 2 to 8 were not edited, so they must still be the very same objects and not equal
    // copies.
    QCOMPARE(after.mid(1), before.mid(1));
    // Compares addresses only. A replaced camera is still allocated at this point, so its
    // successor cannot have been given the same address by chance.
    QCOMPARE(after.at(0) == before.at(0), kept);
    QCOMPARE(after.at(0)->getCameraName(), entries.at(0).cameraName);
    QCOMPARE(after.at(0)->getType(), entries.at(0).type);
    QCOMPARE(m_hub->cameras(), after);
    // A replaced camera is gone once control returns to the loop.
    if (!kept)
        QTRY_VERIFY(!first);
}

void TstCameraRoster::replacedLiveCameraIsStoppedBeforeItsLinkCloses()
{
    m_hub->selectCamera(1);
    // Waits until the camera is connected and its state is filled. Clearing the record only after
    // that keeps the commands of the start-up out of it.
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_hub->fillState(), CameraHub::FillState::Normal, Timeout);
    QPointer<CameraWrapper> old = m_roster->cameras().at(0);
    m_first.clearReceived();

    QList<CameraEntry> entries = m_settings->getCameraEntries();
    entries[0] = simEntry(m_third, QStringLiteral("Pulpit"));
    store(entries);
    m_roster->rebuild();
    // Already true when rebuild() returns: the hub lets go of the replaced camera at once and does
    // not move on to its successor.
    QCOMPARE(m_hub->currentCamera(), nullptr);

    // Closed and deleted after the stops had their reply time: they reached the camera over the
    // link, so they went out before it closed.
    QTRY_VERIFY_WITH_TIMEOUT(!old, Timeout);
    QTRY_COMPARE_WITH_TIMEOUT(m_first.connectionCount(), 0, Timeout);
    // The record was cleared just before the rebuild, so a stop found here was sent after that
    // point.
    const QList<QByteArray> commands = SimCommands::commandsOf(m_first);
    QVERIFY2(std::any_of(commands.begin(), commands.end(), isPanTiltStop),
             qPrintable(QString::number(commands.size())));
    // VISCA zoom stop, followed by focus stop. Neither has a variable part, so the whole command
    // is compared.
    QVERIFY(commands.contains(QByteArray::fromHex("8101040700ff")));
    QVERIFY(commands.contains(QByteArray::fromHex("8101040800ff")));
    // Replacing a selected camera does not connect the new one. That takes a new selection.
    QCOMPARE(m_third.connectionCount(), 0);
}

void TstCameraRoster::wiringReachesTheHubAndTheErrorHookOnce()
{
    // One failure is one report: the refused camera is not tried again.
    m_settings->setAutoReconnect(false);
    // Ten stored cameras: all are made, the first eight are wired.
    QList<CameraEntry> entries {simEntry(m_first, QStringLiteral("Pulpit"))};
    // A port nobody listens on, so the connection is refused and the failure comes without a long
    // wait.
    const quint16 refused = freePort(QHostAddress(ThirdAddress));
    QVERIFY(refused != 0);
    entries << CameraEntry {IP_CAMERA, ThirdAddress, QStringLiteral("Gone"), ThirdAddress, refused, refused};
    // One simulator, one refused camera and eight placeholders make ten entries.
    for (int slot = 3; slot <= 10; ++slot)
        entries << AppSettings::placeholderEntry(slot);
    store(entries);
    m_roster->load();
    QCOMPARE(m_roster->cameras().size(), 10);

    QList<std::pair<CameraWrapper*, CameraError::Kind>> failures;
    // Set after load() has wired the cameras, yet it must receive their failures. The list records
    // the camera as well as the kind of each one.
    m_roster->setErrorHook([&failures](CameraWrapper* camera, const CameraError& error) {
        failures.append({camera, error.kind});
    });
    // Asked again, as after a list handed to the control layer once more: nothing is wired twice.
    m_roster->wire();

    m_hub->selectCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), Timeout);
    m_hub->selectCamera(2);
    // If wire() had connected the signals a second time, this one failure would be counted twice.
    QTRY_COMPARE_WITH_TIMEOUT(failures.size(), 1, Timeout);
    QCOMPARE(failures.first().first, m_roster->cameras().at(1));
    QCOMPARE(failures.first().second, CameraError::Kind::Link);

    // Index 8 is the ninth camera, just beyond the eight that are wired. Its failure must not
    // reach the hook, so the count stays at 1.
    emit m_roster->cameras().at(8)->clientFailed(CameraError {CameraError::Kind::Link, QStringLiteral("ninth")});
    QCOMPARE(failures.size(), 1);

    // A camera a rebuild brings in is wired like the rest.
    entries[1] = simEntry(m_second, QStringLiteral("Choir"));
    store(entries);
    m_roster->rebuild();
    // Slot 2 now holds a new object made by the rebuild. Connecting shows it is wired to the hub,
    // and the failure sent below shows the same for the hook, raising the count from 1 to 2.
    m_hub->selectCamera(2);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), Timeout);
    QCOMPARE(m_hub->currentCamera(), m_roster->cameras().at(1));
    emit m_roster->cameras().at(1)->clientFailed(CameraError {CameraError::Kind::Snapshot, QStringLiteral("jpeg")});
    QCOMPARE(failures.size(), 2);
    QCOMPARE(failures.last().second, CameraError::Kind::Snapshot);
}

void TstCameraRoster::usbNamesComeFromTheFactory()
{
    UvcTestRig usb(QStringLiteral("libusb"), "Desk PTZ");
    CameraFactory factory(usb.registry.get());
    m_roster->setFactory(&factory);
    QCOMPARE(m_roster->usbDeviceNames(), QStringList {QStringLiteral("Desk PTZ")});
    // The factory in use also makes the cameras.
    QCOMPARE(m_roster->factory(), &factory);
    // The factory lives on this function's stack while the roster lives until cleanup(), so it has
    // to be taken out before the function ends.
    m_roster->setFactory(nullptr);
    QVERIFY(m_roster->factory() != &factory);
}

void TstCameraRoster::destructionDeletesEveryCameraWithoutWaiting()
{
    m_hub->selectCamera(1);
    QTRY_VERIFY_WITH_TIMEOUT(m_hub->isConnected(), Timeout);
    // One camera of each sort: slot 1 is connected and gets replaced, slot 2 stays in the list.
    QPointer<CameraWrapper> retiring = m_roster->cameras().at(0);
    QPointer<CameraWrapper> kept = m_roster->cameras().at(1);
    QList<CameraEntry> entries = m_settings->getCameraEntries();
    entries[0] = simEntry(m_third, QStringLiteral("Pulpit"));
    store(entries);
    m_roster->rebuild();
    // A connected camera that was replaced lives on for its stops, so the roster is destroyed here
    // while one is still on its way out.
    QVERIFY(retiring);

    // An event loop run inside the destructor would deliver this.
    bool delivered = false;
    // Declared after the flag and so destroyed before it. The queued call is dropped together with
    // the probe and cannot write to the flag later.
    QObject probe;
    QMetaObject::invokeMethod(
        &probe, [&delivered] { delivered = true; }, Qt::QueuedConnection);
    // No event loop runs between posting the call and the checks, except one started by these
    // destructors. That is why an undelivered call shows that they did not wait.
    m_hub.reset();
    m_roster.reset();
    QVERIFY(!retiring);
    QVERIFY(!kept);
    QVERIFY(!delivered);
}

// A QCoreApplication is enough here, since nothing opens a window. It has to exist before the
// simulators start to listen, as their sockets need its event loop.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QCoreApplication app(argc, argv);
    TstCameraRoster tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cameraroster.moc"
