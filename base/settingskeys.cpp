/*
 * Maps the key enumerators to the strings and defaults used for stored settings, and to the names
 * of credential entries. Four static tables hold one row per enumerator, and the entry() overloads
 * use the enumerator's value as the row index. The name() and defaultValue() functions read a row
 * and, where it may hold placeholders, pass its text through expand(). Row order must therefore
 * follow the enums in the header exactly.
 */
#include "base/settingskeys.h"

#include <QPoint>
#include <QRect>

#include <type_traits>

namespace {
using Key = SettingsKeys::Key;
using CameraKey = SettingsKeys::CameraKey;
using ListKey = SettingsKeys::ListKey;
using Credential = SettingsKeys::Credential;

// The placeholders expand() looks for; the patterns in the tables must spell them exactly like
// this.
const QString kCam = QStringLiteral("{cam}");
const QString kNumber = QStringLiteral("{n}");

// The table is built on the first call and lives until the program ends, so returned pointers and
// references stay valid. Changing a name makes values already stored under the old one
// unreachable.
const SettingsKeys::Entry* globalTable()
{
    static const SettingsKeys::Entry table[] = {
        {Key::JoystickEnabled, QStringLiteral("is joystick available"), false},
        {Key::SelectedJoystick, QStringLiteral("selected_joystick"), 0},
        {Key::HotKeyEnabled, QStringLiteral("is hotkey available"), false},
        {Key::ProportionalStick, QStringLiteral("proportional_stick"), false},
        {Key::AutoReconnect, QStringLiteral("autoreconnect"), true},
        {Key::SnapshotPath, QStringLiteral("snapshotpath"), QString()},
        {Key::WindowView, QStringLiteral("windowview"), 0},
        {Key::StatusBarShown, QStringLiteral("statusbarshown"), false},
        {Key::PreviewShown, QStringLiteral("previewshown"), false},
        {Key::PreviewGeometry, QStringLiteral("previewgeometry"), QRect()},
        {Key::StartupCamera, QStringLiteral("startupcamera"), 0},
        {Key::ServerNic, QStringLiteral("servernic"), QStringLiteral("0.0.0.0")},
        {Key::ServerPort, QStringLiteral("serverportnum"), 8080},
        {Key::StartUponLaunch, QStringLiteral("startuponlaunch"), false},
        {Key::UseDarkTheme, QStringLiteral("usedarktheme"), true},
        {Key::WebPasswordSet, QStringLiteral("webpasswordset"), false},
        {Key::WebKeyRequired, QStringLiteral("webkeyrequired"), true},
        {Key::ObsAddress, QStringLiteral("obsip"), QStringLiteral("0.0.0.0")},
        {Key::ObsPort, QStringLiteral("obsport"), 4444},
        {Key::VMixAddress, QStringLiteral("vmixip"), QStringLiteral("0.0.0.0")},
        {Key::VMixPort, QStringLiteral("vmixport"), 8088},
        {Key::VMixUser, QStringLiteral("vmixid"), QStringLiteral("admin")},
        {Key::EnableObsCtrl, QStringLiteral("enableobsctrl"), false},
        {Key::EnableVMixCtrl, QStringLiteral("enablevmixctrl"), false},
        {Key::WatchAllCameras, QStringLiteral("watch_all_cameras"), true},
        {Key::TallyLockout, QStringLiteral("tally_lockout"), false},
    };
    // Checks only the number of rows. Two swapped rows still compile and are caught by the
    // Q_ASSERT in entry(), in builds that keep assertions.
    static_assert(std::extent<decltype(table)>::value == size_t(Key::Count), "one row per key");
    return table;
}

// Placeholders may stand in any order, and a pattern without {n} ignores the number. For camera
// "A" and box 3, BoxTitle gives the key "custompresettitleA3" and the default "Custom Preset3".
// PanSpeed gives "A_pan_speed" whatever the number is.
const SettingsKeys::CameraEntry* cameraTable()
{
    static const SettingsKeys::CameraEntry table[] = {
        {CameraKey::AeMode, QStringLiteral("{cam}_{n}_aemode"), 0},
        {CameraKey::Shutter, QStringLiteral("{cam}_{n}_shutterspeed"), 0},
        {CameraKey::Iris, QStringLiteral("{cam}_{n}_iris"), 0},
        {CameraKey::Brightness, QStringLiteral("{cam}_{n}_brightness"), 0},
        {CameraKey::Luminance, QStringLiteral("{cam}_{n}_luminance"), 7},
        {CameraKey::Contrast, QStringLiteral("{cam}_{n}_contrast"), 7},
        {CameraKey::Hue, QStringLiteral("{cam}_{n}_hue"), 7},
        {CameraKey::WbMode, QStringLiteral("{cam}_{n}_wbmode"), 0},
        {CameraKey::PresetName, QStringLiteral("mem{n}{cam}"), QStringLiteral("{n}")},
        {CameraKey::PanTiltLock, QStringLiteral("{cam}_pantilt_lock"), true},
        {CameraKey::PanSpeed, QStringLiteral("{cam}_pan_speed"), 7},
        {CameraKey::TiltSpeed, QStringLiteral("{cam}_tilt_speed"), 7},
        {CameraKey::ZoomSpeed, QStringLiteral("{cam}_zoom_speed"), 5},
        {CameraKey::FocusSpeed, QStringLiteral("{cam}_focus_speed"), 5},
        {CameraKey::LimitLeft, QStringLiteral("cameralimit_0_{cam}"), 170},
        {CameraKey::LimitRight, QStringLiteral("cameralimit_1_{cam}"), 170},
        {CameraKey::LimitDown, QStringLiteral("cameralimit_2_{cam}"), 30},
        {CameraKey::LimitUp, QStringLiteral("cameralimit_3_{cam}"), 90},
        {CameraKey::MapBackground, QStringLiteral("snapshotback{cam}"), QString()},
        {CameraKey::MapBackgroundType, QStringLiteral("snapshotbacktype{cam}"), 0},
        {CameraKey::BoxPicture, QStringLiteral("snapshotbox{cam}{n}"), QString()},
        {CameraKey::BoxColourR, QStringLiteral("snapshotboxcolor_r{cam}{n}"), 0},
        {CameraKey::BoxColourG, QStringLiteral("snapshotboxcolor_g{cam}{n}"), 0},
        {CameraKey::BoxColourB, QStringLiteral("snapshotboxcolor_b{cam}{n}"), 0},
        {CameraKey::BoxType, QStringLiteral("snapshotboxtype{cam}{n}"), 0},
        {CameraKey::BoxCentreType, QStringLiteral("centertype{cam}{n}"), 0},
        {CameraKey::BoxVisible, QStringLiteral("boxvisibility{cam}{n}"), true},
        {CameraKey::BoxesVisible, QStringLiteral("wrappervisibility{cam}"), false},
        {CameraKey::PictureInPictureVisible, QStringLiteral("pictureinpicturevisibility{cam}"), false},
        {CameraKey::BoxTitle, QStringLiteral("custompresettitle{cam}{n}"), QStringLiteral("Custom Preset{n}")},
        {CameraKey::BoxPosition, QStringLiteral("custompresetpos{cam}{n}"), QPoint(0, 0)},
        {CameraKey::PictureInPicturePosition, QStringLiteral("pictureinpicturepos{cam}"), QPoint(0, 0)},
        {CameraKey::TallySource, QStringLiteral("{cam}_tally_source"), QString()},
        {CameraKey::TallyLamp, QStringLiteral("{cam}_tally_lamp"), false},
        {CameraKey::TallyPreviewPreset, QStringLiteral("{cam}_tally_preview_preset"), 0},
        {CameraKey::OnvifPresetToken, QStringLiteral("{cam}_{n}_onviftoken"), QString()},
    };
    // A new CameraKey needs its row at the same position as its enumerator; leaving the row out
    // stops the build here.
    static_assert(std::extent<decltype(table)>::value == size_t(CameraKey::Count), "one row per key");
    return table;
}

// These names are used as they stand, without expand(), because they live inside one array
// element; only the defaults may hold {n}. The default for ViscaTransport has to remain a name
// that CameraEntry::transportFromName() accepts.
const SettingsKeys::ListEntry* listTable()
{
    static const SettingsKeys::ListEntry table[] = {
        {ListKey::Type, QStringLiteral("cameratype"), 0},
        {ListKey::Id, QStringLiteral("cameraid"), QStringLiteral("0.0.0.0")},
        {ListKey::Name, QStringLiteral("cameraname"), QStringLiteral("Camera{n}")},
        {ListKey::DeviceName, QStringLiteral("devicename"), QStringLiteral("0.0.0.0")},
        {ListKey::ViscaPort, QStringLiteral("viscaport"), 0},
        {ListKey::HttpPort, QStringLiteral("httpport"), 0},
        {ListKey::RtspPort, QStringLiteral("rtspport"), 0},
        {ListKey::ViscaTransport, QStringLiteral("viscatransport"), QStringLiteral("tcp")},
        {ListKey::ViscaLocalPort, QStringLiteral("viscalocalport"), 0},
        {ListKey::SerialAddress, QStringLiteral("serialaddress"), 1},
        {ListKey::SerialBaud, QStringLiteral("serialbaud"), 9600},
        {ListKey::OnvifPort, QStringLiteral("onvifport"), 80},
        {ListKey::OnvifUser, QStringLiteral("onvifuser"), QString()},
        {ListKey::OnvifProfile, QStringLiteral("onvifprofile"), QString()},
    };
    static_assert(std::extent<decltype(table)>::value == size_t(ListKey::Count), "one row per key");
    return table;
}

// Credentials have no default column. Only the ONVIF pattern holds {cam}, so for the others the
// camera argument of name() has no effect.
const SettingsKeys::CredentialEntry* credentialTable()
{
    static const SettingsKeys::CredentialEntry table[] = {
        {Credential::ObsPassword, QStringLiteral("obspwd")},
        {Credential::VMixPassword, QStringLiteral("vmixpwd")},
        {Credential::WebPassword, QStringLiteral("webpwd")},
        {Credential::WebKey, QStringLiteral("webkey")},
        {Credential::OnvifPassword, QStringLiteral("onvifpassword_{cam}")},
    };
    static_assert(std::extent<decltype(table)>::value == size_t(Credential::Count), "one row per entry");
    return table;
}

// A text default may hold {n}.
QVariant numberedDefault(const QVariant& value, int n)
{
    // Only text is expanded. Numbers, flags, points and rectangles must skip this branch, since
    // toString() would turn 7 into "7" and a rectangle into an empty string. The camera is passed
    // as empty, so a {cam} in a default would simply vanish.
    if (value.userType() == QMetaType::QString)
        return SettingsKeys::expand(value.toString(), QString(), n);
    return value;
}
} // namespace

// The key must be a real enumerator: Count is one past the last row, and the index is used before
// anything is checked.
const SettingsKeys::Entry& SettingsKeys::entry(Key key)
{
    const Entry& e = globalTable()[int(key)];
    // Catches a table whose rows are out of step with the enum, which would otherwise hand out
    // another key's name and default.
    Q_ASSERT(e.key == key);
    return e;
}

// Returns the raw row with its placeholders still in it; name() and defaultValue() fill them in.
const SettingsKeys::CameraEntry& SettingsKeys::entry(CameraKey key)
{
    const CameraEntry& e = cameraTable()[int(key)];
    Q_ASSERT(e.key == key);
    return e;
}

// The name can be used directly, but a text default may still hold {n} until defaultValue() is
// given a position.
const SettingsKeys::ListEntry& SettingsKeys::entry(ListKey key)
{
    const ListEntry& e = listTable()[int(key)];
    Q_ASSERT(e.key == key);
    return e;
}

// Gives the unexpanded pattern; name() is what turns it into the entry's name for one camera.
const SettingsKeys::CredentialEntry& SettingsKeys::entry(Credential key)
{
    const CredentialEntry& e = credentialTable()[int(key)];
    Q_ASSERT(e.key == key);
    return e;
}

// Leaving n out fills {n} with 0, so Iris for camera "A" becomes "A_0_iris". Callers have to pass
// the preset or box number for patterns that hold it.
QString SettingsKeys::name(CameraKey key, const QString& cam, int n) { return expand(entry(key).pattern, cam, n); }

// For PresetName the default is the number itself as text: preset 4 is called "4" until a name is
// stored.
QVariant SettingsKeys::defaultValue(CameraKey key, int n) { return numberedDefault(entry(key).defaultValue, n); }

QString SettingsKeys::cameraListArray() { return QStringLiteral("cameraslist"); }

QVariant SettingsKeys::defaultValue(ListKey key, int position)
{
    // Position 3 turns the default name "Camera{n}" into "Camera3"; the numeric defaults come back
    // unchanged.
    return numberedDefault(entry(key).defaultValue, position);
}

// No credential pattern holds {n}, so the 0 never shows up in a name.
QString SettingsKeys::name(Credential key, const QString& cam) { return expand(entry(key).pattern, cam, 0); }

// Scans left to right and never looks again at text it has inserted. With "mem{n}{cam}", camera
// "c{n}" and number 2, it copies "mem", adds "2", then adds "c{n}" untouched, giving "mem2c{n}".
// Two replacements in a row could give "mem2c2" instead.
QString SettingsKeys::expand(const QString& pattern, const QString& cam, int n)
{
    QString out;
    // Only a size hint with some room for digits; a longer result still grows as needed.
    out.reserve(pattern.size() + cam.size() + 4);
    int i = 0;
    while (i < pattern.size()) {
        // midRef() looks at the rest of the pattern without copying it, which matters as this runs
        // for every character.
        if (pattern.midRef(i).startsWith(kCam)) {
            out += cam;
            i += kCam.size();
        } else if (pattern.midRef(i).startsWith(kNumber)) {
            out += QString::number(n);
            i += kNumber.size();
        } else {
            // Anything that is not one of the two placeholders, a lone brace included, is copied
            // as it is.
            out += pattern.at(i++);
        }
    }
    return out;
}
