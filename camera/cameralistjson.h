#pragma once

#include "base/cameraentry.h"

#include <QJsonArray>
#include <QList>
#include <QString>
#include <QStringList>

class CameraWrapper;
class QJsonObject;

// The camera list's JSON shapes of the web API.
class CameraListJson
{
public:
    static constexpr int SlotCount = 8;

    // Adds "camList" (one object per camera) and "usbDevices" to a camera-settings reply.
    static void addCameraSettings(QJsonObject* reply, const QList<CameraWrapper*>& cameras,
                                  const QStringList& usbDevices);

    // Reads a saved list: exactly eight objects with "camId", "isUsb" and "name". Returns false,
    // leaving entries empty, when any element is missing or of the wrong JSON type.
    // "transport" is optional ("tcp", "udp", "udpraw" or "serial"; absent is TCP); a serial camera's
    // "camId" is its device path, with "serialAddress" and "serialBaud".
    static bool parseSaveArray(const QJsonArray& array, QList<CameraEntry>* entries);
};
