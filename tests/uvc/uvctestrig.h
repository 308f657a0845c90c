/*
 * Runs the real registry and one real backend class on top of a fake system API, so that the same
 * test body can be repeated for each name in backendNames(). The constructor creates the fake,
 * gives it one camera and hands it to the backend, while the rig keeps a shared pointer to it. The
 * helpers then look at which pointer is set and read or change that fake's state. NameBuffers
 * lends listDevices the arrays it writes to and turns the result into a list.
 */
#pragma once

#include "camera/uvc/libusbuvcbackend.h"
#include "camera/uvc/uvccameracontrol.h"
#include "camera/uvc/uvcdeviceregistry.h"
#include "fakelibusbapi.h"
#ifdef Q_OS_LINUX
#include "camera/uvc/v4l2uvcbackend.h"
#include "fakev4l2api.h"
#endif

#include <QStringList>

#include <memory>

// One camera "PTZ Cam" on a registry served by one faked backend, "v4l2" or "libusb".
struct UvcTestRig
{
    static QStringList backendNames()
    {
#ifdef Q_OS_LINUX
        return {QStringLiteral("v4l2"), QStringLiteral("libusb")};
#else
        return {QStringLiteral("libusb")};
#endif
    }

    // The backend must be one of backendNames(): wire() and opensBalanced() fall through to usb
    // without testing it for null.
    explicit UvcTestRig(const QString& backend, const QByteArray& product = "PTZ Cam")
    {
        std::vector<std::unique_ptr<UVCBackend>> backends;
#ifdef Q_OS_LINUX
        if (backend == QLatin1String("v4l2")) {
            // Shared with the backend: what the backend sends is recorded where the rig can read
            // it, and a failure set by the rig meets the backend's next call.
            v4l2 = std::make_shared<FakeV4L2Api>();
            v4l2->addCamera(usbDir, 0x2e7e, 0x0877, product, QStringLiteral("/dev/video0"),
                            QStringLiteral("/dev/video1"));
            backends.push_back(std::make_unique<V4L2UvcBackend>(v4l2));
        }
#endif
        if (backend == QLatin1String("libusb")) {
            usb = std::make_shared<FakeLibusbApi>();
            FakeLibusbApi::FakeDevice device;
            device.vendorId = 0x2e7e;
            device.productId = 0x0877;
            device.product = QString::fromUtf8(product);
            device.interfaces = {FakeLibusbApi::videoControl(0), FakeLibusbApi::videoStreaming(1)};
            camera = usb->plug(device);
            backends.push_back(std::make_unique<LibusbUvcBackend>(usb, false));
        }
        registry = std::make_unique<UVCDeviceRegistry>(std::move(backends));
    }

    // The result is a copy, so requests made later, or clearWire(), do not change a list already
    // taken.
    QVector<WireRequest> wire() const
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            return v4l2->wire;
#endif
        return usb->wire;
    }

    void clearWire()
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            v4l2->wire.clear();
#endif
        if (usb)
            usb->wire.clear();
    }

    // The device vanishes from the bus.
    void unplug()
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            v4l2->removeDevice(usbDir);
#endif
        if (usb)
            usb->unplug(camera);
    }

    // Every request from now on fails on the bus, as when the device goes during a transfer.
    void failTransfers()
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            v4l2->failIoctlWith = 19; // ENODEV
#endif
        if (usb)
            usb->transferResult = -4; // LIBUSB_ERROR_NO_DEVICE
    }

    void setGetReply(const QByteArray& reply)
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            v4l2->getReply = reply;
#endif
        if (usb)
            usb->getReply = reply;
    }

    // Also true when nothing was opened yet, as 0 equals 0. A handle still held makes it false, so
    // ask after its owner has let go.
    bool opensBalanced() const
    {
#ifdef Q_OS_LINUX
        if (v4l2)
            return v4l2->openCount == v4l2->closeCount;
#endif
        return usb->openCount == usb->closeCount;
    }

    const QString usbDir = QStringLiteral("/sys/devices/pci0000:00/usb1/1-2");
#ifdef Q_OS_LINUX
    std::shared_ptr<FakeV4L2Api> v4l2;
#endif
    std::shared_ptr<FakeLibusbApi> usb;
    LibusbApi::Device camera = 0;
    std::unique_ptr<UVCDeviceRegistry> registry;
};

// Name buffers shaped as the callers of listDevices supply them.
struct NameBuffers
{
    NameBuffers()
    {
        for (int i = 0; i < UVCCameraControl::kMaxNames; ++i)
            pointers[i] = storage[i];
    }

    QList<QByteArray> list(UVCCameraControl& control)
    {
        // Starts at -1 so that the loop below adds no names if the call leaves the count alone.
        int count = -1;
        control.listDevices(pointers, count);
        QList<QByteArray> names;
        for (int i = 0; i < count; ++i)
            names << QByteArray(storage[i]);
        return names;
    }

    char storage[UVCCameraControl::kMaxNames][UVCCameraControl::kNameBufferSize] = {};
    // These point into this object's own storage; a copied NameBuffers would still write to the
    // original's rows.
    char* pointers[UVCCameraControl::kMaxNames] = {};
};
