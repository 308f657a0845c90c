#pragma once

#include <QList>
#include <QPointer>

#include <optional>

class CameraWrapper;

// Which camera is driving which axis, and which way in started it: the one place that knows what
// must be stopped when an intent ends (a release, a switch, the window losing the keyboard, a
// controller unplugged, the list rebuilt, the program quitting). A drive stays recorded until its
// stop has been handed out, so the stop always goes to the camera that got the drive.
class MotionRecord
{
public:
    enum class Axis {
        PanTilt,
        Zoom,
        Focus,
    };

    // The ways in. Desktop is the window's own pad; the others may be locked while a camera is live.
    enum class Origin {
        Desktop,
        Remote, // the browser remote and its API
        Hotkey,
        Controller,
        Osc,
    };

    struct Drive
    {
        QPointer<CameraWrapper> camera;
        Axis axis = Axis::PanTilt;
        Origin origin = Origin::Desktop;
    };

    // A drive went out; it replaces whatever that camera's axis had before.
    void driving(CameraWrapper* camera, Axis axis, Origin origin);

    // Removes and returns the drives that match: every axis when none is given, every way in when
    // none is given, every camera when none is given. Cameras deleted meanwhile are left out.
    QList<Drive> take(std::optional<Axis> axis = {}, std::optional<Origin> origin = {},
                      const CameraWrapper* camera = nullptr);

    bool isEmpty() const;

private:
    QList<Drive> m_drives;
};
