#pragma once

#include <QObject>
#include <QPointer>

class AppSettings;
class CameraHub;
class QKeyEvent;
class QWidget;

// Keyboard control of the current camera, while "Use HotKey" is on: W/A/S/D move it from press to
// release, Q/E zoom, F1-F9 recall presets on release. It watches the application's key events
// and acts on those meant for the window, wherever the focus is in it except in a text field: the
// hotkey letters never reach a list, slider or button there, so no value changes by a hotkey.
// Automatic repeats send nothing. When the window loses the keyboard, the drives the keys (or
// the window's own pad) started are stopped, as their releases may never arrive.
class HotkeyHandler : public QObject
{
    Q_OBJECT

public:
    HotkeyHandler(AppSettings* settings, CameraHub* hub, QWidget* window, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static bool isHotkey(int key);
    static bool isTextField(const QWidget* widget);
    void press(const QKeyEvent* event);
    void release(const QKeyEvent* event);
    // A release inside a text field only ends what a hotkey itself started.
    void releaseInTextField(const QKeyEvent* event);

    AppSettings* m_settings;
    CameraHub* m_hub;
    QPointer<QWidget> m_window;
};
