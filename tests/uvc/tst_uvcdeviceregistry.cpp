/*
 * Checks which cameras UVCDeviceRegistry lists, under what names, and how the list follows devices
 * that come and go. A test fills a fake API, shares it with a backend, moves the backend into a
 * registry and reads the names through a UVCCameraControl. Because the test keeps its own
 * reference to the fake, it can change the devices later, and then calls rescan() or poll() on the
 * backend to have the change noticed. Tests of the V4L2 side are compiled on Linux only.
 */
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "uvctestrig.h"

#include <QtTest>

class TestUvcDeviceRegistry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void listsNothingOnThisMachine();
    void listsEachCameraOnceHoweverManyControls();
    void followsV4L2ArrivalAndRemoval();
    void followsLibusbHotplug();
    void rescansWhereLibusbHasNoHotplug();
    void productNameIsListedAsConnectableUtf8_data();
    void productNameIsListedAsConnectableUtf8();
    void listsAtMost256Names();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

void TestUvcDeviceRegistry::listsNothingOnThisMachine()
{
    // The process registry with this platform's backends: no camera can be attached here.
    LogCapture log;
    // Built without a registry argument, so it uses the shared one of the process instead of a
    // fake.
    UVCCameraControl control;
    auto buffers = std::make_unique<NameBuffers>();
    QCOMPARE(buffers->list(control), QList<QByteArray> {});
    QVERIFY(!control.connectDevice("PTZ Cam"));
    // Finding no camera, or not the one asked for, is a normal outcome and must not be logged as
    // an error.
    QVERIFY(!log.contains(QStringLiteral("Error")));
    QCOMPARE(UVCDeviceRegistry::instance(), UVCDeviceRegistry::instance());
}

void TestUvcDeviceRegistry::listsEachCameraOnceHoweverManyControls()
{
    std::vector<std::unique_ptr<UVCBackend>> backends;
#ifdef Q_OS_LINUX
    auto v4l2 = std::make_shared<FakeV4L2Api>();
    // Both nodes belong to one USB directory, so they must yield a single entry and not two.
    v4l2->addCamera(QStringLiteral("/sys/usb1/1-2"), 0x2e7e, 0x0877, "PTZ Cam", QStringLiteral("/dev/video0"),
                    QStringLiteral("/dev/video1"));
    // A node of another driver, and one of a camera that is not on USB.
    v4l2->addNode(QStringLiteral("/dev/video2"), {"vivid", true, QStringLiteral("/sys/platform/vivid"), "vivid"});
    // The right driver, but the empty USB directory rules it out.
    v4l2->addNode(QStringLiteral("/dev/video3"), {"uvcvideo", true, QString(), "Virtual"});
    backends.push_back(std::make_unique<V4L2UvcBackend>(v4l2));
#endif
    auto usb = std::make_shared<FakeLibusbApi>();
    // It has a HID interface and no video control, so it is not a camera.
    usb->plug({0x046d, 0xc31c, QStringLiteral("USB Keyboard"), {FakeLibusbApi::hid(0)}, false});
    // uvcvideo drives this one; the V4L2 side lists it.
    usb->plug({0x2e7e,
               0x0877,
               QStringLiteral("PTZ Cam"),
               {FakeLibusbApi::videoControl(0), FakeLibusbApi::videoStreaming(1)},
               true});
    usb->plug({0x1d6b,
               0x0104,
               QStringLiteral("Bare Cam"),
               {FakeLibusbApi::videoControl(0), FakeLibusbApi::videoStreaming(1)},
               false});
    // With true, the backend leaves out devices that a kernel driver holds. That avoids a second
    // "PTZ Cam" on Linux.
    backends.push_back(std::make_unique<LibusbUvcBackend>(usb, true));
    UVCDeviceRegistry registry(std::move(backends));

    UVCCameraControl first(&registry);
    UVCCameraControl second(&registry);
    UVCCameraControl third(&registry);
    auto buffers = std::make_unique<NameBuffers>();
#ifdef Q_OS_LINUX
    // Names come in the order of the backends, V4L2 before libusb.
    const QList<QByteArray> expected {"PTZ Cam", "Bare Cam"};
#else
    // Without the V4L2 backend nobody lists "PTZ Cam", as the libusb one still skips it.
    const QList<QByteArray> expected {"Bare Cam"};
#endif
    // The controls share one registry, so listing through one must neither use up nor double the
    // entries for the next.
    QCOMPARE(buffers->list(first), expected);
    QCOMPARE(buffers->list(second), expected);
    QCOMPARE(buffers->list(third), expected);
    QVERIFY(!first.connectDevice("USB Keyboard"));
    // Connecting works on a control other than the one that listed first, since the devices belong
    // to the registry.
    QVERIFY(third.connectDevice("Bare Cam"));
}

void TestUvcDeviceRegistry::followsV4L2ArrivalAndRemoval()
{
#ifdef Q_OS_LINUX
    auto v4l2 = std::make_shared<FakeV4L2Api>();
    v4l2->addCamera(QStringLiteral("/sys/usb1/1-2"), 0x2e7e, 0x0877, "First Cam", QStringLiteral("/dev/video0"),
                    QStringLiteral("/dev/video1"));
    std::vector<std::unique_ptr<UVCBackend>> backends;
    backends.push_back(std::make_unique<V4L2UvcBackend>(v4l2));
    // Taken before the move below empties the vector. Moving the unique_ptr leaves the backend
    // where it is, so the pointer stays good for as long as the registry lives.
    auto* backend = static_cast<V4L2UvcBackend*>(backends.front().get());
    UVCDeviceRegistry registry(std::move(backends));
    UVCCameraControl control(&registry);
    auto buffers = std::make_unique<NameBuffers>();

    // Added after the registry was built, so it is the rescan that has to find it.
    v4l2->addCamera(QStringLiteral("/sys/usb1/1-3"), 0x1111, 0x2222, "Second Cam", QStringLiteral("/dev/video2"),
                    QStringLiteral("/dev/video3"));
    QVERIFY(backend->rescan());
    QCOMPARE(buffers->list(control), (QList<QByteArray> {"First Cam", "Second Cam"}));

    // Takes away the first camera, so the list must shrink to the second and the old name must no
    // longer connect.
    v4l2->removeDevice(QStringLiteral("/sys/usb1/1-2"));
    QVERIFY(backend->rescan());
    QCOMPARE(buffers->list(control), QList<QByteArray> {"Second Cam"});
    QVERIFY(!control.connectDevice("First Cam"));
    QVERIFY(control.connectDevice("Second Cam"));
#else
    // Reports the test as skipped on other systems instead of as passed.
    QSKIP("uvcvideo is Linux only");
#endif
}

void TestUvcDeviceRegistry::followsLibusbHotplug()
{
    // Outlives the inner scope on purpose: its references can be counted once control, registry
    // and backend are gone.
    auto usb = std::make_shared<FakeLibusbApi>();
    {
        std::vector<std::unique_ptr<UVCBackend>> backends;
        backends.push_back(std::make_unique<LibusbUvcBackend>(usb, false));
        auto* backend = static_cast<LibusbUvcBackend*>(backends.front().get());
        UVCDeviceRegistry registry(std::move(backends));
        UVCCameraControl control(&registry);
        auto buffers = std::make_unique<NameBuffers>();
        QCOMPARE(buffers->list(control), QList<QByteArray> {});

        const auto camera
            = usb->plug({0x2e7e, 0x0877, QStringLiteral("PTZ Cam"), {FakeLibusbApi::videoControl(0)}, false});
        const auto mouse = usb->plug({0x046d, 0xc077, QStringLiteral("Mouse"), {FakeLibusbApi::hid(0)}, false});
        // Events wait in the queue until poll() handles them, as they would in libusb's own event
        // handling.
        usb->queueHotplug(camera, true);
        // The mouse arrives through the same path but has no video control interface, so its event
        // must not add a name.
        usb->queueHotplug(mouse, true);
        backend->poll();
        QCOMPARE(buffers->list(control), QList<QByteArray> {"PTZ Cam"});
        QVERIFY(control.connectDevice("PTZ Cam"));

        // The device is gone before its removal event is handled, so the backend has to cope
        // without being able to open it.
        usb->unplug(camera);
        usb->queueHotplug(camera, false);
        backend->poll();
        QCOMPARE(buffers->list(control), QList<QByteArray> {});
        // The control connected earlier holds on to a device that has left; its requests fail
        // instead of touching it.
        QVERIFY(!control.ptzUp());
        control.disconnectDevice();
    }
    // Every device reference taken was given back.
    QCOMPARE(usb->liveReferences(), 0);
}

void TestUvcDeviceRegistry::rescansWhereLibusbHasNoHotplug()
{
    auto usb = std::make_shared<FakeLibusbApi>();
    // Set before the backend is created, so that it finds no hotplug support from the start.
    usb->hotplug = false;
    std::vector<std::unique_ptr<UVCBackend>> backends;
    backends.push_back(std::make_unique<LibusbUvcBackend>(usb, false));
    auto* backend = static_cast<LibusbUvcBackend*>(backends.front().get());
    UVCDeviceRegistry registry(std::move(backends));
    UVCCameraControl control(&registry);
    auto buffers = std::make_unique<NameBuffers>();

    const auto camera = usb->plug({0x2e7e, 0x0877, QStringLiteral("PTZ Cam"), {FakeLibusbApi::videoControl(0)}, false});
    // No event was queued, so the camera can be found here only by going through the devices
    // again.
    backend->poll();
    QCOMPARE(buffers->list(control), QList<QByteArray> {"PTZ Cam"});
    usb->unplug(camera);
    backend->poll();
    QCOMPARE(buffers->list(control), QList<QByteArray> {});
}

void TestUvcDeviceRegistry::productNameIsListedAsConnectableUtf8_data()
{
    QTest::addColumn<QString>("backend");
    QTest::addColumn<QByteArray>("product"); // sysfs bytes for v4l2
    QTest::addColumn<QString>("usbProduct"); // string descriptor text for libusb
    // Names are cut to at most 255 bytes, and never inside a character. For two-byte characters
    // that leaves 127 * 2 = 254 of 300 bytes; for 126 three-byte ones 85 * 3 = 255 of 378.
    QTest::addColumn<int>("listedBytes");

    const QByteArray twoByteChars = QString(150, QChar(0x00E9)).toUtf8(); // 300 bytes
#ifdef Q_OS_LINUX
    // Each of the two invalid bytes becomes U+FFFD, three bytes in UTF-8: 3 + 2 * 3 + 1 = 10. The
    // literal is split because the A would otherwise be read as part of the hex escape.
    QTest::newRow("v4l2 invalid UTF-8") << QStringLiteral("v4l2")
                                        << QByteArray("Cam\xff\xfe"
                                                      "A")
                                        << QString() << 10;
    QTest::newRow("v4l2 cut inside a character") << QStringLiteral("v4l2") << twoByteChars << QString() << 254;
    // The length 8 keeps the bytes after the NUL in the array; the listed name ends before it, at
    // 3 bytes.
    QTest::newRow("v4l2 embedded NUL") << QStringLiteral("v4l2") << QByteArray("Cam\0junk", 8) << QString() << 3;
#endif
    // A string descriptor holds at most 126 UTF-16 units; three-byte characters make it longer in UTF-8.
    QTest::newRow("libusb longer than a buffer")
        << QStringLiteral("libusb") << QByteArray("Placeholder") << QString(126, QChar(0x20AC)) << 255;
    // A lone surrogate has no UTF-8 form and is replaced by a single byte: 4 + 1 = 5.
    QTest::newRow("libusb lone surrogate")
        << QStringLiteral("libusb") << QByteArray("Placeholder") << (QStringLiteral("Cam ") + QChar(0xD800)) << 5;
}

void TestUvcDeviceRegistry::productNameIsListedAsConnectableUtf8()
{
    QFETCH(QString, backend);
    QFETCH(QByteArray, product);
    QFETCH(QString, usbProduct);
    QFETCH(int, listedBytes);
    UvcTestRig rig(backend, product);
    // The libusb rows put their text straight into the fake device, replacing the placeholder
    // before the names are listed. This way it can hold UTF-16 that no UTF-8 bytes could express.
    if (rig.usb)
        rig.usb->devices[rig.camera].product = usbProduct;
    UVCCameraControl control(rig.registry.get());
    auto buffers = std::make_unique<NameBuffers>();

    const QList<QByteArray> names = buffers->list(control);
    QCOMPARE(names.size(), 1);
    const QByteArray listed = names.first();
    QCOMPARE(listed.size(), listedBytes);
    // Valid UTF-8 survives decoding and encoding unchanged. A character cut in half would come
    // back as U+FFFD and differ.
    QCOMPARE(QString::fromUtf8(listed).toUtf8(), listed);
    // The camera setup offers the listed name, and a USB camera connects with it as its id.
    QVERIFY(control.connectDevice(QString::fromUtf8(listed).toUtf8().constData()));
}

void TestUvcDeviceRegistry::listsAtMost256Names()
{
    auto usb = std::make_shared<FakeLibusbApi>();
    // Four more than the list can hold, with distinct names and product ids so that none can be
    // taken for another.
    for (int i = 0; i < 260; ++i)
        usb->plug({0x2e7e,
                   static_cast<quint16>(i),
                   QStringLiteral("Cam %1").arg(i),
                   {FakeLibusbApi::videoControl(0)},
                   false});
    std::vector<std::unique_ptr<UVCBackend>> backends;
    backends.push_back(std::make_unique<LibusbUvcBackend>(usb, false));
    UVCDeviceRegistry registry(std::move(backends));
    UVCCameraControl control(&registry);
    auto buffers = std::make_unique<NameBuffers>();

    const QList<QByteArray> names = buffers->list(control);
    QCOMPARE(names.size(), 256);
    QCOMPARE(names.first(), QByteArray("Cam 0"));
    // The first 256 are kept in the order they were plugged in, so "Cam 256" to "Cam 259" are the
    // ones left out.
    QCOMPARE(names.last(), QByteArray("Cam 255"));
}

QTEST_GUILESS_MAIN(TestUvcDeviceRegistry)
#include "tst_uvcdeviceregistry.moc"
