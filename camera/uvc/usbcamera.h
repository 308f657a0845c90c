#pragma once

#include "camera/cameratimings.h"
#include "camera/camerawrapper.h"

#include <memory>

class QTimer;
class UVCCameraControl;

// A PTZ camera on USB: movement, zoom, focus and presets become UVC requests with fixed speeds;
// it can do nothing else, and says so in its capabilities. Its camera id is the
// product name under which the device registry lists it.
class USBCamera : public CameraWrapper
{
    Q_OBJECT

public:
    // Ticks of the poll per cycle.
    static constexpr int PollSteps = 12;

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

    QString whereReached(CameraError::Kind) const override { return QStringLiteral("USB ") + deviceName; }
    CameraCapabilities capabilities() const override;
    void send(const CameraCommand& command) override;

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
