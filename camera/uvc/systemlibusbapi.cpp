/*
 * Forwards LibusbApi calls to libusb-1.0, turning device and handle numbers back into the pointers
 * they were made from. init() has to succeed first, since listing devices, hot-plug and event
 * handling need the context it creates. Hot-plug notices go from libusb to onHotplug(), which
 * finds the object through its user data and calls the stored handler. Most calls return libusb's
 * own result code unchanged.
 */
#include "camera/uvc/systemlibusbapi.h"

#include <libusb.h>

namespace {
libusb_device* toDevice(LibusbApi::Device device) { return reinterpret_cast<libusb_device*>(device); }

libusb_device_handle* toHandle(LibusbApi::Handle handle) { return reinterpret_cast<libusb_device_handle*>(handle); }

int LIBUSB_CALL onHotplug(libusb_context*, libusb_device* device, libusb_hotplug_event event, void* userData)
{
    // The pointer is the object that registerHotplug() passed as user data.
    auto* api = static_cast<SystemLibusbApi*>(userData);
    if (api->handler())
        api->handler()(reinterpret_cast<LibusbApi::Device>(device), event == LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED);
    // Zero keeps the callback registered; a return of 1 would make libusb drop it.
    return 0;
}
} // namespace

SystemLibusbApi::~SystemLibusbApi()
{
    // Must precede libusb_exit(), because deregistering needs a live context.
    deregisterHotplug();
    if (m_context)
        libusb_exit(m_context);
}

int SystemLibusbApi::init()
{
    // A repeated call succeeds without making a second context, which would leak the first.
    if (m_context)
        return LIBUSB_SUCCESS;
    const int result = libusb_init(&m_context);
    // A null context is what the other methods and the destructor test for.
    if (result != LIBUSB_SUCCESS)
        m_context = nullptr;
    return result;
}

QVector<LibusbApi::Device> SystemLibusbApi::getDeviceList()
{
    QVector<Device> devices;
    if (!m_context)
        return devices;
    libusb_device** list = nullptr;
    // A negative count is an error: the loop is skipped, the list stays null and the result is
    // empty.
    const ssize_t count = libusb_get_device_list(m_context, &list);
    // The extra reference belongs to the caller. Freeing the list with 1 below drops the list's
    // own reference, so each device keeps exactly the added one.
    for (ssize_t i = 0; i < count; ++i)
        devices << reinterpret_cast<Device>(libusb_ref_device(list[i]));
    if (list)
        libusb_free_device_list(list, 1);
    return devices;
}

void SystemLibusbApi::refDevice(Device device) { libusb_ref_device(toDevice(device)); }

void SystemLibusbApi::unrefDevice(Device device) { libusb_unref_device(toDevice(device)); }

int SystemLibusbApi::getDeviceDescriptor(Device device, DeviceDescriptor* descriptor)
{
    libusb_device_descriptor raw {};
    const int result = libusb_get_device_descriptor(toDevice(device), &raw);
    // On failure the caller's descriptor is left untouched.
    if (result == LIBUSB_SUCCESS) {
        descriptor->idVendor = raw.idVendor;
        descriptor->idProduct = raw.idProduct;
        descriptor->iProduct = raw.iProduct;
    }
    return result;
}

// Appends one entry per alternate setting, so an interface with three settings adds three entries
// with the same number. Entries already in the vector stay. On an error nothing is appended and
// there is no descriptor to free.
int SystemLibusbApi::getActiveConfigInterfaces(Device device, QVector<InterfaceDescriptor>* interfaces)
{
    libusb_config_descriptor* config = nullptr;
    const int result = libusb_get_active_config_descriptor(toDevice(device), &config);
    if (result != LIBUSB_SUCCESS)
        return result;
    for (int i = 0; i < config->bNumInterfaces; ++i) {
        const libusb_interface& interface = config->interface[i];
        for (int s = 0; s < interface.num_altsetting; ++s) {
            const libusb_interface_descriptor& setting = interface.altsetting[s];
            interfaces->append({setting.bInterfaceNumber, setting.bAlternateSetting, setting.bInterfaceClass,
                                setting.bInterfaceSubClass});
        }
    }
    libusb_free_config_descriptor(config);
    return LIBUSB_SUCCESS;
}

// When opening fails the raw pointer stays null, so the caller's handle becomes 0.
int SystemLibusbApi::open(Device device, Handle* handle)
{
    libusb_device_handle* raw = nullptr;
    const int result = libusb_open(toDevice(device), &raw);
    *handle = reinterpret_cast<Handle>(raw);
    return result;
}

void SystemLibusbApi::close(Handle handle) { libusb_close(toHandle(handle)); }

int SystemLibusbApi::kernelDriverActive(Handle handle, int interfaceNumber)
{
    return libusb_kernel_driver_active(toHandle(handle), interfaceNumber);
}

int SystemLibusbApi::getStringDescriptor(Handle handle, quint8 index, quint16 langId, unsigned char* data, int length)
{
    return libusb_get_string_descriptor(toHandle(handle), index, langId, data, length);
}

int SystemLibusbApi::controlTransfer(Handle handle, quint8 requestType, quint8 request, quint16 value, quint16 index,
                                     unsigned char* data, quint16 length, unsigned int timeoutMs)
{
    return libusb_control_transfer(toHandle(handle), requestType, request, value, index, data, length, timeoutMs);
}

bool SystemLibusbApi::hasHotplug() { return libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG) != 0; }

// Keeps a single handler and a single registration. libusb stores the address of this object, so
// it must stay in place until deregisterHotplug().
int SystemLibusbApi::registerHotplug(HotplugHandler handler)
{
    if (!m_context)
        return LIBUSB_ERROR_NOT_SUPPORTED;
    // Stored before registering, so it is in place for the first callback.
    m_handler = std::move(handler);
    const int result = libusb_hotplug_register_callback(
        m_context,
        static_cast<libusb_hotplug_event>(LIBUSB_HOTPLUG_EVENT_DEVICE_ARRIVED | LIBUSB_HOTPLUG_EVENT_DEVICE_LEFT),
        LIBUSB_HOTPLUG_NO_FLAGS, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY, LIBUSB_HOTPLUG_MATCH_ANY,
        onHotplug, this, &m_hotplugHandle);
    m_hotplugRegistered = result == LIBUSB_SUCCESS;
    return result;
}

// May be called repeatedly or without a registration, as the destructor does. Clearing the handler
// also releases whatever it captured.
void SystemLibusbApi::deregisterHotplug()
{
    if (m_hotplugRegistered && m_context)
        libusb_hotplug_deregister_callback(m_context, m_hotplugHandle);
    m_hotplugRegistered = false;
    m_handler = nullptr;
}

int SystemLibusbApi::handleEventsNonBlocking()
{
    if (!m_context)
        return LIBUSB_ERROR_NOT_SUPPORTED;
    // A zero time-out handles what is already pending and returns without waiting.
    timeval zero {0, 0};
    return libusb_handle_events_timeout_completed(m_context, &zero, nullptr);
}
