#include "tests/ui/windowfixture.h"

#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "ui/mainwindow.h"

#include <QSettings>

WindowFixture::WindowFixture(const QList<CameraEntry>& entries)
    : m_settings(std::make_unique<AppSettings>())
{
    m_settings->settings()->clear();
    m_settings->setCameraCatalog(&m_factory);
    QList<CameraEntry> list = entries;
    while (list.size() < CameraListJson::SlotCount)
        list.append(AppSettings::placeholderEntry(list.size() + 1));
    m_settings->saveCameraEntries(list);
    m_settings->getCamerasList(&m_cameras);

    m_hub = std::make_unique<CameraHub>(m_settings.get());
    CamvelaApp::connectCameraEvents(m_cameras, m_hub.get());
    m_hub->setCameras(m_cameras);
    m_window = std::make_unique<MainWindow>(m_hub.get());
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
