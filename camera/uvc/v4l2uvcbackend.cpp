/*
 * Finds cameras served by the uvcvideo driver and carries their control requests over V4L2 calls.
 * scan() reads the video nodes into one Camera per USB device; rescan() compares that with
 * m_announced and tells the registry what went and what came, at start() and again when the
 * watched folder changes. openControlInterface() scans afresh and returns an interface bound to
 * one node. Its send() turns camera-terminal requests into V4L2 camera controls through
 * kTerminalFields and passes requests for other units on as extension-unit queries.
 */
#include "camera/uvc/v4l2uvcbackend.h"

#include "base/logcategories.h"
#include "camera/uvc/uvccontrolinterface.h"
#include "camera/uvc/uvcdevice.h"
#include "camera/uvc/uvcdeviceregistry.h"
#include "camera/uvc/uvcrequest.h"
#include "camera/uvc/v4l2api.h"

#include <QCoreApplication>
#include <QFileSystemWatcher>
#include <QTimer>
#include <QVector>

#include <cerrno>
#include <cstring>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>

namespace {
// While a node cannot be opened yet, a folder change leads to timed rescans one second apart, with
// up to five restarts of the timer after the first.
constexpr int kRetries = 5;
constexpr int kRetryMs = 1000;

// How uvcvideo lays a V4L2 camera control into the bytes of a camera-terminal request.
enum class FieldKind {
    Relative, // direction byte (1, 0xFF, 0) at offset, speed byte at speedOffset
    Plain, // little-endian integer of size bytes at offset
};

struct TerminalField
{
    int selector;
    int length;
    quint32 id;
    FieldKind kind;
    int offset;
    int size; // Plain: bytes; Relative: unused
    int speedOffset;
    bool isSigned;
};

// Rows with the same selector describe one payload and must agree on length, because
// sendTerminal() checks only the first. At most two rows may share a selector, as its controls
// array holds two.
const TerminalField kTerminalFields[] = {
    {Uvc::kPanTiltRelative, 4, V4L2_CID_PAN_SPEED, FieldKind::Relative, 0, 0, 1, true},
    {Uvc::kPanTiltRelative, 4, V4L2_CID_TILT_SPEED, FieldKind::Relative, 2, 0, 3, true},
    {Uvc::kZoomRelative, 3, V4L2_CID_ZOOM_CONTINUOUS, FieldKind::Relative, 0, 0, 2, true},
    {Uvc::kFocusRelative, 2, V4L2_CID_FOCUS_RELATIVE, FieldKind::Plain, 0, 1, 0, true},
    {Uvc::kFocusAuto, 1, V4L2_CID_FOCUS_AUTO, FieldKind::Plain, 0, 1, 0, false},
    {Uvc::kPanTiltAbsolute, 8, V4L2_CID_PAN_ABSOLUTE, FieldKind::Plain, 0, 4, 0, true},
    {Uvc::kPanTiltAbsolute, 8, V4L2_CID_TILT_ABSOLUTE, FieldKind::Plain, 4, 4, 0, true},
    {Uvc::kZoomAbsolute, 2, V4L2_CID_ZOOM_ABSOLUTE, FieldKind::Plain, 0, 2, 0, false},
};

QVector<const TerminalField*> fieldsOf(int selector)
{
    QVector<const TerminalField*> fields;
    for (const TerminalField& field : kTerminalFields) {
        if (field.selector == selector)
            fields << &field;
    }
    return fields;
}

qint32 readPlain(const quint8* data, const TerminalField& field)
{
    quint32 value = 0;
    for (int i = 0; i < field.size; ++i)
        value |= static_cast<quint32>(data[field.offset + i]) << (8 * i);
    // Sign extension for short fields: a one-byte 0xFF becomes 0xFFFFFFFF, that is -1. Four-byte
    // fields are left out because they are complete already and a shift by 32 would be undefined.
    if (field.isSigned && field.size < 4 && (value & (1u << (8 * field.size - 1))))
        value |= ~0u << (8 * field.size);
    return static_cast<qint32>(value);
}

void writePlain(quint8* data, const TerminalField& field, qint32 value)
{
    for (int i = 0; i < field.size; ++i)
        data[field.offset + i] = static_cast<quint8>(static_cast<quint32>(value) >> (8 * i));
}

qint32 relativeValue(const quint8* data, const TerminalField& field)
{
    // The direction byte is read as signed, so 0xFF is -1: pan bytes 0xFF, 0x0A give -10, and
    // direction 0 gives 0 whatever the speed.
    const auto direction = static_cast<qint8>(data[field.offset]);
    const qint32 speed = data[field.speedOffset];
    return direction == 0 ? 0 : (direction > 0 ? speed : -speed);
}

class V4L2Device : public UVCDevice
{
public:
    V4L2Device(std::shared_ptr<V4L2Api> api, V4L2UvcBackend::Camera camera)
        : m_api(std::move(api))
        , m_camera(std::move(camera))
    { }

    QString id() const override { return m_camera.usbDir; }

    QByteArray productName() const override
    {
        const QByteArray product = m_api->readFile(m_camera.usbDir + QStringLiteral("/product"));
        // The card name from the scan stands in only when the attribute cannot be read; an
        // attribute that is merely empty is kept.
        return product.isNull() ? m_camera.card : product;
    }

private:
    std::shared_ptr<V4L2Api> m_api;
    V4L2UvcBackend::Camera m_camera;
};

class V4L2ControlInterface : public UVCControlInterface
{
public:
    V4L2ControlInterface(std::shared_ptr<V4L2Api> api, QString node)
        : m_api(std::move(api))
        , m_node(std::move(node))
    { }
    ~V4L2ControlInterface() override { close(); }

    int open() override
    {
        close();
        const int fd = m_api->open(m_node);
        // The api returns -errno, while this interface reports positive codes: -13 becomes 13.
        if (fd < 0)
            return -fd;
        m_fd = fd;
        return 0;
    }

    void close() override
    {
        if (m_fd >= 0)
            m_api->close(m_fd);
        // -1 marks the interface closed, so another close() does nothing and send() returns EBADF.
        m_fd = -1;
    }

    int send(IOUSBDevRequest& request) override
    {
        if (m_fd < 0)
            return EBADF;
        // Undoes the shift by 8 that UVCCameraControl applies: wIndex 0x1400 is unit 0x14, which
        // goes to sendExtension().
        const int unit = request.wIndex >> 8;
        const int selector = request.wValue >> 8;
        auto* data = static_cast<quint8*>(request.pData);
        const int result = unit == Uvc::kCameraTerminal
            ? sendTerminal(request.bRequest, selector, data, request.wLength)
            : sendExtension(unit, selector, request.bRequest, data, request.wLength);
        // The api's ioctl gives only a status and no byte count, so a success counts as the full
        // length.
        request.wLenDone = result == 0 ? request.wLength : 0;
        return result;
    }

private:
    int sendExtension(int unit, int selector, quint8 query, quint8* data, quint16 length)
    {
        uvc_xu_control_query xu {};
        xu.unit = static_cast<__u8>(unit);
        xu.selector = static_cast<__u8>(selector);
        xu.query = query;
        xu.size = length;
        xu.data = data;
        return m_api->ioctl(m_fd, UVCIOC_CTRL_QUERY, &xu);
    }

    int sendTerminal(quint8 query, int selector, quint8* data, quint16 length)
    {
        const QVector<const TerminalField*> fields = fieldsOf(selector);
        // The length must match exactly, since the field offsets below are used without further
        // bounds checks.
        if (fields.isEmpty() || fields.first()->length != length) {
            qCDebug(lcUsb) << "no V4L2 control carries camera-terminal selector" << selector << "of length" << length;
            return EINVAL;
        }
        v4l2_ext_control controls[2] {};
        v4l2_ext_controls list {};
        list.ctrl_class = V4L2_CTRL_CLASS_CAMERA;
        list.count = static_cast<__u32>(fields.size());
        list.controls = controls;
        for (int i = 0; i < fields.size(); ++i)
            controls[i].id = fields.at(i)->id;

        if (query == Uvc::kSetCur) {
            // One call for all fields: uvcvideo then sends them in a single SET_CUR.
            for (int i = 0; i < fields.size(); ++i) {
                const TerminalField& field = *fields.at(i);
                // The bytes of ptzRight(), 0x01 0x0A 0x00 0x00, become pan speed 10 and tilt speed
                // 0.
                controls[i].value
                    = field.kind == FieldKind::Relative ? relativeValue(data, field) : readPlain(data, field);
            }
            return m_api->ioctl(m_fd, VIDIOC_S_EXT_CTRLS, &list);
        }

        // Reading back a direction and speed pair has no V4L2 form; plain values read as they are.
        for (const TerminalField* field : fields) {
            if (field->kind != FieldKind::Plain)
                return EINVAL;
        }
        if (query == Uvc::kGetCur) {
            const int result = m_api->ioctl(m_fd, VIDIOC_G_EXT_CTRLS, &list);
            if (result != 0)
                return result;
            for (int i = 0; i < fields.size(); ++i)
                writePlain(data, *fields.at(i), controls[i].value);
            return 0;
        }
        if (query == Uvc::kGetMin || query == Uvc::kGetMax) {
            // VIDIOC_QUERYCTRL describes one control at a time, so pan and tilt take a call each.
            // If the second fails, data already holds the first field.
            for (const TerminalField* field : fields) {
                v4l2_queryctrl range {};
                range.id = field->id;
                const int result = m_api->ioctl(m_fd, VIDIOC_QUERYCTRL, &range);
                if (result != 0)
                    return result;
                writePlain(data, *field, query == Uvc::kGetMin ? range.minimum : range.maximum);
            }
            return 0;
        }
        return EINVAL;
    }

    std::shared_ptr<V4L2Api> m_api;
    QString m_node;
    int m_fd = -1;
};

int hexAttribute(const QByteArray& text)
{
    bool ok = false;
    // The text 1a2b with its line end gives 6699; null or malformed text gives -1, which makes
    // scan() skip the device.
    const int value = text.trimmed().toInt(&ok, 16);
    return ok ? value : -1;
}
} // namespace

V4L2UvcBackend::V4L2UvcBackend(std::shared_ptr<V4L2Api> api)
    : m_api(std::move(api))
{ }

V4L2UvcBackend::~V4L2UvcBackend()
{
    // The timer is the watcher's child and goes with it, so m_retryTimer must read null by the
    // next line, as a QPointer does.
    delete m_watcher.data();
    delete m_retryTimer.data();
}

QString V4L2UvcBackend::name() const { return QStringLiteral("uvcvideo"); }

void V4L2UvcBackend::start(UVCDeviceRegistry* registry)
{
    m_registry = registry;
    const QString watched = m_api->watchDirectory();
    if (!watched.isEmpty() && QCoreApplication::instance()) {
        // The watcher and the timer need an application object; without one, the rescan() at the
        // end of this method is the only one.
        m_watcher = new QFileSystemWatcher(QStringList {watched});
        m_retryTimer = new QTimer(m_watcher);
        m_retryTimer->setSingleShot(true);
        m_retryTimer->setInterval(kRetryMs);
        QObject::connect(m_retryTimer, &QTimer::timeout, m_watcher, [this] {
            // The count drops only when a rescan is incomplete; a complete one ends the series.
            if (!rescan() && m_retriesLeft-- > 0)
                m_retryTimer->start();
        });
        QObject::connect(m_watcher, &QFileSystemWatcher::directoryChanged, m_watcher, [this] {
            m_retriesLeft = kRetries;
            if (!rescan())
                m_retryTimer->start();
        });
    }
    rescan();
}

QHash<QString, V4L2UvcBackend::Camera> V4L2UvcBackend::scan(bool* complete)
{
    QHash<QString, Camera> cameras;
    *complete = true;
    for (const QString& node : m_api->videoNodes()) {
        const int fd = m_api->open(node);
        // Only access and busy errors mark the scan incomplete and so can lead to retries; after
        // any other error the node is simply skipped.
        if (fd < 0) {
            // Permissions are set by udev just after the node appears.
            if (-fd == EACCES || -fd == EPERM || -fd == EBUSY)
                *complete = false;
            continue;
        }
        v4l2_capability caps {};
        const int result = m_api->ioctl(fd, VIDIOC_QUERYCAP, &caps);
        m_api->close(fd);
        if (result != 0)
            continue;
        // The driver and card fields are fixed arrays, so the length is bounded by the array size
        // in case no NUL is there.
        const QByteArray driver(reinterpret_cast<const char*>(caps.driver),
                                qstrnlen(reinterpret_cast<const char*>(caps.driver), sizeof caps.driver));
        const quint32 deviceCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
        // uvcvideo also makes a metadata node per camera; only the capture node stands for it.
        if (driver != "uvcvideo" || !(deviceCaps & V4L2_CAP_VIDEO_CAPTURE))
            continue;
        const QString usbDir = m_api->usbDeviceDir(node);
        // The first node listed for a USB device stands for it; later capture nodes of the same
        // camera are passed over.
        if (usbDir.isEmpty() || cameras.contains(usbDir))
            continue;
        Camera camera;
        camera.node = node;
        camera.usbDir = usbDir;
        camera.card = QByteArray(reinterpret_cast<const char*>(caps.card),
                                 qstrnlen(reinterpret_cast<const char*>(caps.card), sizeof caps.card));
        camera.vendorId = hexAttribute(m_api->readFile(usbDir + QStringLiteral("/idVendor")));
        camera.productId = hexAttribute(m_api->readFile(usbDir + QStringLiteral("/idProduct")));
        if (camera.vendorId < 0 || camera.productId < 0)
            continue;
        cameras.insert(usbDir, camera);
    }
    return cameras;
}

bool V4L2UvcBackend::rescan()
{
    bool complete = true;
    const QHash<QString, Camera> present = scan(&complete);
    for (auto it = m_announced.cbegin(); it != m_announced.cend(); ++it) {
        if (!present.contains(it.key()) && m_registry)
            m_registry->deviceRemoved(it.key());
    }
    // Announced in node order, so the list follows /dev/video numbering on start-up.
    QVector<Camera> arrived;
    for (const Camera& camera : present) {
        if (!m_announced.contains(camera.usbDir))
            arrived << camera;
    }
    // QHash iterates in no useful order, hence the sort. Shorter paths first puts /dev/video2
    // before /dev/video10, which plain text order would reverse.
    std::sort(arrived.begin(), arrived.end(), [](const Camera& a, const Camera& b) {
        return a.node.size() != b.node.size() ? a.node.size() < b.node.size() : a.node < b.node;
    });
    m_announced = present;
    if (m_registry) {
        for (const Camera& camera : qAsConst(arrived))
            m_registry->deviceArrived(std::make_shared<V4L2Device>(m_api, camera), camera.vendorId, camera.productId);
    }
    return complete;
}

std::unique_ptr<UVCControlInterface> V4L2UvcBackend::openControlInterface(int vendorId, int productId)
{
    bool complete = true;
    // A fresh scan rather than m_announced, so the node path is current even if a change has not
    // been noticed yet.
    const QHash<QString, Camera> present = scan(&complete);
    const Camera* found = nullptr;
    for (const Camera& camera : present) {
        // Same order as in rescan(): of several cameras with these ids, the one with the lowest
        // node number is taken.
        if (camera.vendorId == vendorId && camera.productId == productId
            && (!found || camera.node.size() < found->node.size()
                || (camera.node.size() == found->node.size() && camera.node < found->node)))
            found = &camera;
    }
    if (!found)
        return nullptr;
    qCDebug(lcUsb) << "video-control interface through" << found->node;
    // The node is not opened here; the interface keeps its own copy of the path for open(),
    // because found points into present, which ends with this method.
    return std::make_unique<V4L2ControlInterface>(m_api, found->node);
}
