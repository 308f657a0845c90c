#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class AppSettings;
class OnvifDiscovery;
class CameraHub;
class HttpResponse;
class HttpServerWrapper;

// The camera half of the web API. Every command goes through the control layer's actions, so a
// browser command behaves like the same click in the window, with the same checks: nothing goes
// out while no camera is connected. Every handler answers before it returns.
class CameraApi : public QObject
{
    Q_OBJECT

public:
    // Movement codes of /cam/control and /cam/stopControl.
    enum ControlMethod {
        PanRight = 0,
        PanLeft = 1,
        TiltUp = 2,
        TiltDown = 3,
        Home = 4,
        FocusNear = 5,
        FocusFar = 6,
        ZoomIn = 7,
        ZoomOut = 8,
    };

    // Stores a list of eight cameras; false, and nothing stored, when it is malformed.
    using CameraListSaver = std::function<bool(const QJsonArray&)>;
    // Rebuilds the live camera list from the settings and lets its users know.
    using CameraListRebuilder = std::function<void()>;
    // The outcome of a selection: ok, or the failure text the reply carries.
    using SelectionDone = std::function<void(bool ok, const QString& message)>;
    // Selects camera cameraNum (1-8) and calls done exactly once with how it went.
    using CameraSelector = std::function<void(int cameraNum, SelectionDone done)>;

    static constexpr int DefaultDiscoveryWindowMs = 3000;
    // discoveryWindowMs: how long /cam/discover listens for answers to its probe before it answers.
    CameraApi(CameraHub* hub, AppSettings* settings, QObject* parent = nullptr,
              int discoveryWindowMs = DefaultDiscoveryWindowMs);

    // The camera list belongs to the application; without these, a save is refused.
    void setCameraListOperations(CameraListSaver save, CameraListRebuilder rebuild);
    // Names of the attached USB cameras, for the camera settings; none without a lister.
    using UsbDeviceLister = std::function<QStringList()>;
    void setUsbDeviceLister(UsbDeviceLister list) { m_listUsbDevices = std::move(list); }
    // With a selector, /cam/connect answers once the camera's link is up or has failed; without
    // one it answers at once.
    void setCameraSelector(CameraSelector select);
    // Registers the camera routes, their parameter rules and these handlers with the front.
    void connectTo(HttpServerWrapper* web);

    // The query form leaves the JSON delimiters, and any "=", "&", "+" or "%" in a name, percent-encoded.
    static QString restoreDelimiters(QString camListJson);
    // The payload of /cam/getCurrentCamInfo.
    QJsonObject currentCamInfo() const;
    // Its whole answer, built again only after something it shows has changed: the pages ask for it
    // twice a second each.
    QByteArray currentCamInfoReply();

    static constexpr int PresetNameCount = 9;
    static constexpr int CameraSlotCount = 8;
    static constexpr int PresetSpeedCount = 24;
    static constexpr int MaxPresetNum = 127;
    static constexpr int MaxPanTiltSpeed = 24;
    static constexpr int MaxZoomFocusSpeed = 7;
    // The page offers recall speeds 1-24 as numbers; the camera takes the list index, as the
    // window's own selector gives it. Outside the list: its nearest end.
    static int presetSpeedIndex(int presetSpeed);

public slots:
    void onGetCameraSettings(HttpResponse* resp);
    void onSaveCameraSettings(HttpResponse* resp, const QString& camListJson);
    void onGetCurrentCamInfo(HttpResponse* resp);
    void onSetPreset(HttpResponse* resp, const QString& presetName, int presetNum, bool isUploadImage);
    void onRecallPreset(HttpResponse* resp, int presetNum, int presetSpeed);
    void onConnectCam(HttpResponse* resp, int camNum);
    void onControlCam(HttpResponse* resp, int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed,
                      int focusSpeed);
    void onStopControl(HttpResponse* resp, int controlMethod);
    void onFocusAuto(HttpResponse* resp, bool focusAuto);
    void onCheckImageDownloaded(HttpResponse* resp);
    // ONVIF cameras answering a WS-Discovery probe within its window; requests during a probe share it.
    void onDiscoverCameras(HttpResponse* resp);

private:
    // A move as the browser asked it; a live camera may refuse it.
    void control(int controlMethod, int panSpeed, int tiltSpeed, int zoomSpeed, int focusSpeed);

    CameraHub* m_hub;
    AppSettings* m_settings;
    CameraListSaver m_saveCameraList;
    CameraListRebuilder m_rebuildCameraList;
    UsbDeviceLister m_listUsbDevices;
    CameraSelector m_selectCamera;
    QByteArray m_camInfoReply;
    bool m_camInfoStale = true;
    OnvifDiscovery* m_discovery = nullptr;
    QList<QPointer<HttpResponse>> m_discoverWaiting;
    int m_discoveryWindowMs;
};
