/*
 * Builds UVC class requests with little-endian payloads and hands them to the control interface of
 * one connected camera. connectDevice() looks a product name up in the registry's list and asks
 * the backends in turn for an interface. The ptz and osd methods then pass value, length, selector
 * and unit to setDataWithLengthFromSelectorAt(), which fills the request for sendControlRequest().
 * The interface is opened for one request at a time, so between requests only the object is held.
 * focusAutoMode remembers the focus mode on this side and blocks manual focus moves.
 */
#include "camera/uvc/uvccameracontrol.h"

#include "base/logcategories.h"
#include "camera/uvc/uvcbackend.h"
#include "camera/uvc/uvccontrolinterface.h"
#include "camera/uvc/uvcdevice.h"
#include "camera/uvc/uvcdeviceregistry.h"

#include <QString>

#include <algorithm>
#include <cstring>

namespace {
// Fixed speeds of the camera-terminal requests.
constexpr quint8 kPanTiltSpeed = 0x0A;
constexpr quint8 kZoomSpeed = 0x03;
constexpr quint8 kFocusSpeed = 0x03;

// Payload bytes, in the order sent, as the little-endian value setDataWithLengthFromSelectorAt takes.
qint64 payloadValue(std::initializer_list<quint8> bytes)
{
    // The first byte lands in the lowest bits: {0x00, 0x00, 0x01, 0x0A} becomes 0x0A010000, which
    // setDataWithLengthFromSelectorAt splits into the same four bytes again. Eight bytes fill the
    // value, so a list must not be longer.
    qint64 value = 0;
    int shift = 0;
    for (quint8 byte : bytes) {
        value |= static_cast<qint64>(byte) << shift;
        shift += 8;
    }
    return value;
}

QString hex8(quint32 code) { return QStringLiteral("%1").arg(code, 8, 16, QLatin1Char('0')); }
} // namespace

UVCCameraControl::UVCCameraControl()
    : UVCCameraControl(UVCDeviceRegistry::instance())
{ }

UVCCameraControl::UVCCameraControl(UVCDeviceRegistry* registry)
    : registry(registry)
{ }

// Defined here because unique_ptr needs the complete UVCControlInterface to delete it, and the
// header only declares that class.
UVCCameraControl::~UVCCameraControl() = default;

void UVCCameraControl::listDevices(char** names, int& count)
{
    // Set first, so a null names array reports zero devices instead of leaving count unset.
    count = 0;
    if (!names)
        return;
    // The names are valid UTF-8 cut on a character boundary, so they come back byte for byte.
    for (const QString& text : deviceNames()) {
        // deviceNames() cuts each name to 255 bytes and stops at 256 names, so the text and its
        // NUL fit the buffer and count stays within the array.
        const QByteArray name = text.toUtf8();
        std::memcpy(names[count], name.constData(), static_cast<size_t>(name.size()));
        names[count][name.size()] = '\0';
        ++count;
    }
}

QStringList UVCCameraControl::deviceNames() const
{
    QStringList names;
    if (!registry)
        return names;
    for (const HidDeviceEntry& entry : registry->deviceList()) {
        if (names.size() >= kMaxNames)
            break;
        names.append(QString::fromUtf8(
            UVCDeviceRegistry::cutName(UVCDeviceRegistry::productNameOf(*entry.device), kNameBufferSize - 1)));
    }
    return names;
}

bool UVCCameraControl::connectDevice(const char* productName)
{
    const QByteArray wanted(productName ? productName : "");
    qCDebug(lcUsb) << wanted;
    if (!registry)
        return false;
    // Copies keep the entries alive should a notification change the list during the lookup.
    const QVector<HidDeviceEntry> entries = registry->deviceList();
    for (int i = 0; i < entries.size(); ++i) {
        const HidDeviceEntry& entry = entries.at(i);
        const QByteArray name = UVCDeviceRegistry::productNameOf(*entry.device);
        qCDebug(lcUsb).noquote() << QStringLiteral("%1 th device").arg(i) << name;
        // A name longer than a list buffer was offered cut; that form must connect too.
        if (name == wanted || UVCDeviceRegistry::cutName(name, kNameBufferSize - 1) == wanted) {
            qCDebug(lcUsb) << "Connecting to ProductID" << entry.productId;
            qCDebug(lcUsb) << "VenderID" << entry.vendorId;
            // The first device with a matching name decides: if no backend offers an interface for
            // its ids, later devices of the same name are not tried.
            initWithVenderIDProductID(entry.vendorId, entry.productId);
            return controlInterface != nullptr;
        }
    }
    return false;
}

void UVCCameraControl::initWithVenderIDProductID(int vendorId, int productId)
{
    qCDebug(lcUsb) << "Vender ID" << vendorId << "Product ID" << productId;
    // The old interface goes first, so a failed lookup leaves none rather than a link to the
    // previous camera.
    controlInterface.reset();
    if (!registry)
        return;
    for (const auto& backend : registry->backends()) {
        // Backend order is priority: the first that returns an interface wins. The lookup is by
        // ids, so the backend decides which of two identical cameras is reached.
        controlInterface = backend->openControlInterface(vendorId, productId);
        if (controlInterface) {
            qCDebug(lcUsb) << "interface object" << controlInterface.get() << "through" << backend->name();
            return;
        }
    }
    qCDebug(lcUsb) << "interface object" << nullptr;
}

void UVCCameraControl::disconnectDevice() { controlInterface.reset(); }

bool UVCCameraControl::sendControlRequest(IOUSBDevRequest request)
{
    if (!controlInterface) {
        qCDebug(lcUsb) << "CameraControl Error: No interface to send request";
        return false;
    }
    // A failed open returns before send(), so the close() further down pairs with a successful
    // open.
    const int openResult = controlInterface->open();
    if (openResult != 0) {
        qCDebug(lcUsb).noquote() << QStringLiteral("CameraControl Error: Unable to open interface (%1)\n")
                                        .arg(hex8(static_cast<quint32>(openResult)));
        return false;
    }
    // request is this method's own copy, so wLenDone is seen only in the log below, while pData
    // still points at the caller's buffer and brings GET data back to it.
    const int result = controlInterface->send(request);
    qCDebug(lcUsb).noquote() << QString(42, QLatin1Char('+'));
    qCDebug(lcUsb) << "bmRequestType" << request.bmRequestType;
    qCDebug(lcUsb) << "bRequest" << request.bRequest;
    qCDebug(lcUsb) << "wValue" << request.wValue;
    qCDebug(lcUsb) << "wIndex" << request.wIndex;
    qCDebug(lcUsb) << "wLength" << request.wLength;
    qCDebug(lcUsb) << "pData" << request.pData;
    qCDebug(lcUsb) << "wLenDone" << request.wLenDone;
    controlInterface->close();
    if (result == 0)
        return true;
    qCDebug(lcUsb).noquote()
        << QStringLiteral("CameraControl Error: Control request failed: %1").arg(hex8(static_cast<quint32>(result)));
    return false;
}

bool UVCCameraControl::setDataWithLengthFromSelectorAt(qint64 value, int length, int selector, int unitId)
{
    quint8 data[Uvc::kMaxPayload] = {};
    // Lengths outside 0 to 8 are clamped to the buffer: 12 sends 8 bytes, -1 sends none.
    const int size = std::clamp(length, 0, Uvc::kMaxPayload);
    for (int i = 0; i < size; ++i)
        data[i] = static_cast<quint8>(static_cast<quint64>(value) >> (8 * i));

    IOUSBDevRequest request;
    request.bmRequestType = Uvc::kSetRequestType;
    request.bRequest = Uvc::kSetCur;
    // Selector and unit go into the high bytes, as UVC lays them out: selector 0x0E gives wValue
    // 0x0E00. The low bytes stay 0.
    request.wValue = static_cast<quint16>(selector << 8);
    request.wIndex = static_cast<quint16>(unitId << 8);
    request.wLength = static_cast<quint16>(size);
    request.pData = data;
    const bool ok = sendControlRequest(request);
    qCDebug(lcUsb).noquote() << (ok ? "true" : "false");
    return ok;
}

// Returns the payload as a little-endian number without sign extension. The buffer starts zeroed,
// so bytes the device does not fill add nothing. A failed request also returns 0, which callers
// cannot tell from a real zero.
qint64 UVCCameraControl::getDataForWithLengthFromSelectorAt(int request, int length, int selector, int unitId)
{
    quint8 data[Uvc::kMaxPayload] = {};
    IOUSBDevRequest usbRequest;
    usbRequest.bmRequestType = Uvc::kGetRequestType;
    usbRequest.bRequest = static_cast<quint8>(request);
    usbRequest.wValue = static_cast<quint16>(selector << 8);
    usbRequest.wIndex = static_cast<quint16>(unitId << 8);
    usbRequest.wLength = static_cast<quint16>(std::clamp(length, 0, Uvc::kMaxPayload));
    usbRequest.pData = data;
    if (!sendControlRequest(usbRequest))
        return 0;
    quint64 value = 0;
    for (int i = 0; i < Uvc::kMaxPayload; ++i)
        value |= static_cast<quint64>(data[i]) << (8 * i);
    return static_cast<qint64>(value);
}

std::pair<int, int> UVCCameraControl::getRangeForControl(const uvc_control_info_t* control)
{
    // Two separate GET requests; the 64-bit results are narrowed to int, so this fits controls of
    // up to four bytes.
    const auto min = static_cast<int>(
        getDataForWithLengthFromSelectorAt(Uvc::kGetMin, control->size, control->selector, control->unit));
    const auto max = static_cast<int>(
        getDataForWithLengthFromSelectorAt(Uvc::kGetMax, control->size, control->selector, control->unit));
    return {min, max};
}

float UVCCameraControl::getValueForControl(const uvc_control_info_t* control)
{
    const auto [min, max] = getRangeForControl(control);
    const auto current = static_cast<int>(
        getDataForWithLengthFromSelectorAt(Uvc::kGetCur, control->size, control->selector, control->unit));
    // Position within the range, from 0 at min to 1 at max: min 0, max 200 and current 50 give
    // 0.25.
    return static_cast<float>(current - min) / static_cast<float>(max - min);
}

float UVCCameraControl::mapValueFromMinFromMaxToMinToMax(float value, float fromMin, float fromMax, float toMin,
                                                         float toMax)
{
    // Linear rescaling with no clamping: 0.25 from 0..1 to 0..200 gives 50, and 1.5 gives 300.
    return (value - fromMin) / (fromMax - fromMin) * (toMax - toMin) + toMin;
}

bool UVCCameraControl::setValueForControl(float value, const uvc_control_info_t* control)
{
    // The value is in the control's own units, not the fraction getValueForControl() returns, and
    // loses its decimals: 12.9 is sent as 12.
    return setDataWithLengthFromSelectorAt(static_cast<qint64>(value), control->size, control->selector, control->unit);
}

bool UVCCameraControl::ptzUp()
{
    // Pan direction and speed come first, then tilt direction and speed. Tilt direction 1 is up;
    // 0xFF, the byte for -1, is down.
    const qint64 value = payloadValue({0x00, 0x00, 0x01, kPanTiltSpeed});
    qCDebug(lcUsb) << value;
    return setDataWithLengthFromSelectorAt(value, 4, Uvc::kPanTiltRelative, Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzDown()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0x00, 0x00, 0xFF, kPanTiltSpeed}), 4, Uvc::kPanTiltRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzLeft()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0xFF, kPanTiltSpeed, 0x00, 0x00}), 4, Uvc::kPanTiltRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzRight()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0x01, kPanTiltSpeed, 0x00, 0x00}), 4, Uvc::kPanTiltRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzStopMoving()
{
    // Zero directions stop both axes; on the V4L2 path relativeValue() then ignores the speed
    // byte.
    const qint64 value = payloadValue({0x00, 0x00, 0x00, kPanTiltSpeed});
    qCDebug(lcUsb) << value;
    return setDataWithLengthFromSelectorAt(value, 4, Uvc::kPanTiltRelative, Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzZoomPlus()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0x01, 0x00, kZoomSpeed}), 3, Uvc::kZoomRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzZoomReduce()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0xFF, 0x00, kZoomSpeed}), 3, Uvc::kZoomRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzStopZooming()
{
    return setDataWithLengthFromSelectorAt(payloadValue({0x00, 0x00, kZoomSpeed}), 3, Uvc::kZoomRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzFocusPlus()
{
    // The camera ignores manual focus while it focuses by itself.
    if (focusAutoMode)
        return false;
    return setDataWithLengthFromSelectorAt(payloadValue({0x01, kFocusSpeed}), 2, Uvc::kFocusRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzFocusReduce()
{
    if (focusAutoMode)
        return false;
    return setDataWithLengthFromSelectorAt(payloadValue({0xFF, kFocusSpeed}), 2, Uvc::kFocusRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzStopFocusing()
{
    // Stopping is not held back by focusAutoMode, unlike the two moves above.
    return setDataWithLengthFromSelectorAt(payloadValue({0x00, kFocusSpeed}), 2, Uvc::kFocusRelative,
                                           Uvc::kCameraTerminal);
}

bool UVCCameraControl::ptzAutoFocus()
{
    // The request carries the mode being switched to: 0 while auto focus is on, 1 while it is off.
    const bool ok
        = setDataWithLengthFromSelectorAt(focusAutoMode ? 0x00 : 0x01, 1, Uvc::kFocusAuto, Uvc::kCameraTerminal);
    focusAutoMode = !focusAutoMode;
    return ok;
}

bool UVCCameraControl::ptzHome()
{
    // Eight zero bytes are pan 0 and tilt 0, four bytes each; the second request sets zoom to 0 in
    // its two-byte field.
    setDataWithLengthFromSelectorAt(0, 8, Uvc::kPanTiltAbsolute, Uvc::kCameraTerminal);
    setDataWithLengthFromSelectorAt(0, 2, Uvc::kZoomAbsolute, Uvc::kCameraTerminal);
    return true;
}

bool UVCCameraControl::ptzSet(int presetNum)
{
    // Only the low byte is sent, so preset 256 goes out as 0. Storing and recalling differ just in
    // the selector.
    return setDataWithLengthFromSelectorAt(presetNum & 0xFF, 1, 0x04, Uvc::kPresetUnit);
}

bool UVCCameraControl::ptzCall(int presetNum)
{
    return setDataWithLengthFromSelectorAt(presetNum & 0xFF, 1, 0x05, Uvc::kPresetUnit);
}

// The osd requests carry two zero bytes; the selector alone, 0x01 to 0x07, tells them apart.
bool UVCCameraControl::osdUp() { return setDataWithLengthFromSelectorAt(0, 2, 0x01, Uvc::kOsdUnit); }

bool UVCCameraControl::osdDown() { return setDataWithLengthFromSelectorAt(0, 2, 0x02, Uvc::kOsdUnit); }

bool UVCCameraControl::osdLeft() { return setDataWithLengthFromSelectorAt(0, 2, 0x03, Uvc::kOsdUnit); }

bool UVCCameraControl::osdRight() { return setDataWithLengthFromSelectorAt(0, 2, 0x04, Uvc::kOsdUnit); }

bool UVCCameraControl::osdOk() { return setDataWithLengthFromSelectorAt(0, 2, 0x05, Uvc::kOsdUnit); }

bool UVCCameraControl::osdBack() { return setDataWithLengthFromSelectorAt(0, 2, 0x06, Uvc::kOsdUnit); }

bool UVCCameraControl::osdOpenClose() { return setDataWithLengthFromSelectorAt(0, 2, 0x07, Uvc::kOsdUnit); }
