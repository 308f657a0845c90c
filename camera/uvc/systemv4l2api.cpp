/*
 * Lists, opens and controls V4L2 video nodes and finds the USB device behind a node through sysfs.
 * Failures are reported in two ways: open() returns a negative errno value, while ioctl() returns
 * a positive one and 0 for success.
 */
#include "camera/uvc/systemv4l2api.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

QString SystemV4L2Api::watchDirectory() const { return QStringLiteral("/dev"); }

QStringList SystemV4L2Api::videoNodes()
{
    QStringList nodes;
    // Device nodes are neither regular files nor directories, so they are listed only with
    // QDir::System. Sorting is by name, which puts video10 before video2.
    const QStringList names
        = QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System, QDir::Name);
    for (const QString& name : names)
        nodes << QStringLiteral("/dev/") + name;
    return nodes;
}

int SystemV4L2Api::open(const QString& path)
{
    // Non-blocking: a node of a device going away must not stall the GUI thread.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    return fd >= 0 ? fd : -errno;
}

void SystemV4L2Api::close(int fd) { ::close(fd); }

int SystemV4L2Api::ioctl(int fd, unsigned long request, void* argument)
{
    int result;
    // A signal can interrupt the call before it completes; it is then simply repeated.
    do {
        result = ::ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result < 0 ? errno : 0;
}

QString SystemV4L2Api::usbDeviceDir(const QString& node)
{
    // videoN/device is the video interface; its parent is the USB device with idVendor and product.
    const QString interfaceDir
        = QStringLiteral("/sys/class/video4linux/") + QFileInfo(node).fileName() + QStringLiteral("/device");
    // Resolves the sysfs links to a real path; the result is empty if the node is gone.
    const QString deviceDir = QFileInfo(interfaceDir + QStringLiteral("/..")).canonicalFilePath();
    // A video device that is not on USB has no idVendor file there.
    if (deviceDir.isEmpty() || !QFileInfo::exists(deviceDir + QStringLiteral("/idVendor")))
        return {};
    return deviceDir;
}

QByteArray SystemV4L2Api::readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    // A null array is kept for a file that could not be opened, so one that opened comes back
    // non-null.
    if (content.isNull())
        content = QByteArray("");
    return content;
}
