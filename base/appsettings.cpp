/*
 * Keeps the program's settings in an INI file and its passwords in the system's credential store.
 * Plain settings go through a table of names and defaults, and the general setters announce their
 * writes with valueWritten, while the camera list is written directly as an array. Passwords set
 * in this run are held in memory and win over the store, whose reads start in the constructor and
 * settle while the event loop runs; credentialsReady tells when the start-up ones are in.
 * Passwords found in the INI file are still read as a fallback and are removed from it once the
 * store has accepted a write under the same key. Writes to the store should be flushed before the
 * event loop ends.
 */
#include "base/appsettings.h"

#include "base/credentialstore.h"
#include "base/logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

namespace {
// Appended to the base location as it stands, hence the leading slash. Changing it leaves existing
// settings, log and downloads behind in the old folder.
const QString kFolderName = QStringLiteral("/camvela-controller");

// 128 bits from the system's generator, as 32 hex digits.
QString randomWebKey()
{
    // Four words of 4 bytes give 16 bytes, and toHex() writes them as 32 lower-case digits, the
    // form isWebKey() accepts when the key is read back.
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    QByteArray bits;
    for (quint32 word : words)
        bits.append(reinterpret_cast<const char*>(&word), int(sizeof word));
    return QString::fromLatin1(bits.toHex());
}

// Test programs share one keyring and run side by side: each keeps its own web password and key,
// so one program's entries never lock another's requests out.
QString perProgramKey(const QString& key)
{
    // Outside test mode the key is unchanged, so a stored entry is found again in the next run. In
    // test mode, process 4321 gets the key with "-4321" appended.
    if (!QStandardPaths::isTestModeEnabled())
        return key;
    return key + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

using Key = SettingsKeys::Key;
using CamKey = SettingsKeys::CameraKey;
using ListKey = SettingsKeys::ListKey;
using Credential = SettingsKeys::Credential;

// Qt derives this path from the application and organisation names, so changing either moves the
// data folder.
QString baseLocation() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// mkdir() creates the last level only, so parents have to be made first; the constructor calls
// this for the data folder and then for the downloads folder inside it.
void makeFolder(const QString& path)
{
    // One level at a time; a folder that can't be made only means nothing can be written there.
    if (!QDir(path).exists() && !QDir().mkdir(path))
        qCWarning(lcApp) << "cannot create folder" << path;
}
// A stored port: 1 to 65535, anything else is the standard port.
quint16 portValue(const QVariant& value)
{
    // The result is 0 for the standard port. The range is checked before the cast, since 65537
    // would otherwise wrap round to port 1.
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

// Inside a camera list element; position is the element's 1-based index.
QVariant listValue(const QSettings& settings, ListKey key, int position = 0)
{
    // Reads relative to the current array element, so it belongs between beginReadArray() and
    // endArray(). The default comes from the key table and can depend on the position, which is
    // how an unnamed slot gets its own name.
    return settings.value(SettingsKeys::name(key), SettingsKeys::defaultValue(key, position));
}

// The writing counterpart of listValue(), likewise relative to the current element. It bypasses
// AppSettings::setValue, so no valueWritten is emitted for list elements.
void setListValue(QSettings& settings, ListKey key, const QVariant& value)
{
    settings.setValue(SettingsKeys::name(key), value);
}

// A TCP camera on the standard port writes nothing, so the files of earlier versions read back unchanged.
void readViscaTransport(QSettings& settings, int position, CameraEntry& entry)
{
    const QString stored = listValue(settings, ListKey::ViscaTransport).toString();
    // A name that is not recognised gives no kind; the entry then keeps the transport it was
    // created with, and the rest of the element is still read.
    const std::optional<ViscaTransportKind> kind = CameraEntry::transportFromName(stored);
    if (kind)
        entry.viscaTransport = *kind;
    else
        qCWarning(lcApp) << "camera list element" << position << "has unknown VISCA transport" << stored
                         << "- using tcp";
    // A stored port equal to the transport's standard one is turned into 0, so the standard port
    // has a single form in memory. The transport has to be known by now, because the standard port
    // depends on it.
    if (entry.viscaPort == CameraEntry::defaultViscaPort(entry.viscaTransport))
        entry.viscaPort = 0;
    entry.viscaLocalPort = portValue(listValue(settings, ListKey::ViscaLocalPort));
    if (entry.viscaTransport == ViscaTransportKind::Serial) {
        // Address and baud rate are bounded on reading as well as on writing, because the file can
        // be edited by hand. For other transports they are not read at all.
        entry.serialAddress = CameraEntry::boundedSerialAddress(listValue(settings, ListKey::SerialAddress).toInt());
        entry.serialBaud = CameraEntry::boundedSerialBaud(listValue(settings, ListKey::SerialBaud).toInt());
    }
}

// Writes only what differs from a plain TCP camera. saveCameraEntries removes the old array
// beforehand, so a key skipped here is absent rather than left over from an earlier transport.
void writeViscaTransport(QSettings& settings, const CameraEntry& entry)
{
    if (entry.viscaTransport != ViscaTransportKind::Tcp)
        setListValue(settings, ListKey::ViscaTransport, CameraEntry::transportName(entry.viscaTransport));
    if (entry.viscaLocalPort && entry.viscaTransport != ViscaTransportKind::Tcp)
        setListValue(settings, ListKey::ViscaLocalPort, entry.viscaLocalPort);
    if (entry.viscaTransport == ViscaTransportKind::Serial) {
        setListValue(settings, ListKey::SerialAddress, CameraEntry::boundedSerialAddress(entry.serialAddress));
        setListValue(settings, ListKey::SerialBaud, CameraEntry::boundedSerialBaud(entry.serialBaud));
    }
}

// A port that is no port (0, out of range, not a number) is the ONVIF camera's standard one.
quint16 onvifPortOrDefault(quint16 port)
{
    // Zero is what portValue() returns for an unusable port, so the two are chained when reading:
    // 70000 becomes 0 and then the default from the key table.
    return port ? port : quint16(SettingsKeys::defaultValue(ListKey::OnvifPort, 0).toUInt());
}
} // namespace

// Folders come first, because the settings file lives inside the data folder. The credential
// store's signals are connected before the first prefetch, so no answer can arrive unheard.
AppSettings::AppSettings(QObject* parent)
    : QObject(parent)
    , m_webPasswordKey(perProgramKey(SettingsKeys::name(Credential::WebPassword)))
    , m_webKeyKey(perProgramKey(SettingsKeys::name(Credential::WebKey)))
{
    // The base location's parents may be missing on a new account (~/.local/share).
    const QString base = baseLocation();
    // Unlike makeFolder(), mkpath() creates every missing parent. A failure is logged and
    // construction goes on.
    if (!QDir().mkpath(base))
        qCWarning(lcApp) << "cannot create folder" << base;
    makeFolder(dataFolder());
    makeFolder(downloadsFolder());
    m_settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);

    // The store is a child of this object and is deleted with it.
    m_credentials = new CredentialStore(credentialService(), this);
    connect(m_credentials, &CredentialStore::writeFinished, this, &AppSettings::onPasswordWritten);
    connect(m_credentials, &CredentialStore::readSettled, this, &AppSettings::onCredentialRead);
    // Read now, in the background, so that nobody has to wait for them later.
    m_credentials->prefetch(SettingsKeys::name(Credential::ObsPassword));
    // The four keys prefetched here are the ones onCredentialRead() waits for. A key added there
    // but not here could hold back credentialsReady for good.
    m_credentials->prefetch(SettingsKeys::name(Credential::VMixPassword));
    m_credentials->prefetch(m_webPasswordKey);
    m_credentials->prefetch(m_webKeyKey);
}

// Writes still running go on without this object (their jobs own themselves); the application
// flushes them at aboutToQuit, while an event loop can still deliver their answers.
AppSettings::~AppSettings() { m_settings->sync(); }

QString AppSettings::dataFolder() { return baseLocation() + kFolderName; }

// The constructor opens this file, so it must have created the data folder by then.
QString AppSettings::settingsFilePath() { return dataFolder() + QStringLiteral("/settings.ini"); }

QString AppSettings::downloadsFolder() { return dataFolder() + QStringLiteral("/downloads"); }

QString AppSettings::credentialService()
{
    // Tests keep their entries apart from an operator's.
    return QStandardPaths::isTestModeEnabled() ? QStringLiteral("camvela-controller-test")
                                               : QStringLiteral("camvela-controller");
}

// What an element with nothing stored reads as.
CameraEntry AppSettings::placeholderEntry(int slot)
{
    // Only kind, id, name and device name are filled, from the slot's defaults; the remaining
    // members keep their initial values. The slot is 1-based.
    return CameraEntry {IP_CAMERA, SettingsKeys::defaultValue(ListKey::Id, slot).toString(),
                        SettingsKeys::defaultValue(ListKey::Name, slot).toString(),
                        SettingsKeys::defaultValue(ListKey::DeviceName, slot).toString()};
}

// Builds the list from the stored array, one entry per element, and returns an empty list when
// none is stored. Entries carry no ONVIF password; that is fetched separately through
// onvifPassword().
QList<CameraEntry> AppSettings::getCameraEntries() const
{
    QList<CameraEntry> entries;
    // Until endArray() every key read from these settings resolves inside the array, so ordinary
    // settings must not be read within the loop.
    const int size = m_settings->beginReadArray(SettingsKeys::cameraListArray());
    for (int i = 0; i < size; ++i) {
        m_settings->setArrayIndex(i);
        const int position = i + 1;
        const int type = listValue(*m_settings, ListKey::Type, position).toInt();
        // The number is checked before it is cast to the enum further down, so no entry carries a
        // kind the program does not know.
        if (type != IP_CAMERA && type != USB_CAMERA && type != ONVIF_CAMERA) {
            // The slot stays usable: an unknown kind becomes an unconfigured camera.
            qCWarning(lcApp) << "camera list element" << position << "has unknown type" << type;
            entries.append(placeholderEntry(position));
            // The placeholder keeps the list's length, so the cameras after it stay in their
            // slots.
            continue;
        }
        entries.append(CameraEntry {
            static_cast<CAMERATYPE>(type),
            listValue(*m_settings, ListKey::Id, position).toString(),
            listValue(*m_settings, ListKey::Name, position).toString(),
            listValue(*m_settings, ListKey::DeviceName, position).toString(),
            portValue(listValue(*m_settings, ListKey::ViscaPort, position)),
            portValue(listValue(*m_settings, ListKey::HttpPort, position)),
            portValue(listValue(*m_settings, ListKey::RtspPort, position)),
        });
        // Runs on the appended entry because it adjusts the VISCA port already read into it.
        readViscaTransport(*m_settings, position, entries.last());
        if (type == ONVIF_CAMERA) {
            CameraEntry& entry = entries.last();
            entry.onvifPort = onvifPortOrDefault(portValue(listValue(*m_settings, ListKey::OnvifPort, position)));
            // User and profile are cut to 256 characters, which bounds what a hand-edited file can
            // bring in.
            entry.onvifUser = listValue(*m_settings, ListKey::OnvifUser, position).toString().left(256);
            entry.onvifProfile = listValue(*m_settings, ListKey::OnvifProfile, position).toString().left(256);
            // Read in the background now, so the camera has it when it connects.
            m_credentials->prefetch(onvifPasswordKey(entry.cameraId));
        }
    }
    m_settings->endArray();
    return entries;
}

// Replaces the stored list as a whole. No valueWritten is emitted, so a caller has to have the
// cameras reloaded itself.
void AppSettings::saveCameraEntries(const QList<CameraEntry>& entries)
{
    // Elements past the new end of a longer list would linger in the file otherwise.
    m_settings->remove(SettingsKeys::cameraListArray());
    // Starting from an emptied array also matters for the optional keys below: a port that has
    // returned to standard is skipped, and its old value would otherwise still be read.
    m_settings->beginWriteArray(SettingsKeys::cameraListArray());
    for (int i = 0; i < entries.size(); ++i) {
        m_settings->setArrayIndex(i);
        // The kind is stored as the enum's number, so renumbering CAMERATYPE would change the
        // meaning of existing files.
        setListValue(*m_settings, ListKey::Type, int(entries[i].type));
        setListValue(*m_settings, ListKey::Id, entries[i].cameraId);
        setListValue(*m_settings, ListKey::Name, entries[i].cameraName);
        setListValue(*m_settings, ListKey::DeviceName, entries[i].deviceName);
        // Standard ports are not written, so a list stored by the web page looks as it always did.
        if (entries[i].viscaPort && entries[i].viscaPort != CameraEntry::defaultViscaPort(entries[i].viscaTransport))
            setListValue(*m_settings, ListKey::ViscaPort, entries[i].viscaPort);
        // Zero means standard and is left out; portValue() turns the missing key's default back
        // into a port on reading.
        if (entries[i].httpPort)
            setListValue(*m_settings, ListKey::HttpPort, entries[i].httpPort);
        if (entries[i].rtspPort)
            setListValue(*m_settings, ListKey::RtspPort, entries[i].rtspPort);
        writeViscaTransport(*m_settings, entries[i]);
        if (entries[i].type == ONVIF_CAMERA) {
            // Unlike the other ports this one is written even when standard, with 0 replaced by
            // the actual number first.
            setListValue(*m_settings, ListKey::OnvifPort, onvifPortOrDefault(entries[i].onvifPort));
            setListValue(*m_settings, ListKey::OnvifUser, entries[i].onvifUser);
            if (!entries[i].onvifProfile.isEmpty())
                setListValue(*m_settings, ListKey::OnvifProfile, entries[i].onvifProfile);
            // Without a password value the stored one is left alone. Entries from
            // getCameraEntries() are given none, so a list that is read and saved again does not
            // wipe passwords.
            if (entries[i].onvifPassword)
                setOnvifPassword(entries[i].cameraId, *entries[i].onvifPassword);
        }
    }
    m_settings->endArray();
}

// The other setters end here, so that listeners hear of their writes. The signal is sent after the
// value is in place and also when the value has not changed.
void AppSettings::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    emit valueWritten(key);
}

QVariant AppSettings::getValue(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

// The table's default applies only when the key is missing. Stored text that does not convert is
// not replaced by it: an unreadable number becomes 0 in the getters that use toInt().
QVariant AppSettings::value(SettingsKeys::Key key) const
{
    const SettingsKeys::Entry& e = SettingsKeys::entry(key);
    return m_settings->value(e.name, e.defaultValue);
}

void AppSettings::setValue(SettingsKeys::Key key, const QVariant& value) { setValue(SettingsKeys::name(key), value); }

// The name is built from the camera's id, so a camera given a new id starts from the defaults
// again and two cameras with one id share their values. The number goes into the default too, so
// numbered items can have different ones.
QVariant AppSettings::cameraValue(SettingsKeys::CameraKey key, const QString& cam, int n) const
{
    return m_settings->value(SettingsKeys::name(key, cam, n), SettingsKeys::defaultValue(key, n));
}

void AppSettings::setCameraValue(SettingsKeys::CameraKey key, const QString& cam, const QVariant& value)
{
    setValue(SettingsKeys::name(key, cam), value);
}

// For values that exist several times per camera, such as presets and map boxes; n becomes part of
// the key's name.
void AppSettings::setCameraValue(SettingsKeys::CameraKey key, const QString& cam, int n, const QVariant& value)
{
    setValue(SettingsKeys::name(key, cam, n), value);
}

// Each of the eight values falls back to its own default, so a preset with only some of them
// stored still gives a complete set.
PresetExposure AppSettings::presetExposure(const QString& cam, int n) const
{
    PresetExposure e;
    e.aeMode = cameraValue(CamKey::AeMode, cam, n).toInt();
    e.shutter = cameraValue(CamKey::Shutter, cam, n).toInt();
    e.iris = cameraValue(CamKey::Iris, cam, n).toInt();
    e.brightness = cameraValue(CamKey::Brightness, cam, n).toInt();
    e.luminance = cameraValue(CamKey::Luminance, cam, n).toInt();
    e.contrast = cameraValue(CamKey::Contrast, cam, n).toInt();
    e.hue = cameraValue(CamKey::Hue, cam, n).toInt();
    e.wbMode = cameraValue(CamKey::WbMode, cam, n).toInt();
    return e;
}

// Sends valueWritten eight times, once per key. A listener that reads the whole set at the first
// signal gets a mix of new and old values.
void AppSettings::setPresetExposure(const QString& cam, int n, const PresetExposure& e)
{
    setCameraValue(CamKey::AeMode, cam, n, e.aeMode);
    setCameraValue(CamKey::Shutter, cam, n, e.shutter);
    setCameraValue(CamKey::Iris, cam, n, e.iris);
    setCameraValue(CamKey::Brightness, cam, n, e.brightness);
    setCameraValue(CamKey::Luminance, cam, n, e.luminance);
    setCameraValue(CamKey::Contrast, cam, n, e.contrast);
    setCameraValue(CamKey::Hue, cam, n, e.hue);
    setCameraValue(CamKey::WbMode, cam, n, e.wbMode);
}

void AppSettings::setPresetName(const QString& cam, int n, const QString& name)
{
    setCameraValue(CamKey::PresetName, cam, n, name);
}
QString AppSettings::getPresetName(const QString& cam, int n) const
{
    return cameraValue(CamKey::PresetName, cam, n).toString();
}

// PTZ pane.
void AppSettings::setPanTiltLockVal(const QString& cam, bool v) { setCameraValue(CamKey::PanTiltLock, cam, v); }
// The INI format keeps text, so the conversion to bool happens here: an empty text, "0" and
// "false" read as false, other text as true.
bool AppSettings::getPanTiltLockVal(const QString& cam) const { return cameraValue(CamKey::PanTiltLock, cam).toBool(); }
void AppSettings::setPanSpeed(const QString& cam, int v) { setCameraValue(CamKey::PanSpeed, cam, v); }
int AppSettings::getPanSpeed(const QString& cam) const { return cameraValue(CamKey::PanSpeed, cam).toInt(); }
void AppSettings::setTiltSpeed(const QString& cam, int v) { setCameraValue(CamKey::TiltSpeed, cam, v); }
int AppSettings::getTiltSpeed(const QString& cam) const { return cameraValue(CamKey::TiltSpeed, cam).toInt(); }
void AppSettings::setZoomSpeed(const QString& cam, int v) { setCameraValue(CamKey::ZoomSpeed, cam, v); }
int AppSettings::getZoomSpeed(const QString& cam) const { return cameraValue(CamKey::ZoomSpeed, cam).toInt(); }
void AppSettings::setFocusSpeed(const QString& cam, int v) { setCameraValue(CamKey::FocusSpeed, cam, v); }
int AppSettings::getFocusSpeed(const QString& cam) const { return cameraValue(CamKey::FocusSpeed, cam).toInt(); }

// The four limits are returned as stored, with no check that left and right or down and up are in
// order.
PanTiltLimits AppSettings::panTiltLimits(const QString& cam) const
{
    PanTiltLimits l;
    l.left = cameraValue(CamKey::LimitLeft, cam).toInt();
    l.right = cameraValue(CamKey::LimitRight, cam).toInt();
    l.down = cameraValue(CamKey::LimitDown, cam).toInt();
    l.up = cameraValue(CamKey::LimitUp, cam).toInt();
    return l;
}

// Four separate writes, each with its own signal, so listeners can see a half-updated range in
// between.
void AppSettings::setPanTiltLimits(const QString& cam, const PanTiltLimits& l)
{
    setCameraValue(CamKey::LimitLeft, cam, l.left);
    setCameraValue(CamKey::LimitRight, cam, l.right);
    setCameraValue(CamKey::LimitDown, cam, l.down);
    setCameraValue(CamKey::LimitUp, cam, l.up);
}

// Preview map.
void AppSettings::setSnapShotBackground(const QString& cam, const QString& s)
{
    setCameraValue(CamKey::MapBackground, cam, s);
}
QString AppSettings::getSnapShotBackground(const QString& cam) const
{
    return cameraValue(CamKey::MapBackground, cam).toString();
}
void AppSettings::setSnapShotBackgroundType(const QString& cam, int v)
{
    setCameraValue(CamKey::MapBackgroundType, cam, v);
}
int AppSettings::getSnapShotBackgroundType(const QString& cam) const
{
    return cameraValue(CamKey::MapBackgroundType, cam).toInt();
}
void AppSettings::setSnapShot(const QString& cam, int n, const QString& s)
{
    setCameraValue(CamKey::BoxPicture, cam, n, s);
}
QString AppSettings::getSnapShot(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxPicture, cam, n).toString();
}

// The green and blue components sit under each other's key names; stored files rely on that layout.
void AppSettings::setSnapShotColor(const QString& cam, int n, const QColor& colour)
{
    // For QColor(40, 90, 160) the R key gets 40, the G key 160 and the B key 90. Changing this
    // side alone would swap green and blue in every stored colour.
    setCameraValue(CamKey::BoxColourR, cam, n, colour.red());
    setCameraValue(CamKey::BoxColourG, cam, n, colour.blue());
    setCameraValue(CamKey::BoxColourB, cam, n, colour.green());
}

QColor AppSettings::getSnapShotColor(const QString& cam, int n) const
{
    // The mask keeps each component within 0 to 255, as QColor needs: a stored 300 reads as 44 and
    // -1 as 255.
    const int red = cameraValue(CamKey::BoxColourR, cam, n).toInt() & 0xFF;
    const int blue = cameraValue(CamKey::BoxColourG, cam, n).toInt() & 0xFF;
    const int green = cameraValue(CamKey::BoxColourB, cam, n).toInt() & 0xFF;
    // Green and blue change places again here, which undoes the swap made on writing.
    return QColor(red, green, blue);
}

void AppSettings::setSnapShotType(const QString& cam, int n, int v) { setCameraValue(CamKey::BoxType, cam, n, v); }
int AppSettings::getSnapShotType(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxType, cam, n).toInt();
}
void AppSettings::setCenterType(const QString& cam, int n, int v) { setCameraValue(CamKey::BoxCentreType, cam, n, v); }
int AppSettings::getCenterType(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxCentreType, cam, n).toInt();
}
void AppSettings::setBoxVisibility(const QString& cam, int n, bool v) { setCameraValue(CamKey::BoxVisible, cam, n, v); }
bool AppSettings::getBoxVisibility(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxVisible, cam, n).toBool();
}
void AppSettings::setWrapperVisibility(const QString& cam, bool v) { setCameraValue(CamKey::BoxesVisible, cam, v); }
bool AppSettings::getWrapperVisibility(const QString& cam) const
{
    return cameraValue(CamKey::BoxesVisible, cam).toBool();
}
void AppSettings::setPictureInPictureVisibility(const QString& cam, bool v)
{
    setCameraValue(CamKey::PictureInPictureVisible, cam, v);
}
bool AppSettings::getPictureInPictureVisibility(const QString& cam) const
{
    return cameraValue(CamKey::PictureInPictureVisible, cam).toBool();
}
void AppSettings::setCustomPresetTitle(const QString& cam, int n, const QString& s)
{
    setCameraValue(CamKey::BoxTitle, cam, n, s);
}
QString AppSettings::getCustomPresetTitle(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxTitle, cam, n).toString();
}
void AppSettings::setCustomPresetPosition(const QString& cam, int n, const QPoint& p)
{
    // QSettings stores points and rectangles in its own text form, which toPoint() and toRect()
    // turn back. A value that does not convert gives a null point or rectangle.
    setCameraValue(CamKey::BoxPosition, cam, n, p);
}
QPoint AppSettings::getCustomPresetPosition(const QString& cam, int n) const
{
    return cameraValue(CamKey::BoxPosition, cam, n).toPoint();
}
void AppSettings::setPictureInPicturePos(const QString& cam, const QPoint& p)
{
    setCameraValue(CamKey::PictureInPicturePosition, cam, p);
}
QPoint AppSettings::getPictureInPicturePos(const QString& cam) const
{
    return cameraValue(CamKey::PictureInPicturePosition, cam).toPoint();
}

// Joystick and hotkeys.
void AppSettings::setJoystickEnabled(bool v) { setValue(Key::JoystickEnabled, v); }
bool AppSettings::getJoystickEnabled() const { return value(Key::JoystickEnabled).toBool(); }
void AppSettings::setSelectedJoystickIndex(int v) { setValue(Key::SelectedJoystick, v); }
int AppSettings::getSelectedJoystickIndex() const { return value(Key::SelectedJoystick).toInt(); }
void AppSettings::setHotKeyEnabled(bool v) { setValue(Key::HotKeyEnabled, v); }
bool AppSettings::getHotKeyEnabled() const { return value(Key::HotKeyEnabled).toBool(); }
void AppSettings::setProportionalStickEnabled(bool v) { setValue(Key::ProportionalStick, v); }
bool AppSettings::getProportionalStickEnabled() const { return value(Key::ProportionalStick).toBool(); }
bool AppSettings::hasSelectedJoystickIndex() const
{
    // Tells a controller that was never chosen from one chosen with the default index, which
    // getSelectedJoystickIndex() cannot do.
    return m_settings->contains(SettingsKeys::name(Key::SelectedJoystick));
}

void AppSettings::setAutoReconnect(bool v) { setValue(Key::AutoReconnect, v); }
bool AppSettings::getAutoReconnect() const { return value(Key::AutoReconnect).toBool(); }

void AppSettings::setSnapshotPath(const QString& s) { setValue(Key::SnapshotPath, s); }
QString AppSettings::getSnapshotPath() const { return value(Key::SnapshotPath).toString(); }

// Window.
void AppSettings::setWindowView(int v) { setValue(Key::WindowView, v); }
int AppSettings::getWindowView() const { return value(Key::WindowView).toInt(); }
void AppSettings::setStatusBarShown(bool v) { setValue(Key::StatusBarShown, v); }
bool AppSettings::getStatusBarShown() const { return value(Key::StatusBarShown).toBool(); }
void AppSettings::setPreviewShown(bool v) { setValue(Key::PreviewShown, v); }
bool AppSettings::getPreviewShown() const { return value(Key::PreviewShown).toBool(); }
void AppSettings::setPreviewGeometry(const QRect& r) { setValue(Key::PreviewGeometry, r); }
QRect AppSettings::getPreviewGeometry() const { return value(Key::PreviewGeometry).toRect(); }
void AppSettings::setStartupCamera(int v) { setValue(Key::StartupCamera, v); }
// Returned without a range check; the application connects a start-up camera only for 1 to 8.
int AppSettings::getStartupCamera() const { return value(Key::StartupCamera).toInt(); }

// Web server.
void AppSettings::setServerNIC(const QString& s) { setValue(Key::ServerNic, s); }
QString AppSettings::getServerNIC() const { return value(Key::ServerNic).toString(); }
void AppSettings::setServerPortNum(int v) { setValue(Key::ServerPort, v); }
int AppSettings::getServerPortNum() const { return value(Key::ServerPort).toInt(); }
void AppSettings::setStartUponLaunch(bool v) { setValue(Key::StartUponLaunch, v); }
bool AppSettings::getStartUponLaunch() const { return value(Key::StartUponLaunch).toBool(); }
void AppSettings::setUseDarkTheme(bool v) { setValue(Key::UseDarkTheme, v); }
bool AppSettings::getUseDarkTheme() const { return value(Key::UseDarkTheme).toBool(); }

// Switchers.
void AppSettings::setOBSIPAddr(const QString& s) { setValue(Key::ObsAddress, s); }
QString AppSettings::getOBSIPAddr() const { return value(Key::ObsAddress).toString(); }
void AppSettings::setOBSPortNum(int v) { setValue(Key::ObsPort, v); }
int AppSettings::getOBSPortNum() const { return value(Key::ObsPort).toInt(); }
void AppSettings::setOBSPwd(const QString& s) { setPassword(SettingsKeys::name(Credential::ObsPassword), s); }
// Until credentialsReady the store may not have answered, which is why the application hands the
// switcher passwords over in startSwitchers() and not when it creates the clients.
QString AppSettings::getOBSPwd() const { return getPassword(SettingsKeys::name(Credential::ObsPassword)); }
void AppSettings::setVMixIPAddr(const QString& s) { setValue(Key::VMixAddress, s); }
QString AppSettings::getVMixIPAddr() const { return value(Key::VMixAddress).toString(); }
void AppSettings::setVMixPortNum(int v) { setValue(Key::VMixPort, v); }
int AppSettings::getVMixPortNum() const { return value(Key::VMixPort).toInt(); }
void AppSettings::setVMixUserID(const QString& s) { setValue(Key::VMixUser, s); }
QString AppSettings::getVMixUserID() const { return value(Key::VMixUser).toString(); }
void AppSettings::setVMixPwd(const QString& s) { setPassword(SettingsKeys::name(Credential::VMixPassword), s); }
QString AppSettings::getVMixPwd() const { return getPassword(SettingsKeys::name(Credential::VMixPassword)); }

void AppSettings::setWebPassword(const QString& s)
{
    // The password goes in before the flag, so whoever reacts to the flag's valueWritten already
    // reads the new one. Replacing one non-empty password by another leaves the flag alone and
    // sends no signal.
    setPassword(m_webPasswordKey, s);
    if (getWebPasswordSet() != !s.isEmpty())
        setValue(Key::WebPasswordSet, !s.isEmpty());
}
QString AppSettings::getWebPassword() const
{
    QString password;
    // An empty result can mean that none is set or that it cannot be read. A caller deciding about
    // access has to use webPasswordState(), which keeps the two apart.
    webPasswordState(&password);
    return password;
}
bool AppSettings::getWebPasswordSet() const { return value(Key::WebPasswordSet).toBool(); }

// Looks in this run's memory, then in the store, then in the INI file, and sets the outcome
// against the stored flag that says whether a password exists. The password argument may be null;
// it is filled with an empty text when there is none or it is unavailable.
AppSettings::WebPasswordState AppSettings::webPasswordState(QString* password) const
{
    // Asked for on every web request: the session copy and the store's cached outcome answer at once.
    QString value;
    // Starts as Found so that a password held in memory is treated like one read from the store.
    CredentialStore::ReadStatus status = CredentialStore::ReadStatus::Found;
    const auto session = m_sessionPasswords.constFind(m_webPasswordKey);
    if (session != m_sessionPasswords.constEnd())
        value = session.value();
    else
        status = m_credentials->read(m_webPasswordKey, &value);
    // The INI file is consulted only when the store says it has no entry. A store that cannot
    // answer leaves the value empty, and the flag then decides between Unavailable and None.
    if (status == CredentialStore::ReadStatus::NotFound)
        value = getValue(SettingsKeys::name(Credential::WebPassword), QString()).toString();
    if (password)
        *password = value;
    if (!value.isEmpty()) {
        // A password stored before the flag existed gets it now, so a later unreadable store fails closed.
        if (status == CredentialStore::ReadStatus::Found && !getWebPasswordSet())
            m_settings->setValue(SettingsKeys::name(Key::WebPasswordSet), true);
        // The flag above is written straight to the settings, so a mere query sends no
        // valueWritten.
        return WebPasswordState::Set;
    }
    // A store that cannot say, or an entry gone while the file says one is set: never open.
    if (getWebPasswordSet() && session == m_sessionPasswords.constEnd())
        return WebPasswordState::Unavailable;
    // Also reached when the operator cleared the password in this run: the empty copy in memory is
    // a definite answer, even if the flag has not followed yet.
    return WebPasswordState::None;
}

bool AppSettings::isWebKey(const QString& text)
{
    // Compiled once and kept, being static. Upper-case digits do not match, which fits the keys
    // made here, as toHex() writes lower case.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}

// The first call settles the key for the whole run and later ones return it from memory. A missing
// or malformed entry leads to a new, stored key.
QString AppSettings::getWebKey()
{
    if (!m_webKey.isEmpty())
        return m_webKey;
    QString stored;
    const CredentialStore::ReadStatus status = m_credentials->read(m_webKeyKey, &stored);
    // An entry that is found but does not have the key's form is not used; it falls through to
    // renewWebKey(), which overwrites it.
    if (status == CredentialStore::ReadStatus::Found && isWebKey(stored)) {
        m_webKey = stored;
        return m_webKey;
    }
    if (status == CredentialStore::ReadStatus::Unavailable) {
        // Writing now could replace a key the store still holds; clients keep theirs for the next run.
        qCWarning(lcApp) << "the web API key cannot be read from the credential store; a key for this run only is used";
        // Kept in memory so that every later call in this run gives the same key.
        m_webKey = randomWebKey();
        return m_webKey;
    }
    return renewWebKey();
}

// The new key counts from here on, before the store has confirmed it, and the old one is no longer
// returned. If the write fails, the new key lasts for this run only.
QString AppSettings::renewWebKey()
{
    m_webKey = randomWebKey();
    m_credentials->write(m_webKeyKey, m_webKey);
    return m_webKey;
}

void AppSettings::setWebKeyRequired(bool v) { setValue(Key::WebKeyRequired, v); }
bool AppSettings::getWebKeyRequired() const { return value(Key::WebKeyRequired).toBool(); }
void AppSettings::setEnableOBSCtrl(bool v) { setValue(Key::EnableObsCtrl, v); }
bool AppSettings::getEnableOBSCtrl() const { return value(Key::EnableObsCtrl).toBool(); }
void AppSettings::setEnableVMixCtrl(bool v) { setValue(Key::EnableVMixCtrl, v); }
bool AppSettings::getEnableVMixCtrl() const { return value(Key::EnableVMixCtrl).toBool(); }

// Watching every camera and tally.
void AppSettings::setWatchAllCameras(bool v) { setValue(Key::WatchAllCameras, v); }
bool AppSettings::getWatchAllCameras() const { return value(Key::WatchAllCameras).toBool(); }
void AppSettings::setTallyLockout(bool v) { setValue(Key::TallyLockout, v); }
bool AppSettings::getTallyLockout() const { return value(Key::TallyLockout).toBool(); }
void AppSettings::setTallySource(const QString& cam, const QString& s) { setCameraValue(CamKey::TallySource, cam, s); }
QString AppSettings::getTallySource(const QString& cam) const
{
    return cameraValue(CamKey::TallySource, cam).toString();
}
void AppSettings::setTallyLamp(const QString& cam, bool v) { setCameraValue(CamKey::TallyLamp, cam, v); }
bool AppSettings::getTallyLamp(const QString& cam) const { return cameraValue(CamKey::TallyLamp, cam).toBool(); }
void AppSettings::setTallyPreviewPreset(const QString& cam, int n)
{
    // Stored as given; the getter applies the range.
    setCameraValue(CamKey::TallyPreviewPreset, cam, n);
}
int AppSettings::getTallyPreviewPreset(const QString& cam) const
{
    // Anything outside 1-127 means no preset.
    const int n = cameraValue(CamKey::TallyPreviewPreset, cam).toInt();
    // For example 127 is returned as it is, while 0, 128 and -5 all give 0.
    return n >= 1 && n <= 127 ? n : 0;
}

QString AppSettings::onvifPasswordKey(const QString& cameraId)
{
    // Filed under the camera's id and not its slot, so the password follows a camera that is moved
    // in the list but is not found under a changed id.
    return SettingsKeys::name(Credential::OnvifPassword, cameraId);
}

void AppSettings::setOnvifPassword(const QString& cameraId, const QString& password)
{
    setPassword(onvifPasswordKey(cameraId), password);
}

QString AppSettings::onvifPassword(const QString& cameraId) const
{
    // Never waits: a camera connects with what the store has given so far.
    const QString key = onvifPasswordKey(cameraId);
    // A password set in this run wins even when it is empty, so clearing it takes effect before
    // the store has been updated.
    const auto session = m_sessionPasswords.constFind(key);
    if (session != m_sessionPasswords.constEnd())
        return session.value();
    QString value;
    if (m_credentials->cached(key, &value) == CredentialStore::ReadStatus::Found)
        return value;
    // Asks for the entry in the background if that has not been answered yet, so a later
    // connection attempt can succeed. A settled key without a password is not asked for again.
    if (!m_credentials->isSettled(key))
        m_credentials->prefetch(key);
    // Empty stands both for no password and for not known yet.
    return {};
}

QString AppSettings::onvifPresetToken(const QString& cam, int n) const
{
    return cameraValue(CamKey::OnvifPresetToken, cam, n).toString();
}

void AppSettings::setOnvifPresetToken(const QString& cam, int n, const QString& token)
{
    // An empty token removes the key, so the preset reads as the table's default again. The
    // removal sends no valueWritten, unlike a write.
    if (token.isEmpty())
        m_settings->remove(SettingsKeys::name(CamKey::OnvifPresetToken, cam, n));
    else
        setCameraValue(CamKey::OnvifPresetToken, cam, n, token);
}

void AppSettings::setPassword(const QString& key, const QString& value)
{
    // The copy in memory comes first: getters return the new password while the write is still
    // running, and go on doing so if it fails.
    m_sessionPasswords.insert(key, value);
    m_credentials->write(key, value);
}

// Asks this run's memory first, then the store, then the INI file. Unlike webPasswordState(), it
// also falls back to the file when the store cannot be read, and gives an empty text if nothing is
// found.
QString AppSettings::getPassword(const QString& key) const
{
    const auto session = m_sessionPasswords.constFind(key);
    if (session != m_sessionPasswords.constEnd())
        return session.value();
    QString value;
    if (m_credentials->read(key, &value) == CredentialStore::ReadStatus::Found)
        return value;
    // Files written before the credential store was used keep working.
    return getValue(key, QString()).toString();
}

// To be checked before connecting to credentialsReady, which is sent once; a later listener would
// wait for nothing.
bool AppSettings::credentialsSettled() const { return m_credentialsSettled; }

bool AppSettings::isWebPasswordRead() const
{
    // True as soon as the answer is known, whether it was set in this run or the store has settled
    // its read, so the web password's state can be asked for without a pending read.
    return m_sessionPasswords.contains(m_webPasswordKey) || m_credentials->isSettled(m_webPasswordKey);
}

// Meant for aboutToQuit, when an event loop can still run. The finished writes also reach
// onPasswordWritten(), which clears the INI leftovers.
void AppSettings::flushCredentialWrites() { m_credentials->waitForWrites(); }

// Runs for every settled read, so it ignores which key came in and checks all four start-up keys
// again. Reads of ONVIF passwords land here too but do not hold up the signal.
void AppSettings::onCredentialRead(const QString&)
{
    if (m_credentialsSettled)
        return;
    for (const QString& key : {SettingsKeys::name(Credential::ObsPassword),
                               SettingsKeys::name(Credential::VMixPassword), m_webPasswordKey, m_webKeyKey}) {
        if (!m_credentials->isSettled(key))
            return;
    }
    // Set before the signal, so that a slot asking credentialsSettled() gets true and further
    // reads return at the top.
    m_credentialsSettled = true;
    emit credentialsReady();
}

void AppSettings::onPasswordWritten(const QString& key, bool ok)
{
    if (ok) {
        // The plain-text copy goes only after the store has confirmed the write. If the write
        // failed it stays, and a later run can still fall back to it.
        if (m_settings->contains(key)) {
            m_settings->remove(key);
            // Writes the file at once, so the old password does not stay on disk until the next
            // regular sync.
            m_settings->sync();
        }
        return;
    }
    // The copy from setPassword() stays in memory, so the getters keep returning it until the
    // program ends. Only the key is logged, not the password.
    qCWarning(lcApp) << "the" << key << "password is kept in memory for this run only";
}
