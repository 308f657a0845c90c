/*
 * Checks what AppSettings returns for an untouched store, which key and value text its setters
 * leave in the INI file, and how it behaves with a damaged file or a data folder that cannot be
 * made. The storage tests mostly write through one AppSettings in an inner block, then read
 * through a second object, a plain QSettings or the raw bytes of the file. Table-driven tests take
 * their rows from the matching _data function. All tests share one member, the environment that
 * init() makes and cleanup() drops, so no test may count on values stored by another.
 */
#include "base/appsettings.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <functional>
#include <memory>
#include <unistd.h>

namespace {
// The last digit matters when reading the expected keys below: a box number is put straight behind
// the id, so box 4 of this camera gives 10.0.0.54.
const QString kCam = QStringLiteral("10.0.0.5");

using Setter = std::function<void(AppSettings&)>;

// One default to check. Results are held as QVariant so that numbers, flags, strings, colours and
// points fit in a single table.
struct Getter
{
    // Becomes the row name in the test report, so it should differ from the names of the other
    // rows.
    const char* name;
    std::function<QVariant(const AppSettings&)> get;
    QVariant expected;
};

// The table is shared by the data function and the test, which pass only an index between them.
// Both must therefore see the same rows in the same order.
const std::vector<Getter>& defaultTable()
{
    // Built on the first call, which comes from a running test, so kCam is already constructed by
    // then. The per-camera rows ask for ids, presets and boxes that nothing has stored, and so
    // reach the fallback values.
    static const std::vector<Getter> table = {
        {"aemode", [](const AppSettings& s) { return s.presetExposure(kCam, 1).aeMode; }, 0},
        {"shutterspeed", [](const AppSettings& s) { return s.presetExposure(kCam, 1).shutter; }, 0},
        {"iris", [](const AppSettings& s) { return s.presetExposure(kCam, 1).iris; }, 0},
        {"brightness", [](const AppSettings& s) { return s.presetExposure(kCam, 1).brightness; }, 0},
        {"luminance", [](const AppSettings& s) { return s.presetExposure(kCam, 2).luminance; }, 7},
        {"contrast", [](const AppSettings& s) { return s.presetExposure(kCam, 2).contrast; }, 7},
        {"hue", [](const AppSettings& s) { return s.presetExposure(kCam, 2).hue; }, 7},
        {"wbmode", [](const AppSettings& s) { return s.presetExposure(kCam, 2).wbMode; }, 0},
        {"preset name", [](const AppSettings& s) { return s.getPresetName(kCam, 4); }, QStringLiteral("4")},
        {"pantilt lock", [](const AppSettings& s) { return s.getPanTiltLockVal(kCam); }, true},
        {"pan speed", [](const AppSettings& s) { return s.getPanSpeed(kCam); }, 7},
        {"tilt speed", [](const AppSettings& s) { return s.getTiltSpeed(kCam); }, 7},
        {"zoom speed", [](const AppSettings& s) { return s.getZoomSpeed(kCam); }, 5},
        {"focus speed", [](const AppSettings& s) { return s.getFocusSpeed(kCam); }, 5},
        {"left limit", [](const AppSettings& s) { return s.panTiltLimits(kCam).left; }, 170},
        {"right limit", [](const AppSettings& s) { return s.panTiltLimits(kCam).right; }, 170},
        {"down limit", [](const AppSettings& s) { return s.panTiltLimits(kCam).down; }, 30},
        {"up limit", [](const AppSettings& s) { return s.panTiltLimits(kCam).up; }, 90},
        {"snapshot background", [](const AppSettings& s) { return s.getSnapShotBackground(kCam); }, QString()},
        {"background type", [](const AppSettings& s) { return s.getSnapShotBackgroundType(kCam); }, 0},
        {"box picture", [](const AppSettings& s) { return s.getSnapShot(kCam, 2); }, QString()},
        {"box colour", [](const AppSettings& s) { return s.getSnapShotColor(kCam, 2); }, QColor(0, 0, 0)},
        {"box type", [](const AppSettings& s) { return s.getSnapShotType(kCam, 2); }, 0},
        {"centre type", [](const AppSettings& s) { return s.getCenterType(kCam, 2); }, 0},
        {"box visibility", [](const AppSettings& s) { return s.getBoxVisibility(kCam, 2); }, true},
        {"wrapper visibility", [](const AppSettings& s) { return s.getWrapperVisibility(kCam); }, false},
        {"pip visibility", [](const AppSettings& s) { return s.getPictureInPictureVisibility(kCam); }, false},
        {"custom preset title", [](const AppSettings& s) { return s.getCustomPresetTitle(kCam, 2); },
         QStringLiteral("Custom Preset2")},
        {"custom preset position", [](const AppSettings& s) { return s.getCustomPresetPosition(kCam, 2); },
         QPoint(0, 0)},
        {"pip position", [](const AppSettings& s) { return s.getPictureInPicturePos(kCam); }, QPoint(0, 0)},
        {"joystick enabled", [](const AppSettings& s) { return s.getJoystickEnabled(); }, false},
        {"selected joystick", [](const AppSettings& s) { return s.getSelectedJoystickIndex(); }, 0},
        {"hotkeys enabled", [](const AppSettings& s) { return s.getHotKeyEnabled(); }, false},
        {"snapshot path", [](const AppSettings& s) { return s.getSnapshotPath(); }, QString()},
        {"server nic", [](const AppSettings& s) { return s.getServerNIC(); }, QStringLiteral("0.0.0.0")},
        {"server port", [](const AppSettings& s) { return s.getServerPortNum(); }, 8080},
        {"start upon launch", [](const AppSettings& s) { return s.getStartUponLaunch(); }, false},
        {"dark theme", [](const AppSettings& s) { return s.getUseDarkTheme(); }, true},
        {"obs ip", [](const AppSettings& s) { return s.getOBSIPAddr(); }, QStringLiteral("0.0.0.0")},
        {"obs port", [](const AppSettings& s) { return s.getOBSPortNum(); }, 4444},
        {"vmix ip", [](const AppSettings& s) { return s.getVMixIPAddr(); }, QStringLiteral("0.0.0.0")},
        {"vmix port", [](const AppSettings& s) { return s.getVMixPortNum(); }, 8088},
        {"vmix user", [](const AppSettings& s) { return s.getVMixUserID(); }, QStringLiteral("admin")},
        {"obs control", [](const AppSettings& s) { return s.getEnableOBSCtrl(); }, false},
        {"vmix control", [](const AppSettings& s) { return s.getEnableVMixCtrl(); }, false},
    };
    return table;
}

// A file that cannot be opened gives the same empty array as an empty file. A check that some text
// is absent therefore proves something only next to one that finds text in the same bytes.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Replaces the whole content. The file is closed when f goes out of scope, so the bytes can be
// read by others as soon as this returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // QVERIFY returns from this helper only: on failure the test is marked as failed, but its
    // caller runs on.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}
} // namespace

// Lets a Setter travel through a test data column as a QVariant. It has to come before addColumn
// and QFETCH use the type, and outside the unnamed namespace.
Q_DECLARE_METATYPE(Setter)

class TstAppSettings : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshFolderTreeIsCreated();
    void gettersGiveDefaults_data();
    void gettersGiveDefaults();
    void settersWriteKeyForms_data();
    void settersWriteKeyForms();
    void valuesReadBackAfterReopen();
    void colourComponentsKeepTheirStoredLayout();
    void camerasShareKeysOnlyBySameId();
    void badFilesYieldDefaults_data();
    void badFilesYieldDefaults();
    void uncreatableDataFolderDoesNotStopStartUp();
    void writesReplaceTheFileAtomically();
    void cameraPortsAreKeptOnlyWhenNotStandard();

private:
    // Owned for the length of one test function or one data row.
    std::unique_ptr<TestEnvironment> m_env;
};

// QtTest calls this before every test function and again before every data row, so each row of a
// table starts from its own environment.
void TstAppSettings::init()
{
    m_env = std::make_unique<TestEnvironment>();
    // When this fails, QtTest does not run the test function that would follow.
    QVERIFY(m_env->isValid());
}

// Called after a failed test as well, so the old environment is gone before init() makes the next
// one.
void TstAppSettings::cleanup() { m_env.reset(); }

void TstAppSettings::freshFolderTreeIsCreated()
{
    // The path functions are static and can be asked before an object exists. This check has to
    // stay ahead of the constructor, which creates the folders.
    QVERIFY(!QDir(AppSettings::dataFolder()).exists());
    AppSettings settings;
    // Shows that the tests work inside the temporary home and not in the settings of the user
    // running them.
    QVERIFY(AppSettings::dataFolder().startsWith(m_env->home()));
    QVERIFY(AppSettings::dataFolder().endsWith(QLatin1String("/camvela-controller")));
    QVERIFY(QDir(AppSettings::downloadsFolder()).exists());
    QCOMPARE(AppSettings::downloadsFolder(), AppSettings::dataFolder() + QLatin1String("/downloads"));
    QCOMPARE(AppSettings::settingsFilePath(), AppSettings::dataFolder() + QLatin1String("/settings.ini"));
    // The file itself appears with the first stored value.
    QVERIFY(!QFile::exists(AppSettings::settingsFilePath()));
    settings.setServerPortNum(9000);
    // QSettings writes with a delay, from the event loop or on destruction. Without the sync the
    // file might not exist yet at the next check.
    settings.settings()->sync();
    QVERIFY(QFile::exists(AppSettings::settingsFilePath()));
}

void TstAppSettings::gettersGiveDefaults_data()
{
    QTest::addColumn<int>("row");
    // Only the index goes into the row, so the getter and its expected value need no registration
    // as column types.
    for (size_t i = 0; i < defaultTable().size(); ++i)
        QTest::newRow(defaultTable()[i].name) << int(i);
}

void TstAppSettings::gettersGiveDefaults()
{
    QFETCH(int, row);
    // The row number leads back to the entry the data function named. The settings object is new
    // and nothing is stored before the getter runs.
    const Getter& g = defaultTable()[size_t(row)];
    AppSettings settings;
    QCOMPARE(g.get(settings), g.expected);
}

// These texts are the on-disk format. A changed key would leave values in existing settings files
// unread, so a failing row here means lost user settings and not just a renamed constant.
void TstAppSettings::settersWriteKeyForms_data()
{
    QTest::addColumn<Setter>("set");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    const QString cam = QStringLiteral("192.168.0.90");
    QTest::newRow("cam_name") << Setter([cam](AppSettings& s) { s.setPanSpeed(cam, 20); }) << "192.168.0.90_pan_speed"
                              << "20";
    // A flag is stored as the word false or true, not as 0 or 1.
    QTest::newRow("cam_name bool") << Setter([cam](AppSettings& s) { s.setPanTiltLockVal(cam, false); })
                                   << "192.168.0.90_pantilt_lock"
                                   << "false";
    QTest::newRow("memNcam") << Setter([cam](AppSettings& s) { s.setPresetName(cam, 3, QStringLiteral("Pulpit")); })
                             << "mem3192.168.0.90"
                             << "Pulpit";
    QTest::newRow("name cam") << Setter([cam](AppSettings& s) {
        s.setSnapShotBackground(cam, QStringLiteral("b.png"));
    }) << "snapshotback192.168.0.90"
                              << "b.png";
    QTest::newRow("name cam N") << Setter([cam](AppSettings& s) { s.setSnapShotType(cam, 3, 2); })
                                << "snapshotboxtype192.168.0.903"
                                << "2";
    // The INI format escapes spaces in the file, but allKeys() gives the key back unescaped, so
    // the expected text has plain spaces.
    QTest::newRow("key with spaces") << Setter([](AppSettings& s) { s.setJoystickEnabled(true); })
                                     << "is joystick available"
                                     << "true";
    QTest::newRow("plain") << Setter([](AppSettings& s) { s.setServerNIC(QStringLiteral("127.0.0.1")); }) << "servernic"
                           << "127.0.0.1";
    // A camera id need not be an address. A product name with spaces goes into the key unchanged.
    QTest::newRow("usb product name") << Setter([](AppSettings& s) {
        s.setZoomSpeed(QStringLiteral("PTZ Cam USB"), 3);
    }) << "PTZ Cam USB_zoom_speed"
                                      << "3";
}

void TstAppSettings::settersWriteKeyForms()
{
    QFETCH(Setter, set);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    {
        // The inner block ends this object before the file is opened a second time, so the value
        // has been handed over by then.
        AppSettings settings;
        set(settings);
    }
    // Another reader of the same file sees the value under exactly this key.
    QSettings raw(AppSettings::settingsFilePath(), QSettings::IniFormat);
    // Comparing the whole key list also catches a setter that writes a second key, or a
    // constructor that stores defaults on its own.
    QCOMPARE(raw.allKeys(), QStringList {key});
    QCOMPARE(raw.value(key).toString(), stored);
}

void TstAppSettings::valuesReadBackAfterReopen()
{
    {
        AppSettings s;
        // The struct is read, changed in one field and written back whole, so the other fields
        // return with the values just read.
        PresetExposure exposure = s.presetExposure(kCam, 2);
        exposure.luminance = 11;
        s.setPresetExposure(kCam, 2, exposure);
        s.setCustomPresetPosition(kCam, 4, QPoint(120, -35));
        s.setCustomPresetTitle(kCam, 4, QStringLiteral("Choir"));
        s.setStartUponLaunch(true);
        s.setValue(QStringLiteral("anything"), 42);
    }
    AppSettings s;
    QCOMPARE(s.presetExposure(kCam, 2).luminance, 11);
    // Preset 3 was never written and still gives the default 7, which shows that the 11 was stored
    // for preset 2 alone.
    QCOMPARE(s.presetExposure(kCam, 3).luminance, 7);
    QCOMPARE(s.getCustomPresetPosition(kCam, 4), QPoint(120, -35));
    QCOMPARE(s.getCustomPresetTitle(kCam, 4), QStringLiteral("Choir"));
    QCOMPARE(s.getStartUponLaunch(), true);
    QCOMPARE(s.getValue(QStringLiteral("anything")).toInt(), 42);
    // The second argument comes back only because this key was never stored.
    QCOMPARE(s.getValue(QStringLiteral("missing"), QStringLiteral("dflt")).toString(), QStringLiteral("dflt"));
}

void TstAppSettings::colourComponentsKeepTheirStoredLayout()
{
    {
        AppSettings s;
        s.setSnapShotColor(kCam, 4, QColor(10, 200, 30));
    }
    // A plain QSettings shows the stored numbers without the conversion that the AppSettings
    // getter applies.
    QSettings raw(AppSettings::settingsFilePath(), QSettings::IniFormat);
    QCOMPARE(raw.value(QStringLiteral("snapshotboxcolor_r10.0.0.54")).toInt(), 10);
    // The stored layout has green and blue crossed: for QColor(10, 200, 30) the g key holds the
    // blue 30 and the b key the green 200. The getter crosses them back, so setter and getter can
    // only change together, and existing files depend on this order.
    QCOMPARE(raw.value(QStringLiteral("snapshotboxcolor_g10.0.0.54")).toInt(), 30);
    QCOMPARE(raw.value(QStringLiteral("snapshotboxcolor_b10.0.0.54")).toInt(), 200);

    AppSettings s;
    QCOMPARE(s.getSnapShotColor(kCam, 4), QColor(10, 200, 30));
    // Out-of-range components are masked, and the colour is always opaque.
    s.setValue(QStringLiteral("snapshotboxcolor_r10.0.0.55"), 256 + 7);
    // 256 + 7 is 263, whose low eight bits are 7. The other two keys of box 5 were never written
    // and count as 0.
    QCOMPARE(s.getSnapShotColor(kCam, 5), QColor(7, 0, 0, 255));
}

void TstAppSettings::camerasShareKeysOnlyBySameId()
{
    AppSettings s;
    s.setPresetName(QStringLiteral("10.0.0.5"), 1, QStringLiteral("Stage"));
    s.setPresetName(QStringLiteral("10.0.0.6"), 1, QStringLiteral("Door"));
    QCOMPARE(s.getPresetName(QStringLiteral("10.0.0.5"), 1), QStringLiteral("Stage"));
    QCOMPARE(s.getPresetName(QStringLiteral("10.0.0.6"), 1), QStringLiteral("Door"));

    // Opened while the first object is still alive and without a sync in between: QSettings
    // objects on the same file in one process share their values.
    AppSettings same;
    QCOMPARE(same.getPresetName(QStringLiteral("10.0.0.5"), 1), QStringLiteral("Stage"));
}

void TstAppSettings::badFilesYieldDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("port");
    QTest::addColumn<bool>("darkTheme");

    QTest::newRow("empty") << QByteArray() << 8080 << true;
    // A number cut off by the end of the file cannot be told from a complete one, so 90 is taken
    // as it stands.
    QTest::newRow("half written") << QByteArray("[General]\nserverportnum=90") << 90 << true;
    // The default serves a key that is absent. Here the key is present but its text is no number,
    // which gives 0 and not 8080.
    QTest::newRow("not a number") << QByteArray("[General]\nserverportnum=abc\nusedarktheme=maybe\n") << 0 << true;
    // The length is passed because the content starts with a zero byte. Without it the array would
    // end there and this row would repeat the empty one.
    QTest::newRow("garbage") << QByteArray("\x00\xff\xfe[[[=\n==\x01\x02\n[General\nserverport", 30) << 8080 << true;
    // The section header lacks its closing bracket, so the 7 below it must not be taken for the
    // port.
    QTest::newRow("unterminated section") << QByteArray("[Gen\nserverportnum=7\n") << 8080 << true;
}

void TstAppSettings::badFilesYieldDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(int, port);
    QFETCH(bool, darkTheme);
    {
        // Needed only for the folder it creates, in which writeFile then puts the damaged file. It
        // is gone before the content is replaced, so it cannot write over it.
        AppSettings create;
    }
    writeFile(AppSettings::settingsFilePath(), content);
    AppSettings s;
    QCOMPARE(s.getServerPortNum(), port);
    QCOMPARE(s.getUseDarkTheme(), darkTheme);
    // No row contains this key or the next one, so both must give their defaults whatever the
    // damage.
    QCOMPARE(s.getVMixUserID(), QStringLiteral("admin"));
    QCOMPARE(s.getCustomPresetPosition(kCam, 1), QPoint(0, 0));
}

void TstAppSettings::uncreatableDataFolderDoesNotStopStartUp()
{
    // A plain file where the data folder should be.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    // In a new home the parent folders do not exist yet. They are made so that only the last part
    // of the path is blocked.
    QVERIFY(QDir().mkpath(QFileInfo(base).path()));
    writeFile(base, "not a folder");

    AppSettings s;
    // QDir::exists() is true only for a folder, so the plain file in its place counts as not
    // there.
    QVERIFY(!QDir(AppSettings::dataFolder()).exists());
    s.setServerPortNum(1234);
    // Nothing can reach the disk here. The value is kept in memory and holds for as long as the
    // object lives.
    QCOMPARE(s.getServerPortNum(), 1234);
    QCOMPARE(s.presetExposure(kCam, 1).hue, 7);
}

void TstAppSettings::writesReplaceTheFileAtomically()
{
    {
        AppSettings s;
        s.setServerPortNum(1111);
    }
    // A second link to the old file keeps the old content whole: the new file was written beside
    // it and renamed over it, so a crash mid-write never leaves a half file.
    const QString file = AppSettings::settingsFilePath();
    const QString link = file + QLatin1String(".old");
    // A hard link is a second name for the same file data. Writing in place would show through
    // both names, while a rename moves only the original name to new data.
    QCOMPARE(::link(QFile::encodeName(file).constData(), QFile::encodeName(link).constData()), 0);
    const QByteArray before = readFile(link);
    {
        AppSettings s;
        s.setServerPortNum(2222);
    }
    // The old name still shows the first content and the next check finds 2222 under the real
    // name, so the two names now lead to different files.
    QCOMPARE(readFile(link), before);
    QVERIFY(readFile(file).contains("serverportnum=2222"));
}

void TstAppSettings::cameraPortsAreKeptOnlyWhenNotStandard()
{
    AppSettings s;
    // Only this entry is given ports. The plain one below leaves them at their initial values, and
    // the comparison after saving covers both entries in order.
    CameraEntry forwarded {IP_CAMERA, QStringLiteral("127.0.0.9"), QStringLiteral("Fwd"), QStringLiteral("dev")};
    forwarded.viscaPort = 15678;
    forwarded.httpPort = 8080;
    forwarded.rtspPort = 18554;
    const CameraEntry plain {IP_CAMERA, QStringLiteral("10.0.0.2"), QStringLiteral("Plain"), QStringLiteral("dev")};
    s.saveCameraEntries({forwarded, plain});
    QCOMPARE(s.getCameraEntries(), QList<CameraEntry>({forwarded, plain}));
    s.settings()->sync();
    const QByteArray file = readFile(AppSettings::settingsFilePath());
    // QSettings numbers array entries from 1 and writes the slash in a key as a backslash, so this
    // is the first entry of the list.
    QVERIFY(file.contains("1\\viscaport=15678"));
    QVERIFY(file.contains("1\\httpport=8080"));
    QVERIFY(file.contains("1\\rtspport=18554"));
    // These absences mean something because the same bytes were just shown to hold the ports of
    // entry 1.
    QVERIFY(!file.contains("2\\rtspport"));
    QVERIFY(!file.contains("2\\viscaport"));
    QVERIFY(!file.contains("2\\httpport"));

    // A port that is no port is the standard one.
    s.settings()->setValue(QStringLiteral("cameraslist/2/httpport"), QStringLiteral("99999"));
    // Entry 2 in the file is index 1 in the list. 99999 is above 65535; cut down to 16 bits it
    // would turn into 34463, a valid but wrong port, so 0 is expected instead.
    QCOMPARE(s.getCameraEntries().at(1).httpPort, quint16(0));
}

// Runs with a QCoreApplication, so no display is needed. QColor and QPoint work without a GUI
// application.
QTEST_GUILESS_MAIN(TstAppSettings)
#include "tst_appsettings.moc"
