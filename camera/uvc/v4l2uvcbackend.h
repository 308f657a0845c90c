#pragma once

#include "camera/uvc/uvcbackend.h"

#include <QHash>
#include <QPointer>
#include <QString>

#include <memory>

class QFileSystemWatcher;
class QTimer;
class V4L2Api;

// Reaches cameras through the kernel's uvcvideo driver, which keeps the video-control interface
// and goes on streaming to other programs: extension-unit requests travel byte for byte through
// the driver's query ioctl, camera-terminal requests as the V4L2 controls it turns into the same
// SET_CUR requests.
class V4L2UvcBackend : public UVCBackend
{
public:
    explicit V4L2UvcBackend(std::shared_ptr<V4L2Api> api);
    ~V4L2UvcBackend() override;

    QString name() const override;
    void start(UVCDeviceRegistry* registry) override;
    std::unique_ptr<UVCControlInterface> openControlInterface(int vendorId, int productId) override;

    // Compares the uvcvideo capture devices present with those announced, and announces the
    // difference. Returns false when a node could not be examined yet (udev still setting it up).
    bool rescan();

    struct Camera
    {
        QString node;
        QString usbDir;
        QByteArray card;
        int vendorId = 0;
        int productId = 0;
    };

private:
    QHash<QString, Camera> scan(bool* complete);

    std::shared_ptr<V4L2Api> m_api;
    UVCDeviceRegistry* m_registry = nullptr;
    QHash<QString, Camera> m_announced; // by USB device folder
    QPointer<QFileSystemWatcher> m_watcher;
    QPointer<QTimer> m_retryTimer;
    int m_retriesLeft = 0;
};
