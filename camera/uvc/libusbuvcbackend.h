#pragma once

#include "camera/uvc/libusbapi.h"
#include "camera/uvc/uvcbackend.h"

#include <QPair>
#include <QPointer>
#include <QSet>
#include <QVector>

#include <memory>

class QTimer;

// Reaches cameras with libusb class requests on the default pipe, addressed to the first
// video-control interface. The interface is never claimed and no kernel driver is detached.
class LibusbUvcBackend : public UVCBackend
{
public:
    static constexpr unsigned int kTransferTimeoutMs = 1000;
    static constexpr int kEventIntervalMs = 250;
    static constexpr int kRescanIntervalMs = 2000;

    // skipKernelDriven: leave alone devices whose video-control interface a kernel driver serves
    // (Linux, where uvcvideo is reached through V4L2 instead).
    LibusbUvcBackend(std::shared_ptr<LibusbApi> api, bool skipKernelDriven);
    ~LibusbUvcBackend() override;

    QString name() const override;
    void start(UVCDeviceRegistry* registry) override;
    std::unique_ptr<UVCControlInterface> openControlInterface(int vendorId, int productId) override;

    // Runs pending hot-plug events, or compares the bus with what was announced where the
    // platform has no hot-plug notices. Driven by a timer; tests call it directly.
    void poll();

private:
    // Number of the first video-control interface, or -1.
    int videoControlInterface(LibusbApi::Device device);
    bool servedByKernel(LibusbApi::Device device, int interfaceNumber);
    void announce(LibusbApi::Device device);
    void remove(LibusbApi::Device device);
    void rescan();

    std::shared_ptr<LibusbApi> m_api;
    bool m_skipKernelDriven = false;
    bool m_ready = false;
    bool m_hotplug = false;
    UVCDeviceRegistry* m_registry = nullptr;
    QSet<LibusbApi::Device> m_announced;
    QVector<QPair<LibusbApi::Device, bool>> m_pendingEvents;
    QPointer<QTimer> m_timer;
};
