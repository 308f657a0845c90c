#pragma once

#include "base/cameraentry.h"
#include "camera/camerafactory.h"

#include <QList>

#include <memory>

class AppSettings;
class CameraHub;
class CameraWrapper;
class MainWindow;

// A window of its own for one test: an emptied settings store holding the given cameras (padded
// with placeholders to eight), a control layer with those cameras wired as the application wires
// them, and the window on top, shown in its compact view.
class WindowFixture
{
public:
    explicit WindowFixture(const QList<CameraEntry>& entries = {});
    ~WindowFixture();

    MainWindow* window() const { return m_window.get(); }
    CameraHub* hub() const { return m_hub.get(); }
    AppSettings* settings() const { return m_settings.get(); }
    CameraWrapper* camera(int number) const { return m_cameras.at(number - 1); }

private:
    CameraFactory m_factory;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<CameraHub> m_hub;
    QList<CameraWrapper*> m_cameras;
    std::unique_ptr<MainWindow> m_window;
};
