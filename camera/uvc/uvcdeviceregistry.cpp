/*
 * Keeps the list of attached cameras that the backends report into. The constructor starts the
 * backends, which call deviceArrived() and deviceRemoved() for devices already present and for
 * later changes. Controls read deviceList() to find a product name and backends() to open the
 * device. The two name helpers give the forms in which a product name is listed and matched.
 */
#include "camera/uvc/uvcdeviceregistry.h"

#include "base/logcategories.h"
#include "camera/uvc/libusbuvcbackend.h"
#include "camera/uvc/systemlibusbapi.h"
#include "camera/uvc/uvcbackend.h"
#include "camera/uvc/uvcdevice.h"

#ifdef Q_OS_LINUX
#include "camera/uvc/systemv4l2api.h"
#include "camera/uvc/v4l2uvcbackend.h"
#endif

#include <QCoreApplication>

#include <algorithm>

namespace {
UVCDeviceRegistry* s_instance = nullptr;

void deleteInstance()
{
    delete s_instance;
    s_instance = nullptr;
}
} // namespace

UVCDeviceRegistry::UVCDeviceRegistry(std::vector<std::unique_ptr<UVCBackend>> backends)
    : m_backends(std::move(backends))
{
    // A backend may report devices from within start(), so this runs only once both members exist.
    for (const auto& backend : m_backends)
        backend->start(this);
}

UVCDeviceRegistry::~UVCDeviceRegistry()
{
    // Entries may hold backend resources (a libusb device reference), so they go first.
    m_deviceList.clear();
    m_backends.clear();
}

UVCDeviceRegistry* UVCDeviceRegistry::instance()
{
    if (!s_instance) {
        std::vector<std::unique_ptr<UVCBackend>> backends;
#ifdef Q_OS_LINUX
        // uvcvideo keeps streaming to other programs, so cameras it drives are steered through
        // it; libusb only reaches devices no kernel driver serves.
        backends.push_back(std::make_unique<V4L2UvcBackend>(std::make_shared<SystemV4L2Api>()));
        // Second in the list, so a control asks it only when uvcvideo offered no interface for the
        // ids.
        backends.push_back(std::make_unique<LibusbUvcBackend>(std::make_shared<SystemLibusbApi>(), true));
#else
        backends.push_back(std::make_unique<LibusbUvcBackend>(std::make_shared<SystemLibusbApi>(), false));
#endif
        s_instance = new UVCDeviceRegistry(std::move(backends));
        if (QCoreApplication::instance())
            qAddPostRoutine(deleteInstance);
    }
    return s_instance;
}

void UVCDeviceRegistry::deviceArrived(const std::shared_ptr<UVCDevice>& device, int vendorId, int productId)
{
    if (!device)
        return;
    // The id, not vendor and product, marks a duplicate: two cameras of the same model are both
    // listed, while a second notice for one is ignored.
    const QString id = device->id();
    for (const HidDeviceEntry& entry : qAsConst(m_deviceList)) {
        if (entry.device->id() == id)
            return;
    }
    qCDebug(lcUsb) << "Vender ID Ref" << vendorId;
    qCDebug(lcUsb) << "Product ID Ref" << productId;
    qCDebug(lcUsb) << "Product Name" << productNameOf(*device);
    m_deviceList.append(HidDeviceEntry {device, vendorId, productId});
}

void UVCDeviceRegistry::deviceRemoved(const QString& deviceId)
{
    // An unknown id changes nothing. Anyone still holding a copied entry keeps the device object
    // alive.
    m_deviceList.erase(
        std::remove_if(m_deviceList.begin(), m_deviceList.end(),
                       [&deviceId](const HidDeviceEntry& entry) { return entry.device->id() == deviceId; }),
        m_deviceList.end());
}

QByteArray UVCDeviceRegistry::productNameOf(const UVCDevice& device)
{
    QByteArray raw = device.productName();
    // Cutting at the NUL first exposes line ends in front of it to the loop below.
    const int nul = raw.indexOf('\0');
    if (nul >= 0)
        raw.truncate(nul);
    while (raw.endsWith('\n') || raw.endsWith('\r'))
        raw.chop(1);
    // Invalid sequences become U+FFFD, so the listed name round-trips through a QString camera id.
    return QString::fromUtf8(raw).toUtf8();
}

QByteArray UVCDeviceRegistry::cutName(const QByteArray& name, int maxBytes)
{
    if (name.size() <= maxBytes)
        return name;
    int end = maxBytes;
    // name.at(end) is the first byte dropped; while it is a continuation byte (10xxxxxx) the cut
    // would split a character. Cutting the bytes C3 A9 at 1 steps back to 0 and leaves nothing.
    while (end > 0 && (static_cast<quint8>(name.at(end)) & 0xC0) == 0x80)
        --end;
    return name.left(end);
}
