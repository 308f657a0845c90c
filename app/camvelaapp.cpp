#include "app/camvelaapp.h"

#include "base/appsettings.h"
#include "base/logcategories.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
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
#include <QTimer>

#include <utility>

CamvelaApp::CamvelaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before anything that loads the video library.
    setVlcPluginPath();
    // Before any window: every window, dialog, message box and tooltip takes the one dark style.
    DarkStyle::apply(*this);
    m_cameraFactory = std::make_unique<CameraFactory>();
    m_settings = new AppSettings();
    m_settings->setCameraCatalog(m_cameraFactory.get());
    qCInfo(lcApp) << "data folder" << AppSettings::dataFolder();
    loadAllCameras();
    m_hub = new CameraHub(m_settings, CameraTimings {});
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
    connect(m_obs, &ObsWrapper::tallyChanged, this, &CamvelaApp::updateTally);
    connect(m_vmix, &VMixWrapper::tallyChanged, this, &CamvelaApp::updateTally);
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
    m_mainWindow->setTallyControl(m_settings, m_obs, m_vmix, [this] { updateTally(); });
    m_mainWindow->setWatchControl(m_settings);
    connect(m_mainWindow, &MainWindow::cameraListSaved, this, &CamvelaApp::rebuildCameraList);
    // A browser's selection never opens a box: its outcome goes into the reply.
    m_cameraApi->setCameraSelector([router = QPointer<CameraErrorRouter>(m_mainWindow->errorRouter())](
                                       int cameraNum, CameraApi::SelectionDone done) {
        if (router)
            router->selectCamera(cameraNum, CameraErrorRouter::Origin::Request, std::move(done));
        else
            done(false, QStringLiteral("The program is shutting down"));
    });
    // A stored web password that cannot be read keeps the server shut; the operator is told.
    connect(m_web, &HttpServerWrapper::passwordStoreUnavailable, m_mainWindow,
            [window = m_mainWindow](const QString& message) { window->showNotice(message); });
    if (m_web->isPasswordStoreUnavailable())
        m_mainWindow->showNotice(HttpServerWrapper::passwordStoreUnavailableMessage());
    initJoystick();
    initOsc();
    // No drive outlives the program: the cameras get their stops before their links close.
    connect(this, &QCoreApplication::aboutToQuit, m_hub,
            [hub = m_hub] { hub->endAllMotion(QStringLiteral("the program is quitting")); });
    setCameraEventConnections();
    showUi();
    // A start-up camera (the demo's camera 1) is connected as if the operator had chosen it.
    const int startupCamera = m_settings->getStartupCamera();
    if (startupCamera >= 1 && startupCamera <= CameraListJson::SlotCount)
        m_mainWindow->errorRouter()->selectCamera(startupCamera, CameraErrorRouter::Origin::Background);
}

CamvelaApp::~CamvelaApp()
{
    delete m_osc;
    m_osc = nullptr;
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
    for (const QPointer<CameraWrapper>& camera : qAsConst(m_retiring))
        delete camera.data();
    m_retiring.clear();
    // Deferred deletions would otherwise never run: the event loop has ended.
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QList<CameraEntry> CamvelaApp::storedEntries() const
{
    QList<CameraEntry> entries = m_settings->getCameraEntries();
    while (entries.size() < CameraListJson::SlotCount)
        entries.append(AppSettings::placeholderEntry(entries.size() + 1));
    return entries;
}

namespace {

// Same camera, reached the same way: a rename alone keeps the camera object and its link.
bool sameLink(const CameraEntry& a, const CameraEntry& b)
{
    return a.type == b.type && a.cameraId == b.cameraId && a.deviceName == b.deviceName && a.viscaPort == b.viscaPort
        && a.httpPort == b.httpPort && a.rtspPort == b.rtspPort && a.viscaTransport == b.viscaTransport
        && a.viscaLocalPort == b.viscaLocalPort;
}

CameraWrapper* createOrPlaceholder(const AppSettings* settings, const CameraEntry& entry, int slot)
{
    if (CameraWrapper* camera = settings->createCamera(entry))
        return camera;
    return settings->createCamera(AppSettings::placeholderEntry(slot));
}

} // namespace

void CamvelaApp::loadAllCameras()
{
    removeAllCameras();
    m_cameraEntries = storedEntries();
    for (int i = 0; i < m_cameraEntries.size(); ++i)
        m_cameraList.append(createOrPlaceholder(m_settings, m_cameraEntries.at(i), i + 1));
}

void CamvelaApp::setCameraEventConnections()
{
    const int count = qMin(int(CameraListJson::SlotCount), m_cameraList.size());
    connectCameraEvents(m_cameraList.mid(0, count), m_hub, m_mainWindow ? m_mainWindow->errorRouter() : nullptr);
    m_hub->setCameras(m_cameraList);
}

void CamvelaApp::connectCameraEvents(const QList<CameraWrapper*>& cameras, CameraHub* hub, CameraErrorRouter* errors)
{
    for (CameraWrapper* camera : cameras) {
        connect(camera, &CameraWrapper::clientConnected, hub, &CameraHub::onCameraConnected);
        connect(camera, &CameraWrapper::clientDisconnected, hub, &CameraHub::onCameraDisconnected);
        connect(camera, &CameraWrapper::clientError, hub, &CameraHub::onCameraError);
        connect(camera, &CameraWrapper::clientStatusUpdated, hub, &CameraHub::onCameraStatusUpdated);
        connect(camera, &CameraWrapper::clientReadOneCycle, hub, &CameraHub::onCameraReadOneCycle);
        connect(camera, &CameraWrapper::clientFinishDownload, hub, &CameraHub::onCameraDownloadFinished);
        connect(camera, &CameraWrapper::clientFinishGetName, hub, &CameraHub::onCameraNameGetFinished);
    }
    connectCameraErrors(cameras, errors);
}

void CamvelaApp::connectCameraErrors(const QList<CameraWrapper*>& cameras, CameraErrorRouter* errors)
{
    if (!errors)
        return;
    for (CameraWrapper* camera : cameras) {
        connect(camera, &CameraWrapper::clientFailed, errors,
                [errors, camera](const CameraError& error) { errors->report(camera, error); });
    }
}

void CamvelaApp::rebuildCameraList()
{
    const QList<CameraEntry> entries = storedEntries();
    QList<CameraWrapper*> next;
    QList<CameraWrapper*> added;
    QList<std::pair<CameraWrapper*, bool>> retired;
    bool changed = entries.size() != m_cameraList.size();
    for (int i = 0; i < entries.size(); ++i) {
        CameraWrapper* old = m_cameraList.value(i);
        if (old && i < m_cameraEntries.size() && sameLink(m_cameraEntries.at(i), entries.at(i))) {
            if (old->getCameraName() != entries.at(i).cameraName) {
                old->setCameraName(entries.at(i).cameraName);
                changed = true;
            }
            next.append(old);
            continue;
        }
        changed = true;
        CameraWrapper* camera = createOrPlaceholder(m_settings, entries.at(i), i + 1);
        next.append(camera);
        // Only the eight slots are wired, as at start-up.
        if (i < CameraListJson::SlotCount)
            added.append(camera);
        if (old)
            retired.append({old,
                            m_hub->cameraState(i + 1) == CameraHub::CameraState::Connected
                                || m_hub->cameraState(i + 1) == CameraHub::CameraState::NotResponding});
    }
    for (int i = entries.size(); i < m_cameraList.size(); ++i)
        retired.append({m_cameraList.at(i), false});
    if (!changed) {
        qCInfo(lcApp) << "camera list unchanged: nothing rebuilt";
        return;
    }
    m_cameraList = next;
    m_cameraEntries = entries;
    // Kept cameras are wired already; the current one stays current and connected.
    connectCameraEvents(added, m_hub, m_mainWindow ? m_mainWindow->errorRouter() : nullptr);
    m_hub->setCameras(m_cameraList);
    for (const auto& [camera, live] : retired)
        retireCamera(camera, live);
    if (m_mainWindow)
        m_mainWindow->loadMultiCameraNames();
    updateTally();
}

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

void CamvelaApp::retireCamera(CameraWrapper* camera, bool live)
{
    // Its reports no longer concern the control layer or the window.
    QObject::disconnect(camera, nullptr, m_hub, nullptr);
    if (m_mainWindow)
        QObject::disconnect(camera, nullptr, m_mainWindow->errorRouter(), nullptr);
    if (!live) {
        camera->disconnectCamera();
        camera->deleteLater();
        return;
    }
    qCInfo(lcApp) << "camera" << camera->getCameraId() << "left the list: stopping it before closing its link";
    camera->stopMoving(m_hub->panSpeed(), m_hub->tiltSpeed());
    camera->stopZooming();
    camera->stopFocusing();
    m_retiring.append(camera);
    QTimer::singleShot(m_hub->timings().replyTimeoutMs, camera, [this, camera] {
        m_retiring.removeAll(camera);
        camera->disconnectCamera();
        camera->deleteLater();
    });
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
    new HotkeyHandler(m_settings, m_hub, m_mainWindow, m_mainWindow);
    connect(m_mainWindow, &MainWindow::joystickSettingsRequested, this, [this] {
        JoyStickDlg dialog(m_settings, QJoysticks::getInstance());
        dialog.exec();
    });
}

void CamvelaApp::initOsc()
{
    m_osc = new OscServer(m_hub);
    // A surface's choice fails like a controller's: in the status line and the log, never a notice.
    m_osc->dispatcher()->setCameraSelector(
        [router = QPointer<CameraErrorRouter>(m_mainWindow->errorRouter())](int cameraNum) {
            if (router)
                router->selectCamera(cameraNum, CameraErrorRouter::Origin::Background);
        });
    if (!m_osc->apply(OscSettings::load(m_settings)))
        m_mainWindow->showNotice(m_osc->errorString());
    connect(m_mainWindow, &MainWindow::oscSettingsRequested, this, [this] {
        OscDialog dialog(m_settings, m_osc, m_mainWindow);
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
    // The page knows no ports: a camera left in its slot on the same transport keeps the ports it
    // was stored with.
    const QList<CameraEntry> stored = m_settings->getCameraEntries();
    for (int i = 0; i < entries.size() && i < stored.size(); ++i) {
        if (entries[i].type == stored[i].type && entries[i].cameraId == stored[i].cameraId
            && entries[i].viscaTransport == stored[i].viscaTransport) {
            entries[i].viscaPort = stored[i].viscaPort;
            entries[i].httpPort = stored[i].httpPort;
            entries[i].rtspPort = stored[i].rtspPort;
            entries[i].viscaLocalPort = stored[i].viscaLocalPort;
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

CamvelaApp* camvelaApp() { return qobject_cast<CamvelaApp*>(QCoreApplication::instance()); }
