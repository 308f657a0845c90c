#pragma once

#include <QtGlobal>

// One control request on the default pipe, in the layout the USB standard gives it.
struct IOUSBDevRequest
{
    quint8 bmRequestType = 0;
    quint8 bRequest = 0;
    quint16 wValue = 0;
    quint16 wIndex = 0;
    quint16 wLength = 0;
    void* pData = nullptr;
    quint32 wLenDone = 0;
};

// One control of a UVC unit.
struct uvc_control_info_t
{
    int unit = 0;
    int selector = 0;
    int size = 0;
};

namespace Uvc {
constexpr quint8 kSetRequestType = 0x21; // class request to an interface, host to device
constexpr quint8 kGetRequestType = 0xA1; // class request to an interface, device to host
constexpr quint8 kSetCur = 0x01;
constexpr quint8 kGetCur = 0x81;
constexpr quint8 kGetMin = 0x82;
constexpr quint8 kGetMax = 0x83;

constexpr int kCameraTerminal = 0x01;
constexpr int kOsdUnit = 0x13;
constexpr int kPresetUnit = 0x14;

constexpr int kFocusRelative = 0x07;
constexpr int kFocusAuto = 0x08;
constexpr int kZoomAbsolute = 0x0B;
constexpr int kZoomRelative = 0x0C;
constexpr int kPanTiltAbsolute = 0x0D;
constexpr int kPanTiltRelative = 0x0E;

constexpr quint8 kVideoClass = 0x0E;
constexpr quint8 kVideoControlSubclass = 0x01;

// Longest request payload the transport carries (pan/tilt absolute).
constexpr int kMaxPayload = 8;
} // namespace Uvc
