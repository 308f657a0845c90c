/*
 * Writes the camera list into a web reply and reads a saved list back into entries. Parsing is all
 * or nothing: each element goes through the base fields, then the transport, then the serial and
 * ONVIF helpers, and the first bad value refuses the whole list. The helpers accept absent fields
 * and leave the entry's defaults in place. The two directions use different keys, "isUsbCam" and
 * "camName" going out but "isUsb" and "name" coming in, so a reply can't be sent back unchanged.
 */
#include "camera/cameralistjson.h"

#include "camera/camerafactory.h"
#include "camera/camerawrapper.h"
#include "camera/onvif/onvifcamera.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/serialviscatransport.h"

#include <QJsonObject>

namespace {

// Null for a camera that is not an IPCamera and for one reached over another transport.
const SerialViscaTransport* serialTransportOf(CameraWrapper* camera)
{
    auto* ip = qobject_cast<IPCamera*>(camera);
    return ip ? qobject_cast<const SerialViscaTransport*>(ip->transport()) : nullptr;
}

// May leave the entry half filled when it returns false, for instance with a valid address and a
// bad speed; the caller drops the entry then.
bool readSerial(const QJsonObject& object, CameraEntry* entry)
{
    const QJsonValue address = object.value(QStringLiteral("serialAddress"));
    const QJsonValue baud = object.value(QStringLiteral("serialBaud"));
    if (!address.isUndefined()) {
        // toInt gives its fallback for a number that isn't whole, so 2.5 becomes -1 and is refused
        // just like 0 or 8. The text "3" and a JSON null already fail isDouble.
        if (!address.isDouble() || address.toInt(-1) < 1 || address.toInt(-1) > 7)
            return false;
        entry->serialAddress = address.toInt();
    }
    if (!baud.isUndefined()) {
        // The fallback here is 0, which matches neither speed, so 9600.5 is refused too.
        if (!baud.isDouble() || (baud.toInt() != 9600 && baud.toInt() != 38400))
            return false;
        entry->serialBaud = baud.toInt();
    }
    return true;
}

} // namespace

namespace {

// "protocol" may be left out (VISCA); "onvif" takes "onvifPort" (1-65535, 80 when absent),
// "onvifUser" and the write-only "onvifPassword" (absent keeps the stored one).
bool readOnvif(const QJsonObject& object, CameraEntry* entry)
{
    const QJsonValue protocol = object.value(QStringLiteral("protocol"));
    // For a VISCA camera the ONVIF fields are not even looked at, so wrong ones don't refuse the
    // list. A null protocol is not the same as an absent one and fails the next test.
    if (protocol.isUndefined() || protocol == QLatin1String("visca"))
        return true;
    if (protocol != QLatin1String("onvif") || entry->type == USB_CAMERA)
        return false;
    entry->type = ONVIF_CAMERA;
    const QJsonValue port = object.value(QStringLiteral("onvifPort"));
    if (!port.isUndefined()) {
        const double value = port.toDouble(-1);
        // The range is tested before the conversion to int, which is undefined for a double too
        // large for it. The last test refuses fractions: 80.5 becomes 80 and differs. A port of 0
        // is refused as well; the default is asked for by leaving the key out.
        if (!port.isDouble() || value < 1 || value > 65535 || value != int(value))
            return false;
        entry->onvifPort = quint16(value);
    }
    const QJsonValue user = object.value(QStringLiteral("onvifUser"));
    const QJsonValue password = object.value(QStringLiteral("onvifPassword"));
    if ((!user.isUndefined() && !user.isString()) || (!password.isUndefined() && !password.isString()))
        return false;
    // An absent value reads as an empty string and passes. The limit counts UTF-16 units, so a
    // character outside the basic plane counts as two.
    if (user.toString().size() > 256 || password.toString().size() > 256)
        return false;
    // Unlike the password, an absent user name is stored as empty.
    entry->onvifUser = user.toString();
    // An empty string counts as a password that was given; only an absent key leaves the field
    // unset.
    if (password.isString())
        entry->onvifPassword = password.toString();
    return true;
}

} // namespace

// Other keys already in the reply are kept.
void CameraListJson::addCameraSettings(QJsonObject* reply, const QList<CameraWrapper*>& cameras,
                                       const QStringList& usbDevices)
{
    QJsonArray camList;
    for (CameraWrapper* camera : cameras) {
        QJsonObject object {
            {QStringLiteral("isUsbCam"), camera->getType() == USB_CAMERA},
            {QStringLiteral("camId"), camera->getCameraId()},
            {QStringLiteral("camName"), camera->getCameraName()},
            {QStringLiteral("transport"), CameraEntry::transportName(CameraFactory::viscaTransportOf(camera))},
        };
        // A serial camera's "camId" is its device path, as it is saved back.
        if (const SerialViscaTransport* serial = serialTransportOf(camera)) {
            object.insert(QStringLiteral("camId"), serial->path());
            object.insert(QStringLiteral("serialAddress"), serial->address());
            object.insert(QStringLiteral("serialBaud"), int(serial->baud()));
        }
        object.insert(QStringLiteral("protocol"),
                      camera->getType() == ONVIF_CAMERA ? QStringLiteral("onvif") : QStringLiteral("visca"));
        // Never the password: only whether one is stored.
        if (const auto* onvif = qobject_cast<const OnvifCamera*>(camera)) {
            object.insert(QStringLiteral("onvifPort"), int(onvif->config().port));
            object.insert(QStringLiteral("onvifUser"), onvif->config().user);
            object.insert(QStringLiteral("hasPassword"), onvif->hasPassword());
        }
        camList.append(object);
    }
    reply->insert(QStringLiteral("camList"), camList);
    reply->insert(QStringLiteral("usbDevices"), QJsonArray::fromStringList(usbDevices));
}

bool CameraListJson::parseSaveArray(const QJsonArray& array, QList<CameraEntry>* entries)
{
    // Cleared before the first check, so a refused list never leaves earlier entries behind for
    // the caller to use.
    entries->clear();
    if (array.size() != SlotCount)
        return false;

    // Elements collect here and reach the caller only after the last one has passed: a fault in
    // the eighth discards the seven before it.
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
            const auto kind
                = transport.isString() ? CameraEntry::transportFromName(transport.toString()) : std::nullopt;
            if (!kind)
                return false;
            entry.viscaTransport = *kind;
        }
        // "serialAddress" (1-7) and "serialBaud" (9600, 38400) may be left out: 1 and 9600.
        if (entry.viscaTransport == ViscaTransportKind::Serial && !readSerial(object, &entry))
            return false;
        // Has to follow the choice between USB and IP, because it refuses ONVIF for a USB camera
        // and otherwise replaces the IP type.
        if (!readOnvif(object, &entry))
            return false;
        parsed.append(entry);
    }
    *entries = parsed;
    return true;
}
