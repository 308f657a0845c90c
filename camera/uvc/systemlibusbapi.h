/*
 * Implements the LibusbApi calls on libusb-1.0 and holds the state they share: the context made by
 * init(), and one hot-plug registration with its handler. The destructor ends the registration
 * before it releases the context.
 */
#pragma once

#include "camera/uvc/libusbapi.h"

// Declared here so that files including this header do not need libusb.h.
struct libusb_context;

// LibusbApi on the real library, with a context of its own.
class SystemLibusbApi : public LibusbApi
{
public:
    SystemLibusbApi() = default;
    ~SystemLibusbApi() override;
    // A copy would release the same context twice, and libusb holds the address of the registered
    // object.
    SystemLibusbApi(const SystemLibusbApi&) = delete;
    SystemLibusbApi& operator=(const SystemLibusbApi&) = delete;

    int init() override;
    QVector<Device> getDeviceList() override;
    void refDevice(Device device) override;
    void unrefDevice(Device device) override;
    int getDeviceDescriptor(Device device, DeviceDescriptor* descriptor) override;
    int getActiveConfigInterfaces(Device device, QVector<InterfaceDescriptor>* interfaces) override;
    int open(Device device, Handle* handle) override;
    void close(Handle handle) override;
    int kernelDriverActive(Handle handle, int interfaceNumber) override;
    int getStringDescriptor(Handle handle, quint8 index, quint16 langId, unsigned char* data, int length) override;
    int controlTransfer(Handle handle, quint8 requestType, quint8 request, quint16 value, quint16 index,
                        unsigned char* data, quint16 length, unsigned int timeoutMs) override;
    bool hasHotplug() override;
    int registerHotplug(HotplugHandler handler) override;
    void deregisterHotplug() override;
    int handleEventsNonBlocking() override;

    // Lets the free callback function in the source file reach the handler, which is empty when
    // nothing is registered.
    HotplugHandler& handler() { return m_handler; }

private:
    libusb_context* m_context = nullptr;
    bool m_hotplugRegistered = false;
    // Meaningful only while m_hotplugRegistered is true.
    int m_hotplugHandle = 0;
    HotplugHandler m_handler;
};
