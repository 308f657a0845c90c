/*
 * Finds cameras through LibusbApi, reports them to the device registry and hands out control
 * interfaces that send UVC requests. start() initialises the library and does a first scan; after
 * that poll() either handles queued hot-plug events or compares the bus with m_announced. Both
 * routes end in announce() and remove(), which keep m_announced in step with what the registry was
 * told. Device references are counted by hand: each one taken from a device list or for a queued
 * event is dropped once, and the objects given out hold their own.
 */
#include "camera/uvc/libusbuvcbackend.h"

#include "base/logcategories.h"
#include "camera/uvc/uvccontrolinterface.h"
#include "camera/uvc/uvcdevice.h"
#include "camera/uvc/uvcdeviceregistry.h"
#include "camera/uvc/uvcrequest.h"

#include <QCoreApplication>
#include <QString>
#include <QTimer>

namespace {
constexpr int kSuccess = 0;
constexpr int kErrorNotFound = -5; // LIBUSB_ERROR_NOT_FOUND
constexpr int kStringBufferSize = 255; // longest string descriptor

// Writes the device number in hexadecimal, so 0x1a2b becomes "libusb:1a2b". LibusbDevice::id() and
// remove() both use it, which lets the registry match a departure to its arrival.
QString deviceId(LibusbApi::Device device)
{
    return QStringLiteral("libusb:%1").arg(static_cast<qulonglong>(device), 0, 16);
}

// Keeps one reference to a libusb device for as long as it lives.
class DeviceReference
{
public:
    DeviceReference(std::shared_ptr<LibusbApi> api, LibusbApi::Device device)
        : m_api(std::move(api))
        , m_device(device)
    {
        m_api->refDevice(m_device);
    }
    // Runs before m_api is released, so the library object still exists for this call.
    ~DeviceReference() { m_api->unrefDevice(m_device); }
    // A copy would drop the single reference twice.
    DeviceReference(const DeviceReference&) = delete;
    DeviceReference& operator=(const DeviceReference&) = delete;

    LibusbApi& api() const { return *m_api; }
    const std::shared_ptr<LibusbApi>& sharedApi() const { return m_api; }
    LibusbApi::Device device() const { return m_device; }

private:
    std::shared_ptr<LibusbApi> m_api;
    LibusbApi::Device m_device;
};

class LibusbDevice : public UVCDevice
{
public:
    LibusbDevice(std::shared_ptr<LibusbApi> api, LibusbApi::Device device, quint8 productIndex)
        : m_reference(std::move(api), device)
        , m_productIndex(productIndex)
    { }

    QString id() const override { return deviceId(m_reference.device()); }

    // Opens the device just for this read. The result is empty when there is no name index, the
    // device cannot be opened or a descriptor cannot be read.
    QByteArray productName() const override
    {
        // In USB, string index 0 means that the device has no such string.
        if (m_productIndex == 0)
            return {};
        LibusbApi& api = m_reference.api();
        LibusbApi::Handle handle = 0;
        if (api.open(m_reference.device(), &handle) != kSuccess)
            return {};
        unsigned char buffer[kStringBufferSize] = {};
        QByteArray name;
        // Descriptor 0 lists the languages; the product name is read in the first one.
        const int languages = api.getStringDescriptor(handle, 0, 0, buffer, kStringBufferSize);
        // Four bytes are the two-byte header plus one language code, low byte first: 0x09 and 0x04
        // give 0x0409.
        if (languages >= 4) {
            const auto langId = static_cast<quint16>(buffer[2] | (buffer[3] << 8));
            const int length = api.getStringDescriptor(handle, m_productIndex, langId, buffer, kStringBufferSize);
            // The second byte is the descriptor type, and 0x03 marks a string.
            if (length >= 2 && buffer[1] == 0x03) {
                // buffer[0] is the length the descriptor claims; taking the smaller value keeps
                // the loop within the bytes received. With 10 bytes, i takes 2, 4, 6 and 8 and
                // gives four UTF-16 units; an odd last byte is dropped.
                const int bytes = qMin(length, static_cast<int>(buffer[0]));
                QString text;
                for (int i = 2; i + 1 < bytes; i += 2)
                    text.append(QChar(static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8))));
                name = text.toUtf8();
            }
        }
        api.close(handle);
        return name;
    }

private:
    DeviceReference m_reference;
    quint8 m_productIndex;
};

// Sends requests to one interface of one device. The reference member outlives the close() in the
// destructor, so the device is still held while its handle is closed.
class LibusbControlInterface : public UVCControlInterface
{
public:
    LibusbControlInterface(std::shared_ptr<LibusbApi> api, LibusbApi::Device device, int interfaceNumber)
        : m_reference(std::move(api), device)
        , m_interfaceNumber(interfaceNumber)
    { }
    ~LibusbControlInterface() override { close(); }

    int open() override
    {
        // Opening again replaces the handle; without this the earlier one would leak.
        close();
        LibusbApi::Handle handle = 0;
        const int result = m_reference.api().open(m_reference.device(), &handle);
        if (result != kSuccess)
            return result;
        m_handle = handle;
        return kSuccess;
    }

    void close() override
    {
        if (m_handle)
            m_reference.api().close(m_handle);
        m_handle = 0;
    }

    // Overwrites the low byte of wIndex with the interface number: 0x0203 sent to interface 1 goes
    // out as 0x0201. The request itself keeps its wIndex; only wLenDone is changed.
    int send(IOUSBDevRequest& request) override
    {
        if (!m_handle)
            return kErrorNotFound;
        // The low byte of wIndex addresses the interface that holds the units.
        const auto index = static_cast<quint16>((request.wIndex & 0xFF00) | (m_interfaceNumber & 0xFF));
        const int result = m_reference.api().controlTransfer(
            m_handle, request.bmRequestType, request.bRequest, request.wValue, index,
            static_cast<unsigned char*>(request.pData), request.wLength, LibusbUvcBackend::kTransferTimeoutMs);
        // A negative result is a libusb error. Otherwise it is the number of bytes moved, which
        // may be less than wLength and still counts as success, so wLenDone tells how much data is
        // valid.
        if (result < 0) {
            request.wLenDone = 0;
            return result;
        }
        request.wLenDone = static_cast<quint32>(result);
        return kSuccess;
    }

private:
    DeviceReference m_reference;
    int m_interfaceNumber;
    LibusbApi::Handle m_handle = 0;
};
} // namespace

LibusbUvcBackend::LibusbUvcBackend(std::shared_ptr<LibusbApi> api, bool skipKernelDriven)
    : m_api(std::move(api))
    , m_skipKernelDriven(skipKernelDriven)
{ }

LibusbUvcBackend::~LibusbUvcBackend()
{
    // The timer's slot uses this object, so it goes first. The pointer may be null when start()
    // made no timer.
    delete m_timer.data();
    if (m_hotplug)
        m_api->deregisterHotplug();
    // Events that poll() did not get to still hold the reference taken in the hot-plug callback.
    for (const auto& event : qAsConst(m_pendingEvents))
        m_api->unrefDevice(event.first);
}

QString LibusbUvcBackend::name() const { return QStringLiteral("libusb"); }

void LibusbUvcBackend::start(UVCDeviceRegistry* registry)
{
    m_registry = registry;
    // On failure m_ready stays false, which turns poll() and openControlInterface() into no-ops.
    const int result = m_api->init();
    if (result != kSuccess) {
        qCInfo(lcUsb) << "libusb unavailable, no USB devices through it:" << result;
        return;
    }
    m_ready = true;
    if (m_api->hasHotplug()) {
        // The handler captures this backend, so it must be deregistered before the backend is
        // gone.
        const int registered = m_api->registerHotplug([this](LibusbApi::Device device, bool arrived) {
            // libusb must not be re-entered from its callback; handle the event once it returns.
            m_api->refDevice(device);
            m_pendingEvents.append({device, arrived});
        });
        m_hotplug = registered == kSuccess;
    }
    // Reports the cameras already plugged in. Registration comes before it, so a device that
    // arrives around the scan is not missed.
    rescan();
    // Without an application object no timer is made, and poll() has to be called directly.
    if (QCoreApplication::instance()) {
        m_timer = new QTimer;
        m_timer->setInterval(m_hotplug ? kEventIntervalMs : kRescanIntervalMs);
        QObject::connect(m_timer, &QTimer::timeout, m_timer, [this] { poll(); });
        m_timer->start();
    }
}

void LibusbUvcBackend::poll()
{
    if (!m_ready)
        return;
    if (!m_hotplug) {
        rescan();
        return;
    }
    m_api->handleEventsNonBlocking();
    // Takes the whole list out first, so an event queued while the loop runs lands in a fresh list
    // and waits for the next poll.
    const auto events = std::exchange(m_pendingEvents, {});
    for (const auto& event : events) {
        if (event.second)
            announce(event.first);
        else
            remove(event.first);
        m_api->unrefDevice(event.first);
    }
}

// Compares the bus with m_announced, departures first. With A and B on the bus and B and C
// announced, C is removed and A is announced.
void LibusbUvcBackend::rescan()
{
    const QVector<LibusbApi::Device> devices = m_api->getDeviceList();
    const QSet<LibusbApi::Device> present(devices.cbegin(), devices.cend());
    // Iterates over a copy because remove() changes m_announced.
    const QSet<LibusbApi::Device> announced = m_announced;
    for (LibusbApi::Device device : announced) {
        if (!present.contains(device))
            remove(device);
    }
    for (LibusbApi::Device device : devices) {
        // Devices that announce() turned down are not in the set, so they are examined again on
        // each scan.
        if (!m_announced.contains(device))
            announce(device);
        // Drops the reference that came with the list; an announced device is kept by its
        // LibusbDevice.
        m_api->unrefDevice(device);
    }
}

int LibusbUvcBackend::videoControlInterface(LibusbApi::Device device)
{
    QVector<LibusbApi::InterfaceDescriptor> interfaces;
    if (m_api->getActiveConfigInterfaces(device, &interfaces) != kSuccess)
        return -1;
    for (const auto& interface : qAsConst(interfaces)) {
        if (interface.bInterfaceClass == Uvc::kVideoClass && interface.bInterfaceSubClass == Uvc::kVideoControlSubclass)
            return interface.bInterfaceNumber;
    }
    return -1;
}

bool LibusbUvcBackend::servedByKernel(LibusbApi::Device device, int interfaceNumber)
{
    if (!m_skipKernelDriven)
        return false;
    LibusbApi::Handle handle = 0;
    // A device we may not open cannot be steered from here either.
    if (m_api->open(device, &handle) != kSuccess)
        return true;
    // Only 1 means that a driver is attached; 0 and error codes both count as not served.
    const bool active = m_api->kernelDriverActive(handle, interfaceNumber) == 1;
    m_api->close(handle);
    return active;
}

void LibusbUvcBackend::announce(LibusbApi::Device device)
{
    LibusbApi::DeviceDescriptor descriptor;
    if (m_api->getDeviceDescriptor(device, &descriptor) != kSuccess)
        return;
    const int interfaceNumber = videoControlInterface(device);
    // Keyboards, mice and other devices without a video-control interface are no cameras.
    if (interfaceNumber < 0 || servedByKernel(device, interfaceNumber))
        return;
    // Recorded only after both checks, so remove() later reports a departure just for devices that
    // got this far.
    m_announced.insert(device);
    if (m_registry)
        m_registry->deviceArrived(std::make_shared<LibusbDevice>(m_api, device, descriptor.iProduct),
                                  descriptor.idVendor, descriptor.idProduct);
}

void LibusbUvcBackend::remove(LibusbApi::Device device)
{
    // Departures of devices that were not announced, such as a keyboard, end here.
    if (!m_announced.remove(device))
        return;
    if (m_registry)
        m_registry->deviceRemoved(deviceId(device));
}

// Picks the first device with the given ids and returns an interface that is not open yet. The
// result is null when nothing matches, the device has no video-control interface or a kernel
// driver serves it.
std::unique_ptr<UVCControlInterface> LibusbUvcBackend::openControlInterface(int vendorId, int productId)
{
    if (!m_ready)
        return nullptr;
    const QVector<LibusbApi::Device> devices = m_api->getDeviceList();
    std::unique_ptr<UVCControlInterface> control;
    bool matched = false;
    // Runs to the end even after a match, because each listed device carries a reference to drop.
    // Once matched is set, a second device with the same ids is not tried, even if the first gave
    // no interface.
    for (LibusbApi::Device device : devices) {
        LibusbApi::DeviceDescriptor descriptor;
        if (!matched && m_api->getDeviceDescriptor(device, &descriptor) == kSuccess && descriptor.idVendor == vendorId
            && descriptor.idProduct == productId) {
            matched = true;
            const int interfaceNumber = videoControlInterface(device);
            if (interfaceNumber < 0) {
                qCDebug(lcUsb) << "USB interface" << 0;
            } else if (!servedByKernel(device, interfaceNumber)) {
                control = std::make_unique<LibusbControlInterface>(m_api, device, interfaceNumber);
            }
        }
        m_api->unrefDevice(device);
    }
    return control;
}
