#include "app/camvelaapp.h"

#include "app/appsettings.h"
#include "app/cameralistjson.h"
#include "base/logcategories.h"
#include "camera/camerawrapper.h"
#include "ui/mainwindow.h"

#include <QMessageBox>

CamvelaApp::CamvelaApp(int& argc, char** argv)
    : QApplication(argc, argv)
{
    // Before anything that loads the video library.
    setVlcPluginPath();
    m_settings = new AppSettings();
    qCInfo(lcApp) << "data folder" << AppSettings::dataFolder();
    loadAllCameras();
    m_mainWindow = new MainWindow();
    setCameraEventConnections();
    showUi();
}

CamvelaApp::~CamvelaApp()
{
    delete m_settings;
    m_settings = nullptr;
    delete m_mainWindow;
    m_mainWindow = nullptr;
    removeAllCameras();
    // Deferred deletions would otherwise never run: the event loop has ended.
    sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void CamvelaApp::loadAllCameras()
{
    removeAllCameras();
    m_settings->getCamerasList(&m_cameraList);
    while (m_cameraList.size() < CameraListJson::SlotCount)
        m_cameraList.append(AppSettings::createCamera(AppSettings::placeholderEntry(m_cameraList.size() + 1)));
}

void CamvelaApp::setCameraEventConnections()
{
    const int count = qMin(int(CameraListJson::SlotCount), m_cameraList.size());
    for (int i = 0; i < count; ++i) {
        CameraWrapper* camera = m_cameraList.at(i);
        connect(camera, &CameraWrapper::clientConnected, m_mainWindow, &MainWindow::onCameraConnected);
        connect(camera, &CameraWrapper::clientDisconnected, m_mainWindow, &MainWindow::onCameraDisconnected);
        connect(camera, &CameraWrapper::clientError, this, &CamvelaApp::onCameraError);
        connect(camera, &CameraWrapper::clientStatusUpdated, m_mainWindow, &MainWindow::onCameraStatusUpdated);
        connect(camera, &CameraWrapper::clientReadOneCycle, m_mainWindow, &MainWindow::onCameraReadOneCycle);
        connect(camera, &CameraWrapper::clientFinishDownload, m_mainWindow, &MainWindow::onCameraDownloadFinished);
        connect(camera, &CameraWrapper::clientFinishGetName, m_mainWindow, &MainWindow::onCameraNameGetFinished);
    }
}

void CamvelaApp::showUi() { m_mainWindow->show(); }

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
    m_settings->saveCameraEntries(entries);
    return true;
}

void CamvelaApp::setVlcPluginPath()
{
    const QString path = applicationDirPath() + QStringLiteral("/plugins");
    qputenv("VLC_PLUGIN_PATH", path.toUtf8());
}

void CamvelaApp::showMessage(const QString& text)
{
    QMessageBox box;
    box.setWindowTitle(QStringLiteral("Camvela App"));
    box.setText(text);
    box.exec();
}

void CamvelaApp::onCameraError(const QString& str) { showMessage(str); }

CamvelaApp* camvelaApp() { return qobject_cast<CamvelaApp*>(QCoreApplication::instance()); }
