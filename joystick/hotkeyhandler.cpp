/*
 * Filters the application's events and turns a few keys into calls on the hub's command gate.
 * eventFilter() narrows step by step: loss of the window's activation, key events, the first
 * delivery of a key, the hotkey set with its setting, and text fields. What is left goes to
 * press(), which starts drives, or release(), which stops them or recalls a preset, and is
 * swallowed by returning true. Everything else returns false and travels on as usual.
 */
#include "joystick/hotkeyhandler.h"

#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

HotkeyHandler::HotkeyHandler(AppSettings* settings, CameraHub* hub, QWidget* window, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hub(hub)
    , m_window(window)
{
    // On the application object the filter sees events for all widgets; Qt drops it when this
    // object is destroyed.
    qApp->installEventFilter(this);
}

bool HotkeyHandler::isHotkey(int key)
{
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
    case Qt::Key_Q:
    case Qt::Key_E:
        return true;
    default:
        return key >= Qt::Key_F1 && key <= Qt::Key_F9;
    }
}

bool HotkeyHandler::isTextField(const QWidget* widget)
{
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget)
        || qobject_cast<const QTextEdit*>(widget) || qobject_cast<const QPlainTextEdit*>(widget);
}

bool HotkeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Checked ahead of the hotkey setting, so running drives end here even if hotkeys have been
    // switched off meanwhile.
    if (type == QEvent::WindowDeactivate && watched == m_window) {
        const QString why = QStringLiteral("the window lost the keyboard");
        m_hub->gate()->endMotionFrom(CameraHub::Origin::Hotkey, why);
        m_hub->gate()->endMotionFrom(CameraHub::Origin::Desktop, why);
        return false;
    }
    if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !m_window)
        return false;
    // A key goes to the focus widget (or the window without one) first, then up to its parents;
    // only that first delivery counts.
    QWidget* focus = QApplication::focusWidget();
    // With the focus in another window, such as a dialog, this is m_window, so a key delivered to
    // the dialog's widget does not match and is left alone.
    QWidget* first = focus && focus->window() == m_window ? focus : m_window.data();
    if (watched != first)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (!isHotkey(key->key()) || !m_settings->getHotKeyEnabled())
        return false;
    // The field keeps its letters. Releases still count, since the focus may have moved here while
    // a key was held.
    if (isTextField(first)) {
        if (type == QEvent::KeyRelease && !key->isAutoRepeat())
            releaseInTextField(key);
        return false;
    }
    // Repeats are swallowed but not acted on; taking them as real releases and presses would stop
    // and restart the drive while the key is held.
    if (!key->isAutoRepeat()) {
        if (type == QEvent::KeyPress)
            press(key);
        else
            release(key);
    }
    return true;
}

void HotkeyHandler::press(const QKeyEvent* event)
{
    // Unlike the window's direction pad, the keys pass both speeds whatever the direction.
    const int pan = m_hub->settingsModel()->panSpeed();
    const int tilt = m_hub->settingsModel()->tiltSpeed();
    switch (event->key()) {
    // The first two numbers give only the direction, right and up positive; the speeds follow.
    case Qt::Key_W:
        m_hub->gate()->moveAt(CameraHub::Origin::Hotkey, 0, 1, pan, tilt);
        break;
    case Qt::Key_S:
        m_hub->gate()->moveAt(CameraHub::Origin::Hotkey, 0, -1, pan, tilt);
        break;
    case Qt::Key_A:
        m_hub->gate()->moveAt(CameraHub::Origin::Hotkey, -1, 0, pan, tilt);
        break;
    case Qt::Key_D:
        m_hub->gate()->moveAt(CameraHub::Origin::Hotkey, 1, 0, pan, tilt);
        break;
    case Qt::Key_Q:
        m_hub->gate()->zoomIn(CameraHub::Origin::Hotkey, m_hub->settingsModel()->zoomSpeed());
        break;
    case Qt::Key_E:
        m_hub->gate()->zoomOut(CameraHub::Origin::Hotkey, m_hub->settingsModel()->zoomSpeed());
        break;
    default:
        break;
    }
}

void HotkeyHandler::release(const QKeyEvent* event)
{
    const int key = event->key();
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
        m_hub->gate()->stopMoving();
        break;
    case Qt::Key_Q:
    case Qt::Key_E:
        m_hub->gate()->stopZooming();
        break;
    // Presets count from 1: F1 gives 0 + 1 = 1, F9 gives 8 + 1 = 9.
    default:
        // The camera's recall, then the restore chain from its first step.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F9)
            m_hub->gate()->recallPreset(CameraHub::Origin::Hotkey, key - Qt::Key_F1 + 1);
        break;
    }
}

void HotkeyHandler::releaseInTextField(const QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
        // Ordinary typing of these letters lands here too, so a plain stopMoving() would halt a
        // camera that something else is driving.
        m_hub->gate()->endMotionFrom(CameraHub::Origin::Hotkey, MotionRecord::Axis::PanTilt);
        break;
    case Qt::Key_Q:
    case Qt::Key_E:
        m_hub->gate()->endMotionFrom(CameraHub::Origin::Hotkey, MotionRecord::Axis::Zoom);
        break;
    default:
        break;
    }
}
