#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The operating-system calls the uvcvideo backend makes, so tests can stand in for the kernel.
class V4L2Api
{
public:
    virtual ~V4L2Api() = default;

    // Folder whose changes announce video nodes coming and going; empty for none.
    virtual QString watchDirectory() const = 0;
    // The video nodes present now ("/dev/video0", ...).
    virtual QStringList videoNodes() = 0;
    // A file descriptor, or -errno.
    virtual int open(const QString& path) = 0;
    virtual void close(int fd) = 0;
    // 0, or the errno of the failure.
    virtual int ioctl(int fd, unsigned long request, void* argument) = 0;
    // Canonical sysfs folder of the USB device a node belongs to; empty when it is not a USB device.
    virtual QString usbDeviceDir(const QString& node) = 0;
    // A sysfs attribute; null when it cannot be read.
    virtual QByteArray readFile(const QString& path) = 0;
};
