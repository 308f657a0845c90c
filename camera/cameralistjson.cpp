#include "camera/cameralistjson.h"

#include "camera/camerafactory.h"
#include "camera/camerawrapper.h"

#include <QJsonObject>

void CameraListJson::addCameraSettings(QJsonObject* reply, const QList<CameraWrapper*>& cameras,
                                       const QStringList& usbDevices)
{
    QJsonArray camList;
    for (CameraWrapper* camera : cameras) {
        camList.append(QJsonObject {
            {QStringLiteral("isUsbCam"), camera->getType() == USB_CAMERA},
            {QStringLiteral("camId"), camera->getCameraId()},
            {QStringLiteral("camName"), camera->getCameraName()},
            {QStringLiteral("transport"),
             CameraEntry::transportName(CameraFactory::viscaTransportOf(camera))},
        });
    }
    reply->insert(QStringLiteral("camList"), camList);
    reply->insert(QStringLiteral("usbDevices"), QJsonArray::fromStringList(usbDevices));
}

bool CameraListJson::parseSaveArray(const QJsonArray& array, QList<CameraEntry>* entries)
{
    entries->clear();
    if (array.size() != SlotCount)
        return false;

    QList<CameraEntry> parsed;
    for (const QJsonValue& value : array) {
        if (!value.isObject())
            return false;
        const QJsonObject object = value.toObject();
        const QJsonValue camId = object.value(QStringLiteral("camId"));
        const QJsonValue name = object.value(QStringLiteral("name"));
        // "isUsb" must be present; anything but true means an IP camera.
        if (!camId.isString() || !name.isString() || !object.contains(QStringLiteral("isUsb")))
            return false;
        const bool isUsb = object.value(QStringLiteral("isUsb")).toBool(false);
        // A camera saved from the web carries its identifier as its device name too.
        CameraEntry entry {isUsb ? USB_CAMERA : IP_CAMERA, camId.toString(), name.toString(), camId.toString()};
        // "transport" may be left out (TCP); anything but a known name is refused.
        const QJsonValue transport = object.value(QStringLiteral("transport"));
        if (!transport.isUndefined()) {
            const auto kind = transport.isString() ? CameraEntry::transportFromName(transport.toString()) : std::nullopt;
            if (!kind)
                return false;
            entry.viscaTransport = *kind;
        }
        parsed.append(entry);
    }
    *entries = parsed;
    return true;
}
