/*
 * Checks the requests UVCCameraControl puts on the wire and how it behaves when no device answers.
 * Most tests run once per backend name the rig reports: they build a rig, connect a control by
 * product name, act, and compare the recorded wire. Under libusb the payload arrives as the
 * control built it, while the v4l2 backend goes through kernel controls, which drop some speed
 * bytes, so the two can expect different bytes. The last test assembles its own libusb device to
 * place the video control interface somewhere other than first.
 */
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "uvctestrig.h"

#include <QtTest>

#include <functional>

using Operation = std::function<bool(UVCCameraControl&)>;
// Needed for the "operation" column, since test data is stored in QVariants.
Q_DECLARE_METATYPE(Operation)

class TestUvcCameraControl : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void operationSendsItsRequest_data();
    void operationSendsItsRequest();
    // Qt Test finds the data of a slot by the suffix _data. The tests that vary in nothing but the
    // backend share backendRows() this way.
    void homeSendsPanTiltThenZoomAndAlwaysSucceeds_data() { backendRows(); }
    void homeSendsPanTiltThenZoomAndAlwaysSucceeds();
    void manualFocusIsRefusedWhileAutoFocusIsOn_data() { backendRows(); }
    void manualFocusIsRefusedWhileAutoFocusIsOn();
    void requestWithoutConnectionFailsWithLog_data() { backendRows(); }
    void requestWithoutConnectionFailsWithLog();
    void connectingUnknownNameSendsNothing_data() { backendRows(); }
    void connectingUnknownNameSendsNothing();
    void vanishedDeviceFailsQuietly_data();
    void vanishedDeviceFailsQuietly();
    void readsExtensionUnitValue_data() { backendRows(); }
    void readsExtensionUnitValue();
    void libusbAddressesTheVideoControlInterface();

private:
    // Adds the "backend" column and one row per name, so a test that uses it must fetch "backend"
    // and no other column.
    static void backendRows()
    {
        QTest::addColumn<QString>("backend");
        for (const QString& backend : UvcTestRig::backendNames())
            QTest::newRow(qPrintable(backend)) << backend;
    }

    std::unique_ptr<TestEnvironment> m_env;
};

void TestUvcCameraControl::operationSendsItsRequest_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<int>("unit");
    QTest::addColumn<int>("selector");
    QTest::addColumn<QByteArray>("payload");
    // What uvcvideo puts on the wire for the V4L2 controls of a camera-terminal request. The
    // controls carry no speed with a stop and no focus speed at all, so those bytes are zero.
    QTest::addColumn<QByteArray>("v4l2Payload");

    // One operation with its expected request, before it is multiplied by the backends. The
    // payloads are hex text.
    struct Row
    {
        const char* name;
        Operation operation;
        int unit;
        int selector;
        const char* payload;
        // Null means that v4l2 sends the same bytes as payload.
        const char* v4l2Payload;
    };
    // Member function pointers and lambdas both fit Operation, which calls them with the control.
    // ptzSet(300) shows the narrowing to one byte: 300 is 0x12c, so 2c is sent.
    const Row rows[] = {
        {"ptzUp", &UVCCameraControl::ptzUp, 0x01, 0x0E, "0000010a", nullptr},
        {"ptzDown", &UVCCameraControl::ptzDown, 0x01, 0x0E, "0000ff0a", nullptr},
        {"ptzLeft", &UVCCameraControl::ptzLeft, 0x01, 0x0E, "ff0a0000", nullptr},
        {"ptzRight", &UVCCameraControl::ptzRight, 0x01, 0x0E, "010a0000", nullptr},
        {"ptzStopMoving", &UVCCameraControl::ptzStopMoving, 0x01, 0x0E, "0000000a", "00000000"},
        {"ptzZoomPlus", &UVCCameraControl::ptzZoomPlus, 0x01, 0x0C, "010003", nullptr},
        {"ptzZoomReduce", &UVCCameraControl::ptzZoomReduce, 0x01, 0x0C, "ff0003", nullptr},
        {"ptzStopZooming", &UVCCameraControl::ptzStopZooming, 0x01, 0x0C, "000003", "000000"},
        {"ptzFocusPlus", &UVCCameraControl::ptzFocusPlus, 0x01, 0x07, "0103", "0100"},
        {"ptzFocusReduce", &UVCCameraControl::ptzFocusReduce, 0x01, 0x07, "ff03", "ff00"},
        {"ptzStopFocusing", &UVCCameraControl::ptzStopFocusing, 0x01, 0x07, "0003", "0000"},
        {"ptzAutoFocus", &UVCCameraControl::ptzAutoFocus, 0x01, 0x08, "01", nullptr},
        {"ptzSet(7)", [](UVCCameraControl& c) { return c.ptzSet(7); }, 0x14, 0x04, "07", nullptr},
        {"ptzSet(300) keeps the low byte", [](UVCCameraControl& c) { return c.ptzSet(300); }, 0x14, 0x04, "2c",
         nullptr},
        {"ptzCall(3)", [](UVCCameraControl& c) { return c.ptzCall(3); }, 0x14, 0x05, "03", nullptr},
        {"osdUp", &UVCCameraControl::osdUp, 0x13, 0x01, "0000", nullptr},
        {"osdDown", &UVCCameraControl::osdDown, 0x13, 0x02, "0000", nullptr},
        {"osdLeft", &UVCCameraControl::osdLeft, 0x13, 0x03, "0000", nullptr},
        {"osdRight", &UVCCameraControl::osdRight, 0x13, 0x04, "0000", nullptr},
        {"osdOk", &UVCCameraControl::osdOk, 0x13, 0x05, "0000", nullptr},
        {"osdBack", &UVCCameraControl::osdBack, 0x13, 0x06, "0000", nullptr},
        {"osdOpenClose", &UVCCameraControl::osdOpenClose, 0x13, 0x07, "0000", nullptr},
    };
    // The 22 operations are repeated for each backend, with names such as "libusb ptzUp". The null
    // is resolved here, so the test itself can treat both payload columns alike.
    for (const QString& backend : UvcTestRig::backendNames()) {
        for (const Row& row : rows) {
            const QByteArray payload = QByteArray::fromHex(row.payload);
            QTest::addRow("%s %s", qPrintable(backend), row.name)
                << backend << row.operation << row.unit << row.selector << payload
                << (row.v4l2Payload ? QByteArray::fromHex(row.v4l2Payload) : payload);
        }
    }
}

void TestUvcCameraControl::operationSendsItsRequest()
{
    QFETCH(QString, backend);
    QFETCH(Operation, operation);
    QFETCH(int, unit);
    QFETCH(int, selector);
    QFETCH(QByteArray, payload);
    QFETCH(QByteArray, v4l2Payload);

    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    QVERIFY(control.connectDevice("PTZ Cam"));

    QVERIFY(operation(control));
    // For ptzStopMoving this picks 00000000 under v4l2 and 0000000a otherwise.
    const QByteArray expected = backend == QLatin1String("v4l2") ? v4l2Payload : payload;
    // The whole record is compared, so a request sent while connecting, or a second one from the
    // operation, would fail too.
    QCOMPARE(rig.wire(), QVector<WireRequest> {setCur(unit, selector, expected)});
    // Asked while the control is still connected: the device must not be left open between
    // requests.
    QVERIFY(rig.opensBalanced());
}

void TestUvcCameraControl::homeSendsPanTiltThenZoomAndAlwaysSucceeds()
{
    QFETCH(QString, backend);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    QVERIFY(control.connectDevice("PTZ Cam"));

    QVERIFY(control.ptzHome());
    // Pan and tilt come first, zoom second, and the comparison holds that order.
    const QVector<WireRequest> expected {setCur(0x01, 0x0D, QByteArray(8, '\0')),
                                         setCur(0x01, 0x0B, QByteArray(2, '\0'))};
    QCOMPARE(rig.wire(), expected);

    rig.failTransfers();
    // Proves that transfers really fail now. Otherwise the success of ptzHome() below would show
    // nothing.
    QVERIFY(!control.ptzUp());
    // The result of ptzHome() does not tell whether its requests arrived.
    QVERIFY(control.ptzHome());
}

void TestUvcCameraControl::manualFocusIsRefusedWhileAutoFocusIsOn()
{
    QFETCH(QString, backend);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    QVERIFY(control.connectDevice("PTZ Cam"));

    // ptzAutoFocus() is a toggle: this first call sends 01 and switches auto focus on, the next
    // one sends 00 and switches it off.
    QVERIFY(control.ptzAutoFocus());
    QCOMPARE(rig.wire(), QVector<WireRequest> {setCur(0x01, 0x08, QByteArray::fromHex("01"))});
    QVERIFY(control.focusAuto());
    rig.clearWire();

    // Refused by the control itself, before a request is made, which is why the wire stays empty.
    QVERIFY(!control.ptzFocusPlus());
    QVERIFY(!control.ptzFocusReduce());
    QVERIFY(rig.wire().isEmpty());
    // Stopping is still sent: a focus move may have been started before auto focus was on.
    QVERIFY(control.ptzStopFocusing());
    // Just the number is checked, as the stop payload differs between backends (0003 or 0000).
    QCOMPARE(rig.wire().size(), 1);
    rig.clearWire();

    QVERIFY(control.ptzAutoFocus());
    QCOMPARE(rig.wire(), QVector<WireRequest> {setCur(0x01, 0x08, QByteArray::fromHex("00"))});
    QVERIFY(!control.focusAuto());
    QVERIFY(control.ptzFocusPlus());
    // The 00 that switched auto focus off, then the focus move.
    QCOMPARE(rig.wire().size(), 2);
    // The selector sits in the high byte of wValue, so focus selector 0x07 reads 0x0700.
    QCOMPARE(rig.wire().last().wValue, quint16(0x0700));
}

void TestUvcCameraControl::requestWithoutConnectionFailsWithLog()
{
    QFETCH(QString, backend);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    LogCapture log;

    QVERIFY(!control.ptzUp());
    QVERIFY(!control.ptzCall(1));
    QVERIFY(log.contains(QStringLiteral("CameraControl Error: No interface to send request")));
    QVERIFY(rig.wire().isEmpty());

    // A control that was connected once must fail in the same way after disconnecting as one that
    // never was.
    QVERIFY(control.connectDevice("PTZ Cam"));
    control.disconnectDevice();
    QVERIFY(!control.isConnected());
    QVERIFY(!control.ptzDown());
    QVERIFY(rig.wire().isEmpty());
}

void TestUvcCameraControl::connectingUnknownNameSendsNothing()
{
    QFETCH(QString, backend);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());

    QVERIFY(!control.connectDevice("Other Cam"));
    // The beginning of "PTZ Cam" is not enough: the name has to match as a whole, and an empty
    // name matches nothing.
    QVERIFY(!control.connectDevice("PTZ"));
    QVERIFY(!control.connectDevice(""));
    QVERIFY(!control.isConnected());
    QVERIFY(!control.ptzUp());
    QVERIFY(rig.wire().isEmpty());
}

void TestUvcCameraControl::vanishedDeviceFailsQuietly_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<bool>("duringTransfer");
    QTest::addColumn<QString>("logged");
    // The two cases fail at different stages, and the logged text tells them apart. An unplugged
    // device cannot be opened; in the other case opening works and the request fails.
    for (const QString& backend : UvcTestRig::backendNames()) {
        QTest::addRow("%s unplugged", qPrintable(backend))
            << backend << false << QStringLiteral("CameraControl Error: Unable to open interface");
        QTest::addRow("%s gone during the transfer", qPrintable(backend))
            << backend << true << QStringLiteral("CameraControl Error: Control request failed");
    }
}

void TestUvcCameraControl::vanishedDeviceFailsQuietly()
{
    QFETCH(QString, backend);
    QFETCH(bool, duringTransfer);
    QFETCH(QString, logged);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    QVERIFY(control.connectDevice("PTZ Cam"));
    // Starts after connecting, so the expected line must come from the requests below.
    LogCapture log;

    if (duringTransfer)
        rig.failTransfers();
    else
        rig.unplug();
    // One request for the camera terminal and one for an extension unit, which v4l2 handles by
    // different routes.
    QVERIFY(!control.ptzLeft());
    QVERIFY(!control.ptzSet(2));
    QVERIFY(log.contains(logged));
    QVERIFY(rig.wire().isEmpty());
    // The failing path has to close what it opened as well.
    QVERIFY(rig.opensBalanced());
    // Still connected: nothing tells the camera the device went, so it just keeps failing.
    QVERIFY(control.isConnected());
}

void TestUvcCameraControl::readsExtensionUnitValue()
{
    QFETCH(QString, backend);
    UvcTestRig rig(backend);
    UVCCameraControl control(rig.registry.get());
    QVERIFY(control.connectDevice("PTZ Cam"));
    rig.setGetReply(QByteArray::fromHex("3412"));

    // The arguments are request, length, selector and unit. The reply is read with the low byte
    // first: 34 12 becomes 0x12 * 256 + 0x34 = 0x1234.
    QCOMPARE(control.getDataForWithLengthFromSelectorAt(0x81, 2, 0x01, 0x13), qint64(0x1234));
    // Selector 0x01 goes into the high byte of wValue and unit 0x13 into the high byte of wIndex,
    // whose low byte is the interface, here 0.
    const WireRequest get {0xA1, 0x81, 0x0100, 0x1300, 2, QByteArray::fromHex("3412")};
    QCOMPARE(rig.wire(), QVector<WireRequest> {get});

    rig.failTransfers();
    // A failed read returns 0, which a caller cannot tell from a real value of zero.
    QCOMPARE(control.getDataForWithLengthFromSelectorAt(0x81, 2, 0x01, 0x13), qint64(0));
}

void TestUvcCameraControl::libusbAddressesTheVideoControlInterface()
{
    auto usb = std::make_shared<FakeLibusbApi>();
    FakeLibusbApi::FakeDevice device;
    device.vendorId = 0x1234;
    device.productId = 0x5678;
    device.product = QStringLiteral("Combo Cam");
    // Video control is interface 2 here, behind a HID and a streaming interface, so code that
    // assumed interface 0 would address the wrong one.
    device.interfaces = {FakeLibusbApi::hid(0), FakeLibusbApi::videoStreaming(1), FakeLibusbApi::videoControl(2)};
    usb->plug(device);
    std::vector<std::unique_ptr<UVCBackend>> backends;
    backends.push_back(std::make_unique<LibusbUvcBackend>(usb, false));
    UVCDeviceRegistry registry(std::move(backends));
    UVCCameraControl control(&registry);
    QVERIFY(control.connectDevice("Combo Cam"));

    QVERIFY(control.ptzCall(9));
    // The last argument is the expected interface number; the other tests leave it out because
    // their camera has video control first.
    QCOMPARE(usb->wire, QVector<WireRequest> {setCur(0x14, 0x05, QByteArray::fromHex("09"), 2)});
}

QTEST_GUILESS_MAIN(TestUvcCameraControl)
#include "tst_uvccameracontrol.moc"
