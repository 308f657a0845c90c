/*
 * Drives the stored camera list through the one application object. INI text or entry lists go
 * into the settings, and the results are read back as CameraEntry values, either from the settings
 * or from the CameraWrapper objects built from them. The web rows send a JSON array through
 * saveCameraList and then look at what is stored. Because the application object and its settings
 * file are shared by the whole run, cleanup() removes the file after each test, and a test that
 * writes the file by hand must sync the settings before it loads.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/cameraroster.h"
#include "tests/support/testenvironment.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSettings>
#include <QtTest>

using Entries = QList<CameraEntry>;
// Needed for the CameraEntry column of webSave_data(). It also makes the list type Entries usable
// as a column, since Qt registers a QList of a declared type by itself.
Q_DECLARE_METATYPE(CameraEntry)

namespace {
// Only type, id, name and device are given, so the remaining members keep their defaults. A stored
// entry compared with the result is therefore expected to have default ports as well.
CameraEntry ip(const QString& id, const QString& name, const QString& dev)
{
    return CameraEntry {IP_CAMERA, id, name, dev};
}

CameraEntry usb(const QString& id, const QString& name, const QString& dev)
{
    return CameraEntry {USB_CAMERA, id, name, dev};
}

CameraEntry placeholder(int slot) { return AppSettings::placeholderEntry(slot); }

// Copies just the four fields that loadFromSettings() checks. Ports and transport in the result
// are defaults, whatever the camera has.
Entries entriesOf(const QList<CameraWrapper*>& cameras)
{
    Entries out;
    for (CameraWrapper* c : cameras)
        out.append(CameraEntry {c->getType(), c->getCameraId(), c->getCameraName(), c->getDeviceName()});
    return out;
}

// Raw INI text for the cameraslist section.
void writeIni(const QByteArray& text)
{
    // Truncating drops what an earlier save left behind. The file is closed when f goes out of
    // scope, so the text is on disk before the caller syncs the settings.
    QFile f(AppSettings::settingsFilePath());
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QJsonArray webList(int count)
{
    QJsonArray array;
    for (int i = 0; i < count; ++i)
        array.append(QJsonObject {{"camId", QStringLiteral("10.0.0.%1").arg(i + 1)},
                                  {"isUsb", false},
                                  {"name", QStringLiteral("Cam %1").arg(i + 1)}});
    return array;
}
} // namespace

namespace QTest {
// Gives QCOMPARE a readable text for a failed comparison. QTest frees the result with delete[],
// which is why it is a qstrdup copy.
template<> char* toString(const CameraEntry& e)
{
    // The three strings go into a single arg() call, so a "%1" inside a camera name is not taken
    // for a place marker.
    return qstrdup(QStringLiteral("{%1, %2, %3, %4}")
                       .arg(int(e.type))
                       .arg(e.cameraId, e.cameraName, e.deviceName)
                       .toUtf8()
                       .constData());
}
} // namespace QTest

class TstCameraList : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void loadFromSettings_data();
    void loadFromSettings();
    void savedListReadsBackAndShrinks();
    void webSave_data();
    void webSave();
    void webSaveKeepsThePortsOfACameraLeftInItsSlot();
    void replyListsEveryCameraAndTheUsbDevices();
    void releasedCamerasGoWhenTheLoopRuns();
};

// Runs after each test function and after each data row. The sync lets the live settings object
// notice that the file is gone, so the next row does not start from this row's list.
void TstCameraList::cleanup()
{
    QFile::remove(AppSettings::settingsFilePath());
    camvelaApp()->getAppSettings()->settings()->sync();
}

void TstCameraList::loadFromSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<Entries>("expected");

    // With nothing stored, the application still has eight cameras, one placeholder for each slot.
    Entries eight;
    for (int i = 1; i <= 8; ++i)
        eight.append(placeholder(i));
    QTest::newRow("no list") << QByteArray() << eight;

    Entries three
        = {ip("10.0.0.1", "Pulpit", "dev1"), usb("USB PTZ", "Desk", "USB PTZ"), ip("10.0.0.3", "Choir", "d3")};
    // Padding starts behind the stored entries: three are stored, so slots 4 to 8 are placeholders
    // and the list again has eight.
    for (int i = 4; i <= 8; ++i)
        three.append(placeholder(i));
    QTest::newRow("three padded") << QByteArray(
        "[cameraslist]\nsize=3\n"
        "1\\cameratype=0\n1\\cameraid=10.0.0.1\n1\\cameraname=Pulpit\n1\\devicename=dev1\n"
        "2\\cameratype=1\n2\\cameraid=USB PTZ\n2\\cameraname=Desk\n2\\devicename=USB PTZ\n"
        "3\\cameratype=0\n3\\cameraid=10.0.0.3\n3\\cameraname=Choir\n3\\devicename=d3\n")
                                  << three;

    Entries missingName = {ip("0.0.0.0", "Camera1", "0.0.0.0"),
                           ip("0.0.0.0", "Camera2", "0.0.0.0"),
                           ip("0.0.0.0", "Camera3", "0.0.0.0"),
                           ip("0.0.0.0", "Camera4", "0.0.0.0"),
                           ip("0.0.0.0", "Camera5", "0.0.0.0"),
                           ip("10.0.0.6", "Camera6", "0.0.0.0"),
                           placeholder(7),
                           placeholder(8)};
    QTest::newRow("element without name or type")
        << QByteArray("[cameraslist]\nsize=6\n6\\cameraid=10.0.0.6\n") << missingName;

    // Eight is a minimum and not a limit: ten stored elements give ten cameras, with nothing cut
    // off or added.
    QByteArray ten("[cameraslist]\nsize=10\n");
    Entries tenEntries;
    for (int i = 1; i <= 10; ++i) {
        ten += QByteArray::number(i) + "\\cameraid=10.0.1." + QByteArray::number(i) + "\n";
        tenEntries.append(ip(QStringLiteral("10.0.1.%1").arg(i), QStringLiteral("Camera%1").arg(i), "0.0.0.0"));
    }
    QTest::newRow("ten, none padded") << ten << tenEntries;

    Entries unknown = {ip("10.0.0.1", "A", "a"), placeholder(2)};
    for (int i = 3; i <= 8; ++i)
        unknown.append(placeholder(i));
    QTest::newRow("unknown type is a placeholder")
        << QByteArray("[cameraslist]\nsize=2\n1\\cameraid=10.0.0.1\n1\\cameraname=A\n1\\devicename=a\n"
                      "2\\cameratype=7\n2\\cameraid=10.0.0.2\n2\\cameraname=B\n")
        << unknown;

    // A size that is not a number counts as no list, so the address stored for element 1 is not
    // used either.
    QTest::newRow("garbage size") << QByteArray("[cameraslist]\nsize=lots\n1\\cameraid=10.0.0.1\n") << eight;
}

void TstCameraList::loadFromSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(Entries, expected);
    // The order matters: the settings object is already open, so it has to sync after the file is
    // rewritten and before the cameras are loaded from it.
    writeIni(ini);
    camvelaApp()->getAppSettings()->settings()->sync();

    camvelaApp()->loadAllCameras();
    QCOMPARE(entriesOf(camvelaApp()->getCameraList()), expected);
}

void TstCameraList::savedListReadsBackAndShrinks()
{
    AppSettings* settings = camvelaApp()->getAppSettings();
    Entries ten;
    for (int i = 1; i <= 10; ++i)
        ten.append(ip(QStringLiteral("10.0.2.%1").arg(i), QStringLiteral("N%1").arg(i), QStringLiteral("D%1").arg(i)));
    // Ten entries are stored first so that the later save of two has old elements to get rid of.
    settings->saveCameraEntries(ten);
    QCOMPARE(settings->getCameraEntries(), ten);

    CameraFactory* factory = camvelaApp()->cameraRoster()->factory();
    // These cameras belong to the test and not to the application's list, so the test deletes them
    // once they are saved.
    const QList<CameraWrapper*> two = {factory->createCamera(usb("USB Cam", "Desk", "USB Cam")),
                                       factory->createCamera(ip("10.0.0.9", "Door", "dev"))};
    factory->saveCameras(settings, two);
    qDeleteAll(two);
    settings->settings()->sync();

    // Looks at the plain keys, because getCameraEntries() alone would not show leftovers beyond
    // the stored size.
    QSettings raw(AppSettings::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(raw.value("cameraslist/size").toInt(), 2);
    // Element 3 came from the list of ten. If saving only overwrote elements 1 and 2 and the size,
    // this key would still be there.
    QVERIFY(!raw.contains("cameraslist/3/cameraid"));
    QCOMPARE(raw.value("cameraslist/1/cameratype").toInt(), 1);
    QCOMPARE(settings->getCameraEntries(),
             (Entries {usb("USB Cam", "Desk", "USB Cam"), ip("10.0.0.9", "Door", "dev")}));
}

void TstCameraList::webSave_data()
{
    QTest::addColumn<QJsonArray>("array");
    QTest::addColumn<bool>("accepted");
    // The entry expected at index 2 after the save. For a refused list it is the entry stored
    // beforehand, which shows that nothing was written.
    QTest::addColumn<CameraEntry>("third");

    const CameraEntry before = ip("10.9.9.9", "Before", "10.9.9.9");
    QTest::newRow("eight valid") << webList(8) << true << ip("10.0.0.3", "Cam 3", "10.0.0.3");
    QTest::newRow("seven") << webList(7) << false << before;
    QTest::newRow("nine") << webList(9) << false << before;
    QTest::newRow("empty") << QJsonArray() << false << before;

    // For a USB camera the id is stored as the device name too. The unknown member "extra" does
    // not get the list refused.
    QJsonArray usbThird = webList(8);
    usbThird[2] = QJsonObject {{"camId", "USB PTZ Pro"}, {"isUsb", true}, {"name", "Stage"}, {"extra", 1}};
    QTest::newRow("usb keeps id as device") << usbThird << true << usb("USB PTZ Pro", "Stage", "USB PTZ Pro");

    // The text "true" is not the JSON value true. The list is accepted, but the camera is stored
    // as an IP camera.
    QJsonArray textTrue = webList(8);
    textTrue[2] = QJsonObject {{"camId", "10.0.0.3"}, {"isUsb", "true"}, {"name", "Cam 3"}};
    QTest::newRow("isUsb not true is IP") << textTrue << true << ip("10.0.0.3", "Cam 3", "10.0.0.3");

    // The fault is in the sixth element, while the check looks at the third, which is valid in
    // itself. Seeing the old entry there shows that a list is refused whole and not stored up to
    // the first bad element.
    QJsonArray noIsUsb = webList(8);
    noIsUsb[5] = QJsonObject {{"camId", "10.0.0.6"}, {"name", "Cam 6"}};
    QTest::newRow("member missing") << noIsUsb << false << before;

    QJsonArray numberId = webList(8);
    numberId[7] = QJsonObject {{"camId", 12}, {"isUsb", false}, {"name", "Cam 8"}};
    QTest::newRow("camId not text") << numberId << false << before;

    // Here the very first element is a bare string and not an object, which also refuses the whole
    // list.
    QJsonArray notObject = webList(8);
    notObject[0] = QStringLiteral("10.0.0.1");
    QTest::newRow("element not an object") << notObject << false << before;
}

void TstCameraList::webSave()
{
    QFETCH(QJsonArray, array);
    QFETCH(bool, accepted);
    QFETCH(CameraEntry, third);

    AppSettings* settings = camvelaApp()->getAppSettings();
    // Eight equal entries that match none of the rows, so index 2 tells a refused save from an
    // accepted one.
    Entries before;
    for (int i = 0; i < 8; ++i)
        before.append(ip("10.9.9.9", "Before", "10.9.9.9"));
    settings->saveCameraEntries(before);

    QCOMPARE(camvelaApp()->saveCameraList(array), accepted);
    const Entries stored = settings->getCameraEntries();
    QCOMPARE(stored.size(), 8);
    QCOMPARE(stored.at(2), third);
}

void TstCameraList::webSaveKeepsThePortsOfACameraLeftInItsSlot()
{
    AppSettings* settings = camvelaApp()->getAppSettings();
    // The web list carries no ports, so a save can only keep them by taking them from the entry
    // stored in the same slot. Each of the three entries has at least one port of its own, to show
    // when that happens.
    CameraEntry simulator = ip("127.0.0.2", "Simulator", "camvela-camsim");
    simulator.viscaPort = 15678;
    simulator.httpPort = 18080;
    simulator.rtspPort = 18554;
    CameraEntry moved = ip("127.0.0.3", "Moved", "");
    moved.viscaPort = 15679;
    CameraEntry toUsb = ip("127.0.0.4", "Plugged", "");
    toUsb.httpPort = 18081;
    Entries before {simulator, moved, toUsb};
    for (int i = 4; i <= 8; ++i)
        before.append(placeholder(i));
    settings->saveCameraEntries(before);

    // Renamed, given another address, turned into a USB camera with the address as its device.
    QJsonArray array = webList(8);
    array[0] = QJsonObject {{"camId", "127.0.0.2"}, {"isUsb", false}, {"name", "Pulpit"}};
    array[1] = QJsonObject {{"camId", "127.0.0.9"}, {"isUsb", false}, {"name", "Moved"}};
    array[2] = QJsonObject {{"camId", "127.0.0.4"}, {"isUsb", true}, {"name", "Plugged"}};
    QVERIFY(camvelaApp()->saveCameraList(array));

    const Entries stored = settings->getCameraEntries();
    // Same type and same address in the same slot, so the ports 15678, 18080 and 18554 stay
    // although the name changed. The device name is not kept: "camvela-camsim" gives way to the
    // address.
    CameraEntry renamed = simulator;
    renamed.cameraName = QStringLiteral("Pulpit");
    renamed.deviceName = QStringLiteral("127.0.0.2");
    QCOMPARE(stored.at(0), renamed);
    QCOMPARE(stored.at(1), ip("127.0.0.9", "Moved", "127.0.0.9"));
    // The id text is unchanged, but the type is not, so port 18081 is not carried over.
    QCOMPARE(stored.at(2), usb("127.0.0.4", "Plugged", "127.0.0.4"));
}

void TstCameraList::replyListsEveryCameraAndTheUsbDevices()
{
    // Element 1 has no type and has to come out as an IP camera, which the first object below
    // checks through isUsbCam.
    writeIni("[cameraslist]\nsize=2\n1\\cameraid=10.0.0.1\n1\\cameraname=Pulpit\n"
             "2\\cameratype=1\n2\\cameraid=USB PTZ\n2\\cameraname=Desk\n");
    camvelaApp()->getAppSettings()->settings()->sync();
    camvelaApp()->loadAllCameras();

    QJsonObject reply;
    // The USB device names are passed in by the caller, so the reply can be checked with no such
    // device attached.
    CameraListJson::addCameraSettings(&reply, camvelaApp()->getCameraList(), {QStringLiteral("USB PTZ")});
    const QJsonArray list = reply.value("camList").toArray();
    QCOMPARE(list.size(), 8);
    QCOMPARE(list.at(0).toObject(),
             (QJsonObject {{"isUsbCam", false},
                           {"camId", "10.0.0.1"},
                           {"camName", "Pulpit"},
                           {"transport", "tcp"},
                           {"protocol", "visca"}}));
    QCOMPARE(list.at(1).toObject(),
             (QJsonObject {{"isUsbCam", true},
                           {"camId", "USB PTZ"},
                           {"camName", "Desk"},
                           {"transport", "tcp"},
                           {"protocol", "visca"}}));
    // Two cameras are stored, but the reply has eight: the padded slots are listed under their
    // placeholder names.
    QCOMPARE(list.at(7).toObject().value("camName").toString(), QStringLiteral("Camera8"));
    QCOMPARE(reply.value("usbDevices").toArray(), QJsonArray {QStringLiteral("USB PTZ")});
}

void TstCameraList::releasedCamerasGoWhenTheLoopRuns()
{
    camvelaApp()->loadAllCameras();
    // A QPointer turns null when its object is deleted, so it can tell a released camera from a
    // live one without touching freed memory.
    QPointer<CameraWrapper> first = camvelaApp()->getCameraList().first();
    camvelaApp()->loadAllCameras();
    // Still alive until control returns to the event loop.
    QVERIFY(first);
    QVERIFY(!camvelaApp()->getCameraList().contains(first.data()));
    // QTRY_VERIFY runs the event loop while it waits, and that is what lets the deferred deletion
    // happen.
    QTRY_VERIFY(!first);
}

// The environment is declared first, so it is in place before the application is constructed and
// is destroyed after it. The tests reach the application through camvelaApp(), so it must exist
// before qExec runs them.
int main(int argc, char** argv)
{
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstCameraList tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_cameralist.moc"
