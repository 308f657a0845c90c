#pragma once

#include "base/cameraentry.h"
#include "camera/cameracommand.h"
#include "camera/cameraerror.h"
#include "camera/camerastatus.h"

#include <QObject>
#include <QString>

#include <array>

// The one camera abstraction the rest of the application drives: identity, link, commands as
// values with the capabilities that say which of them do something, and the reported status.
// A protocol lives in its own folder below camera/ and implements this.
class CameraWrapper : public QObject
{
    Q_OBJECT

public:
    CameraWrapper(CAMERATYPE type, const QString& cameraId, const QString& cameraName, const QString& deviceName,
                  QObject* parent = nullptr);
    ~CameraWrapper() override;

    // Identity: kind, address or device id, the operator's name for it, and what the camera says it is.
    CAMERATYPE getType() const { return type; }
    QString getCameraId() const { return cameraId; }
    QString getCameraName() const { return cameraName; }
    // A slot renamed in the camera list keeps its camera object.
    void setCameraName(const QString& name) { cameraName = name; }
    QString getDeviceName() const { return deviceName; }
    QString getSerialNumber() const { return serialNumber; }

    // Where the camera is reached, for messages that name it: an address and port, a line and the
    // camera's place on it, a USB device. `kind` picks the service a failure concerns.
    virtual QString whereReached(CameraError::Kind kind) const;
    // The address of its live stream (the main one, or the second, lighter one where it has two);
    // empty when it has none or the preview finds the device itself (USB).
    virtual QString streamAddress(bool main) const;
    struct StreamLogin
    {
        QString user;
        QString password;
    };
    // The account the stream asks for, kept apart from its address so that it never reaches a log
    // line; empty when the stream is open.
    virtual StreamLogin streamLogin() const { return {}; }
    // False for a slot nobody set up (an IP camera at the placeholder address): it is never connected.
    virtual bool isConfigured() const { return true; }
    // The link: opening it starts the status poll; the outcome comes as clientConnected or clientFailed.
    virtual void connectCamera() = 0;
    virtual void disconnectCamera() = 0;

    // What this camera can do; a command of a kind it lacks is ignored by send().
    virtual CameraCapabilities capabilities() const = 0;
    // Hands a command to the camera's protocol, in the order given.
    virtual void send(const CameraCommand& command) = 0;
    // Takes the picture of a preset (clientFinishDownload follows); nothing for a camera without snapshots.
    virtual void downloadImage(int presetNum);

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
    // What capabilities() gives changed: a camera that learns what it can do from its link says so.
    void capabilitiesChanged();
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
