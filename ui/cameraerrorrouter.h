#pragma once

#include "camera/cameraerror.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class CameraHub;
class CameraWrapper;
class QStatusBar;
class QTimer;

// Sends a camera failure to whoever acted: a click at the desktop gets the window's notice, a browser
// request gets the text in its reply, and everything else (reconnection, snapshots, device names,
// controller and hotkey actions) only the status line and the log. None opens a box. Every text
// names the camera and says what to do.
class CameraErrorRouter : public QObject
{
    Q_OBJECT

public:
    enum class Origin {
        Desktop,
        Request,
        Background,
    };
    // Called once with the outcome of a selection: ok, or what went wrong.
    using Done = std::function<void(bool ok, const QString& message)>;

    CameraErrorRouter(CameraHub* hub, QStatusBar* statusLine, QObject* parent = nullptr);
    ~CameraErrorRouter() override;

    // Selects (and connects) camera cameraNum for the given origin; done, when given, learns how it
    // went once the link is up, has failed, was replaced by another selection, or timed out.
    void selectCamera(int cameraNum, Origin origin, Done done = {});

    // The camera's reports, wired to every camera in the list.
    void report(CameraWrapper* camera, const CameraError& error);

    // "Camera 2 'Altar' (127.0.0.9:5678)": the port the failed request went to.
    static QString describe(int cameraNum, CameraWrapper* camera, CameraError::Kind kind = CameraError::Kind::Link);
    // The whole message: which camera, what happened, what to do.
    static QString errorText(int cameraNum, CameraWrapper* camera, const CameraError& error);
    static QString notConfiguredText(int cameraNum);

signals:
    // Each message given to the operator, as shown on the status line.
    void messageReported(const QString& text);
    // A failure of the operator's own click at the desktop, for the window's notice; cameraNum is
    // the camera it names.
    void noticeRequested(const QString& text, int cameraNum);
    // Camera cameraNum is connected now: what a notice said about it no longer holds.
    void cameraRecovered(int cameraNum);

private:
    void onNotConfigured(int cameraNum);
    void onConnected();
    void onTimeout();
    void finish(bool ok, const QString& message);
    // The status line and the log, and the notice when the operator's click asked for it.
    void tellOrigin(const QString& text, Origin origin, int cameraNum);
    // The status line and the diagnostic log.
    void tell(const QString& text);

    CameraHub* m_hub;
    QPointer<QStatusBar> m_statusLine;
    QTimer* m_timeout = nullptr;
    // The selection under way and who asked for it.
    bool m_pending = false;
    QPointer<CameraWrapper> m_pendingCamera;
    int m_pendingNum = 0;
    Origin m_pendingOrigin = Origin::Background;
    Done m_pendingDone;
    // Set while the control layer selects, so a refusal raised inside it reaches its origin.
    bool m_selecting = false;
};
