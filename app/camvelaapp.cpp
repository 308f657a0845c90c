#include "app/camvelaapp.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "joystick/hotkeyhandler.h"
#include "joystick/joystickdlg.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "ui/appmessage.h"
#include "ui/mainwindow.h"
#include "web/cameraapi.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QPointer>
#include <QTimer>

CamvelaApp::CamvelaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before anything that loads the video library.
    setVlcPluginPath();
    m_cameraFactory = std::make_unique<CameraFactory>();
    m_settings = new AppSettings();
    m_settings->setCameraCatalog(m_cameraFactory.get());
    qCInfo(lcApp) << "data folder" << AppSettings::dataFolder();
    loadAllCameras();
    m_hub = new CameraHub(m_settings);
    m_hub->setCameras(m_cameraList);
    m_web = new HttpServerWrapper(m_settings);
    m_cameraApi = new CameraApi(m_hub, m_settings);
    m_cameraApi->setCameraListOperations([this](const QJsonArray& array) { return saveCameraList(array); },
                                         [this] { rebuildCameraList(); });
    // The passwords come from the credential store and go nowhere but to the clients.
    m_vmix = new VMixWrapper(m_settings->getVMixIPAddr(), m_settings->getVMixPortNum(), m_settings->getVMixUserID(),
                             m_settings->getVMixPwd());
    m_obs = new ObsWrapper(m_settings->getOBSIPAddr(), m_settings->getOBSPortNum(), m_settings->getOBSPwd());
    m_switcherApi = new SwitcherApi(m_obs, m_vmix, m_settings);
    setServerEventConnections();
    // A port that can't be had is reported and the program runs on without the web server.
    if (m_settings->getStartUponLaunch())
        startHttpServer();
    if (m_settings->getEnableVMixCtrl())
        startVMixWrapper();
    if (m_settings->getEnableOBSCtrl())
        startObsWrapper();
    m_mainWindow = new MainWindow(m_hub);
    m_mainWindow->setWebServiceControl(m_settings, this);
    connect(m_mainWindow, &MainWindow::cameraListSaved, this, &CamvelaApp::rebuildCameraList);
    initJoystick();
    setCameraEventConnections();
    showUi();
}

CamvelaApp::~CamvelaApp()
{
    delete m_web;
    m_web = nullptr;
    delete m_cameraApi;
    m_cameraApi = nullptr;
    delete m_switcherApi;
    m_switcherApi = nullptr;
    delete m_vmix;
    m_vmix = nullptr;
    delete m_obs;
    m_obs = nullptr;
    delete m_settings;
    m_settings = nullptr;
    delete m_mainWindow;
    m_mainWindow = nullptr;
    delete m_hub;
    m_hub = nullptr;
    removeAllCameras();
    // Deferred deletions would otherwise never run: the event loop has ended.
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CamvelaApp::loadAllCameras()
{
    removeAllCameras();
    m_settings->getCamerasList(&m_cameraList);
    while (m_cameraList.size() < CameraListJson::SlotCount)
        m_cameraList.append(m_settings->createCamera(AppSettings::placeholderEntry(m_cameraList.size() + 1)));
}

void CamvelaApp::setCameraEventConnections()
{
    const int count = qMin(int(CameraListJson::SlotCount), m_cameraList.size());
    connectCameraEvents(m_cameraList.mid(0, count), m_hub);
    m_hub->setCameras(m_cameraList);
}

void CamvelaApp::connectCameraEvents(const QList<CameraWrapper*>& cameras, CameraHub* hub)
{
    for (CameraWrapper* camera : cameras) {
        connect(camera, &CameraWrapper::clientConnected, hub, &CameraHub::onCameraConnected);
        connect(camera, &CameraWrapper::clientDisconnected, hub, &CameraHub::onCameraDisconnected);
        connect(camera, &CameraWrapper::clientError, hub, &CameraHub::onCameraError);
        connect(camera, &CameraWrapper::clientError, hub,
                [hub, camera](const QString& str) { reportCameraError(hub, camera, str); });
        connect(camera, &CameraWrapper::clientStatusUpdated, hub, &CameraHub::onCameraStatusUpdated);
        connect(camera, &CameraWrapper::clientReadOneCycle, hub, &CameraHub::onCameraReadOneCycle);
        connect(camera, &CameraWrapper::clientFinishDownload, hub, &CameraHub::onCameraDownloadFinished);
        connect(camera, &CameraWrapper::clientFinishGetName, hub, &CameraHub::onCameraNameGetFinished);
    }
}

void CamvelaApp::rebuildCameraList()
{
    loadAllCameras();
    // The control layer lets go of its current camera, which is no longer in the list.
    setCameraEventConnections();
    if (m_mainWindow)
        m_mainWindow->loadMultiCameraNames();
}

void CamvelaApp::showUi() { m_mainWindow->show(); }

bool CamvelaApp::startHttpServer()
{
    if (m_web->startHttpServer())
        return true;
    showMessage(HttpServerWrapper::startFailureMessage());
    return false;
}

bool CamvelaApp::stopHttpServer() { return m_web->stopHttpServer(); }

void CamvelaApp::setServerEventConnections()
{
    m_cameraApi->connectTo(m_web);
    m_switcherApi->connectTo(m_web);
}

bool CamvelaApp::startObsWrapper()
{
    m_obs->connectOBS();
    m_obs->startOBSTimer();
    return true;
}

bool CamvelaApp::stopObsWrapper()
{
    m_obs->disconnectOBS();
    m_obs->stopOBSTimer();
    return true;
}

bool CamvelaApp::startVMixWrapper()
{
    m_vmix->startVMixTimer();
    return true;
}

bool CamvelaApp::stopVMixWrapper()
{
    m_vmix->stopVMixTimer();
    return true;
}

void CamvelaApp::initJoystick()
{
    // SDL comes up here; when it cannot, the joystick layer logs why and the program goes on
    // without controllers (the hotkeys still work).
    QJoysticks* joysticks = QJoysticks::getInstance();
    // Both live as long as the window they act for.
    auto* mapping = new JoystickWrapper(m_settings, joysticks, m_mainWindow);
    mapping->connectActions(m_hub);
    m_mainWindow->installEventFilter(new HotkeyHandler(m_settings, m_hub, m_mainWindow));
    connect(m_mainWindow, &MainWindow::joystickSettingsRequested, this, [this] {
        JoyStickDlg dialog(m_settings, QJoysticks::getInstance());
        dialog.exec();
    });
}

void CamvelaApp::removeAllCameras() { releaseCameras(&m_cameraList); }

void CamvelaApp::releaseCameras(QList<CameraWrapper*>* list)
{
    // Signals in flight may still name these cameras, so they go when control returns to the loop.
    while (!list->isEmpty())
        list->takeFirst()->deleteLater();
}

void CamvelaApp::emptyCameraList(QList<CameraWrapper*>* list)
{
    if (!list)
        return;
    releaseCameras(list);
    delete list;
}

bool CamvelaApp::saveCameraList(const QJsonArray& array)
{
    QList<CameraEntry> entries;
    if (!CameraListJson::parseSaveArray(array, &entries)) {
        qCWarning(lcApp) << "camera list refused: it must hold eight objects with camId, isUsb and name";
        return false;
    }
    // The page knows no ports: a camera left in its slot keeps the ports it was stored with.
    const QList<CameraEntry> stored = m_settings->getCameraEntries();
    for (int i = 0; i < entries.size() && i < stored.size(); ++i) {
        if (entries[i].type == stored[i].type && entries[i].cameraId == stored[i].cameraId) {
            entries[i].viscaPort = stored[i].viscaPort;
            entries[i].httpPort = stored[i].httpPort;
            entries[i].rtspPort = stored[i].rtspPort;
        }
    }
    m_settings->saveCameraEntries(entries);
    return true;
}

void CamvelaApp::setVlcPluginPath()
{
    const QString path = applicationDirPath() + QStringLiteral("/plugins");
    qputenv("VLC_PLUGIN_PATH", path.toUtf8());
}

void CamvelaApp::showMessage(const QString& text) { showAppMessage(text); }

void CamvelaApp::onCameraError(const QString& str)
{
    reportCameraError(m_hub, qobject_cast<CameraWrapper*>(sender()), str);
}

void CamvelaApp::reportCameraError(CameraHub* hub, CameraWrapper* cam, const QString& str)
{
    // A dropped link reports its error just before its disconnection; once the control layer has
    // taken that camera into reconnection, the status bar says it and no box interrupts the show.
    QPointer<CameraHub> control = hub;
    QPointer<CameraWrapper> camera = cam;
    QTimer::singleShot(0, qApp, [control, camera, str] {
        if (control && camera && !control->shouldReportError(camera)) {
            qCInfo(lcApp) << "camera error while reconnecting:" << str;
            return;
        }
        showMessage(str);
    });
}

CamvelaApp* camvelaApp() { return qobject_cast<CamvelaApp*>(QCoreApplication::instance()); }
