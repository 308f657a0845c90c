#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <memory>
#include <vector>

class UVCBackend;
class UVCDevice;

struct HidDeviceEntry
{
    std::shared_ptr<UVCDevice> device;
    int vendorId = 0;
    int productId = 0;
};

// The process-wide list of attached UVC cameras, in arrival order. Every UVCCameraControl
// reads the same list, so a camera appears once however many controls exist.
class UVCDeviceRegistry
{
public:
    // Starts every backend; they report what is attached now and what changes later.
    explicit UVCDeviceRegistry(std::vector<std::unique_ptr<UVCBackend>> backends);
    ~UVCDeviceRegistry();
    UVCDeviceRegistry(const UVCDeviceRegistry&) = delete;
    UVCDeviceRegistry& operator=(const UVCDeviceRegistry&) = delete;

    // The registry of this process with the backends of this platform; created on first use,
    // deleted with the application object.
    static UVCDeviceRegistry* instance();

    const QVector<HidDeviceEntry>& deviceList() const { return m_deviceList; }
    const std::vector<std::unique_ptr<UVCBackend>>& backends() const { return m_backends; }

    void deviceArrived(const std::shared_ptr<UVCDevice>& device, int vendorId, int productId);
    void deviceRemoved(const QString& deviceId);

    // The device's product name as valid UTF-8 up to its first NUL, without the line end sysfs adds.
    static QByteArray productNameOf(const UVCDevice& device);
    // The name cut to at most maxBytes, never inside a UTF-8 sequence.
    static QByteArray cutName(const QByteArray& name, int maxBytes);

private:
    std::vector<std::unique_ptr<UVCBackend>> m_backends;
    QVector<HidDeviceEntry> m_deviceList;
};
