#pragma once

#include "camera/uvc/v4l2api.h"
#include "wirerequest.h"

#include <QHash>
#include <QMap>

// Stands in for the kernel: a few video nodes, their sysfs attributes, and a model of how
// uvcvideo turns the ioctls it receives into requests on the wire.
class FakeV4L2Api : public V4L2Api
{
public:
    struct Node
    {
        QByteArray driver = "uvcvideo";
        bool capture = true;
        QString usbDir;
        QByteArray card;
    };

    // A uvcvideo camera with its capture and metadata nodes.
    void addCamera(const QString& usbDir, int vendorId, int productId, const QByteArray& product,
                   const QString& captureNode, const QString& metadataNode = {});
    void addNode(const QString& path, const Node& node) { nodes.insert(path, node); }
    void removeDevice(const QString& usbDir);

    QString watchDirectory() const override { return {}; }
    QStringList videoNodes() override { return nodes.keys(); }
    int open(const QString& path) override;
    void close(int fd) override;
    int ioctl(int fd, unsigned long request, void* argument) override;
    QString usbDeviceDir(const QString& path) override { return nodes.value(path).usbDir; }
    QByteArray readFile(const QString& path) override { return files.value(path); }

    QMap<QString, Node> nodes;
    QHash<QString, QByteArray> files;
    QVector<WireRequest> wire;
    QByteArray getReply; // what the camera answers to an extension-unit GET
    int failIoctlWith = 0; // errno for every control ioctl, 0 for none
    int openCount = 0;
    int closeCount = 0;

private:
    QHash<int, QString> m_open;
    int m_nextFd = 3;
};
