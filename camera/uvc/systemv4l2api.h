/*
 * Declares the V4L2Api implementation that UVCDeviceRegistry::instance() gives the uvcvideo
 * backend, which shares it with its device and control interface objects.
 */
#pragma once

#include "camera/uvc/v4l2api.h"

// V4L2Api on the running kernel.
class SystemV4L2Api : public V4L2Api
{
public:
    QString watchDirectory() const override;
    QStringList videoNodes() override;
    int open(const QString& path) override;
    void close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    QString usbDeviceDir(const QString& node) override;
    QByteArray readFile(const QString& path) override;
};
