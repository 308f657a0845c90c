#pragma once

#include "base/cameracatalog.h"

#include <memory>

class UVCCameraControl;
class UVCDeviceRegistry;

// Makes the camera a stored entry describes and reads an entry back from a camera. USB devices are
// listed only when asked, so opening the settings never scans the bus.
class CameraFactory : public CameraCatalog
{
public:
    // registry: where USB devices are listed; null for the process-wide one.
    explicit CameraFactory(UVCDeviceRegistry* registry = nullptr);
    ~CameraFactory() override;

    CameraWrapper* createCamera(const CameraEntry& entry) override;
    CameraEntry entryOf(CameraWrapper* camera) override;
    QStringList usbDeviceNames() override;

private:
    UVCDeviceRegistry* m_registry = nullptr;
    std::unique_ptr<UVCCameraControl> m_usbDevices;
};
