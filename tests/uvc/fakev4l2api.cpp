/*
 * Imitates the kernel side of UVC cameras: `files` plays the sysfs attributes, `nodes` the video
 * devices, and ioctl() answers requests on descriptors handed out by open(). Raw UVC queries and
 * V4L2 controls both end as entries in `wire`, so a test can compare the resulting USB requests
 * whichever way they were made. open() reports failure as a negative errno value, while ioctl()
 * returns it as a positive one and 0 for success.
 */
#include "fakev4l2api.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

namespace {
// The camera-terminal control and its layout that uvcvideo maps each V4L2 control to.
struct Mapping
{
    quint32 id;
    int selector;
    int length;
    enum { RelSpeed, Zoom, Plain } kind;
    int offset;
    int size;
};

const Mapping kMappings[] = {
    {V4L2_CID_PAN_SPEED, 0x0E, 4, Mapping::RelSpeed, 0, 0},   {V4L2_CID_TILT_SPEED, 0x0E, 4, Mapping::RelSpeed, 2, 0},
    {V4L2_CID_ZOOM_CONTINUOUS, 0x0C, 3, Mapping::Zoom, 0, 0}, {V4L2_CID_FOCUS_RELATIVE, 0x07, 2, Mapping::Plain, 0, 1},
    {V4L2_CID_FOCUS_AUTO, 0x08, 1, Mapping::Plain, 0, 1},     {V4L2_CID_PAN_ABSOLUTE, 0x0D, 8, Mapping::Plain, 0, 4},
    {V4L2_CID_TILT_ABSOLUTE, 0x0D, 8, Mapping::Plain, 4, 4},  {V4L2_CID_ZOOM_ABSOLUTE, 0x0B, 2, Mapping::Plain, 0, 2},
};

// Null means that the fake does not support the control; the ioctl then answers EINVAL.
const Mapping* mappingOf(quint32 id)
{
    for (const Mapping& mapping : kMappings) {
        if (mapping.id == id)
            return &mapping;
    }
    return nullptr;
}
} // namespace

void FakeV4L2Api::addCamera(const QString& usbDir, int vendorId, int productId, const QByteArray& product,
                            const QString& captureNode, const QString& metadataNode)
{
    // Sysfs gives ids as four lowercase hex digits and a newline, so 0x46D becomes "046d".
    files.insert(usbDir + QStringLiteral("/idVendor"), QByteArray::number(vendorId, 16).rightJustified(4, '0') + '\n');
    files.insert(usbDir + QStringLiteral("/idProduct"),
                 QByteArray::number(productId, 16).rightJustified(4, '0') + '\n');
    files.insert(usbDir + QStringLiteral("/product"), product + '\n');
    nodes.insert(captureNode, Node {"uvcvideo", true, usbDir, "UVC Camera"});
    if (!metadataNode.isEmpty())
        nodes.insert(metadataNode, Node {"uvcvideo", false, usbDir, "UVC Camera"});
}

void FakeV4L2Api::removeDevice(const QString& usbDir)
{
    // Descriptors already open stay in m_open, so ioctl() answers ENODEV for them after removal,
    // and EBADF only for those never opened or already closed.
    for (auto it = nodes.begin(); it != nodes.end();) {
        if (it->usbDir == usbDir)
            it = nodes.erase(it);
        else
            ++it;
    }
    for (auto it = files.begin(); it != files.end();) {
        if (it.key().startsWith(usbDir))
            it = files.erase(it);
        else
            ++it;
    }
}

int FakeV4L2Api::open(const QString& path)
{
    if (!nodes.contains(path))
        return -ENOENT;
    ++openCount;
    const int fd = m_nextFd++;
    m_open.insert(fd, path);
    return fd;
}

void FakeV4L2Api::close(int fd)
{
    if (m_open.remove(fd))
        ++closeCount;
}

int FakeV4L2Api::ioctl(int fd, unsigned long request, void* argument)
{
    if (!m_open.contains(fd))
        return EBADF;
    if (!nodes.contains(m_open.value(fd)))
        return ENODEV;
    const Node node = nodes.value(m_open.value(fd));

    // Answered ahead of failIoctlWith, so a camera can still be identified while its control
    // requests are made to fail.
    if (request == VIDIOC_QUERYCAP) {
        auto* caps = static_cast<v4l2_capability*>(argument);
        std::memset(caps, 0, sizeof *caps);
        std::strncpy(reinterpret_cast<char*>(caps->driver), node.driver.constData(), sizeof caps->driver - 1);
        std::strncpy(reinterpret_cast<char*>(caps->card), node.card.constData(), sizeof caps->card - 1);
        // `capabilities` covers the whole device and is the same for both nodes; only
        // `device_caps` tells the capture node from the metadata node.
        caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE | V4L2_CAP_DEVICE_CAPS;
        caps->device_caps = node.capture ? V4L2_CAP_VIDEO_CAPTURE : V4L2_CAP_META_CAPTURE;
        return 0;
    }
    if (failIoctlWith)
        return failIoctlWith;

    if (request == UVCIOC_CTRL_QUERY) {
        auto* query = static_cast<uvc_xu_control_query*>(argument);
        const bool isSet = query->query == UVC_SET_CUR;
        if (!isSet)
            std::memcpy(query->data, getReply.constData(), qMin<size_t>(query->size, getReply.size()));
        // Selector and unit go into the high bytes, as in a USB control request: selector 0x0B
        // gives the value 0x0B00. For a read, the data is the reply just copied in.
        wire << WireRequest {static_cast<quint8>(isSet ? 0x21 : 0xA1),
                             query->query,
                             static_cast<quint16>(query->selector << 8),
                             static_cast<quint16>(query->unit << 8),
                             query->size,
                             QByteArray(reinterpret_cast<const char*>(query->data), query->size)};
        return 0;
    }
    if (request == VIDIOC_S_EXT_CTRLS) {
        // uvcvideo gathers the controls of one call into one SET_CUR of their UVC control.
        auto* list = static_cast<v4l2_ext_controls*>(argument);
        if (list->count == 0)
            return EINVAL;
        const Mapping* first = mappingOf(list->controls[0].id);
        if (!first)
            return EINVAL;
        // Starts zeroed, so bytes that no control in the call sets go out as 0.
        QByteArray data(first->length, '\0');
        for (quint32 i = 0; i < list->count; ++i) {
            const Mapping* mapping = mappingOf(list->controls[i].id);
            // One call can fill only one UVC control. Pan and tilt speed share selector 0x0E and
            // pass together; adding absolute zoom, 0x0B, rejects the whole call with nothing
            // recorded.
            if (!mapping || mapping->selector != first->selector)
                return EINVAL;
            const qint32 value = list->controls[i].value;
            const char direction = static_cast<char>(value == 0 ? 0 : (value > 0 ? 1 : 0xFF));
            switch (mapping->kind) {
            case Mapping::RelSpeed:
                // A direction byte, then the speed capped at 255: pan speed -5 with tilt speed 3
                // gives FF 05 01 03.
                data[mapping->offset] = direction;
                data[mapping->offset + 1] = static_cast<char>(qMin(std::abs(value), 0xFF));
                break;
            case Mapping::Zoom:
                data[0] = direction;
                data[2] = static_cast<char>(qMin(std::abs(value), 0xFF));
                break;
            case Mapping::Plain:
                // Writes the value with the low byte first: pan 3600 is 0x0E10 and fills bytes 0
                // to 3 with 10 0E 00 00, while tilt uses bytes 4 to 7.
                for (int b = 0; b < mapping->size; ++b)
                    data[mapping->offset + b] = static_cast<char>(static_cast<quint32>(value) >> (8 * b));
                break;
            }
        }
        wire << setCur(0x01, first->selector, data);
        return 0;
    }
    return ENOTTY;
}
