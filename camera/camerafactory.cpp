#include "camera/camerafactory.h"

#include "camera/ipcamera.h"
#include "camera/usbcamera.h"
#include "camera/uvc/uvccameracontrol.h"

CameraFactory::CameraFactory(UVCDeviceRegistry* registry)
    : m_registry(registry)
{ }

CameraFactory::~CameraFactory() = default;

CameraWrapper* CameraFactory::createCamera(const CameraEntry& entry)
{
    if (entry.type == USB_CAMERA)
        return new USBCamera(entry.cameraId, entry.cameraName, entry.deviceName);
    IPCamera::Ports ports;
    if (entry.viscaPort)
        ports.visca = entry.viscaPort;
    if (entry.httpPort)
        ports.http = entry.httpPort;
    if (entry.rtspPort)
        ports.rtsp = entry.rtspPort;
    return new IPCamera(entry.cameraId, entry.cameraName, entry.deviceName, ports);
}

CameraEntry CameraFactory::entryOf(CameraWrapper* camera)
{
    CameraEntry entry {camera->getType(), camera->getCameraId(), camera->getCameraName(), camera->getDeviceName()};
    if (auto* ip = qobject_cast<IPCamera*>(camera)) {
        const IPCamera::Ports ports = ip->getPorts();
        if (ports.visca != IPCamera::VISCA_PORT)
            entry.viscaPort = ports.visca;
        if (ports.http != IPCamera::DefaultHttpPort)
            entry.httpPort = ports.http;
        if (ports.rtsp != IPCamera::DefaultRtspPort)
            entry.rtspPort = ports.rtsp;
    }
    return entry;
}

QStringList CameraFactory::usbDeviceNames()
{
    if (!m_usbDevices)
        m_usbDevices
            = m_registry ? std::make_unique<UVCCameraControl>(m_registry) : std::make_unique<UVCCameraControl>();
    return m_usbDevices->deviceNames();
}
