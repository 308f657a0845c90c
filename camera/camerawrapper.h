#pragma once

#include "base/cameraentry.h"
#include "camera/cameraerror.h"
#include "camera/camerastatus.h"

#include <QObject>
#include <QString>

#include <array>

// The one camera abstraction the rest of the application drives. Every operation does nothing
// here, so a kind overrides only what it supports and callers never test the kind first.
class CameraWrapper : public QObject
{
    Q_OBJECT

public:
    // Number of steps of the status poll cycle.
    static constexpr int PollSteps = 12;

    CameraWrapper();
    CameraWrapper(CAMERATYPE type, const QString& cameraId, const QString& cameraName, const QString& deviceName,
                  QObject* parent = nullptr);
    ~CameraWrapper() override;

    virtual void downloadImage(int presetNum);
    virtual CAMERATYPE getType();
    virtual QString getCameraId();
    virtual QString getCameraName();
    // A slot renamed in the camera list keeps its camera object.
    void setCameraName(const QString& name) { cameraName = name; }
    virtual QString getDeviceName();
    virtual QString getSerialNumber();
    virtual void connectCamera();
    virtual void disconnectCamera();
    virtual void moveTopOnce(int panSpeed, int tiltSpeed);
    virtual void moveLeftOnce(int panSpeed, int tiltSpeed);
    virtual void moveBottomOnce(int panSpeed, int tiltSpeed);
    virtual void moveRightOnce(int panSpeed, int tiltSpeed);
    virtual void stopMoving(int panSpeed, int tiltSpeed);
    virtual void stopZooming();
    virtual void moveHome();
    virtual void zoomInOnce(int zoomSpeed);
    virtual void zoomOutOnce(int zoomSpeed);
    virtual void osdMenuChange(int value);
    virtual void angleUpLeft(int panSpeed, int tiltSpeed);
    virtual void angleUpRight(int panSpeed, int tiltSpeed);
    virtual void angleDownRight(int panSpeed, int tiltSpeed);
    virtual void angleDownLeft(int panSpeed, int tiltSpeed);
    virtual void autoFocusChange(bool on);
    virtual void focusInOnce(int focusSpeed);
    virtual void focusOutOnce(int focusSpeed);
    virtual void stopFocusing();
    virtual void setPreset(int presetNum);
    virtual void recallPreset(int presetNum);
    virtual void changeIris(int value);
    virtual void resetIris();
    virtual void changeShutter(int index);
    virtual void resetShutter();
    virtual void changeBrightness(int value);
    virtual void increaseBrightness();
    virtual void reduceBrightness();
    virtual void resetBrightness();
    virtual void setAeMode(int index);
    virtual void setWbMode(int index);
    virtual void getZoomInfo();
    virtual void getFocusInfo();
    virtual void getAFInfo();
    virtual void getZoomFocusInfo();
    virtual void getShutterInfo();
    virtual void getIrisInfo();
    virtual void getBrightInfo();
    virtual void getShutterIrisInfo();
    virtual void getPanTiltInfo();
    virtual void getLuminanceInfo();
    virtual void getContrastInfo();
    virtual void getHueInfo();
    virtual void getAeMode();
    virtual void getWBMode();
    virtual void setLuminance(int value);
    virtual void setContrast(int value);
    virtual void setHue(int value);
    virtual void setOnePushTrigger();
    virtual void osdMenuToggle();
    virtual void osdMenuEnter();
    virtual void osdMenuBack();
    virtual void imageFlip(bool on);
    virtual void imageMirror(bool on);
    virtual void resetCamera();
    virtual void setCallPresetSpeed(int index);
    virtual void setUpRightLimit(int tiltPosition, int panPosition);
    virtual void setDownLeftLimit(int tiltPosition, int panPosition);
    virtual void setFocusLock(bool on);
    virtual void clearLimits(bool upRight);
    virtual int getPanLeftAngle(int position);
    virtual int getPanRightAngle(int position);
    virtual int getTiltUpAngle(int position);
    virtual int getTiltDownAngle(int position);
    virtual void setMotionSync(bool on);
    virtual void clearPreset(int presetNum);
    virtual void setTallyLamp(bool on);
    // Light polling: while the link is up, only a power inquiry now and then tells the camera is
    // there; off, the full status cycle runs. A camera without a kept link ignores it.
    virtual void setLightPolling(bool light);
    bool isLightPolling() const { return m_lightPolling; }
    // The link is open (a watched camera may have one while not current).
    virtual bool isLinkOpen() const { return false; }

    // What the camera last reported; unknown fields are empty.
    const CameraStatus& status() const { return m_status; }
    // The link is up and the camera answers; false while it is silent or the link is down.
    bool isResponding() const { return m_responding; }

signals:
    void clientConnected();
    void clientDisconnected();
    void clientError(const QString& errMsg);
    // The same failure with what it concerns; emitted together with clientError.
    void clientFailed(const CameraError& error);
    // The camera started or stopped answering while its link is up (or the link went down).
    void respondingChanged(bool responding);
    // Emitted with clientStatusUpdated whenever the status changed.
    void statusChanged(const CameraStatus& status);
    void clientFinishDownload(int presetNum);
    void clientStatusUpdated();
    void clientReadOneCycle();
    void clientFinishGetName();

protected:
    // Emits clientError and clientFailed.
    void reportError(CameraError::Kind kind, const QString& text);
    // Replaces the status; statusChanged follows when it differs.
    void setStatus(const CameraStatus& status);
    void clearStatus() { setStatus(CameraStatus {}); }
    void setResponding(bool responding);

    // Runs the inquiry of one poll step (0..11) through the virtual operations and returns the
    // next step.
    int runPollStep(int step);

    CAMERATYPE type = IP_CAMERA;
    QString cameraId;
    QString cameraName;
    QString deviceName;
    QString serialNumber = QStringLiteral("xx00000000");

private:
    CameraStatus m_status;
    bool m_responding = false;

protected:
    bool m_lightPolling = false;
};
