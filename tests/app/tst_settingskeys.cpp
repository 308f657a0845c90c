/*
 * Pins the names, defaults and stored values of the settings, so that settings files written
 * earlier keep loading. Hand-written tables hold the expected results, and data-driven tests
 * compare them with SettingsKeys and with an AppSettings that has nothing stored. A second group
 * uses a fixture ini file in both directions: it is copied into place and read through the
 * getters, and the setters write a new file that must hold the same keys and values. Each test
 * function or data row gets its own TestEnvironment, and installFixture() relies on finding no
 * settings file there.
 */
#include "base/appsettings.h"
#include "base/settingskeys.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSettings>
#include <QtTest>

#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

namespace {
using Key = SettingsKeys::Key;
using CamKey = SettingsKeys::CameraKey;
using ListKey = SettingsKeys::ListKey;
using Credential = SettingsKeys::Credential;

const QString kIp = QStringLiteral("192.168.0.90");
const QString kUsb = QStringLiteral("PTZ Cam USB");
const QString kFixture = QStringLiteral(CAMVELA_SETTINGS_FIXTURE);

// The keys and defaults that stored files were written with. Spelled out in full, never built from
// the patterns they check.
struct GlobalRow
{
    Key key;
    const char* stored;
    QVariant defaultValue;
};

// Built on the first call and kept until the program ends, so the tests can pass a row's index
// around instead of the row.
const std::vector<GlobalRow>& globalRows()
{
    static const std::vector<GlobalRow> rows = {
        {Key::JoystickEnabled, "is joystick available", false},
        {Key::SelectedJoystick, "selected_joystick", 0},
        {Key::HotKeyEnabled, "is hotkey available", false},
        {Key::ProportionalStick, "proportional_stick", false},
        {Key::AutoReconnect, "autoreconnect", true},
        {Key::SnapshotPath, "snapshotpath", QString()},
        {Key::WindowView, "windowview", 0},
        {Key::StatusBarShown, "statusbarshown", false},
        {Key::PreviewShown, "previewshown", false},
        {Key::PreviewGeometry, "previewgeometry", QRect()},
        {Key::StartupCamera, "startupcamera", 0},
        {Key::ServerNic, "servernic", QStringLiteral("0.0.0.0")},
        {Key::ServerPort, "serverportnum", 8080},
        {Key::StartUponLaunch, "startuponlaunch", false},
        {Key::UseDarkTheme, "usedarktheme", true},
        {Key::WebPasswordSet, "webpasswordset", false},
        {Key::WebKeyRequired, "webkeyrequired", true},
        {Key::ObsAddress, "obsip", QStringLiteral("0.0.0.0")},
        {Key::ObsPort, "obsport", 4444},
        {Key::VMixAddress, "vmixip", QStringLiteral("0.0.0.0")},
        {Key::VMixPort, "vmixport", 8088},
        {Key::VMixUser, "vmixid", QStringLiteral("admin")},
        {Key::EnableObsCtrl, "enableobsctrl", false},
        {Key::EnableVMixCtrl, "enablevmixctrl", false},
        {Key::WatchAllCameras, "watch_all_cameras", true},
        {Key::TallyLockout, "tally_lockout", false},
    };
    return rows;
}

struct CameraRow
{
    CamKey key;
    QString cam;
    int n;
    const char* stored;
    QVariant defaultValue;
};

const std::vector<CameraRow>& cameraRows()
{
    static const std::vector<CameraRow> rows = {
        {CamKey::AeMode, kIp, 3, "192.168.0.90_3_aemode", 0},
        {CamKey::Shutter, kIp, 3, "192.168.0.90_3_shutterspeed", 0},
        {CamKey::Iris, kIp, 3, "192.168.0.90_3_iris", 0},
        {CamKey::Brightness, kIp, 3, "192.168.0.90_3_brightness", 0},
        {CamKey::Luminance, kIp, 3, "192.168.0.90_3_luminance", 7},
        {CamKey::Contrast, kIp, 3, "192.168.0.90_3_contrast", 7},
        {CamKey::Hue, kIp, 3, "192.168.0.90_3_hue", 7},
        {CamKey::WbMode, kIp, 12, "192.168.0.90_12_wbmode", 0},
        {CamKey::PresetName, kIp, 4, "mem4192.168.0.90", QStringLiteral("4")},
        {CamKey::PanTiltLock, kIp, 0, "192.168.0.90_pantilt_lock", true},
        {CamKey::PanSpeed, kIp, 0, "192.168.0.90_pan_speed", 7},
        {CamKey::TiltSpeed, kIp, 0, "192.168.0.90_tilt_speed", 7},
        {CamKey::ZoomSpeed, kUsb, 0, "PTZ Cam USB_zoom_speed", 5},
        {CamKey::FocusSpeed, kIp, 0, "192.168.0.90_focus_speed", 5},
        {CamKey::LimitLeft, kIp, 0, "cameralimit_0_192.168.0.90", 170},
        {CamKey::LimitRight, kIp, 0, "cameralimit_1_192.168.0.90", 170},
        {CamKey::LimitDown, kIp, 0, "cameralimit_2_192.168.0.90", 30},
        {CamKey::LimitUp, kIp, 0, "cameralimit_3_192.168.0.90", 90},
        {CamKey::MapBackground, kIp, 0, "snapshotback192.168.0.90", QString()},
        {CamKey::MapBackgroundType, kIp, 0, "snapshotbacktype192.168.0.90", 0},
        {CamKey::BoxPicture, kIp, 3, "snapshotbox192.168.0.903", QString()},
        {CamKey::BoxColourR, kIp, 3, "snapshotboxcolor_r192.168.0.903", 0},
        {CamKey::BoxColourG, kIp, 3, "snapshotboxcolor_g192.168.0.903", 0},
        {CamKey::BoxColourB, kIp, 3, "snapshotboxcolor_b192.168.0.903", 0},
        {CamKey::BoxType, kIp, 3, "snapshotboxtype192.168.0.903", 0},
        {CamKey::BoxCentreType, kIp, 3, "centertype192.168.0.903", 0},
        {CamKey::BoxVisible, kIp, 3, "boxvisibility192.168.0.903", true},
        {CamKey::BoxesVisible, kIp, 0, "wrappervisibility192.168.0.90", false},
        {CamKey::PictureInPictureVisible, kIp, 0, "pictureinpicturevisibility192.168.0.90", false},
        {CamKey::BoxTitle, kIp, 2, "custompresettitle192.168.0.902", QStringLiteral("Custom Preset2")},
        {CamKey::BoxPosition, kIp, 3, "custompresetpos192.168.0.903", QPoint(0, 0)},
        {CamKey::PictureInPicturePosition, kIp, 0, "pictureinpicturepos192.168.0.90", QPoint(0, 0)},
        {CamKey::TallySource, kUsb, 0, "PTZ Cam USB_tally_source", QString()},
        {CamKey::TallyLamp, kIp, 0, "192.168.0.90_tally_lamp", false},
        {CamKey::TallyPreviewPreset, kIp, 0, "192.168.0.90_tally_preview_preset", 0},
        {CamKey::OnvifPresetToken, kIp, 3, "192.168.0.90_3_onviftoken", QString()},
        // An identifier is taken as it is, even when it looks like a placeholder.
        {CamKey::AeMode, QStringLiteral("Cam {n}"), 4, "Cam {n}_4_aemode", 0},
        {CamKey::PresetName, QStringLiteral("{cam}"), 2, "mem2{cam}", QStringLiteral("2")},
    };
    return rows;
}

// position: the element's 1-based index in the list.
struct ListRow
{
    ListKey key;
    int position;
    // Only the element's own key; in the file the array name and the index come before it, as in
    // cameraslist/3/cameratype.
    const char* stored;
    QVariant defaultValue;
};

// Name has two rows because its default is made from the position: 6 gives Camera6 and 12 gives
// Camera12, so a two-digit position is tried as well.
const std::vector<ListRow>& listRows()
{
    static const std::vector<ListRow> rows = {
        {ListKey::Type, 3, "cameratype", 0},
        {ListKey::Id, 3, "cameraid", QStringLiteral("0.0.0.0")},
        {ListKey::Name, 6, "cameraname", QStringLiteral("Camera6")},
        {ListKey::Name, 12, "cameraname", QStringLiteral("Camera12")},
        {ListKey::DeviceName, 3, "devicename", QStringLiteral("0.0.0.0")},
        {ListKey::ViscaPort, 3, "viscaport", 0},
        {ListKey::HttpPort, 3, "httpport", 0},
        {ListKey::RtspPort, 3, "rtspport", 0},
        {ListKey::ViscaTransport, 3, "viscatransport", QStringLiteral("tcp")},
        {ListKey::ViscaLocalPort, 3, "viscalocalport", 0},
        {ListKey::SerialAddress, 3, "serialaddress", 1},
        {ListKey::SerialBaud, 3, "serialbaud", 9600},
        {ListKey::OnvifPort, 3, "onvifport", 80},
        {ListKey::OnvifUser, 3, "onvifuser", QString()},
        {ListKey::OnvifProfile, 3, "onvifprofile", QString()},
    };
    return rows;
}

struct CredentialRow
{
    Credential key;
    QString cam;
    const char* stored;
};

// The second ONVIF row has an identifier containing {cam}, which must come out unchanged:
// replacing placeholders again after it was inserted would damage the name.
const std::vector<CredentialRow>& credentialRows()
{
    static const std::vector<CredentialRow> rows = {
        {Credential::ObsPassword, QString(), "obspwd"},
        {Credential::VMixPassword, QString(), "vmixpwd"},
        {Credential::WebPassword, QString(), "webpwd"},
        {Credential::WebKey, QString(), "webkey"},
        {Credential::OnvifPassword, kIp, "onvifpassword_192.168.0.90"},
        {Credential::OnvifPassword, QStringLiteral("Cam {cam}"), "onvifpassword_Cam {cam}"},
    };
    return rows;
}

// The camera list the fixture file holds: every element key is set by one element or another.
QList<CameraEntry> storedCameraList()
{
    CameraEntry forwarded {IP_CAMERA, kIp, QStringLiteral("Stage"), kIp};
    forwarded.viscaPort = 15678;
    forwarded.httpPort = 8081;
    forwarded.rtspPort = 18554;
    const CameraEntry usb {USB_CAMERA, kUsb, QStringLiteral("Desk"), kUsb};
    CameraEntry udp {IP_CAMERA, QStringLiteral("192.168.0.91"), QStringLiteral("Balcony"),
                     QStringLiteral("192.168.0.91")};
    udp.viscaTransport = ViscaTransportKind::Udp;
    udp.viscaLocalPort = 52381;
    CameraEntry serial {IP_CAMERA, QStringLiteral("/dev/ttyUSB0"), QStringLiteral("Rail"),
                        QStringLiteral("/dev/ttyUSB0")};
    serial.viscaTransport = ViscaTransportKind::Serial;
    serial.serialAddress = 3;
    serial.serialBaud = 38400;
    CameraEntry onvif {ONVIF_CAMERA, QStringLiteral("192.168.0.92"), QStringLiteral("Lectern"),
                       QStringLiteral("192.168.0.92")};
    onvif.onvifPort = 8000;
    onvif.onvifUser = QStringLiteral("operator");
    onvif.onvifProfile = QStringLiteral("Profile_2");
    // The order counts: QList compares element by element, and the file numbers them from 1, so
    // forwarded is cameraslist/1 and onvif is cameraslist/5.
    return {forwarded, usb, udp, serial, onvif};
}

// Every accessor with the value the fixture file holds for it: the file loads into the accessors,
// and the accessors write the file.
struct Accessor
{
    const char* name;
    std::function<QVariant(const AppSettings&)> get;
    std::function<void(AppSettings&, const QVariant&)> set;
    QVariant value;
};

// Wraps a getter and setter that take no camera. T and A are deduced separately because the setter
// may take its argument by reference: for const QString&, decay_t gives QString, the type value()
// needs.
template<typename T, typename A>
Accessor global(const char* name, T (AppSettings::*get)() const, void (AppSettings::*set)(A), const QVariant& value)
{
    return {name, [get](const AppSettings& s) { return QVariant::fromValue((s.*get)()); },
            [set](AppSettings& s, const QVariant& v) { (s.*set)(v.value<std::decay_t<A>>()); }, value};
}

// cam is captured by value, since the functions live on in a static table after the reference
// passed here is gone.
template<typename T, typename A>
Accessor perCamera(const char* name, const QString& cam, T (AppSettings::*get)(const QString&) const,
                   void (AppSettings::*set)(const QString&, A), const QVariant& value)
{
    return {name, [get, cam](const AppSettings& s) { return QVariant::fromValue((s.*get)(cam)); },
            [set, cam](AppSettings& s, const QVariant& v) { (s.*set)(cam, v.value<std::decay_t<A>>()); }, value};
}

// n is the preset or box number. Camera and number are bound into both functions, so the tests can
// call each accessor in the same way.
template<typename T, typename A>
Accessor perNumber(const char* name, const QString& cam, int n, T (AppSettings::*get)(const QString&, int) const,
                   void (AppSettings::*set)(const QString&, int, A), const QVariant& value)
{
    return {name, [get, cam, n](const AppSettings& s) { return QVariant::fromValue((s.*get)(cam, n)); },
            [set, cam, n](AppSettings& s, const QVariant& v) { (s.*set)(cam, n, v.value<std::decay_t<A>>()); }, value};
}

// Flattens the record into a list that QVariant can compare without knowing the struct. The
// positions must match the setter in accessors(), which rebuilds the record by index: 1, 12, 9, 4,
// 11, 3, 2, 5 means aeMode 1, shutter 12, iris 9, brightness 4, luminance 11, contrast 3, hue 2
// and wbMode 5. The eight values all differ, so two swapped members are noticed.
QVariantList listOf(const PresetExposure& e)
{
    return {e.aeMode, e.shutter, e.iris, e.brightness, e.luminance, e.contrast, e.hue, e.wbMode};
}

// The same scheme for the limits: 120, 150, 20, 60 means left 120, right 150, down 20 and up 60.
QVariantList listOf(const PanTiltLimits& l) { return {l.left, l.right, l.down, l.up}; }

// Each row is bound to the camera and number under which the fixture holds its value. A new row
// needs a value that differs from the default, because storedFileLoadsIntoEveryAccessor() rejects
// an equal one, and the fixture needs the same value, because that test and
// accessorsWriteTheStoredFile() both compare against it. Pan speed, for example, uses 20 where the
// default is 7, and the box colour is (10, 200, 30) where the three stored channels default to 0.
const std::vector<Accessor>& accessors()
{
    using S = AppSettings;
    static const std::vector<Accessor> table = {
        {"preset exposure", [](const S& s) { return QVariant(listOf(s.presetExposure(kIp, 3))); },
         [](S& s, const QVariant& v) {
             const QVariantList l = v.toList();
             s.setPresetExposure(kIp, 3,
                                 {l[0].toInt(), l[1].toInt(), l[2].toInt(), l[3].toInt(), l[4].toInt(), l[5].toInt(),
                                  l[6].toInt(), l[7].toInt()});
         },
         QVariantList {1, 12, 9, 4, 11, 3, 2, 5}},
        perNumber("preset name", kIp, 3, &S::getPresetName, &S::setPresetName, QStringLiteral("Pulpit")),
        perCamera("pan/tilt lock", kUsb, &S::getPanTiltLockVal, &S::setPanTiltLockVal, false),
        perCamera("pan speed", kUsb, &S::getPanSpeed, &S::setPanSpeed, 20),
        perCamera("tilt speed", kUsb, &S::getTiltSpeed, &S::setTiltSpeed, 14),
        perCamera("zoom speed", kUsb, &S::getZoomSpeed, &S::setZoomSpeed, 6),
        perCamera("focus speed", kUsb, &S::getFocusSpeed, &S::setFocusSpeed, 2),
        {"pan/tilt limits", [](const S& s) { return QVariant(listOf(s.panTiltLimits(kIp))); },
         [](S& s, const QVariant& v) {
             const QVariantList l = v.toList();
             s.setPanTiltLimits(kIp, {l[0].toInt(), l[1].toInt(), l[2].toInt(), l[3].toInt()});
         },
         QVariantList {120, 150, 20, 60}},
        perCamera("map background", kIp, &S::getSnapShotBackground, &S::setSnapShotBackground,
                  QStringLiteral("/home/op/stage.png")),
        perCamera("map background type", kIp, &S::getSnapShotBackgroundType, &S::setSnapShotBackgroundType, 1),
        perNumber("box picture", kIp, 3, &S::getSnapShot, &S::setSnapShot, QStringLiteral("/home/op/box3.png")),
        perNumber("box colour", kIp, 3, &S::getSnapShotColor, &S::setSnapShotColor, QColor(10, 200, 30)),
        perNumber("box type", kIp, 3, &S::getSnapShotType, &S::setSnapShotType, 2),
        perNumber("box centre type", kIp, 3, &S::getCenterType, &S::setCenterType, 1),
        perNumber("box visible", kIp, 3, &S::getBoxVisibility, &S::setBoxVisibility, false),
        perCamera("boxes visible", kIp, &S::getWrapperVisibility, &S::setWrapperVisibility, true),
        perCamera("picture in picture visible", kIp, &S::getPictureInPictureVisibility,
                  &S::setPictureInPictureVisibility, true),
        perNumber("box title", kIp, 3, &S::getCustomPresetTitle, &S::setCustomPresetTitle,
                  QStringLiteral("Choir Left")),
        perNumber("box position", kIp, 3, &S::getCustomPresetPosition, &S::setCustomPresetPosition, QPoint(120, -35)),
        perCamera("picture in picture position", kIp, &S::getPictureInPicturePos, &S::setPictureInPicturePos,
                  QPoint(640, 360)),
        perCamera("tally source", kUsb, &S::getTallySource, &S::setTallySource, QStringLiteral("Camera 2")),
        perCamera("tally lamp", kUsb, &S::getTallyLamp, &S::setTallyLamp, true),
        perCamera("tally preview preset", kUsb, &S::getTallyPreviewPreset, &S::setTallyPreviewPreset, 12),
        global("joystick enabled", &S::getJoystickEnabled, &S::setJoystickEnabled, true),
        global("selected joystick", &S::getSelectedJoystickIndex, &S::setSelectedJoystickIndex, 2),
        global("hotkeys enabled", &S::getHotKeyEnabled, &S::setHotKeyEnabled, true),
        global("proportional stick", &S::getProportionalStickEnabled, &S::setProportionalStickEnabled, true),
        global("auto reconnect", &S::getAutoReconnect, &S::setAutoReconnect, false),
        global("snapshot path", &S::getSnapshotPath, &S::setSnapshotPath, QStringLiteral("/home/op/Snapshots")),
        global("window view", &S::getWindowView, &S::setWindowView, 1),
        global("status bar shown", &S::getStatusBarShown, &S::setStatusBarShown, true),
        global("preview shown", &S::getPreviewShown, &S::setPreviewShown, true),
        global("preview geometry", &S::getPreviewGeometry, &S::setPreviewGeometry, QRect(40, 60, 800, 450)),
        global("startup camera", &S::getStartupCamera, &S::setStartupCamera, 3),
        global("server nic", &S::getServerNIC, &S::setServerNIC, QStringLiteral("127.0.0.1")),
        global("server port", &S::getServerPortNum, &S::setServerPortNum, 9090),
        global("start upon launch", &S::getStartUponLaunch, &S::setStartUponLaunch, true),
        global("dark theme", &S::getUseDarkTheme, &S::setUseDarkTheme, false),
        global("obs address", &S::getOBSIPAddr, &S::setOBSIPAddr, QStringLiteral("10.0.0.20")),
        global("obs port", &S::getOBSPortNum, &S::setOBSPortNum, 4455),
        global("vmix address", &S::getVMixIPAddr, &S::setVMixIPAddr, QStringLiteral("10.0.0.21")),
        global("vmix port", &S::getVMixPortNum, &S::setVMixPortNum, 8099),
        global("vmix user", &S::getVMixUserID, &S::setVMixUserID, QStringLiteral("director")),
        global("obs control", &S::getEnableOBSCtrl, &S::setEnableOBSCtrl, true),
        global("vmix control", &S::getEnableVMixCtrl, &S::setEnableVMixCtrl, true),
        global("watch all cameras", &S::getWatchAllCameras, &S::setWatchAllCameras, false),
        global("tally lockout", &S::getTallyLockout, &S::setTallyLockout, true),
        global("web key required", &S::getWebKeyRequired, &S::setWebKeyRequired, false),
        // The password goes to the credential store; the file records only that one is set.
        {"web password set", [](const S& s) { return QVariant(s.getWebPasswordSet()); },
         [](S& s, const QVariant& v) { s.setWebPassword(v.toBool() ? QStringLiteral("choir-loft") : QString()); },
         true},
    };
    return table;
}

// Copies the fixture, so the tests work on their own file. A failed check returns from this helper
// only: the test is marked as failed, but its caller carries on.
void installFixture()
{
    QVERIFY(QDir().mkpath(AppSettings::dataFolder()));
    // QFile::copy() neither creates folders nor overwrites, hence the mkpath() above and the rule
    // that a test must not save any settings before calling this.
    QVERIFY(QFile::copy(kFixture, AppSettings::settingsFilePath()));
}
} // namespace

class TstSettingsKeys : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void globalKeysAreTheStoredOnes_data();
    void globalKeysAreTheStoredOnes();
    void cameraKeysAreTheStoredOnes_data();
    void cameraKeysAreTheStoredOnes();
    void listKeysAreTheStoredOnes_data();
    void listKeysAreTheStoredOnes();
    void credentialNamesAreTheStoredOnes_data();
    void credentialNamesAreTheStoredOnes();
    void everyKeyHasAGoldenRow();
    void listElementWithNothingStoredReadsTheDefaults();
    void storedFileLoadsIntoTheRecords();
    void storedFileLoadsTheCameraList();
    void storedFileLoadsIntoEveryAccessor_data();
    void storedFileLoadsIntoEveryAccessor();
    void accessorsWriteTheStoredFile();

private:
    std::unique_ptr<TestEnvironment> m_env;
};

// QtTest calls this before each test function and, for data-driven ones, before each row. If the
// check fails, the test body is skipped.
void TstSettingsKeys::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
}

// Without the reset, the assignment in init() would build the new environment while the old one
// still existed.
void TstSettingsKeys::cleanup() { m_env.reset(); }

// Runs before init(), so it may use the static tables but no settings. The stored key serves as
// the row tag and so names the key in a failure.
void TstSettingsKeys::globalKeysAreTheStoredOnes_data()
{
    // The index is streamed as int because QTest insists on the exact column type; a size_t would
    // be rejected.
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < globalRows().size(); ++i)
        QTest::newRow(globalRows()[i].stored) << int(i);
}

// Checks the name, then the default given by SettingsKeys, then the value AppSettings returns with
// no file present. The last step shows that reading falls back to that same default: ObsPort must
// give obsport, 4444 and again 4444.
void TstSettingsKeys::globalKeysAreTheStoredOnes()
{
    QFETCH(int, row);
    const GlobalRow& r = globalRows()[size_t(row)];
    QCOMPARE(SettingsKeys::name(r.key), QString::fromUtf8(r.stored));
    QCOMPARE(SettingsKeys::defaultValue(r.key), r.defaultValue);
    AppSettings settings;
    QCOMPARE(settings.value(r.key), r.defaultValue);
}

void TstSettingsKeys::cameraKeysAreTheStoredOnes_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < cameraRows().size(); ++i)
        QTest::newRow(cameraRows()[i].stored) << int(i);
}

void TstSettingsKeys::cameraKeysAreTheStoredOnes()
{
    QFETCH(int, row);
    const CameraRow& r = cameraRows()[size_t(row)];
    QCOMPARE(SettingsKeys::name(r.key, r.cam, r.n), QString::fromUtf8(r.stored));
    QCOMPARE(SettingsKeys::defaultValue(r.key, r.n), r.defaultValue);
    AppSettings settings;
    QCOMPARE(settings.cameraValue(r.key, r.cam, r.n), r.defaultValue);
}

void TstSettingsKeys::listKeysAreTheStoredOnes_data()
{
    QTest::addColumn<int>("row");
    // The tag includes the position, because cameraname occurs twice and would otherwise give two
    // rows the same tag.
    for (size_t i = 0; i < listRows().size(); ++i)
        QTest::addRow("%s %d", listRows()[i].stored, listRows()[i].position) << int(i);
}

// The position affects the default but not the name. Reading through AppSettings is left to
// listElementWithNothingStoredReadsTheDefaults(), since elements are loaded with the whole list.
void TstSettingsKeys::listKeysAreTheStoredOnes()
{
    QFETCH(int, row);
    const ListRow& r = listRows()[size_t(row)];
    QCOMPARE(SettingsKeys::cameraListArray(), QStringLiteral("cameraslist"));
    QCOMPARE(SettingsKeys::name(r.key), QString::fromUtf8(r.stored));
    QCOMPARE(SettingsKeys::defaultValue(r.key, r.position), r.defaultValue);
}

void TstSettingsKeys::credentialNamesAreTheStoredOnes_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < credentialRows().size(); ++i)
        QTest::newRow(credentialRows()[i].stored) << int(i);
}

// Passwords are filed in the credential store under these names, so a changed name would leave
// saved ones unfound. ONVIF names can also be had from AppSettings::onvifPasswordKey(), and both
// ways must agree.
void TstSettingsKeys::credentialNamesAreTheStoredOnes()
{
    QFETCH(int, row);
    const CredentialRow& r = credentialRows()[size_t(row)];
    QCOMPARE(SettingsKeys::name(r.key, r.cam), QString::fromUtf8(r.stored));
    if (r.key == Credential::OnvifPassword)
        QCOMPARE(AppSettings::onvifPasswordKey(r.cam), QString::fromUtf8(r.stored));
}

// Guards the tables themselves: a key added to an enum without a row makes Count larger than the
// number of different keys found here. Sets are used because some keys have several rows; the 38
// camera rows, for instance, name 36 keys. The check relies on Count standing last in each enum,
// with the values before it running from 0 without gaps.
void TstSettingsKeys::everyKeyHasAGoldenRow()
{
    QSet<int> globals;
    for (const GlobalRow& r : globalRows())
        globals.insert(int(r.key));
    QCOMPARE(globals.size(), int(Key::Count));
    QSet<int> cameras;
    for (const CameraRow& r : cameraRows())
        cameras.insert(int(r.key));
    QCOMPARE(cameras.size(), int(CamKey::Count));
    QSet<int> list;
    for (const ListRow& r : listRows())
        list.insert(int(r.key));
    QCOMPARE(list.size(), int(ListKey::Count));
    QSet<int> credentials;
    for (const CredentialRow& r : credentialRows())
        credentials.insert(int(r.key));
    QCOMPARE(credentials.size(), int(Credential::Count));
}

// A list may claim more elements than it has data for. The file written here has size 3 but only a
// type for element 3, so elements 1 and 2 come entirely from defaults and element 3 takes all but
// its type from them. The names follow the 1-based position.
void TstSettingsKeys::listElementWithNothingStoredReadsTheDefaults()
{
    {
        QVERIFY(QDir().mkpath(AppSettings::dataFolder()));
        // The inner scope matters: QSettings writes its changes at the latest when it is
        // destroyed, and AppSettings must find them in the file.
        QSettings file(AppSettings::settingsFilePath(), QSettings::IniFormat);
        file.setValue(QStringLiteral("cameraslist/size"), 3);
        file.setValue(QStringLiteral("cameraslist/3/cameratype"), int(ONVIF_CAMERA));
    }
    AppSettings s;
    const CameraEntry empty1 {IP_CAMERA, QStringLiteral("0.0.0.0"), QStringLiteral("Camera1"),
                              QStringLiteral("0.0.0.0")};
    const CameraEntry empty2 {IP_CAMERA, QStringLiteral("0.0.0.0"), QStringLiteral("Camera2"),
                              QStringLiteral("0.0.0.0")};
    // An ONVIF camera's port reads as 80.
    const CameraEntry onvif {ONVIF_CAMERA, QStringLiteral("0.0.0.0"), QStringLiteral("Camera3"),
                             QStringLiteral("0.0.0.0")};
    QCOMPARE(s.getCameraEntries(), QList<CameraEntry>({empty1, empty2, onvif}));
    QCOMPARE(AppSettings::placeholderEntry(2), empty2);
}

void TstSettingsKeys::storedFileLoadsIntoTheRecords()
{
    installFixture();
    AppSettings s;
    // The extra parentheses keep the commas inside the braces from being read as separate macro
    // arguments.
    QCOMPARE(s.presetExposure(kIp, 3), (PresetExposure {1, 12, 9, 4, 11, 3, 2, 5}));
    QCOMPARE(s.panTiltLimits(kIp), (PanTiltLimits {120, 150, 20, 60}));
    // Another preset and another camera keep the defaults.
    QCOMPARE(s.presetExposure(kIp, 4), (PresetExposure {0, 0, 0, 0, 7, 7, 7, 0}));
    QCOMPARE(s.panTiltLimits(kUsb), (PanTiltLimits {170, 170, 30, 90}));
}

// Compares whole entries, so the USB element also proves that ports it doesn't set come back at
// the struct's defaults.
void TstSettingsKeys::storedFileLoadsTheCameraList()
{
    installFixture();
    AppSettings s;
    QCOMPARE(s.getCameraEntries(), storedCameraList());
}

void TstSettingsKeys::storedFileLoadsIntoEveryAccessor_data()
{
    QTest::addColumn<int>("row");
    for (size_t i = 0; i < accessors().size(); ++i)
        QTest::newRow(accessors()[i].name) << int(i);
}

// The fresh object only reads and is gone before the fixture is copied in; the second one then
// starts with the file in place. For pan speed the first read gives 7 and the second 20.
void TstSettingsKeys::storedFileLoadsIntoEveryAccessor()
{
    QFETCH(int, row);
    const Accessor& a = accessors()[size_t(row)];
    {
        // The file's value is never the default, so a getter reading another key shows.
        AppSettings fresh;
        QVERIFY(a.get(fresh) != a.value);
    }
    installFixture();
    AppSettings s;
    QCOMPARE(a.get(s), a.value);
}

// The reverse direction: sets each accessor and the camera list, then compares the file with the
// fixture as plain ini content. Had the values been read back through the getters, a key misspelt
// in both getter and setter would go unnoticed.
void TstSettingsKeys::accessorsWriteTheStoredFile()
{
    {
        AppSettings s;
        for (const Accessor& a : accessors())
            a.set(s, a.value);
        s.saveCameraEntries(storedCameraList());
        s.flushCredentialWrites();
    }
    QSettings written(AppSettings::settingsFilePath(), QSettings::IniFormat);
    QSettings stored(kFixture, QSettings::IniFormat);
    QStringList writtenKeys = written.allKeys();
    QStringList storedKeys = stored.allKeys();
    writtenKeys.sort();
    storedKeys.sort();
    // Comes before the values: an extra key, such as a password written in plain form, fails here,
    // and afterwards the loop over storedKeys covers the written keys as well. Both lists are
    // sorted so that their original order doesn't matter.
    QCOMPARE(writtenKeys, storedKeys);
    for (const QString& key : storedKeys) {
        // Both files are opened in the same format, so their values are read in the same form.
        // QFAIL leaves the test at the first difference.
        if (written.value(key) != stored.value(key))
            QFAIL(qPrintable(key + QLatin1String(": ") + written.value(key).toString() + QLatin1String(" instead of ")
                             + stored.value(key).toString()));
    }
}

// Starts a QCoreApplication without a window system; the QColor, QRect and QPoint values used here
// need none.
QTEST_GUILESS_MAIN(TstSettingsKeys)
#include "tst_settingskeys.moc"
