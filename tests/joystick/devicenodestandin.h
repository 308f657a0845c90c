#pragma once

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

// A named pipe in the place of a controller's device node: writing to it makes it readable the
// way the system makes an event node readable when the controller reports input.
class DeviceNodeStandIn
{
public:
    DeviceNodeStandIn()
    {
        const QByteArray path = QFile::encodeName(this->path());
        // Held open for reading too, so writes never block and readers never see it hang up.
        if (m_dir.isValid() && ::mkfifo(path.constData(), 0600) == 0)
            m_fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    }
    ~DeviceNodeStandIn() { close(); }
    DeviceNodeStandIn(const DeviceNodeStandIn&) = delete;
    DeviceNodeStandIn& operator=(const DeviceNodeStandIn&) = delete;

    bool isValid() const { return m_fd >= 0; }
    QString path() const { return m_dir.filePath(QStringLiteral("event0")); }
    void report() const
    {
        const char byte = 1;
        if (::write(m_fd, &byte, 1) != 1)
            qWarning("the stand-in node took no input");
    }
    // Bytes no reader has taken yet.
    int unread() const
    {
        int count = -1;
        return ::ioctl(m_fd, FIONREAD, &count) == 0 ? count : -1;
    }
    // As an unplugged device: readers see it hang up.
    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

private:
    QTemporaryDir m_dir;
    int m_fd = -1;
};
