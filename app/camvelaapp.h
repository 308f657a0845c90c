#pragma once

#include "camera/cameratimings.h"
#include "ui/webservicecontrol.h"

#include <QApplication>
#include <QJsonArray>
#include <QList>
#include <QString>

#include <memory>

class AppSettings;
class CameraApi;
class CameraHub;
class CameraRoster;
class CameraWrapper;
class HttpServerWrapper;
class MainWindow;
class ObsWrapper;
class OscServer;
class SwitcherApi;
class VMixWrapper;

// The application object: builds every long-lived component, wires them together and owns them.
// Components reach it through camvelaApp().
class CamvelaApp : public QApplication, public WebServiceControl
{
    Q_OBJECT

public:
    // argc is a reference: QApplication keeps it for the whole run. timings: the cameras' and the
    // control layer's delays (tests hand in short ones).
    CamvelaApp(int& argc, char** argv, const CameraTimings& timings = CameraTimings {});
    // Destroys the components in the reverse order of their dependencies: window, web, switchers,
    // control layer, cameras, settings. Nothing here waits for the network.
    ~CamvelaApp() override;

    AppSettings* getAppSettings() const { return m_settings.get(); }
    CameraRoster* cameraRoster() const { return m_roster.get(); }
    CameraHub* getCameraHub() const { return m_hub.get(); }
    MainWindow* getMainWindow() const { return m_mainWindow.get(); }
    HttpServerWrapper* getHttpServer() const { return m_web.get(); }
    ObsWrapper* getObsWrapper() const { return m_obs.get(); }
    VMixWrapper* getVMixWrapper() const { return m_vmix.get(); }
    OscServer* getOscServer() const { return m_osc.get(); }

    // The roster's operations, for the callers that reach them through the application.
    QList<CameraWrapper*> getCameraList() const;
    void loadAllCameras();
    void setCameraEventConnections();
    void rebuildCameraList();
    bool saveCameraList(const QJsonArray& array);

    // The common message for the operator: logged and shown in the main window's notice, never a
    // box; before the window exists it waits for it.
    static void showMessage(const QString& text);

    // Sets "VLC_PLUGIN_PATH" to the application folder + "/plugins", replacing any value.
    static void setVlcPluginPath();

    // Program and preview from both switchers, resolved against each camera's tally source, into
    // the control layer's tally; run on every switcher change and after the sources or cameras change.
    void updateTally();
    void showUi();

    bool startHttpServer() override;
    // Always true.
    bool stopHttpServer() override;
    // Turn OBS and vMix control on and off; always true.
    bool startObsWrapper() override;
    bool stopObsWrapper() override;
    bool startVMixWrapper() override;
    bool stopVMixWrapper() override;

private:
    // Once the credential store has answered: the switcher clients get their passwords, and those
    // the settings enable start.
    void startSwitchers();
    // Once, with the window: game controllers and hotkeys drive the control layer, and the
    // window's input settings open the dialog.
    void initJoystick();
    // Once, with the window: the OSC input, listening when the setting says so, and its dialog.
    void initOsc();
    // At aboutToQuit, while an event loop can still run: drives end with their stops and the
    // credential writes of this run finish.
    void settleBeforeQuit();

    // Declared in the order they depend on each other, so they are destroyed in reverse.
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CameraRoster> m_roster;
    std::unique_ptr<CameraHub> m_hub;
    std::unique_ptr<VMixWrapper> m_vmix;
    std::unique_ptr<ObsWrapper> m_obs;
    std::unique_ptr<SwitcherApi> m_switcherApi;
    std::unique_ptr<CameraApi> m_cameraApi;
    std::unique_ptr<HttpServerWrapper> m_web;
    std::unique_ptr<MainWindow> m_mainWindow;
    // Last: it acts on the control layer and reports through the window.
    std::unique_ptr<OscServer> m_osc;
};

// The running application object, or nullptr outside a CamvelaApp.
CamvelaApp* camvelaApp();
