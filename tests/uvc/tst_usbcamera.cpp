/*
 * Runs USBCamera against a fake libusb and checks both of its ends: the requests that reach the
 * wire and the signals that come back out. For each test function and data row, init() builds a
 * new rig and a camera that is not yet connected, and cleanup() takes them down. A test usually
 * connects, creates a SignalCounter, acts, then compares the recorded wire and the emitted
 * signals. The point at which the counter is created matters, because it sees nothing that was
 * emitted earlier.
 */
#include "camera/uvc/usbcamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "uvctestrig.h"

#include <QtTest>

#include <functional>

using CameraOperation = std::function<void(USBCamera&)>;
// Lets the std::function travel through a QVariant, which is how addColumn() and QFETCH pass test
// data. It has to stand at global scope, ahead of the first use of the type as a column.
Q_DECLARE_METATYPE(CameraOperation)

namespace {
// Same order as the spies in SignalCounter: emitted() pairs name and spy by index. A signal added
// in one place but not the other gives wrong names or reads past this array.
const char* const kSignals[]
    = {"clientConnected",     "clientDisconnected", "clientError",        "clientFinishDownload",
       "clientStatusUpdated", "clientReadOneCycle", "clientFinishGetName"};

// Counts every signal a camera emits.
class SignalCounter
{
public:
    // Counting starts here. A counter created after connectCamera() leaves that clientConnected
    // out of its result.
    explicit SignalCounter(USBCamera* camera)
    {
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientConnected));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientDisconnected));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientError));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientFinishDownload));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientStatusUpdated));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientReadOneCycle));
        m_spies.emplace_back(new QSignalSpy(camera, &CameraWrapper::clientFinishGetName));
    }

    // "name count" for every signal emitted at least once.
    QStringList emitted() const
    {
        // Silent signals are left out, so "nothing was emitted" is simply an empty list. Entries
        // follow the order of kSignals, not the order of emission.
        QStringList list;
        for (size_t i = 0; i < m_spies.size(); ++i) {
            if (m_spies[i]->count() > 0)
                list << QStringLiteral("%1 %2").arg(QLatin1String(kSignals[i])).arg(m_spies[i]->count());
        }
        return list;
    }

    void clear()
    {
        for (auto& spy : m_spies)
            spy->clear();
    }

private:
    // QSignalSpy is a QObject and can be neither copied nor moved, so the vector holds pointers.
    std::vector<std::unique_ptr<QSignalSpy>> m_spies;
};
} // namespace

class TestUsbCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init();
    void cleanup();

    void operationBecomesTransportRequests_data();
    void operationBecomesTransportRequests();
    void unsupportedOperationsSendAndEmitNothing();
    void connectingUnknownNameEmitsNothing();
    void connectAndDisconnectAnnounceThemselves();
    void twelveTicksCompleteOnePollCycle();
    void isAUsbCameraNamedByProduct();

private:
    // Valid between init() and cleanup(); null outside them.
    USBCamera* camera() const { return m_camera.get(); }

    // Members are destroyed from the bottom up, so the camera goes before the rig whose registry
    // it uses.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<UvcTestRig> m_rig;
    std::unique_ptr<USBCamera> m_camera;
};

void TestUsbCamera::init()
{
    m_rig = std::make_unique<UvcTestRig>(QStringLiteral("libusb"));
    // The first argument is the camera's id, which must equal the product name of the rig's camera
    // for connecting to work. The second is the name shown to the user. The control gets a plain
    // pointer to the registry and does not keep it alive.
    m_camera
        = std::make_unique<USBCamera>(QStringLiteral("PTZ Cam"), QStringLiteral("Stage left"), QStringLiteral("USB"),
                                      std::make_unique<UVCCameraControl>(m_rig->registry.get()));
}

void TestUsbCamera::cleanup()
{
    // Camera first: its control still points at the registry that the rig owns.
    m_camera.reset();
    m_rig.reset();
}

void TestUsbCamera::operationBecomesTransportRequests_data()
{
    QTest::addColumn<CameraOperation>("operation");
    QTest::addColumn<QVector<WireRequest>>("expected");

    // Two pairs of direction and speed, pan first and tilt second. A direction of 01 goes one way,
    // ff (-1 as a signed byte) the other, and 00 stands still; 0a is speed 10. So 0000010a leaves
    // pan alone and tilts up at speed 10.
    const WireRequest up = setCur(0x01, 0x0E, QByteArray::fromHex("0000010a"));
    const WireRequest down = setCur(0x01, 0x0E, QByteArray::fromHex("0000ff0a"));
    const WireRequest left = setCur(0x01, 0x0E, QByteArray::fromHex("ff0a0000"));
    const WireRequest right = setCur(0x01, 0x0E, QByteArray::fromHex("010a0000"));

    // Speeds given by the caller are ignored: the requests carry fixed ones.
    QTest::newRow("moveTopOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::moveTopOnce(3, 17)); })
                                 << QVector<WireRequest> {up};
    QTest::newRow("moveBottomOnce") << CameraOperation([](USBCamera& c) {
        c.send(CameraCommand::moveBottomOnce(3, 17));
    }) << QVector<WireRequest> {down};
    QTest::newRow("moveLeftOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::moveLeftOnce(24, 1)); })
                                  << QVector<WireRequest> {left};
    QTest::newRow("moveRightOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::moveRightOnce(24, 1)); })
                                   << QVector<WireRequest> {right};
    // A diagonal goes out as two requests, the vertical one first. The vectors are compared in
    // order, so swapping them fails the row.
    QTest::newRow("angleUpLeft") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::angleUpLeft(5, 5)); })
                                 << QVector<WireRequest> {up, left};
    QTest::newRow("angleUpRight") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::angleUpRight(5, 5)); })
                                  << QVector<WireRequest> {up, right};
    QTest::newRow("angleDownLeft") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::angleDownLeft(5, 5)); })
                                   << QVector<WireRequest> {down, left};
    QTest::newRow("angleDownRight") << CameraOperation([](USBCamera& c) {
        c.send(CameraCommand::angleDownRight(5, 5));
    }) << QVector<WireRequest> {down, right};
    // Both directions are zero, which is what stops the movement; the speed byte of the tilt pair
    // stays at 0a.
    QTest::newRow("stopMoving") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::stopMoving(5, 5)); })
                                << QVector<WireRequest> {setCur(0x01, 0x0E, QByteArray::fromHex("0000000a"))};
    // Home is two requests, pan and tilt first and zoom second, each with an all-zero position.
    QTest::newRow("moveHome") << CameraOperation([](USBCamera& c) {
        c.send(CameraCommand::moveHome());
    }) << QVector<WireRequest> {setCur(0x01, 0x0D, QByteArray(8, '\0')), setCur(0x01, 0x0B, QByteArray(2, '\0'))};
    // The first byte is the direction and the last the speed. The caller asks for 7, yet the
    // request carries 3.
    QTest::newRow("zoomInOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::zoomInOnce(7)); })
                                << QVector<WireRequest> {setCur(0x01, 0x0C, QByteArray::fromHex("010003"))};
    QTest::newRow("zoomOutOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::zoomOutOnce(7)); })
                                 << QVector<WireRequest> {setCur(0x01, 0x0C, QByteArray::fromHex("ff0003"))};
    QTest::newRow("stopZooming") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::stopZooming()); })
                                 << QVector<WireRequest> {setCur(0x01, 0x0C, QByteArray::fromHex("000003"))};
    // Focus has just two bytes, direction and speed, and again the 7 is replaced by 3.
    QTest::newRow("focusInOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::focusInOnce(7)); })
                                 << QVector<WireRequest> {setCur(0x01, 0x07, QByteArray::fromHex("0103"))};
    QTest::newRow("focusOutOnce") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::focusOutOnce(7)); })
                                  << QVector<WireRequest> {setCur(0x01, 0x07, QByteArray::fromHex("ff03"))};
    QTest::newRow("stopFocusing") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::stopFocusing()); })
                                  << QVector<WireRequest> {setCur(0x01, 0x07, QByteArray::fromHex("0003"))};
    QTest::newRow("setPreset") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::setPreset(5)); })
                               << QVector<WireRequest> {setCur(0x14, 0x04, QByteArray::fromHex("05"))};
    // The preset number is sent as a single byte: 103 is 6 * 16 + 7, hence 67.
    QTest::newRow("recallPreset") << CameraOperation([](USBCamera& c) { c.send(CameraCommand::recallPreset(103)); })
                                  << QVector<WireRequest> {setCur(0x14, 0x05, QByteArray::fromHex("67"))};
}

void TestUsbCamera::operationBecomesTransportRequests()
{
    QFETCH(CameraOperation, operation);
    QFETCH(QVector<WireRequest>, expected);
    // Connecting comes before the counter so that clientConnected is not counted. The wire is not
    // cleared afterwards, so the comparison below also proves that connecting sends no request.
    camera()->connectCamera();
    QVERIFY(camera()->isConnected());
    SignalCounter signalCounter(camera());

    operation(*camera());
    QCOMPARE(m_rig->wire(), expected);
    QCOMPARE(signalCounter.emitted(), QStringList {});
}

void TestUsbCamera::unsupportedOperationsSendAndEmitNothing()
{
    camera()->connectCamera();
    SignalCounter signalCounter(camera());
    USBCamera& c = *camera();

    // Each call must be dropped without a trace: no request, no clientError, no lost connection.
    // The checks after the capability loop cover the whole batch at once.
    c.downloadImage(1);
    c.send(CameraCommand::autoFocusChange(true));
    c.send(CameraCommand::changeIris(3));
    c.send(CameraCommand::resetIris());
    c.send(CameraCommand::changeShutter(4));
    c.send(CameraCommand::resetShutter());
    c.send(CameraCommand::changeBrightness(5));
    c.send(CameraCommand::increaseBrightness());
    c.send(CameraCommand::reduceBrightness());
    c.send(CameraCommand::resetBrightness());
    c.send(CameraCommand::setAeMode(1));
    c.send(CameraCommand::setWbMode(2));
    c.send(CameraCommand::setLuminance(3));
    c.send(CameraCommand::setContrast(4));
    c.send(CameraCommand::setHue(5));
    c.send(CameraCommand::setOnePushTrigger());
    c.send(CameraCommand::osdMenuToggle());
    c.send(CameraCommand::osdMenuEnter());
    c.send(CameraCommand::osdMenuBack());
    c.send(CameraCommand::imageFlip(true));
    c.send(CameraCommand::imageMirror(true));
    c.send(CameraCommand::setCallPresetSpeed(2));
    c.send(CameraCommand::setUpRightLimit(1, 2));
    c.send(CameraCommand::setDownLeftLimit(3, 4));
    c.send(CameraCommand::setFocusLock(true));
    c.send(CameraCommand::clearLimits(true));
    c.send(CameraCommand::setMotionSync(true));
    c.send(CameraCommand::clearPreset(4));
    c.send(CameraCommand::setTallyLamp(true));
    // Nothing of these is offered for a USB camera either.
    for (int kind = 0; kind < CameraCommand::KindCount; ++kind) {
        using K = CameraCommand::Kind;
        // The complete list of kinds a USB camera offers. A new kind must be added here if the
        // camera supports it; otherwise the loop expects has() to be false for it.
        const bool supported = K(kind) == K::PanTilt || K(kind) == K::Home || K(kind) == K::Zoom || K(kind) == K::Focus
            || K(kind) == K::PresetSet || K(kind) == K::PresetRecall;
        QCOMPARE(c.capabilities().has(K(kind)), supported);
    }

    QVERIFY(m_rig->wire().isEmpty());
    QCOMPARE(signalCounter.emitted(), QStringList {});
    QVERIFY(c.isConnected());
}

void TestUsbCamera::connectingUnknownNameEmitsNothing()
{
    // Shares the registry with the regular camera and differs in its id, which matches no device
    // there.
    USBCamera stranger(QStringLiteral("Unknown Cam"), QStringLiteral("Stage right"), QStringLiteral("USB"),
                       std::make_unique<UVCCameraControl>(m_rig->registry.get()));
    SignalCounter signalCounter(&stranger);

    stranger.connectCamera();
    QVERIFY(!stranger.isConnected());
    stranger.send(CameraCommand::moveTopOnce(1, 1));
    // There was no connection to end, so no clientDisconnected may appear.
    stranger.disconnectCamera();
    QCOMPARE(signalCounter.emitted(), QStringList {});
    QVERIFY(m_rig->wire().isEmpty());
}

void TestUsbCamera::connectAndDisconnectAnnounceThemselves()
{
    SignalCounter signalCounter(camera());
    LogCapture log;

    camera()->connectCamera();
    QCOMPARE(signalCounter.emitted(), QStringList {QStringLiteral("clientConnected 1")});
    // Connecting again restarts the poll and announces it again.
    camera()->connectCamera();
    // The counter was not cleared, so 2 is the total of both calls. No clientDisconnected comes in
    // between.
    QCOMPARE(signalCounter.emitted(), QStringList {QStringLiteral("clientConnected 2")});
    signalCounter.clear();

    camera()->disconnectCamera();
    // The second call finds the camera already disconnected and stays silent, which keeps the
    // count at 1.
    camera()->disconnectCamera();
    QCOMPARE(signalCounter.emitted(), QStringList {QStringLiteral("clientDisconnected 1")});
    QVERIFY(!camera()->isConnected());
    // The command still reaches the control, which refuses it and logs the error checked below.
    camera()->send(CameraCommand::moveTopOnce(1, 1));
    QVERIFY(m_rig->wire().isEmpty());
    QVERIFY(log.contains(QStringLiteral("CameraControl Error: No interface to send request")));
    signalCounter.clear();

    // A connected camera whose device went away drops to disconnected when connecting fails.
    camera()->connectCamera();
    // Two steps are needed: the fake loses the device, then the registry is told to forget it. The
    // registry knows it as "libusb:" plus the handle in hexadecimal, so a handle of 26 would give
    // "libusb:1a".
    m_rig->usb->unplug(m_rig->camera);
    m_rig->registry->deviceRemoved(QStringLiteral("libusb:%1").arg(m_rig->camera, 0, 16));
    // Unlike the stranger above, this camera was connected before the failed attempt, so it has a
    // state to leave and announces that once.
    camera()->connectCamera();
    QCOMPARE(signalCounter.emitted(),
             (QStringList {QStringLiteral("clientConnected 1"), QStringLiteral("clientDisconnected 1")}));
    QVERIFY(!camera()->isConnected());
}

void TestUsbCamera::twelveTicksCompleteOnePollCycle()
{
    camera()->connectCamera();
    QSignalSpy cycles(camera(), &CameraWrapper::clientReadOneCycle);
    QSignalSpy status(camera(), &CameraWrapper::clientStatusUpdated);

    // One short of a full cycle: eleven ticks must not complete it, the twelfth does.
    for (int tick = 0; tick < 11; ++tick)
        camera()->onTimer();
    QCOMPARE(cycles.count(), 0);
    camera()->onTimer();
    QCOMPARE(cycles.count(), 1);
    // Calling loadCameraInfo() directly advances the cycle just as onTimer() does.
    for (int tick = 0; tick < 12; ++tick)
        camera()->loadCameraInfo();
    QCOMPARE(cycles.count(), 2);
    QCOMPARE(status.count(), 0);
    QVERIFY(m_rig->wire().isEmpty());

    // Reconnecting starts the cycle over.
    for (int tick = 0; tick < 5; ++tick)
        camera()->onTimer();
    // Without a reset, the 5 ticks above would count and the cycle would end on the 7th tick of
    // the next loop. The count staying at 2 after 11 ticks shows that it started from zero.
    camera()->connectCamera();
    for (int tick = 0; tick < 11; ++tick)
        camera()->onTimer();
    QCOMPARE(cycles.count(), 2);
    camera()->onTimer();
    QCOMPARE(cycles.count(), 3);
}

void TestUsbCamera::isAUsbCameraNamedByProduct()
{
    QCOMPARE(camera()->getType(), USB_CAMERA);
    // The id is the product name used for connecting, not the user's name for the camera.
    QCOMPARE(camera()->getCameraId(), QStringLiteral("PTZ Cam"));
    QCOMPARE(camera()->getCameraName(), QStringLiteral("Stage left"));
}

// Runs on QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestUsbCamera)
#include "tst_usbcamera.moc"
