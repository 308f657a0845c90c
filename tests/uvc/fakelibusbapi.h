#pragma once

#include "camera/uvc/libusbapi.h"
#include "wirerequest.h"

#include <QHash>
#include <QMap>
#include <QString>

// Stands in for libusb: a bus of devices with descriptors, reference counts and a recorder of
// the control transfers sent to them.
class FakeLibusbApi : public LibusbApi
{
public:
    struct FakeDevice
    {
        quint16 vendorId = 0;
        quint16 productId = 0;
        QString product;
        QVector<InterfaceDescriptor> interfaces;
        bool kernelDriver = false;
    };

    // Returns the device's handle number on the fake bus.
    Device plug(const FakeDevice& device);
    void unplug(Device device) { devices.remove(device); }
    static InterfaceDescriptor videoControl(quint8 number) { return {number, 0, 0x0E, 0x01}; }
    static InterfaceDescriptor videoStreaming(quint8 number) { return {number, 0, 0x0E, 0x02}; }
    static InterfaceDescriptor hid(quint8 number) { return {number, 0, 0x03, 0x01}; }

    // Runs the registered hot-plug handler as libusb would inside handleEvents.
    void queueHotplug(Device device, bool arrived) { m_queued.append({device, arrived}); }

    int init() override { return initResult; }
    QVector<Device> getDeviceList() override;
    void refDevice(Device device) override { ++references[device]; }
    void unrefDevice(Device device) override { --references[device]; }
    int getDeviceDescriptor(Device device, DeviceDescriptor* descriptor) override;
    int getActiveConfigInterfaces(Device device, QVector<InterfaceDescriptor>* interfaces) override;
    int open(Device device, Handle* handle) override;
    void close(Handle handle) override;
    int kernelDriverActive(Handle handle, int interfaceNumber) override;
    int getStringDescriptor(Handle handle, quint8 index, quint16 langId, unsigned char* data, int length) override;
    int controlTransfer(Handle handle, quint8 requestType, quint8 request, quint16 value, quint16 index,
                        unsigned char* data, quint16 length, unsigned int timeoutMs) override;
    bool hasHotplug() override { return hotplug; }
    int registerHotplug(HotplugHandler handler) override;
    void deregisterHotplug() override { m_handler = nullptr; }
    int handleEventsNonBlocking() override;

    int liveReferences() const;

    QMap<Device, FakeDevice> devices;
    QHash<Device, int> references;
    QVector<WireRequest> wire;
    QByteArray getReply;
    int initResult = 0;
    int transferResult = 0; // a libusb error for every transfer, 0 for none
    bool hotplug = true;
    int openCount = 0;
    int closeCount = 0;

private:
    QHash<Handle, Device> m_handles;
    Device m_nextDevice = 0x100;
    Handle m_nextHandle = 0x900;
    HotplugHandler m_handler;
    QVector<QPair<Device, bool>> m_queued;
};
