/*
 * Answers libusb-style calls from maps: plug() files a device under a new number, open() ties a
 * fresh handle to that number, and calls on the handle find the device through it. Unplugging
 * removes the device but not its handles, so a later transfer on such a handle reports a missing
 * device.
 */
#include "fakelibusbapi.h"

#include <cstring>

namespace {
constexpr int kErrorNoDevice = -4;
constexpr int kErrorNotFound = -5;
} // namespace

LibusbApi::Device FakeLibusbApi::plug(const FakeDevice& device)
{
    const Device id = m_nextDevice++;
    devices.insert(id, device);
    return id;
}

QVector<LibusbApi::Device> FakeLibusbApi::getDeviceList()
{
    // Each listed device gains a reference that the caller has to give back with unrefDevice();
    // liveReferences() returns to 0 once all are released.
    const QVector<Device> list = devices.keys().toVector();
    for (Device device : list)
        refDevice(device);
    return list;
}

int FakeLibusbApi::getDeviceDescriptor(Device device, DeviceDescriptor* descriptor)
{
    if (!devices.contains(device))
        return kErrorNoDevice;
    const FakeDevice& fake = devices[device];
    descriptor->idVendor = fake.vendorId;
    descriptor->idProduct = fake.productId;
    // Index 0 means "no string" in USB, so a device without a product name offers none. Index 2 is
    // the one getStringDescriptor() answers with the name.
    descriptor->iProduct = fake.product.isEmpty() ? 0 : 2;
    return 0;
}

int FakeLibusbApi::getActiveConfigInterfaces(Device device, QVector<InterfaceDescriptor>* interfaces)
{
    if (!devices.contains(device))
        return kErrorNoDevice;
    *interfaces = devices[device].interfaces;
    return 0;
}

int FakeLibusbApi::open(Device device, Handle* handle)
{
    if (!devices.contains(device))
        return kErrorNoDevice;
    ++openCount;
    *handle = m_nextHandle++;
    m_handles.insert(*handle, device);
    return 0;
}

void FakeLibusbApi::close(Handle handle)
{
    // Counts only handles that were open, so closing one twice does not raise closeCount twice.
    if (m_handles.remove(handle))
        ++closeCount;
}

int FakeLibusbApi::kernelDriverActive(Handle handle, int)
{
    return devices.value(m_handles.value(handle)).kernelDriver ? 1 : 0;
}

int FakeLibusbApi::getStringDescriptor(Handle handle, quint8 index, quint16 langId, unsigned char* data, int length)
{
    const Device device = m_handles.value(handle);
    if (!devices.contains(device))
        return kErrorNoDevice;
    QByteArray descriptor;
    if (index == 0) {
        descriptor = QByteArray::fromHex("04030904"); // English (US)
    } else if (index == 2 && langId == 0x0409) {
        const QString& product = devices[device].product;
        // Length byte, type byte, then UTF-16 with the low byte first: "AB" gives 06 03 41 00 42
        // 00.
        descriptor.append(static_cast<char>(2 + 2 * product.size())).append('\x03');
        for (QChar c : product)
            descriptor.append(static_cast<char>(c.unicode() & 0xFF)).append(static_cast<char>(c.unicode() >> 8));
    } else {
        return kErrorNotFound;
    }
    // Like the bus, a descriptor longer than the buffer arrives cut.
    const int size = qMin(length, static_cast<int>(descriptor.size()));
    std::memcpy(data, descriptor.constData(), static_cast<size_t>(size));
    return size;
}

int FakeLibusbApi::controlTransfer(Handle handle, quint8 requestType, quint8 request, quint16 value, quint16 index,
                                   unsigned char* data, quint16 length, unsigned int)
{
    if (!devices.contains(m_handles.value(handle)))
        return kErrorNoDevice;
    // A forced error returns before anything is recorded in `wire`.
    if (transferResult)
        return transferResult;
    // Bit 7 marks a read. The reply is copied before recording, so `wire` shows the data the
    // caller receives.
    if (requestType & 0x80)
        std::memcpy(data, getReply.constData(), qMin<size_t>(length, getReply.size()));
    wire << WireRequest {requestType, request, value,
                         index,       length,  QByteArray(reinterpret_cast<const char*>(data), length)};
    return length;
}

int FakeLibusbApi::registerHotplug(HotplugHandler handler)
{
    m_handler = std::move(handler);
    return 0;
}

int FakeLibusbApi::handleEventsNonBlocking()
{
    // Emptying the queue first leaves events queued by the handler for the next call.
    const auto queued = std::exchange(m_queued, {});
    for (const auto& event : queued) {
        if (m_handler)
            m_handler(event.first, event.second);
    }
    return 0;
}

int FakeLibusbApi::liveReferences() const
{
    int total = 0;
    for (int count : references)
        total += count;
    return total;
}
