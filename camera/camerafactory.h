#pragma once

#include "base/cameracatalog.h"
#include "camera/ipcamera.h"

#include <memory>

class UVCCameraControl;
class UVCDeviceRegistry;

// Makes the camera a stored entry describes and reads an entry back from a camera. USB devices are
// listed only when asked, so opening the settings never scans the bus.
class CameraFactory : public CameraCatalog
{
public:
    // registry: where USB devices are listed; null for the process-wide one. defaultPorts: what an
    // entry without ports reaches (the standard ports; tests pass ports a normal user may open).
    explicit CameraFactory(UVCDeviceRegistry* registry = nullptr, IPCamera::Ports defaultPorts = {});
    ~CameraFactory() override;

    CameraWrapper* createCamera(const CameraEntry& entry) override;
    CameraEntry entryOf(CameraWrapper* camera) override;
    // How VISCA reaches the camera; TCP for every camera not reached over UDP.
    static ViscaTransportKind viscaTransportOf(CameraWrapper* camera);
    QStringList usbDeviceNames() override;

private:
    UVCDeviceRegistry* m_registry = nullptr;
    IPCamera::Ports m_defaultPorts;
    std::unique_ptr<UVCCameraControl> m_usbDevices;
};
