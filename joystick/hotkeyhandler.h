#pragma once

#include <QObject>

class AppSettings;
class CameraHub;
class QKeyEvent;

// Keyboard control of the current camera, while "Use HotKey" is on: W/A/S/D move it from press to
// release, Q/E zoom, F1-F9 recall presets on release. Installed as an event filter on the window,
// so it sees only keys that reach the window itself: a focused input keeps the keys it uses.
class HotkeyHandler : public QObject
{
    Q_OBJECT

public:
    HotkeyHandler(AppSettings* settings, CameraHub* hub, QObject* parent = nullptr);

    // Both ignore automatic repeats, so a held key sends one start and one stop.
    void keyPressEvent(QKeyEvent* event);
    void keyReleaseEvent(QKeyEvent* event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool accepts(const QKeyEvent* event) const;

    AppSettings* m_settings;
    CameraHub* m_hub;
};
