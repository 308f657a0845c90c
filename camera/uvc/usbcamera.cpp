/*
 * Drives one USB camera by turning CameraWrapper commands into UVCCameraControl calls.
 * connectCamera() finds the device by camera id and starts a repeating timer; each tick advances a
 * step counter, and the last step of a cycle is signalled to listeners. disconnectCamera() undoes
 * this and also serves the destructor and a failed connection.
 */
#include "camera/uvc/usbcamera.h"

#include "base/logcategories.h"
#include "camera/uvc/uvccameracontrol.h"

#include <QTimer>

USBCamera::USBCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName)
    : USBCamera(cameraId, cameraName, deviceName, std::make_unique<UVCCameraControl>())
{ }

USBCamera::USBCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName,
                     std::unique_ptr<UVCCameraControl> control)
    : CameraWrapper(USB_CAMERA, cameraId, cameraName, deviceName)
    , uvcControl(std::move(control))
    , infoTimer(new QTimer(this))
{
    connect(infoTimer, &QTimer::timeout, this, &USBCamera::onTimer);
}

USBCamera::~USBCamera()
{
    // Needs the timer and the control still alive, so it comes before both are released.
    disconnectCamera();
    delete infoTimer;
    uvcControl.reset();
}

void USBCamera::connectCamera()
{
    if (uvcControl->connectDevice(cameraId.toUtf8().constData())) {
        connected = true;
        infoStep = 0;
        infoTimer->start(m_timings.pollIntervalMs);
        // UVC reports none of the status fields: they stay unknown.
        clearStatus();
        setResponding(true);
        emit clientConnected();
    } else {
        disconnectCamera();
    }
}

void USBCamera::disconnectCamera()
{
    if (!connected)
        return;
    // Cleared before the signals, so a slot that calls disconnectCamera() again returns at the
    // check above.
    connected = false;
    infoTimer->stop();
    infoStep = 0;
    uvcControl->disconnectDevice();
    emit clientDisconnected();
    setResponding(false);
}

void USBCamera::onTimer() { loadCameraInfo(); }

// UVC reports nothing: the poll only closes a cycle every PollSteps ticks, which the fill after a
// connection waits for.
void USBCamera::loadCameraInfo()
{
    // infoStep runs from 0 to 11, so the signal comes on the twelfth tick after a connection and
    // every twelfth after that; at a 100 ms interval that is every 1.2 s.
    if (infoStep == PollSteps - 1)
        emit clientReadOneCycle();
    infoStep = (infoStep + 1) % PollSteps;
}

CameraCapabilities USBCamera::capabilities() const
{
    using K = CameraCommand::Kind;
    CameraCapabilities caps;
    // These are the kinds send() handles; a kind added here needs a case there, or the default
    // branch drops it silently.
    caps.add({K::PanTilt, K::Home, K::Zoom, K::Focus, K::PresetSet, K::PresetRecall});
    return caps;
}

// Movement, zoom, focus and presets become UVC requests at the device's own fixed speeds.
void USBCamera::send(const CameraCommand& c)
{
    using K = CameraCommand::Kind;
    switch (c.kind) {
    case K::PanTilt:
        // Only the signs of a and b count: a = 20, b = 0 goes out as ptzRight() at the fixed
        // speed. Both zero means stop.
        if (c.a == 0 && c.b == 0) {
            uvcControl->ptzStopMoving();
            return;
        }
        if (c.b > 0)
            uvcControl->ptzUp();
        else if (c.b < 0)
            uvcControl->ptzDown();
        if (c.a < 0)
            uvcControl->ptzLeft();
        else if (c.a > 0)
            uvcControl->ptzRight();
        return;
    case K::Home:
        uvcControl->ptzHome();
        return;
    case K::Zoom:
        if (c.a > 0)
            uvcControl->ptzZoomPlus();
        else if (c.a < 0)
            uvcControl->ptzZoomReduce();
        else
            uvcControl->ptzStopZooming();
        return;
    case K::Focus:
        if (c.a > 0)
            uvcControl->ptzFocusPlus();
        else if (c.a < 0)
            uvcControl->ptzFocusReduce();
        else
            uvcControl->ptzStopFocusing();
        return;
    case K::PresetSet:
        uvcControl->ptzSet(c.a);
        return;
    case K::PresetRecall:
        uvcControl->ptzCall(c.a);
        return;
    default:
        return;
    }
}
