#pragma once

#include <QVector>
#include <QtGlobal>

#include <functional>

// The libusb-1.0 calls the libusb backend makes, one method per call, so tests can stand in for
// the library. Devices and handles are opaque numbers; results are libusb's codes (0 success).
class LibusbApi
{
public:
    using Device = quintptr;
    using Handle = quintptr;

    struct DeviceDescriptor
    {
        quint16 idVendor = 0;
        quint16 idProduct = 0;
        quint8 iProduct = 0;
    };

    struct InterfaceDescriptor
    {
        quint8 bInterfaceNumber = 0;
        quint8 bAlternateSetting = 0;
        quint8 bInterfaceClass = 0;
        quint8 bInterfaceSubClass = 0;
    };

    virtual ~LibusbApi() = default;

    // libusb_init; every other call fails until it succeeded.
    virtual int init() = 0;
    // libusb_get_device_list; each device returned carries one reference for the caller.
    virtual QVector<Device> getDeviceList() = 0;
    virtual void refDevice(Device device) = 0;
    virtual void unrefDevice(Device device) = 0;
    virtual int getDeviceDescriptor(Device device, DeviceDescriptor* descriptor) = 0;
    // libusb_get_active_config_descriptor, flattened to the interface descriptors of every setting.
    virtual int getActiveConfigInterfaces(Device device, QVector<InterfaceDescriptor>* interfaces) = 0;
    virtual int open(Device device, Handle* handle) = 0;
    virtual void close(Handle handle) = 0;
    virtual int kernelDriverActive(Handle handle, int interfaceNumber) = 0;
    // libusb_get_string_descriptor: the raw descriptor; returns its length or an error.
    virtual int getStringDescriptor(Handle handle, quint8 index, quint16 langId, unsigned char* data, int length) = 0;
    virtual int controlTransfer(Handle handle, quint8 requestType, quint8 request, quint16 value, quint16 index,
                                unsigned char* data, quint16 length, unsigned int timeoutMs)
        = 0;

    // Hot-plug: libusb_has_capability(LIBUSB_CAP_HAS_HOTPLUG), libusb_hotplug_register_callback,
    // and libusb_handle_events_timeout with a zero timeout, which runs the callbacks.
    using HotplugHandler = std::function<void(Device device, bool arrived)>;
    virtual bool hasHotplug() = 0;
    virtual int registerHotplug(HotplugHandler handler) = 0;
    virtual void deregisterHotplug() = 0;
    virtual int handleEventsNonBlocking() = 0;
};
