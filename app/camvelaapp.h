#pragma once

#include "ui/webservicecontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <memory>

class AppSettings;
class CameraApi;
class CameraFactory;
class CameraHub;
class CameraWrapper;
class HttpServerWrapper;
class MainWindow;
class ObsWrapper;
class SwitcherApi;
class VMixWrapper;

// The application object: owns every long-lived component and wires them together.
// Components reach it through camvelaApp().
class CamvelaApp : public QApplication, public WebServiceControl
{
    Q_OBJECT

public:
    // argc is a reference: QApplication keeps it for the whole run.
    CamvelaApp(int& argc, char** argv);
    ~CamvelaApp() override;

    AppSettings* getAppSettings() const { return m_settings; }
    CameraHub* getCameraHub() const { return m_hub; }
    MainWindow* getMainWindow() const { return m_mainWindow; }
    HttpServerWrapper* getHttpServer() const { return m_web; }
    ObsWrapper* getObsWrapper() const { return m_obs; }
    VMixWrapper* getVMixWrapper() const { return m_vmix; }

    // The cameras in slot order; the objects are shared, the list is a copy.
    QList<CameraWrapper*> getCameraList() const { return m_cameraList; }
    // Rebuilds the list from the settings file, padded with placeholders to eight cameras.
    void loadAllCameras();
    // Hands every camera to deferred deletion and empties the list.
    void removeAllCameras();
    // Stores a list of eight cameras from the web API; false (and nothing stored) when it is malformed.
    bool saveCameraList(const QJsonArray& array);
    // Releases a temporary list and its cameras.
    static void emptyCameraList(QList<CameraWrapper*>* list);

    // The common modal message box.
    static void showMessage(const QString& text);

    // Sets "VLC_PLUGIN_PATH" to the application folder + "/plugins", replacing any value.
    static void setVlcPluginPath();

    // Connects the first eight cameras of the list to the control layer (and their errors to the
    // message box), and hands the control layer the new list; run after every rebuild.
    void setCameraEventConnections();
    // Connects cameras to a control layer as the application does: their events to it, their errors
    // to the message box unless that layer is reconnecting the camera.
    static void connectCameraEvents(const QList<CameraWrapper*>& cameras, CameraHub* hub);
    // After the camera list was stored anew: new cameras, wired, named on their buttons, and none
    // of them current.
    void rebuildCameraList();
    void showUi();

    bool startHttpServer() override;
    // Always true.
    bool stopHttpServer() override;
    // Connects the web front's API signals to their handlers.
    void setServerEventConnections();
    // Turn OBS and vMix control on and off; always true.
    bool startObsWrapper() override;
    bool stopObsWrapper() override;
    bool startVMixWrapper() override;
    bool stopVMixWrapper() override;

public slots:
    void onCameraError(const QString& str);

private:
    static void releaseCameras(QList<CameraWrapper*>* list);
    static void reportCameraError(CameraHub* hub, CameraWrapper* cam, const QString& str);
    // Once, with the window: game controllers and hotkeys drive the control layer, and the
    // window's input settings open the dialog.
    void initJoystick();

    QList<CameraWrapper*> m_cameraList;
    std::unique_ptr<CameraFactory> m_cameraFactory;
    AppSettings* m_settings = nullptr;
    CameraHub* m_hub = nullptr;
    MainWindow* m_mainWindow = nullptr;
    HttpServerWrapper* m_web = nullptr;
    CameraApi* m_cameraApi = nullptr;
    VMixWrapper* m_vmix = nullptr;
    ObsWrapper* m_obs = nullptr;
    SwitcherApi* m_switcherApi = nullptr;
};

// The running application object, or nullptr outside a CamvelaApp.
CamvelaApp* camvelaApp();
