#include "base/appsettings.h"

#include "base/cameracatalog.h"
#include "base/credentialstore.h"
#include "base/logcategories.h"

#include <QCoreApplication>
#include <QDir>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>

#include <cstring>

namespace {
const QString kFolderName = QStringLiteral("/camvela-controller");
const QString kObsPwd = QStringLiteral("obspwd");
const QString kVMixPwd = QStringLiteral("vmixpwd");
const QString kWebPwd = QStringLiteral("webpwd");
const QString kWebKey = QStringLiteral("webkey");
const QString kWebPasswordSet = QStringLiteral("webpasswordset");
const QString kWebKeyRequired = QStringLiteral("webkeyrequired");

// 128 bits from the system's generator, as 32 hex digits.
QString randomWebKey()
{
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
    if (!QStandardPaths::isTestModeEnabled())
        return key;
    return key + QLatin1Char('-') + QString::number(QCoreApplication::applicationPid());
}

QString presetKey(const QString& cam, int n, const char* name)
{
    return cam + QLatin1Char('_') + QString::number(n) + QLatin1Char('_') + QLatin1String(name);
}

QString camKey(const QString& cam, const char* name) { return cam + QLatin1Char('_') + QLatin1String(name); }

QString nameCamKey(const char* name, const QString& cam) { return QLatin1String(name) + cam; }

QString nameCamNKey(const char* name, const QString& cam, int n)
{
    return QLatin1String(name) + cam + QString::number(n);
}

QString baseLocation() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

void makeFolder(const QString& path)
{
    // One level at a time; a folder that can't be made only means nothing can be written there.
    if (!QDir(path).exists() && !QDir().mkdir(path))
        qCWarning(lcApp) << "cannot create folder" << path;
}
// A stored port: 1 to 65535, anything else is the standard port.
quint16 portValue(const QVariant& value)
{
    bool ok = false;
    const int port = value.toInt(&ok);
    return ok && port > 0 && port <= 65535 ? quint16(port) : 0;
}

// Inside a camera list element. A TCP camera on the standard port writes nothing, so the files of
// earlier versions read back unchanged.
void readViscaTransport(QSettings& settings, int position, CameraEntry& entry)
{
    const QVariant stored = settings.value(QStringLiteral("viscatransport"));
    if (stored.isValid()) {
        const std::optional<ViscaTransportKind> kind = CameraEntry::transportFromName(stored.toString());
        if (kind)
            entry.viscaTransport = *kind;
        else
            qCWarning(lcApp) << "camera list element" << position << "has unknown VISCA transport" << stored.toString()
                             << "- using tcp";
    }
    if (entry.viscaPort == CameraEntry::defaultViscaPort(entry.viscaTransport))
        entry.viscaPort = 0;
    entry.viscaLocalPort = portValue(settings.value(QStringLiteral("viscalocalport")));
}

void writeViscaTransport(QSettings& settings, const CameraEntry& entry)
{
    if (entry.viscaTransport != ViscaTransportKind::Tcp)
        settings.setValue(QStringLiteral("viscatransport"), CameraEntry::transportName(entry.viscaTransport));
    if (entry.viscaLocalPort && entry.viscaTransport != ViscaTransportKind::Tcp)
        settings.setValue(QStringLiteral("viscalocalport"), entry.viscaLocalPort);
}
} // namespace

AppSettings::AppSettings(QObject* parent)
    : QObject(parent)
    , m_webPasswordKey(perProgramKey(kWebPwd))
    , m_webKeyKey(perProgramKey(kWebKey))
{
    // The base location's parents may be missing on a new account (~/.local/share).
    const QString base = baseLocation();
    if (!QDir().mkpath(base))
        qCWarning(lcApp) << "cannot create folder" << base;
    makeFolder(dataFolder());
    makeFolder(downloadsFolder());
    m_settings = std::make_unique<QSettings>(settingsFilePath(), QSettings::IniFormat);

    m_credentials = new CredentialStore(credentialService(), this);
    connect(m_credentials, &CredentialStore::writeFinished, this, &AppSettings::onPasswordWritten);
    // Start both reads now so the getters rarely wait.
    m_credentials->prefetch(kObsPwd);
    m_credentials->prefetch(kVMixPwd);
    m_credentials->prefetch(m_webPasswordKey);
    m_credentials->prefetch(m_webKeyKey);
}

AppSettings::~AppSettings()
{
    // Passwords set just before exit must reach the store, and their INI leftovers go with them.
    m_credentials->waitForWrites();
    m_settings->sync();
}

QString AppSettings::dataFolder() { return baseLocation() + kFolderName; }

QString AppSettings::settingsFilePath() { return dataFolder() + QStringLiteral("/settings.ini"); }

QString AppSettings::downloadsFolder() { return dataFolder() + QStringLiteral("/downloads"); }

QString AppSettings::credentialService()
{
    // Tests keep their entries apart from an operator's.
    return QStandardPaths::isTestModeEnabled() ? QStringLiteral("camvela-controller-test")
                                               : QStringLiteral("camvela-controller");
}

void AppSettings::listDevices(char** names, int& count)
{
    // Each name is cut to fit its buffer (on a character boundary by the camera layer already).
    const QStringList list = usbDeviceNames();
    count = 0;
    for (const QString& name : list) {
        if (count == MaxUsbDeviceNames)
            break;
        const QByteArray utf8 = name.toUtf8().left(UsbDeviceNameSize - 1);
        std::memcpy(names[count], utf8.constData(), size_t(utf8.size()));
        names[count][utf8.size()] = '\0';
        ++count;
    }
}

QStringList AppSettings::usbDeviceNames()
{
    if (!m_catalog) {
        qCWarning(lcApp) << "no camera catalog installed: no USB cameras listed";
        return {};
    }
    return m_catalog->usbDeviceNames().mid(0, MaxUsbDeviceNames);
}

CameraEntry AppSettings::placeholderEntry(int slot)
{
    return CameraEntry {IP_CAMERA, QStringLiteral("0.0.0.0"), QStringLiteral("Camera") + QString::number(slot),
                        QStringLiteral("0.0.0.0")};
}

QList<CameraEntry> AppSettings::getCameraEntries() const
{
    QList<CameraEntry> entries;
    const int size = m_settings->beginReadArray(QStringLiteral("cameraslist"));
    for (int i = 0; i < size; ++i) {
        m_settings->setArrayIndex(i);
        const int type = m_settings->value(QStringLiteral("cameratype"), 0).toInt();
        if (type != IP_CAMERA && type != USB_CAMERA) {
            // The slot stays usable: an unknown kind becomes an unconfigured camera.
            qCWarning(lcApp) << "camera list element" << i + 1 << "has unknown type" << type;
            entries.append(placeholderEntry(i + 1));
            continue;
        }
        entries.append(CameraEntry {
            static_cast<CAMERATYPE>(type),
            m_settings->value(QStringLiteral("cameraid"), QStringLiteral("0.0.0.0")).toString(),
            m_settings->value(QStringLiteral("cameraname"), QString(QStringLiteral("Camera") + QString::number(i + 1)))
                .toString(),
            m_settings->value(QStringLiteral("devicename"), QStringLiteral("0.0.0.0")).toString(),
            portValue(m_settings->value(QStringLiteral("viscaport"))),
            portValue(m_settings->value(QStringLiteral("httpport"))),
            portValue(m_settings->value(QStringLiteral("rtspport"))),
        });
        readViscaTransport(*m_settings, i + 1, entries.last());
    }
    m_settings->endArray();
    return entries;
}

void AppSettings::saveCameraEntries(const QList<CameraEntry>& entries)
{
    // Elements past the new end of a longer list would linger in the file otherwise.
    m_settings->remove(QStringLiteral("cameraslist"));
    m_settings->beginWriteArray(QStringLiteral("cameraslist"));
    for (int i = 0; i < entries.size(); ++i) {
        m_settings->setArrayIndex(i);
        m_settings->setValue(QStringLiteral("cameratype"), int(entries[i].type));
        m_settings->setValue(QStringLiteral("cameraid"), entries[i].cameraId);
        m_settings->setValue(QStringLiteral("cameraname"), entries[i].cameraName);
        m_settings->setValue(QStringLiteral("devicename"), entries[i].deviceName);
        // Standard ports are not written, so a list stored by the web page looks as it always did.
        if (entries[i].viscaPort && entries[i].viscaPort != CameraEntry::defaultViscaPort(entries[i].viscaTransport))
            m_settings->setValue(QStringLiteral("viscaport"), entries[i].viscaPort);
        if (entries[i].httpPort)
            m_settings->setValue(QStringLiteral("httpport"), entries[i].httpPort);
        if (entries[i].rtspPort)
            m_settings->setValue(QStringLiteral("rtspport"), entries[i].rtspPort);
        writeViscaTransport(*m_settings, entries[i]);
    }
    m_settings->endArray();
}

void AppSettings::setCameraCatalog(CameraCatalog* catalog) { m_catalog = catalog; }

CameraWrapper* AppSettings::createCamera(const CameraEntry& entry) const
{
    if (!m_catalog) {
        qCWarning(lcApp) << "no camera catalog installed: camera" << entry.cameraName << "not created";
        return nullptr;
    }
    return m_catalog->createCamera(entry);
}

void AppSettings::getCamerasList(QList<CameraWrapper*>* list) const
{
    for (const CameraEntry& entry : getCameraEntries()) {
        if (CameraWrapper* camera = createCamera(entry))
            list->append(camera);
    }
}

void AppSettings::saveCameras(QList<CameraWrapper*>* list)
{
    if (!m_catalog) {
        qCWarning(lcApp) << "no camera catalog installed: camera list not saved";
        return;
    }
    QList<CameraEntry> entries;
    for (CameraWrapper* camera : *list)
        entries.append(m_catalog->entryOf(camera));
    saveCameraEntries(entries);
}

void AppSettings::setValue(const QString& key, const QVariant& value)
{
    m_settings->setValue(key, value);
    emit valueWritten(key);
}

QVariant AppSettings::getValue(const QString& key, const QVariant& defaultValue) const
{
    return m_settings->value(key, defaultValue);
}

// Preset exposure and picture values.
void AppSettings::setAeMode(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "aemode"), v); }
int AppSettings::getAeMode(const QString& cam, int n) const { return getValue(presetKey(cam, n, "aemode"), 0).toInt(); }
void AppSettings::setShutterSpeed(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "shutterspeed"), v); }
int AppSettings::getShutterSpeed(const QString& cam, int n) const
{
    return getValue(presetKey(cam, n, "shutterspeed"), 0).toInt();
}
void AppSettings::setIris(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "iris"), v); }
int AppSettings::getIris(const QString& cam, int n) const { return getValue(presetKey(cam, n, "iris"), 0).toInt(); }
void AppSettings::setBrightness(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "brightness"), v); }
int AppSettings::getBrightness(const QString& cam, int n) const
{
    return getValue(presetKey(cam, n, "brightness"), 0).toInt();
}
void AppSettings::setLuminance(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "luminance"), v); }
int AppSettings::getLuminance(const QString& cam, int n) const
{
    return getValue(presetKey(cam, n, "luminance"), 7).toInt();
}
void AppSettings::setContrast(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "contrast"), v); }
int AppSettings::getContrast(const QString& cam, int n) const
{
    return getValue(presetKey(cam, n, "contrast"), 7).toInt();
}
void AppSettings::setHue(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "hue"), v); }
int AppSettings::getHue(const QString& cam, int n) const { return getValue(presetKey(cam, n, "hue"), 7).toInt(); }
void AppSettings::setWbMode(const QString& cam, int n, int v) { setValue(presetKey(cam, n, "wbmode"), v); }
int AppSettings::getWbMode(const QString& cam, int n) const { return getValue(presetKey(cam, n, "wbmode"), 0).toInt(); }

void AppSettings::setPresetName(const QString& cam, int n, const QString& name)
{
    setValue(QStringLiteral("mem") + QString::number(n) + cam, name);
}
QString AppSettings::getPresetName(const QString& cam, int n) const
{
    return getValue(QStringLiteral("mem") + QString::number(n) + cam, QString::number(n)).toString();
}

// PTZ pane.
void AppSettings::setPanTiltLockVal(const QString& cam, bool v) { setValue(camKey(cam, "pantilt_lock"), v); }
bool AppSettings::getPanTiltLockVal(const QString& cam) const
{
    return getValue(camKey(cam, "pantilt_lock"), true).toBool();
}
void AppSettings::setPanSpeed(const QString& cam, int v) { setValue(camKey(cam, "pan_speed"), v); }
int AppSettings::getPanSpeed(const QString& cam) const { return getValue(camKey(cam, "pan_speed"), 7).toInt(); }
void AppSettings::setTiltSpeed(const QString& cam, int v) { setValue(camKey(cam, "tilt_speed"), v); }
int AppSettings::getTiltSpeed(const QString& cam) const { return getValue(camKey(cam, "tilt_speed"), 7).toInt(); }
void AppSettings::setZoomSpeed(const QString& cam, int v) { setValue(camKey(cam, "zoom_speed"), v); }
int AppSettings::getZoomSpeed(const QString& cam) const { return getValue(camKey(cam, "zoom_speed"), 5).toInt(); }
void AppSettings::setFocusSpeed(const QString& cam, int v) { setValue(camKey(cam, "focus_speed"), v); }
int AppSettings::getFocusSpeed(const QString& cam) const { return getValue(camKey(cam, "focus_speed"), 5).toInt(); }

void AppSettings::setCameraLimit(const QString& cam, int kind, int v)
{
    setValue(QStringLiteral("cameralimit_") + QString::number(kind) + QLatin1Char('_') + cam, v);
}

int AppSettings::getCameraLimit(const QString& cam, int kind) const
{
    int fallback = 170;
    switch (kind) {
    case 0:
    case 1:
        fallback = 170;
        break;
    case 2:
        fallback = 30;
        break;
    case 3:
        fallback = 90;
        break;
    default:
        return 170;
    }
    return getValue(QStringLiteral("cameralimit_") + QString::number(kind) + QLatin1Char('_') + cam, fallback).toInt();
}

// Preview map.
void AppSettings::setSnapShotBackground(const QString& cam, const QString& s)
{
    setValue(nameCamKey("snapshotback", cam), s);
}
QString AppSettings::getSnapShotBackground(const QString& cam) const
{
    return getValue(nameCamKey("snapshotback", cam), QString()).toString();
}
void AppSettings::setSnapShotBackgroundType(const QString& cam, int v)
{
    setValue(nameCamKey("snapshotbacktype", cam), v);
}
int AppSettings::getSnapShotBackgroundType(const QString& cam) const
{
    return getValue(nameCamKey("snapshotbacktype", cam), 0).toInt();
}
void AppSettings::setSnapShot(const QString& cam, int n, const QString& s)
{
    setValue(nameCamNKey("snapshotbox", cam, n), s);
}
QString AppSettings::getSnapShot(const QString& cam, int n) const
{
    return getValue(nameCamNKey("snapshotbox", cam, n), QString()).toString();
}

// The green and blue components sit under each other's key names; stored files rely on that layout.
void AppSettings::setSnapShotColor(const QString& cam, int n, const QColor& colour)
{
    setValue(nameCamNKey("snapshotboxcolor_r", cam, n), colour.red());
    setValue(nameCamNKey("snapshotboxcolor_g", cam, n), colour.blue());
    setValue(nameCamNKey("snapshotboxcolor_b", cam, n), colour.green());
}

QColor AppSettings::getSnapShotColor(const QString& cam, int n) const
{
    const int red = getValue(nameCamNKey("snapshotboxcolor_r", cam, n), 0).toInt() & 0xFF;
    const int blue = getValue(nameCamNKey("snapshotboxcolor_g", cam, n), 0).toInt() & 0xFF;
    const int green = getValue(nameCamNKey("snapshotboxcolor_b", cam, n), 0).toInt() & 0xFF;
    return QColor(red, green, blue);
}

void AppSettings::setSnapShotType(const QString& cam, int n, int v)
{
    setValue(nameCamNKey("snapshotboxtype", cam, n), v);
}
int AppSettings::getSnapShotType(const QString& cam, int n) const
{
    return getValue(nameCamNKey("snapshotboxtype", cam, n), 0).toInt();
}
void AppSettings::setCenterType(const QString& cam, int n, int v) { setValue(nameCamNKey("centertype", cam, n), v); }
int AppSettings::getCenterType(const QString& cam, int n) const
{
    return getValue(nameCamNKey("centertype", cam, n), 0).toInt();
}
void AppSettings::setBoxVisibility(const QString& cam, int n, bool v)
{
    setValue(nameCamNKey("boxvisibility", cam, n), v);
}
bool AppSettings::getBoxVisibility(const QString& cam, int n) const
{
    return getValue(nameCamNKey("boxvisibility", cam, n), true).toBool();
}
void AppSettings::setWrapperVisibility(const QString& cam, bool v)
{
    setValue(nameCamKey("wrappervisibility", cam), v);
}
bool AppSettings::getWrapperVisibility(const QString& cam) const
{
    return getValue(nameCamKey("wrappervisibility", cam), false).toBool();
}
void AppSettings::setPictureInPictureVisibility(const QString& cam, bool v)
{
    setValue(nameCamKey("pictureinpicturevisibility", cam), v);
}
bool AppSettings::getPictureInPictureVisibility(const QString& cam) const
{
    return getValue(nameCamKey("pictureinpicturevisibility", cam), false).toBool();
}
void AppSettings::setCustomPresetTitle(const QString& cam, int n, const QString& s)
{
    setValue(nameCamNKey("custompresettitle", cam, n), s);
}
QString AppSettings::getCustomPresetTitle(const QString& cam, int n) const
{
    return getValue(nameCamNKey("custompresettitle", cam, n),
                    QString(QStringLiteral("Custom Preset") + QString::number(n)))
        .toString();
}
void AppSettings::setCustomPresetPosition(const QString& cam, int n, const QPoint& p)
{
    setValue(nameCamNKey("custompresetpos", cam, n), p);
}
QPoint AppSettings::getCustomPresetPosition(const QString& cam, int n) const
{
    return getValue(nameCamNKey("custompresetpos", cam, n), QPoint(0, 0)).toPoint();
}
void AppSettings::setPictureInPicturePos(const QString& cam, const QPoint& p)
{
    setValue(nameCamKey("pictureinpicturepos", cam), p);
}
QPoint AppSettings::getPictureInPicturePos(const QString& cam) const
{
    return getValue(nameCamKey("pictureinpicturepos", cam), QPoint(0, 0)).toPoint();
}

// Joystick and hotkeys.
void AppSettings::setJoystickEnabled(bool v) { setValue(QStringLiteral("is joystick available"), v); }
bool AppSettings::getJoystickEnabled() const
{
    return getValue(QStringLiteral("is joystick available"), false).toBool();
}
void AppSettings::setSelectedJoystickIndex(int v) { setValue(QStringLiteral("selected_joystick"), v); }
int AppSettings::getSelectedJoystickIndex() const { return getValue(QStringLiteral("selected_joystick"), 0).toInt(); }
void AppSettings::setHotKeyEnabled(bool v) { setValue(QStringLiteral("is hotkey available"), v); }
bool AppSettings::getHotKeyEnabled() const { return getValue(QStringLiteral("is hotkey available"), false).toBool(); }
void AppSettings::setProportionalStickEnabled(bool v) { setValue(QStringLiteral("proportional_stick"), v); }
bool AppSettings::getProportionalStickEnabled() const
{
    return getValue(QStringLiteral("proportional_stick"), false).toBool();
}
bool AppSettings::hasSelectedJoystickIndex() const { return m_settings->contains(QStringLiteral("selected_joystick")); }

void AppSettings::setAutoReconnect(bool v) { setValue(QStringLiteral("autoreconnect"), v); }
bool AppSettings::getAutoReconnect() const { return getValue(QStringLiteral("autoreconnect"), true).toBool(); }

void AppSettings::setSnapshotPath(const QString& s) { setValue(QStringLiteral("snapshotpath"), s); }
QString AppSettings::getSnapshotPath() const { return getValue(QStringLiteral("snapshotpath"), QString()).toString(); }

// Window.
void AppSettings::setWindowView(int v) { setValue(QStringLiteral("windowview"), v); }
int AppSettings::getWindowView() const { return getValue(QStringLiteral("windowview"), 0).toInt(); }
void AppSettings::setStatusBarShown(bool v) { setValue(QStringLiteral("statusbarshown"), v); }
bool AppSettings::getStatusBarShown() const { return getValue(QStringLiteral("statusbarshown"), false).toBool(); }
void AppSettings::setPreviewShown(bool v) { setValue(QStringLiteral("previewshown"), v); }
bool AppSettings::getPreviewShown() const { return getValue(QStringLiteral("previewshown"), false).toBool(); }
void AppSettings::setPreviewGeometry(const QRect& r) { setValue(QStringLiteral("previewgeometry"), r); }
QRect AppSettings::getPreviewGeometry() const { return getValue(QStringLiteral("previewgeometry"), QRect()).toRect(); }
void AppSettings::setStartupCamera(int v) { setValue(QStringLiteral("startupcamera"), v); }
int AppSettings::getStartupCamera() const { return getValue(QStringLiteral("startupcamera"), 0).toInt(); }

// Web server.
void AppSettings::setServerNIC(const QString& s) { setValue(QStringLiteral("servernic"), s); }
QString AppSettings::getServerNIC() const
{
    return getValue(QStringLiteral("servernic"), QStringLiteral("0.0.0.0")).toString();
}
void AppSettings::setServerPortNum(int v) { setValue(QStringLiteral("serverportnum"), v); }
int AppSettings::getServerPortNum() const { return getValue(QStringLiteral("serverportnum"), 8080).toInt(); }
void AppSettings::setStartUponLaunch(bool v) { setValue(QStringLiteral("startuponlaunch"), v); }
bool AppSettings::getStartUponLaunch() const { return getValue(QStringLiteral("startuponlaunch"), false).toBool(); }
void AppSettings::setUseDarkTheme(bool v) { setValue(QStringLiteral("usedarktheme"), v); }
bool AppSettings::getUseDarkTheme() const { return getValue(QStringLiteral("usedarktheme"), true).toBool(); }

// Switchers.
void AppSettings::setOBSIPAddr(const QString& s) { setValue(QStringLiteral("obsip"), s); }
QString AppSettings::getOBSIPAddr() const
{
    return getValue(QStringLiteral("obsip"), QStringLiteral("0.0.0.0")).toString();
}
void AppSettings::setOBSPortNum(int v) { setValue(QStringLiteral("obsport"), v); }
int AppSettings::getOBSPortNum() const { return getValue(QStringLiteral("obsport"), 4444).toInt(); }
void AppSettings::setOBSPwd(const QString& s) { setPassword(kObsPwd, s); }
QString AppSettings::getOBSPwd() const { return getPassword(kObsPwd); }
void AppSettings::setVMixIPAddr(const QString& s) { setValue(QStringLiteral("vmixip"), s); }
QString AppSettings::getVMixIPAddr() const
{
    return getValue(QStringLiteral("vmixip"), QStringLiteral("0.0.0.0")).toString();
}
void AppSettings::setVMixPortNum(int v) { setValue(QStringLiteral("vmixport"), v); }
int AppSettings::getVMixPortNum() const { return getValue(QStringLiteral("vmixport"), 8088).toInt(); }
void AppSettings::setVMixUserID(const QString& s) { setValue(QStringLiteral("vmixid"), s); }
QString AppSettings::getVMixUserID() const
{
    return getValue(QStringLiteral("vmixid"), QStringLiteral("admin")).toString();
}
void AppSettings::setVMixPwd(const QString& s) { setPassword(kVMixPwd, s); }
QString AppSettings::getVMixPwd() const { return getPassword(kVMixPwd); }

void AppSettings::setWebPassword(const QString& s)
{
    setPassword(m_webPasswordKey, s);
    if (getWebPasswordSet() != !s.isEmpty())
        setValue(kWebPasswordSet, !s.isEmpty());
}
QString AppSettings::getWebPassword() const
{
    QString password;
    webPasswordState(&password);
    return password;
}
bool AppSettings::getWebPasswordSet() const { return getValue(kWebPasswordSet, false).toBool(); }

AppSettings::WebPasswordState AppSettings::webPasswordState(QString* password) const
{
    // Asked for on every web request: the session copy and the store's cached outcome answer at once.
    QString value;
    CredentialStore::ReadStatus status = CredentialStore::ReadStatus::Found;
    const auto session = m_sessionPasswords.constFind(m_webPasswordKey);
    if (session != m_sessionPasswords.constEnd())
        value = session.value();
    else
        status = m_credentials->read(m_webPasswordKey, &value);
    if (status == CredentialStore::ReadStatus::NotFound)
        value = getValue(kWebPwd, QString()).toString();
    if (password)
        *password = value;
    if (!value.isEmpty()) {
        // A password stored before the flag existed gets it now, so a later unreadable store fails closed.
        if (status == CredentialStore::ReadStatus::Found && !getWebPasswordSet())
            m_settings->setValue(kWebPasswordSet, true);
        return WebPasswordState::Set;
    }
    // A store that cannot say, or an entry gone while the file says one is set: never open.
    if (getWebPasswordSet() && session == m_sessionPasswords.constEnd())
        return WebPasswordState::Unavailable;
    return WebPasswordState::None;
}

bool AppSettings::isWebKey(const QString& text)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    return hex.match(text).hasMatch();
}

QString AppSettings::getWebKey()
{
    if (!m_webKey.isEmpty())
        return m_webKey;
    QString stored;
    const CredentialStore::ReadStatus status = m_credentials->read(m_webKeyKey, &stored);
    if (status == CredentialStore::ReadStatus::Found && isWebKey(stored)) {
        m_webKey = stored;
        return m_webKey;
    }
    if (status == CredentialStore::ReadStatus::Unavailable) {
        // Writing now could replace a key the store still holds; clients keep theirs for the next run.
        qCWarning(lcApp) << "the web API key cannot be read from the credential store; a key for this run only is used";
        m_webKey = randomWebKey();
        return m_webKey;
    }
    return renewWebKey();
}

QString AppSettings::renewWebKey()
{
    m_webKey = randomWebKey();
    m_credentials->write(m_webKeyKey, m_webKey);
    return m_webKey;
}

void AppSettings::setWebKeyRequired(bool v) { setValue(kWebKeyRequired, v); }
bool AppSettings::getWebKeyRequired() const { return getValue(kWebKeyRequired, true).toBool(); }
void AppSettings::setEnableOBSCtrl(bool v) { setValue(QStringLiteral("enableobsctrl"), v); }
bool AppSettings::getEnableOBSCtrl() const { return getValue(QStringLiteral("enableobsctrl"), false).toBool(); }
void AppSettings::setEnableVMixCtrl(bool v) { setValue(QStringLiteral("enablevmixctrl"), v); }
bool AppSettings::getEnableVMixCtrl() const { return getValue(QStringLiteral("enablevmixctrl"), false).toBool(); }

// Watching every camera and tally.
void AppSettings::setWatchAllCameras(bool v) { setValue(QStringLiteral("watch_all_cameras"), v); }
bool AppSettings::getWatchAllCameras() const { return getValue(QStringLiteral("watch_all_cameras"), true).toBool(); }
void AppSettings::setTallyLockout(bool v) { setValue(QStringLiteral("tally_lockout"), v); }
bool AppSettings::getTallyLockout() const { return getValue(QStringLiteral("tally_lockout"), false).toBool(); }
void AppSettings::setTallySource(const QString& cam, const QString& s) { setValue(camKey(cam, "tally_source"), s); }
QString AppSettings::getTallySource(const QString& cam) const
{
    return getValue(camKey(cam, "tally_source"), QString()).toString();
}
void AppSettings::setTallyLamp(const QString& cam, bool v) { setValue(camKey(cam, "tally_lamp"), v); }
bool AppSettings::getTallyLamp(const QString& cam) const { return getValue(camKey(cam, "tally_lamp"), false).toBool(); }
void AppSettings::setTallyPreviewPreset(const QString& cam, int n) { setValue(camKey(cam, "tally_preview_preset"), n); }
int AppSettings::getTallyPreviewPreset(const QString& cam) const
{
    // Anything outside 1-127 means no preset.
    const int n = getValue(camKey(cam, "tally_preview_preset"), 0).toInt();
    return n >= 1 && n <= 127 ? n : 0;
}

void AppSettings::setPassword(const QString& key, const QString& value)
{
    m_sessionPasswords.insert(key, value);
    m_credentials->write(key, value);
}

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

void AppSettings::onPasswordWritten(const QString& key, bool ok)
{
    if (ok) {
        if (m_settings->contains(key)) {
            m_settings->remove(key);
            m_settings->sync();
        }
        return;
    }
    qCWarning(lcApp) << "the" << key << "password is kept in memory for this run only";
}
