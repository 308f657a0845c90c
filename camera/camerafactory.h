#pragma once

#include "base/cameraentry.h"
#include "camera/cameratimings.h"
#include "camera/visca/ipcamera.h"

#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>

class AppSettings;
class CameraWrapper;
class UVCCameraControl;
class UVCDeviceRegistry;

// Makes the camera a stored entry describes and reads an entry back from a camera. USB devices are
// listed only when asked, so opening the settings never scans the bus.
class CameraFactory
{
public:
    // registry: where USB devices are listed; null for the process-wide one. defaultPorts: what an
    // entry without ports reaches (the standard ports; tests pass ports a normal user may open).
    // timings: every camera made gets them.
    explicit CameraFactory(UVCDeviceRegistry* registry = nullptr, IPCamera::Ports defaultPorts = {},
                           const CameraTimings& timings = {});
    ~CameraFactory();
    CameraFactory(const CameraFactory&) = delete;
    CameraFactory& operator=(const CameraFactory&) = delete;

    // The caller owns the camera.
    CameraWrapper* createCamera(const CameraEntry& entry);
    CameraEntry entryOf(CameraWrapper* camera) const;
    // How VISCA reaches the camera; TCP for every camera not reached over UDP or a serial line.
    static ViscaTransportKind viscaTransportOf(CameraWrapper* camera);
    // Names of the attached USB cameras, in the order the bus lists them.
    QStringList usbDeviceNames();

    // The stored list as cameras, one per element (the settings store makes an element of unknown
    // kind a placeholder), and a list of cameras stored back; the caller owns the cameras.
    QList<CameraWrapper*> createCameras(const AppSettings& settings);
    void saveCameras(AppSettings* settings, const QList<CameraWrapper*>& cameras) const;

    const CameraTimings& timings() const { return m_timings; }
    // Where ONVIF cameras find their passwords and preset tokens; without it they keep them in memory.
    void setSettings(AppSettings* settings);

private:
    CameraWrapper* createOnvifCamera(const CameraEntry& entry);

    UVCDeviceRegistry* m_registry = nullptr;
    IPCamera::Ports m_defaultPorts;
    CameraTimings m_timings;
    QPointer<AppSettings> m_settings;
    std::unique_ptr<UVCCameraControl> m_usbDevices;
};
