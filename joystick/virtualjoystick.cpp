#include "joystick/virtualjoystick.h"

#include <QCoreApplication>
#include <QKeyEvent>

#include <cmath>

VirtualJoystick::VirtualJoystick(QObject* parent)
    : QObject(parent)
{
    m_joystick.name = tr("Virtual Joystick");
    m_joystick.povs = QVector<int>(1, -1);
    m_joystick.axes = QVector<double>(6, 0.0);
    m_joystick.buttons = QVector<bool>(10, false);

    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(this);
}

void VirtualJoystick::setJoystickID(int id) { m_joystick.id = id; }

void VirtualJoystick::setAxisRange(double range) { m_axisRange = qMin(std::abs(range), 1.0); }

void VirtualJoystick::setJoystickEnabled(bool enabled)
{
    m_enabled = enabled;
    // Keys let go of while off were never seen: start again from a centred hat.
    m_hatAngle = -1;
    emit enabledChanged();
}

bool VirtualJoystick::eventFilter(QObject* watched, QEvent* event)
{
    // A keystroke reaches the window first and is then passed on to widgets, each time through
    // the application's filters; taking it at the window counts it once.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease) && watched->isWindowType())
        processKeyEvent(static_cast<QKeyEvent*>(event), type == QEvent::KeyPress);
    return false;
}

void VirtualJoystick::processKeyEvent(QKeyEvent* event, bool pressed)
{
    // A held key repeats as release/press pairs; the stick, hat or button stays where it is.
    if (!m_enabled || event->isAutoRepeat())
        return;
    readPOVs(event->key(), pressed);
    readAxes(event->key(), pressed);
    readButtons(event->key(), pressed);
}

void VirtualJoystick::readPOVs(int key, bool pressed)
{
    int angle = -1;
    switch (key) {
    case Qt::Key_Left:
        angle = 270;
        break;
    case Qt::Key_Up:
        angle = 360;
        break;
    case Qt::Key_Right:
        angle = 90;
        break;
    case Qt::Key_Down:
        angle = 180;
        break;
    default:
        // Letters and digits are sticks and buttons; they must not end a drive an arrow holds.
        return;
    }
    if (!pressed) {
        // An arrow pressed since has taken the hat over; letting go of this one leaves it there.
        if (angle != m_hatAngle)
            return;
        angle = -1;
    }
    m_hatAngle = angle;
    emit povEvent({0, angle, &m_joystick});
}

void VirtualJoystick::readAxes(int key, bool pressed)
{
    struct AxisKey
    {
        int key;
        int axis;
        double direction;
    };
    static const AxisKey table[] = {
        {Qt::Key_A, 0, -1}, {Qt::Key_D, 0, 1}, {Qt::Key_W, 1, -1}, {Qt::Key_S, 1, 1},
        {Qt::Key_Q, 2, -1}, {Qt::Key_E, 2, 1}, {Qt::Key_U, 3, -1}, {Qt::Key_O, 3, 1},
        {Qt::Key_J, 4, -1}, {Qt::Key_L, 4, 1}, {Qt::Key_K, 5, -1}, {Qt::Key_I, 5, 1},
    };
    for (const AxisKey& entry : table) {
        if (entry.key == key) {
            emit axisEvent({entry.axis, pressed ? entry.direction * m_axisRange : 0.0, &m_joystick});
            return;
        }
    }
}

void VirtualJoystick::readButtons(int key, bool pressed)
{
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        emit buttonEvent({key - Qt::Key_0, pressed, &m_joystick});
}
