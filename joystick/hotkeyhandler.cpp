#include "joystick/hotkeyhandler.h"

#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/presetcontroller.h"

#include <QKeyEvent>

HotkeyHandler::HotkeyHandler(AppSettings* settings, CameraHub* hub, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_hub(hub)
{ }

bool HotkeyHandler::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        keyPressEvent(static_cast<QKeyEvent*>(event));
    else if (event->type() == QEvent::KeyRelease)
        keyReleaseEvent(static_cast<QKeyEvent*>(event));
    return QObject::eventFilter(watched, event);
}

bool HotkeyHandler::accepts(const QKeyEvent* event) const
{
    return !event->isAutoRepeat() && m_settings->getHotKeyEnabled();
}

void HotkeyHandler::keyPressEvent(QKeyEvent* event)
{
    if (!accepts(event))
        return;
    // Not the desktop's own pad: a live camera may lock these moves.
    CameraHub::OriginScope origin(m_hub, CameraHub::Origin::Remote);
    // Unlike the window's direction pad, the keys pass both speeds whatever the direction.
    const int pan = m_hub->panSpeed();
    const int tilt = m_hub->tiltSpeed();
    switch (event->key()) {
    case Qt::Key_W:
        m_hub->moveAt(0, 1, pan, tilt);
        break;
    case Qt::Key_S:
        m_hub->moveAt(0, -1, pan, tilt);
        break;
    case Qt::Key_A:
        m_hub->moveAt(-1, 0, pan, tilt);
        break;
    case Qt::Key_D:
        m_hub->moveAt(1, 0, pan, tilt);
        break;
    case Qt::Key_Q:
        m_hub->zoomIn(m_hub->zoomSpeed());
        break;
    case Qt::Key_E:
        m_hub->zoomOut(m_hub->zoomSpeed());
        break;
    default:
        break;
    }
}

void HotkeyHandler::keyReleaseEvent(QKeyEvent* event)
{
    if (!accepts(event))
        return;
    // Not the desktop's own pad: a live camera may lock these moves.
    CameraHub::OriginScope origin(m_hub, CameraHub::Origin::Remote);
    const int key = event->key();
    switch (key) {
    case Qt::Key_W:
    case Qt::Key_A:
    case Qt::Key_S:
    case Qt::Key_D:
        m_hub->stopMoving();
        break;
    case Qt::Key_Q:
    case Qt::Key_E:
        m_hub->stopZooming();
        break;
    default:
        // The camera's recall, then the restore chain from its first step.
        if (key >= Qt::Key_F1 && key <= Qt::Key_F9)
            m_hub->presets()->recallPreset(key - Qt::Key_F1 + 1);
        break;
    }
}
