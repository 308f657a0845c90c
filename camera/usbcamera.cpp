/*
 * Turns camera commands into calls on a UVCCameraControl and runs a timer-driven poll cycle while
 * the device is connected. connectCamera() opens the device by its camera id and starts the timer;
 * each tick hands the saved step to runPollStep() and keeps the returned value for the next tick.
 * The speed arguments of the movement, zoom and focus methods are ignored. disconnectCamera() ends
 * the cycle and is also run by the destructor.
 */
#include "camera/usbcamera.h"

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
    qCDebug(lcCamera) << "hello - 1";
    connect(infoTimer, &QTimer::timeout, this, &USBCamera::onTimer);
}

USBCamera::~USBCamera()
{
    qCDebug(lcCamera) << "delete usb";
    // Has to come first: it uses the timer and the control, which are destroyed below.
    disconnectCamera();
    delete infoTimer;
    uvcControl.reset();
}

void USBCamera::connectCamera()
{
    // The UTF-8 buffer is a temporary, so the pointer is valid only during this call.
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
    // connectCamera() also comes here after a failed attempt: with no earlier connection nothing
    // is emitted, while an existing one is taken down.
    if (!connected)
        return;
    // Cleared before the signals go out, so a slot that calls disconnectCamera() again returns at
    // once.
    connected = false;
    infoTimer->stop();
    infoStep = 0;
    uvcControl->disconnectDevice();
    emit clientDisconnected();
    setResponding(false);
}

void USBCamera::onTimer() { loadCameraInfo(); }

void USBCamera::loadCameraInfo() { infoStep = runPollStep(infoStep); }

void USBCamera::getWBMode() { emit clientReadOneCycle(); }

void USBCamera::moveTopOnce(int, int) { uvcControl->ptzUp(); }

void USBCamera::moveBottomOnce(int, int) { uvcControl->ptzDown(); }

void USBCamera::moveLeftOnce(int, int) { uvcControl->ptzLeft(); }

void USBCamera::moveRightOnce(int, int) { uvcControl->ptzRight(); }

// A diagonal is two single-axis calls, the vertical one first; the other three corners work the
// same way.
void USBCamera::angleUpLeft(int, int)
{
    uvcControl->ptzUp();
    uvcControl->ptzLeft();
}

void USBCamera::angleUpRight(int, int)
{
    uvcControl->ptzUp();
    uvcControl->ptzRight();
}

void USBCamera::angleDownLeft(int, int)
{
    uvcControl->ptzDown();
    uvcControl->ptzLeft();
}

void USBCamera::angleDownRight(int, int)
{
    uvcControl->ptzDown();
    uvcControl->ptzRight();
}

void USBCamera::stopMoving(int, int) { uvcControl->ptzStopMoving(); }

void USBCamera::moveHome() { uvcControl->ptzHome(); }

void USBCamera::zoomInOnce(int) { uvcControl->ptzZoomPlus(); }

void USBCamera::zoomOutOnce(int) { uvcControl->ptzZoomReduce(); }

void USBCamera::stopZooming() { uvcControl->ptzStopZooming(); }

void USBCamera::focusInOnce(int) { uvcControl->ptzFocusPlus(); }

void USBCamera::focusOutOnce(int) { uvcControl->ptzFocusReduce(); }

void USBCamera::stopFocusing() { uvcControl->ptzStopFocusing(); }

void USBCamera::setPreset(int presetNum) { uvcControl->ptzSet(presetNum); }

void USBCamera::recallPreset(int presetNum) { uvcControl->ptzCall(presetNum); }
