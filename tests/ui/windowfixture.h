#pragma once

#include "base/cameraentry.h"

#include <QList>

#include <memory>

class AppSettings;
class CameraHub;
class CameraRoster;
class CameraWrapper;
class MainWindow;

// A window of its own for one test: an emptied settings store holding the given cameras (padded
// with placeholders to eight), a control layer with those cameras built and wired by the
// application's roster, and the window on top, shown in its compact view.
class WindowFixture
{
public:
    explicit WindowFixture(const QList<CameraEntry>& entries = {});
    ~WindowFixture();

    MainWindow* window() const { return m_window.get(); }
    CameraHub* hub() const { return m_hub.get(); }
    AppSettings* settings() const { return m_settings.get(); }
    CameraRoster* roster() const { return m_roster.get(); }
    CameraWrapper* camera(int number) const;

private:
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CameraHub> m_hub;
    std::unique_ptr<CameraRoster> m_roster;
    std::unique_ptr<MainWindow> m_window;
};
