#pragma once

#include "base/cameraentry.h"
#include "ui/webservicecontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

class AppSettings;
class CameraApi;
class CameraErrorRouter;
class CameraFactory;
class CameraHub;
class CameraWrapper;
class HttpServerWrapper;
class MainWindow;
class ObsWrapper;
class OscServer;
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
    OscServer* getOscServer() const { return m_osc; }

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

    // The common message for the operator: logged and shown in the main window's notice, never a
    // box; before the window exists it waits for it.
    static void showMessage(const QString& text);

    // Sets "VLC_PLUGIN_PATH" to the application folder + "/plugins", replacing any value.
    static void setVlcPluginPath();

    // Program and preview from both switchers, resolved against each camera's tally source, into
    // the control layer's tally; run on every switcher change and after the sources or cameras change.
    void updateTally();

    // Connects the first eight cameras of the list to the control layer and the window's error
    // routing, and hands the control layer the list; run after every rebuild.
    void setCameraEventConnections();
    // Connects cameras to a control layer as the application does: their events to it, their
    // failures to the error routing (the window's status line, or whoever asked for the camera).
    static void connectCameraEvents(const QList<CameraWrapper*>& cameras, CameraHub* hub,
                                    CameraErrorRouter* errors = nullptr);
    // Only the failures, to the error routing (the window's, built after the control layer).
    static void connectCameraErrors(const QList<CameraWrapper*>& cameras, CameraErrorRouter* errors);
    // After the camera list was stored anew: a slot whose kind, address and ports are unchanged keeps
    // its camera (and its link, when it is the current one); a replaced or removed camera is sent its
    // stops before its link closes. Nothing happens when nothing changed.
    void rebuildCameraList();
    // Hands a camera that left the list its stops when its link is up, then closes the link and
    // deletes it once the stops had time to go out (the hub's reply time-out).
    void retireCamera(CameraWrapper* camera, bool live);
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

private:
    static void releaseCameras(QList<CameraWrapper*>* list);
    // The list as stored, padded with placeholders to eight entries.
    QList<CameraEntry> storedEntries() const;
    // Once, with the window: game controllers and hotkeys drive the control layer, and the
    // window's input settings open the dialog.
    void initJoystick();
    // Once, with the window: the OSC input, listening when the setting says so, and its dialog.
    void initOsc();

    QList<CameraWrapper*> m_cameraList;
    // What each camera of the list was built from, to tell which slots a new list changed.
    QList<CameraEntry> m_cameraEntries;
    // Cameras out of the list whose stops are still going out.
    QList<QPointer<CameraWrapper>> m_retiring;
    std::unique_ptr<CameraFactory> m_cameraFactory;
    AppSettings* m_settings = nullptr;
    CameraHub* m_hub = nullptr;
    MainWindow* m_mainWindow = nullptr;
    HttpServerWrapper* m_web = nullptr;
    CameraApi* m_cameraApi = nullptr;
    VMixWrapper* m_vmix = nullptr;
    ObsWrapper* m_obs = nullptr;
    SwitcherApi* m_switcherApi = nullptr;
    OscServer* m_osc = nullptr;
};

// The running application object, or nullptr outside a CamvelaApp.
CamvelaApp* camvelaApp();
