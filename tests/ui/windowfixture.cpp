/*
 * Builds settings, hub, roster and window in that order, since each later object is given raw
 * pointers to earlier ones. The camera entries are saved before the roster loads them.
 */
#include "tests/ui/windowfixture.h"

#include "base/appsettings.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "ui/cameraerrorrouter.h"
#include "ui/mainwindow.h"

#include <QPointer>
#include <QSettings>

WindowFixture::WindowFixture(const QList<CameraEntry>& entries)
    : m_settings(std::make_unique<AppSettings>())
{
    m_settings->settings()->clear();
    // Only the selected camera is connected in the window tests.
    m_settings->setWatchAllCameras(false);
    // Two given entries, for example, are followed by placeholders numbered from 3 up to
    // SlotCount.
    QList<CameraEntry> list = entries;
    while (list.size() < CameraListJson::SlotCount)
        list.append(AppSettings::placeholderEntry(list.size() + 1));
    m_settings->saveCameraEntries(list);

    m_hub = std::make_unique<CameraHub>(m_settings.get(), CameraTimings::fast());
    m_roster = std::make_unique<CameraRoster>(m_settings.get(), m_hub.get(), CameraTimings::fast());
    m_roster->load();
    m_window = std::make_unique<MainWindow>(m_hub.get());
    // The roster outlives the window, so the hook holds a guarded pointer that turns null with the
    // router.
    m_roster->setErrorHook([router = QPointer<CameraErrorRouter>(m_window->errorRouter())](CameraWrapper* camera,
                                                                                           const CameraError& error) {
        if (router)
            router->report(camera, error);
    });
    m_window->show();
}

WindowFixture::~WindowFixture()
{
    // The window goes first and the settings last, because the others point to them.
    m_window.reset();
    m_hub.reset();
    m_roster.reset();
    m_settings.reset();
}

// Numbers start at 1.
CameraWrapper* WindowFixture::camera(int number) const { return m_roster->cameras().at(number - 1); }
