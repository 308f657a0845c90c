#include "tests/ui/windowfixture.h"

#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "camera/ipcamera.h"
#include "control/camerahub.h"
#include "ui/mainwindow.h"

#include <QSettings>

WindowFixture::WindowFixture(const QList<CameraEntry>& entries)
    : m_settings(std::make_unique<AppSettings>())
{
    m_settings->settings()->clear();
    // Only the selected camera is connected in the window tests.
    m_settings->setWatchAllCameras(false);
    m_settings->setCameraCatalog(&m_factory);
    QList<CameraEntry> list = entries;
    while (list.size() < CameraListJson::SlotCount)
        list.append(AppSettings::placeholderEntry(list.size() + 1));
    m_settings->saveCameraEntries(list);
    m_settings->getCamerasList(&m_cameras);

    m_hub = std::make_unique<CameraHub>(m_settings.get(), CameraTimings::fast());
    for (CameraWrapper* camera : qAsConst(m_cameras))
        if (auto* ip = qobject_cast<IPCamera*>(camera))
            ip->setTimings(CameraTimings::fast());
    m_hub->setCameras(m_cameras);
    m_window = std::make_unique<MainWindow>(m_hub.get());
    CamvelaApp::connectCameraEvents(m_cameras, m_hub.get(), m_window->errorRouter());
    m_window->show();
}

WindowFixture::~WindowFixture()
{
    m_window.reset();
    m_hub.reset();
    qDeleteAll(m_cameras);
    m_cameras.clear();
    m_settings.reset();
}
