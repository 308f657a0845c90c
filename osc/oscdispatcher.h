#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class CameraHub;
class OscMessage;

// What an OSC message asks of the program, with every value already bounded: the decoding is
// socket-free and table-tested, and only a command that decoded goes near a camera.
struct OscCommand
{
    enum class Kind {
        SelectCamera, // number: 1-8
        PanTilt, // directions -1/0/1 (right and up positive), speeds pan 1-24, tilt 1-20 on a moving axis
        Zoom, // direction 1 tele, -1 wide, 0 stop; speed 0-7
        Focus, // direction 1 far, -1 near, 0 stop; speed 0-7
        Home,
        AutoFocus, // number: 0 off, 1 on
        RecallPreset, // number: 1-127
        StorePreset, // number: 1-127
        Subscribe, // number: the port feedback goes to
        Unsubscribe,
    };

    Kind kind = Kind::Home;
    int number = 0;
    int panDirection = 0;
    int tiltDirection = 0;
    int panSpeed = 0;
    int tiltSpeed = 0;
    int direction = 0;
    int speed = 0;

    bool operator==(const OscCommand& o) const
    {
        return kind == o.kind && number == o.number && panDirection == o.panDirection
            && tiltDirection == o.tiltDirection && panSpeed == o.panSpeed && tiltSpeed == o.tiltSpeed
            && direction == o.direction && speed == o.speed;
    }
};

// Maps OSC messages to the control layer: decodes them, and runs a command as a way in of its own,
// so the live lockout and the record of drives apply to it as to the browser's.
class OscDispatcher
{
public:
    static constexpr int SlotCount = 8;
    static constexpr int MinPreset = 1;
    static constexpr int MaxPreset = 127;

    // Nothing for an address that is not ours, a missing argument, a wrong type or NaN. Numbers may
    // come as int or float; out-of-range values are clamped, fractions rounded to the nearest.
    static std::optional<OscCommand> decode(const OscMessage& message);

    // Speeds from a velocity: its share of a speed list of `count` entries, rounded up; 1-count.
    static int listShare(double velocity, int count);

    explicit OscDispatcher(CameraHub* hub);
    // How a chosen camera is selected and connected; the hub's own selection unless set.
    void setCameraSelector(std::function<void(int cameraNum)> select);
    // Runs a control command (subscriptions are the server's); returns why it was refused, if it was.
    QString run(const OscCommand& command);

private:
    CameraHub* m_hub;
    std::function<void(int)> m_select;
};
