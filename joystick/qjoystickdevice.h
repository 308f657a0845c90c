#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// One input device as the joystick layer lists it. Records are owned by the source that made them
// (the SDL back end or the virtual joystick) and stay valid until their device goes away.
struct QJoystickDevice
{
    int id = -1; // position in the device list
    QString name;
    QVector<int> povs; // degrees, -1 when centred
    QVector<double> axes; // -1.0 .. 1.0
    QVector<bool> buttons;
    bool blacklisted = false;
};

struct QJoystickPOVEvent
{
    int pov = 0;
    int angle = -1;
    QJoystickDevice* joystick = nullptr;
};

struct QJoystickAxisEvent
{
    int axis = 0;
    double value = 0.0;
    QJoystickDevice* joystick = nullptr;
};

struct QJoystickButtonEvent
{
    int button = 0;
    bool pressed = false;
    QJoystickDevice* joystick = nullptr;
};

struct QJoystickRumble
{
    unsigned int length = 0; // milliseconds
    double strength = 0.0; // 0 .. 1
    QJoystickDevice* joystick = nullptr;
};

Q_DECLARE_METATYPE(QJoystickPOVEvent)
Q_DECLARE_METATYPE(QJoystickAxisEvent)
Q_DECLARE_METATYPE(QJoystickButtonEvent)
Q_DECLARE_METATYPE(QJoystickRumble)
