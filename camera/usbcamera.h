#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"

#include <memory>

class QTimer;
class UVCCameraControl;

// A PTZ camera on USB: movement, zoom, focus and presets become UVC requests with fixed speeds;
// exposure, picture, menu, limit and snapshot operations do nothing. Its camera id is the
// product name under which the device registry lists it.
class USBCamera : public CameraWrapper
{
    Q_OBJECT

public:
    USBCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName);
    // For a transport built elsewhere (tests hand in one on a recording backend).
    USBCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName,
              std::unique_ptr<UVCCameraControl> control);
    ~USBCamera() override;

    void connectCamera() override;
    void disconnectCamera() override;
    bool isConnected() const { return connected; }
    // The poll interval; takes effect with the next connection.
    void setTimings(const CameraTimings& timings) { m_timings = timings; }

    void moveTopOnce(int panSpeed, int tiltSpeed) override;
    void moveBottomOnce(int panSpeed, int tiltSpeed) override;
    void moveLeftOnce(int panSpeed, int tiltSpeed) override;
    void moveRightOnce(int panSpeed, int tiltSpeed) override;
    void angleUpLeft(int panSpeed, int tiltSpeed) override;
    void angleUpRight(int panSpeed, int tiltSpeed) override;
    void angleDownLeft(int panSpeed, int tiltSpeed) override;
    void angleDownRight(int panSpeed, int tiltSpeed) override;
    void stopMoving(int panSpeed, int tiltSpeed) override;
    void moveHome() override;
    void zoomInOnce(int zoomSpeed) override;
    void zoomOutOnce(int zoomSpeed) override;
    void stopZooming() override;
    void focusInOnce(int focusSpeed) override;
    void focusOutOnce(int focusSpeed) override;
    void stopFocusing() override;
    void setPreset(int presetNum) override;
    void recallPreset(int presetNum) override;

    // The only inquiry with an effect: it closes the poll cycle.
    void getWBMode() override;

    // One step of the twelve-step poll cycle.
    void loadCameraInfo();

public slots:
    void onTimer();

private:
    std::unique_ptr<UVCCameraControl> uvcControl;
    QTimer* infoTimer = nullptr;
    int infoStep = 0;
    bool connected = false;
    CameraTimings m_timings;
};
