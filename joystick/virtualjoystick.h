#pragma once

#include "joystick/qjoystickdevice.h"

#include <QObject>

class QKeyEvent;

// A joystick played on the keyboard: arrows are the hat, letter pairs the six axes, digits the
// buttons. It watches the application's key events while enabled and never consumes them.
class VirtualJoystick : public QObject
{
    Q_OBJECT

public:
    explicit VirtualJoystick(QObject* parent = nullptr);

    double axisRange() const { return m_axisRange; }
    bool joystickEnabled() const { return m_enabled; }
    QJoystickDevice* joystick() { return &m_joystick; }

signals:
    void enabledChanged();
    void povEvent(const QJoystickPOVEvent& event);
    void axisEvent(const QJoystickAxisEvent& event);
    void buttonEvent(const QJoystickButtonEvent& event);

public slots:
    void setJoystickID(int id);
    void setAxisRange(double range);
    void setJoystickEnabled(bool enabled);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void readAxes(int key, bool pressed);
    void readPOVs(int key, bool pressed);
    void readButtons(int key, bool pressed);
    void processKeyEvent(QKeyEvent* event, bool pressed);

private:
    double m_axisRange = 1.0;
    bool m_enabled = false;
    // Where the arrows last put the hat.
    int m_hatAngle = -1;
    QJoystickDevice m_joystick;
};
