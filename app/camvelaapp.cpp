#include "app/camvelaapp.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/commandgate.h"
#include "control/tallycontroller.h"
#include "joystick/hotkeyhandler.h"
#include "joystick/joystickdlg.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "osc/oscdialog.h"
#include "osc/oscdispatcher.h"
#include "osc/oscserver.h"
#include "osc/oscsettings.h"
#include "switcher/obswrapper.h"
#include "switcher/tallyresolver.h"
#include "switcher/vmixwrapper.h"
#include "ui/appmessage.h"
#include "ui/cameraerrorrouter.h"
#include "ui/darkstyle.h"
#include "ui/mainwindow.h"
#include "ui/statusbarpane.h"
#include "web/cameraapi.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QPointer>

#include <utility>

CamvelaApp::CamvelaApp(int& argc, char** argv, const CameraTimings& timings)
    : QApplication(argc, argv)
{
    // Before anything that loads the video library.
    setVlcPluginPath();
    // Before any window: every window, dialog, message box and tooltip takes the one dark style.
    DarkStyle::apply(*this);
    // Its credential reads start here and answer while the event loop runs.
    m_settings = std::make_unique<AppSettings>();
    qCInfo(lcApp) << "data folder" << AppSettings::dataFolder();
    m_hub = std::make_unique<CameraHub>(m_settings.get(), timings);
    m_roster = std::make_unique<CameraRoster>(m_settings.get(), m_hub.get(), timings);
    m_roster->load();
    connect(m_roster.get(), &CameraRoster::rebuilt, this, [this] {
        if (m_mainWindow)
            m_mainWindow->loadMultiCameraNames();
        updateTally();
    });

    // The passwords follow once the credential store has answered (startSwitchers).
    m_vmix = std::make_unique<VMixWrapper>(m_settings->getVMixIPAddr(), m_settings->getVMixPortNum(),
                                           m_settings->getVMixUserID(), QString());
    m_obs = std::make_unique<ObsWrapper>(m_settings->getOBSIPAddr(), m_settings->getOBSPortNum(), QString());
    connect(m_obs.get(), &ObsWrapper::tallyChanged, this, &CamvelaApp::updateTally);
    connect(m_vmix.get(), &VMixWrapper::tallyChanged, this, &CamvelaApp::updateTally);

    m_web = std::make_unique<HttpServerWrapper>(m_settings.get());
    m_cameraApi = std::make_unique<CameraApi>(m_hub.get(), m_settings.get());
    m_cameraApi->setCameraListOperations([this](const QJsonArray& array) { return saveCameraList(array); },
                                         [this] { rebuildCameraList(); });
    m_cameraApi->setUsbDeviceLister([this] { return m_roster->usbDeviceNames(); });
    m_switcherApi = std::make_unique<SwitcherApi>(m_obs.get(), m_vmix.get(), m_settings.get());
    m_cameraApi->connectTo(m_web.get());
    m_switcherApi->connectTo(m_web.get());
    // A port that can't be had is reported and the program runs on without the web server.
    if (m_settings->getStartUponLaunch())
        startHttpServer();

    m_mainWindow = std::make_unique<MainWindow>(m_hub.get());
    m_mainWindow->setWebServiceControl(m_settings.get(), this);
    m_mainWindow->setTallyControl(m_settings.get(), m_obs.get(), m_vmix.get(), [this] { updateTally(); });
    m_mainWindow->setWatchControl(m_settings.get());
    m_mainWindow->setUsbDeviceLister([this] { return m_roster->usbDeviceNames(); });
    connect(m_mainWindow.get(), &MainWindow::cameraListSaved, this, &CamvelaApp::rebuildCameraList);
    // A camera's failure reaches the window's error routing, which decides who is told.
    m_roster->setErrorHook([router = QPointer<CameraErrorRouter>(m_mainWindow->errorRouter())](
                               CameraWrapper* camera, const CameraError& error) {
        if (router)
            router->report(camera, error);
    });
    // A browser's selection never opens a box: its outcome goes into the reply.
    m_cameraApi->setCameraSelector([router = QPointer<CameraErrorRouter>(m_mainWindow->errorRouter())](
                                       int cameraNum, CameraApi::SelectionDone done) {
        if (router)
            router->selectCamera(cameraNum, CameraErrorRouter::Origin::Request, std::move(done));
        else
            done(false, QStringLiteral("The program is shutting down"));
    });
    // A stored web password that cannot be read keeps the server shut; the operator is told.
    connect(m_web.get(), &HttpServerWrapper::passwordStoreUnavailable, m_mainWindow.get(),
            [window = m_mainWindow.get()](const QString& message) { window->showNotice(message); });
    if (m_web->isPasswordStoreUnavailable())
        m_mainWindow->showNotice(HttpServerWrapper::passwordStoreUnavailableMessage());
    initJoystick();
    initOsc();
    connect(this, &QCoreApplication::aboutToQuit, this, &CamvelaApp::settleBeforeQuit);
    if (m_settings->credentialsSettled())
        startSwitchers();
    else
        connect(m_settings.get(), &AppSettings::credentialsReady, this, &CamvelaApp::startSwitchers);
    showUi();
    // A start-up camera (the demo's camera 1) is connected as if the operator had chosen it.
    const int startupCamera = m_settings->getStartupCamera();
    if (startupCamera >= 1 && startupCamera <= CameraListJson::SlotCount)
        m_mainWindow->errorRouter()->selectCamera(startupCamera, CameraErrorRouter::Origin::Background);
}

CamvelaApp::~CamvelaApp()
{
    m_osc.reset();
    m_mainWindow.reset();
    m_web.reset();
    m_cameraApi.reset();
    m_switcherApi.reset();
    m_obs.reset();
    m_vmix.reset();
    m_hub.reset();
    m_roster.reset();
    m_settings.reset();
    // Deferred deletions would otherwise never run: the event loop has ended.
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CamvelaApp::settleBeforeQuit()
{
    // No drive outlives the program: the cameras get their stops before their links close.
    m_hub->gate()->endAllMotion(QStringLiteral("the program is quitting"));
    // Passwords set just before exit must reach the store, and their INI leftovers go with them.
    m_settings->flushCredentialWrites();
}

void CamvelaApp::startSwitchers()
{
    m_vmix->changeVMixInfo(m_vmix->getVMixIp(), m_vmix->getVMixPortNum(), m_vmix->getVMixId(),
                           m_settings->getVMixPwd());
    m_obs->setObsPwd(m_settings->getOBSPwd());
    if (m_settings->getEnableVMixCtrl())
        startVMixWrapper();
    if (m_settings->getEnableOBSCtrl())
        startObsWrapper();
}

QList<CameraWrapper*> CamvelaApp::getCameraList() const { return m_roster->cameras(); }

void CamvelaApp::loadAllCameras() { m_roster->load(); }

void CamvelaApp::setCameraEventConnections() { m_roster->wire(); }

void CamvelaApp::rebuildCameraList() { m_roster->rebuild(); }

bool CamvelaApp::saveCameraList(const QJsonArray& array) { return m_roster->saveList(array); }

void CamvelaApp::updateTally()
{
    QStringList sources;
    for (CameraWrapper* camera : m_hub->cameras().mid(0, CameraListJson::SlotCount))
        sources << (camera ? m_settings->getTallySource(camera->getCameraId()) : QString());
    const ObsTallyView obs = m_obs->tallyView();
    const VMixTallyView vmix = m_vmix->tallyView();
    QVector<TallyController::State> states;
    for (TallyState state : TallyResolver::resolve(sources, obs, vmix)) {
        states << (state == TallyState::Program       ? TallyController::State::Program
                       : state == TallyState::Preview ? TallyController::State::Preview
                                                      : TallyController::State::None);
    }
    m_hub->tally()->update(states, obs.connected || vmix.connected);
}

void CamvelaApp::showUi()
{
    m_mainWindow->show();
    qCInfo(lcApp).noquote() << "window shown,"
                            << (m_mainWindow->statusPane()->isVisible() ? "status bar shown" : "status bar hidden");
}

bool CamvelaApp::startHttpServer()
{
    if (m_web->startHttpServer())
        return true;
    showMessage(HttpServerWrapper::startFailureMessage());
    return false;
}

bool CamvelaApp::stopHttpServer() { return m_web->stopHttpServer(); }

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
    auto* mapping = new JoystickWrapper(m_settings.get(), joysticks, m_mainWindow.get());
    mapping->connectActions(m_hub.get());
    new HotkeyHandler(m_settings.get(), m_hub.get(), m_mainWindow.get(), m_mainWindow.get());
    connect(m_mainWindow.get(), &MainWindow::joystickSettingsRequested, this, [this] {
        JoyStickDlg dialog(m_settings.get(), QJoysticks::getInstance());
        dialog.exec();
    });
}

void CamvelaApp::initOsc()
{
    m_osc = std::make_unique<OscServer>(m_hub.get());
    // A surface's choice fails like a controller's: in the status line and the log, never a notice.
    m_osc->dispatcher()->setCameraSelector(
        [router = QPointer<CameraErrorRouter>(m_mainWindow->errorRouter())](int cameraNum) {
            if (router)
                router->selectCamera(cameraNum, CameraErrorRouter::Origin::Background);
        });
    if (!m_osc->apply(OscSettings::load(m_settings.get())))
        m_mainWindow->showNotice(m_osc->errorString());
    connect(m_mainWindow.get(), &MainWindow::oscSettingsRequested, this, [this] {
        OscDialog dialog(m_settings.get(), m_osc.get(), m_mainWindow.get());
        dialog.exec();
    });
}

void CamvelaApp::setVlcPluginPath()
{
    const QString path = applicationDirPath() + QStringLiteral("/plugins");
    qputenv("VLC_PLUGIN_PATH", path.toUtf8());
}

void CamvelaApp::showMessage(const QString& text) { showAppMessage(text); }

CamvelaApp* camvelaApp() { return qobject_cast<CamvelaApp*>(QCoreApplication::instance()); }
