#pragma once

#include <QString>

#include <memory>

class UVCControlInterface;
class UVCDeviceRegistry;

// One platform way of finding, watching and talking to UVC cameras.
class UVCBackend
{
public:
    virtual ~UVCBackend() = default;

    virtual QString name() const = 0;
    // Announces the devices present now, then every arrival and removal, to the registry.
    virtual void start(UVCDeviceRegistry* registry) = 0;
    // The first video-control interface of the first device with these ids; null when this
    // backend cannot reach one.
    virtual std::unique_ptr<UVCControlInterface> openControlInterface(int vendorId, int productId) = 0;
};
