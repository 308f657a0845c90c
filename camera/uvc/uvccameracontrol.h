#pragma once

#include "camera/uvc/uvcrequest.h"

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <utility>

class UVCControlInterface;
class UVCDeviceRegistry;

// Sends the UVC class requests that steer a USB PTZ camera, and lists the cameras attached.
// Which bytes each operation sends is decided here; the backend behind the control
// interface only delivers them.
class UVCCameraControl
{
public:
    // Uses the process-wide registry with this platform's backends.
    UVCCameraControl();
    explicit UVCCameraControl(UVCDeviceRegistry* registry);
    ~UVCCameraControl();
    UVCCameraControl(const UVCCameraControl&) = delete;
    UVCCameraControl& operator=(const UVCCameraControl&) = delete;

    static constexpr int kMaxNames = 256;
    static constexpr int kNameBufferSize = 256;

    // names: kMaxNames buffers of kNameBufferSize bytes each.
    void listDevices(char** names, int& count);
    // The same names (at most kMaxNames, each cut to fit a buffer) as a list.
    QStringList deviceNames() const;
    bool connectDevice(const char* productName);
    void initWithVenderIDProductID(int vendorId, int productId);
    void disconnectDevice();
    bool isConnected() const { return controlInterface != nullptr; }
    bool focusAuto() const { return focusAutoMode; }

    bool sendControlRequest(IOUSBDevRequest request);
    bool setDataWithLengthFromSelectorAt(qint64 value, int length, int selector, int unitId);
    qint64 getDataForWithLengthFromSelectorAt(int request, int length, int selector, int unitId);
    std::pair<int, int> getRangeForControl(const uvc_control_info_t* control);
    float getValueForControl(const uvc_control_info_t* control);
    static float mapValueFromMinFromMaxToMinToMax(float value, float fromMin, float fromMax, float toMin, float toMax);
    bool setValueForControl(float value, const uvc_control_info_t* control);

    bool ptzUp();
    bool ptzDown();
    bool ptzLeft();
    bool ptzRight();
    bool ptzStopMoving();
    bool ptzZoomPlus();
    bool ptzZoomReduce();
    bool ptzStopZooming();
    bool ptzFocusPlus();
    bool ptzFocusReduce();
    bool ptzStopFocusing();
    bool ptzAutoFocus();
    bool ptzHome();
    bool ptzSet(int presetNum);
    bool ptzCall(int presetNum);

    bool osdUp();
    bool osdDown();
    bool osdLeft();
    bool osdRight();
    bool osdOk();
    bool osdBack();
    bool osdOpenClose();

private:
    UVCDeviceRegistry* registry = nullptr;
    std::unique_ptr<UVCControlInterface> controlInterface;
    bool focusAutoMode = false;
};
