/*
 * Checks the parts of the camera layer that need no connected device: what a newly built camera
 * reports, which commands a network and a USB camera accept, and the helpers that turn positions
 * into degrees, hex text into numbers, and camera ids into picture paths and addresses. The
 * conversion and URL tests are table driven: a `_data` slot fills the rows and the slot it is
 * named after runs once for each row. The picture tests depend on the downloads folder lying
 * inside the home that `m_env` sets up, and one of them creates and removes files there.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/camerawrapper.h"
#include "camera/uvc/usbcamera.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscaangles.h"
#include "tests/support/recordingcamera.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>

using AngleFn = std::function<int(int)>;
// Test columns travel as QVariant, so the function type must be a registered metatype before
// `addColumn` and `QFETCH` can carry it.
Q_DECLARE_METATYPE(AngleFn)

class TestCameraWrapper : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs this slot first and skips the tests when it fails, so no path is built on an
    // environment that was not set up.
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void newCameraReportsItsConfiguration();
    void capabilitiesSayWhatACameraDoes();
    void angleConversions_data();
    void angleConversions();
    void hexTextToValue_data();
    void hexTextToValue();
    void presetPictureKeepsIdUnchanged();
    void previewPictureReplacesSpaces();
    void cameraUrl_data();
    void cameraUrl();
    void presetPictureFallsBackToTheEarlierName();

private:
    // A member, so it exists before the first slot runs and lasts until after the last one.
    TestEnvironment m_env;
};

void TestCameraWrapper::newCameraReportsItsConfiguration()
{
    // Nothing is connected here, so what is read back comes from the constructor. The first
    // argument, the address, serves as the camera id too.
    IPCamera camera(QStringLiteral("192.168.1.88"), QStringLiteral("Stage"), QStringLiteral("PTZ-1"));
    QCOMPARE(camera.getType(), IP_CAMERA);
    QCOMPARE(camera.getCameraId(), QStringLiteral("192.168.1.88"));
    QCOMPARE(camera.getCameraName(), QStringLiteral("Stage"));
    QCOMPARE(camera.getDeviceName(), QStringLiteral("PTZ-1"));
    QCOMPARE(camera.getSerialNumber(), QStringLiteral("xx00000000"));
    // Nothing reported yet: every field unknown, and not answering.
    QVERIFY(camera.status() == CameraStatus {});
    QVERIFY(!camera.isResponding());
    QCOMPARE(camera.getAwaitedType(), DIRECT_COMMAND);
    QCOMPARE(camera.getInfoStep(), 0);

    // Built without arguments, a camera counts as a network camera with an empty id and the
    // placeholder serial number.
    RecordingCamera plain;
    QCOMPARE(plain.getType(), IP_CAMERA);
    QVERIFY(plain.getCameraId().isEmpty());
    QCOMPARE(plain.getSerialNumber(), QStringLiteral("xx00000000"));

    RecordingCamera usb(QStringLiteral("UVC Cam"), QStringLiteral("Desk"), USB_CAMERA);
    QCOMPARE(usb.getType(), USB_CAMERA);
    // Pins the number behind the enumerator: putting another type ahead of it would fail here.
    QCOMPARE(int(USB_CAMERA), 1);
}

void TestCameraWrapper::capabilitiesSayWhatACameraDoes()
{
    using K = CameraCommand::Kind;
    const CameraCapabilities ip = IPCamera(QStringLiteral("127.0.0.2"), QString(), QString()).capabilities();
    // Walks the kinds by number from 0 to `KindCount` - 1, so a kind added before `KindCount` is
    // demanded of the network camera without touching this test. The message names the number of
    // the kind that failed.
    for (int kind = 0; kind < CameraCommand::KindCount; ++kind)
        QVERIFY2(ip.has(K(kind)), qPrintable(QString::number(kind)));
    QVERIFY(ip.snapshots && ip.status);

    // USB: moves, zoom, focus and presets at its own speeds; nothing of exposure, menu or limits.
    const CameraCapabilities usb
        = USBCamera(QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")).capabilities();
    for (K kind : {K::PanTilt, K::Home, K::Zoom, K::Focus, K::PresetSet, K::PresetRecall})
        QVERIFY(usb.has(kind));
    // Both USB lists are written by hand, so a new kind is checked for USB cameras only once it is
    // added to one of them.
    for (K kind : {K::AeMode, K::Shutter, K::Iris, K::WbMode, K::Luminance, K::MenuToggle, K::LimitUpRight,
                   K::PresetClear, K::AutoFocus, K::TallyLamp})
        QVERIFY(!usb.has(kind));
    QVERIFY(!usb.snapshots && !usb.status);
}

void TestCameraWrapper::angleConversions_data()
{
    QTest::addColumn<AngleFn>("convert");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("degrees");

    // Wrapped in `AngleFn` because a streamed value must have exactly the column's type; a bare
    // function pointer would not match.
    const AngleFn left = ViscaAngles::panLeft;
    const AngleFn right = ViscaAngles::panRight;
    const AngleFn up = ViscaAngles::tiltUp;
    const AngleFn down = ViscaAngles::tiltDown;

    // The rows agree with 14.4 position steps to a degree: 2448 / 14.4 = 170, and 1296 / 14.4 = 90
    // for the tilt below.
    QTest::newRow("pan right 2448") << right << 2448 << 170;
    // Left and down count backwards from 65535: 0xF670 is 63088, 65535 - 63088 = 2447, and 2447 /
    // 14.4 = 169.9, cut to 169.
    QTest::newRow("pan left f670") << left << 0xF670 << 169;
    QTest::newRow("tilt up 1296") << up << 1296 << 90;
    QTest::newRow("tilt down faf0") << down << 0xFAF0 << 89;
    QTest::newRow("pan left from 65535 is centre") << left << 0xFFFF << 0;
    // The result is not limited to a real angle: 65535 / 14.4 = 4551.04, so a position of 0 read
    // as "down" gives 4551.
    QTest::newRow("tilt down from 0") << down << 0 << 4551;
    QTest::newRow("under one degree truncates") << right << 14 << 0;
    QTest::newRow("one degree") << up << 15 << 1;
}

void TestCameraWrapper::angleConversions()
{
    QFETCH(AngleFn, convert);
    QFETCH(int, position);
    QFETCH(int, degrees);
    QCOMPARE(convert(position), degrees);
}

void TestCameraWrapper::hexTextToValue_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    // 0x0990 = 9 * 256 + 9 * 16 = 2448, the position used in the pan right row above.
    QTest::newRow("0990") << QStringLiteral("0990") << 2448;
    QTest::newRow("f670") << QStringLiteral("f670") << 0xF670;
    QTest::newRow("upper case") << QStringLiteral("FFFF") << 0xFFFF;
    QTest::newRow("zero") << QStringLiteral("0") << 0;
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("not hex") << QStringLiteral("zz") << 0;
    // The whole text has to be hex: the leading "12" is not taken as 18. A result of 0 therefore
    // does not tell a real zero from unreadable text.
    QTest::newRow("trailing garbage") << QStringLiteral("12g") << 0;
}

void TestCameraWrapper::hexTextToValue()
{
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(hex2dec(text), value);
}

void TestCameraWrapper::presetPictureKeepsIdUnchanged()
{
    const QString folder = AppSettings::downloadsFolder();
    // Guards the file tests: the folder must lie under the test's own home, or they would create
    // and remove pictures elsewhere.
    QVERIFY(folder.startsWith(m_env.home()));
    QVERIFY(folder.endsWith(QStringLiteral("/camvela-controller/downloads")));
    QCOMPARE(getDownloadImagePath(QStringLiteral("192.168.1.88"), 3),
             folder + QStringLiteral("/snapshot_192.168.1.88_preset3.jpg"));
    // The space in the id stays, unlike in `buildPath`, which turns spaces into underscores.
    QCOMPARE(getDownloadImagePath(QStringLiteral("my cam"), 12),
             folder + QStringLiteral("/snapshot_my cam_preset12.jpg"));
    // Joined without a separator these two shared one file.
    QVERIFY(getDownloadImagePath(QStringLiteral("127.0.0.10"), 11)
            != getDownloadImagePath(QStringLiteral("127.0.0.101"), 1));
}

void TestCameraWrapper::presetPictureFallsBackToTheEarlierName()
{
    QVERIFY(QDir().mkpath(AppSettings::downloadsFolder()));
    const QString id = QStringLiteral("127.0.0.10");
    const QString current = getDownloadImagePath(id, 11);
    const QString legacy = legacyDownloadImagePath(id, 11);
    QCOMPARE(legacy, AppSettings::downloadsFolder() + QStringLiteral("/snapshot_127.0.0.1011.jpg"));
    // Clears both names so that the first check sees neither file. Removing a missing file just
    // returns false, which is ignored.
    QFile::remove(current);
    QFile::remove(legacy);
    // With no picture under either name the answer is the current name.
    QCOMPARE(readableSnapshotPath(id, 11), current);

    // An empty file is enough, since the lookup is expected to go by existence and not by content.
    QFile old(legacy);
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.close();
    QCOMPARE(readableSnapshotPath(id, 11), legacy);

    // Now both files exist, and the current name must win although the earlier one is still there.
    QFile fresh(current);
    QVERIFY(fresh.open(QIODevice::WriteOnly));
    fresh.close();
    QCOMPARE(readableSnapshotPath(id, 11), current);
}

void TestCameraWrapper::previewPictureReplacesSpaces()
{
    const QString folder = AppSettings::downloadsFolder();
    RecordingCamera camera(QStringLiteral("Desk Cam 2"), QStringLiteral("n"), USB_CAMERA);
    QCOMPARE(buildPath(&camera, QStringLiteral("_back.png")), folder + QStringLiteral("/snapshot_Desk_Cam_2_back.png"));
    // Spaces in the suffix are replaced as well: "_3 back.png" ends up as "_3_back.png".
    QCOMPARE(buildPath(&camera, QStringLiteral("_3 back.png")),
             folder + QStringLiteral("/snapshot_Desk_Cam_2_3_back.png"));
}

void TestCameraWrapper::cameraUrl_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("url");
    QTest::newRow("default port left out")
        << "192.168.1.88" << 80 << "/snapshot.jpg" << QString() << "http://192.168.1.88/snapshot.jpg";
    QTest::newRow("other port kept") << "127.0.0.2" << 8080 << "/snapshot.jpg" << QString()
                                     << "http://127.0.0.2:8080/snapshot.jpg";
    QTest::newRow("device page") << "cam.local" << 80 << "/cgi-bin/param.cgi"
                                 << "get_device_conf"
                                 << "http://cam.local/cgi-bin/param.cgi?get_device_conf";
    // A bare IPv6 address needs brackets in a URL, otherwise its colons could not be told from the
    // one before the port.
    QTest::newRow("ipv6 literal") << "::1" << 8081 << "/cgi-bin/param.cgi"
                                  << "get_device_conf"
                                  << "http://[::1]:8081/cgi-bin/param.cgi?get_device_conf";
}

void TestCameraWrapper::cameraUrl()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QString, url);
    const QUrl built = IPCamera::cameraUrl(host, quint16(port), path, query);
    // Checked before the text, because an invalid QUrl turns into an empty string and would hide
    // the reason for a mismatch.
    QVERIFY(built.isValid());
    QCOMPARE(built.toString(), url);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestCameraWrapper)
#include "tst_camerawrapper.moc"
