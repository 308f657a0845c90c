/*
 * Converts between stored camera entries and live camera objects. createCamera picks the class by
 * the entry's type and, for an IP camera, the transport by its VISCA kind; entryOf reads class and
 * transport back to rebuild the entry. An IP camera's port that equals the default is left out of
 * the entry, so on the next load it follows the defaults then in force. The settings have to be
 * handed over before ONVIF cameras are made, because their access to passwords and presets is
 * wired up at creation.
 */
#include "camera/camerafactory.h"

#include "base/appsettings.h"
#include "camera/onvif/onvifcamera.h"
#include "camera/uvc/usbcamera.h"
#include "camera/uvc/uvccameracontrol.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/serialviscatransport.h"
#include "camera/visca/udpviscatransport.h"

CameraFactory::CameraFactory(UVCDeviceRegistry* registry, IPCamera::Ports defaultPorts, const CameraTimings& timings)
    : m_registry(registry)
    , m_defaultPorts(defaultPorts)
    , m_timings(timings)
{ }

CameraFactory::~CameraFactory() = default;

void CameraFactory::setSettings(AppSettings* settings) { m_settings = settings; }

CameraWrapper* CameraFactory::createCamera(const CameraEntry& entry)
{
    // The type is decided before the transport, so VISCA transport and ports in an ONVIF or USB
    // entry have no effect. A type other than these two is made as an IPCamera.
    if (entry.type == ONVIF_CAMERA)
        return createOnvifCamera(entry);
    if (entry.type == USB_CAMERA) {
        auto* camera = new USBCamera(entry.cameraId, entry.cameraName, entry.deviceName);
        camera->setTimings(m_timings);
        return camera;
    }
    // A port of 0 means the entry names none: with a default HTTP port of 80, an httpPort of 0
    // gives 80 and one of 8080 gives 8080.
    IPCamera::Ports ports = m_defaultPorts;
    if (entry.viscaPort)
        ports.visca = entry.viscaPort;
    if (entry.httpPort)
        ports.http = entry.httpPort;
    if (entry.rtspPort)
        ports.rtsp = entry.rtspPort;
    if (entry.viscaTransport == ViscaTransportKind::Tcp)
        return new IPCamera(entry.cameraId, entry.cameraName, entry.deviceName, ports, m_timings);
    if (entry.viscaTransport == ViscaTransportKind::Serial) {
        // Its identifier joins path and address, so cameras sharing a line keep their own settings.
        const QString path = entry.cameraId.trimmed();
        // Bounded once here, so the camera's identifier and its transport agree on the address.
        const int address = CameraEntry::boundedSerialAddress(entry.serialAddress);
        const qint32 baud = CameraEntry::boundedSerialBaud(entry.serialBaud);
        // The function below captures copies, not this factory or the entry, so it stays valid
        // after both are gone.
        const CameraTimings timings = m_timings;
        return new IPCamera(SerialViscaTransport::cameraId(path, address), entry.cameraName, entry.deviceName, ports,
                            m_timings, [path, address, baud, timings](QObject* parent) {
                                return new SerialViscaTransport(path, address, baud, timings, parent);
                            });
    }
    // Until here ports.visca holds the factory's default, which is meant for TCP. A UDP camera
    // without a port of its own takes the default of its transport kind instead.
    if (!entry.viscaPort)
        ports.visca = CameraEntry::defaultViscaPort(entry.viscaTransport);
    const UdpViscaTransport::Framing framing = entry.viscaTransport == ViscaTransportKind::Udp
        ? UdpViscaTransport::Framing::Header
        : UdpViscaTransport::Framing::Raw;
    const quint16 localPort = entry.viscaLocalPort;
    return new IPCamera(entry.cameraId, entry.cameraName, entry.deviceName, ports, m_timings,
                        [framing, localPort](QObject* parent) {
                            auto* transport = new UdpViscaTransport(framing, parent);
                            transport->setLocalPort(localPort);
                            return transport;
                        });
}

CameraWrapper* CameraFactory::createOnvifCamera(const CameraEntry& entry)
{
    OnvifCamera::Config config;
    config.port = entry.onvifPort ? entry.onvifPort : OnvifCamera::DefaultPort;
    config.user = entry.onvifUser;
    config.profile = entry.onvifProfile;
    // Presence is tested, not content: an empty password that was set is passed on, while an unset
    // one leaves the config as it was.
    if (entry.onvifPassword)
        config.password = *entry.onvifPassword;
    auto* camera = new OnvifCamera(entry.cameraId, entry.cameraName, entry.deviceName, config, m_timings);
    if (m_settings) {
        // The functions below may be called after the settings object is destroyed. The QPointer
        // then turns null, so reads give an empty string and writes do nothing.
        const QPointer<AppSettings> settings = m_settings;
        const QString id = entry.cameraId;
        camera->setPasswordSource([settings, id] { return settings ? settings->onvifPassword(id) : QString(); });
        camera->setPresetStore(
            {[settings, id](int n) { return settings ? settings->onvifPresetToken(id, n) : QString(); },
             [settings, id](int n, const QString& token) {
                 if (settings)
                     settings->setOnvifPresetToken(id, n, token);
             },
             [settings, id](int n) { return settings ? settings->getPresetName(id, n) : QString(); }});
    }
    return camera;
}

ViscaTransportKind CameraFactory::viscaTransportOf(CameraWrapper* camera)
{
    // qobject_cast gives null for a null camera as well as for another class, so both end up as
    // TCP.
    auto* ip = qobject_cast<IPCamera*>(camera);
    if (ip && qobject_cast<SerialViscaTransport*>(ip->transport()))
        return ViscaTransportKind::Serial;
    auto* udp = ip ? qobject_cast<UdpViscaTransport*>(ip->transport()) : nullptr;
    if (!udp)
        return ViscaTransportKind::Tcp;
    return udp->framing() == UdpViscaTransport::Framing::Header ? ViscaTransportKind::Udp : ViscaTransportKind::UdpRaw;
}

CameraEntry CameraFactory::entryOf(CameraWrapper* camera) const
{
    // The camera must not be null. What the branches below don't fill in stays unset, such as the
    // ONVIF password, which is not copied into the entry.
    CameraEntry entry {camera->getType(), camera->getCameraId(), camera->getCameraName(), camera->getDeviceName()};
    if (auto* onvif = qobject_cast<OnvifCamera*>(camera)) {
        entry.onvifPort = onvif->config().port;
        entry.onvifUser = onvif->config().user;
        entry.onvifProfile = onvif->config().profile;
    }
    if (auto* ip = qobject_cast<IPCamera*>(camera)) {
        const IPCamera::Ports ports = ip->getPorts();
        quint16 standardVisca = m_defaultPorts.visca;
        if (auto* udp = qobject_cast<UdpViscaTransport*>(ip->transport())) {
            entry.viscaTransport = viscaTransportOf(camera);
            entry.viscaLocalPort = udp->requestedLocalPort();
            // The port has to be compared with the same default createCamera used. Against the TCP
            // default, a UDP camera on its standard port would be stored as if the port had been
            // chosen by hand.
            standardVisca = CameraEntry::defaultViscaPort(entry.viscaTransport);
        }
        // Stored as the device path; the address and speed have keys of their own.
        if (auto* serial = qobject_cast<SerialViscaTransport*>(ip->transport())) {
            entry.viscaTransport = ViscaTransportKind::Serial;
            entry.cameraId = serial->path();
            entry.serialAddress = serial->address();
            entry.serialBaud = serial->baud();
        }
        // With a default of 80, a camera on HTTP port 80 leaves httpPort unset and one on 8080
        // stores 8080.
        if (ports.visca != standardVisca)
            entry.viscaPort = ports.visca;
        if (ports.http != m_defaultPorts.http)
            entry.httpPort = ports.http;
        if (ports.rtsp != m_defaultPorts.rtsp)
            entry.rtspPort = ports.rtsp;
    }
    return entry;
}

QStringList CameraFactory::usbDeviceNames()
{
    // Made on the first call and kept for later ones. The registry passed at construction must
    // therefore still exist when the names are first asked for.
    if (!m_usbDevices)
        m_usbDevices
            = m_registry ? std::make_unique<UVCCameraControl>(m_registry) : std::make_unique<UVCCameraControl>();
    return m_usbDevices->deviceNames();
}

QList<CameraWrapper*> CameraFactory::createCameras(const AppSettings& settings)
{
    QList<CameraWrapper*> cameras;
    for (const CameraEntry& entry : settings.getCameraEntries())
        cameras.append(createCamera(entry));
    return cameras;
}

void CameraFactory::saveCameras(AppSettings* settings, const QList<CameraWrapper*>& cameras) const
{
    QList<CameraEntry> entries;
    for (CameraWrapper* camera : cameras)
        entries.append(entryOf(camera));
    settings->saveCameraEntries(entries);
}
