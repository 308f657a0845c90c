#pragma once

#include "base/cameraentry.h"

#include <QStringList>

class CameraWrapper;

// What the settings store needs from the camera layer to turn stored entries into cameras and back,
// and to name the attached USB cameras. The application installs the camera layer's catalog.
class CameraCatalog
{
public:
    virtual ~CameraCatalog() = default;

    virtual CameraWrapper* createCamera(const CameraEntry& entry) = 0;
    virtual CameraEntry entryOf(CameraWrapper* camera) = 0;
    virtual QStringList usbDeviceNames() = 0;
};
