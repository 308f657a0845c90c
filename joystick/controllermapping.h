#pragma once

#include <QMetaType>
#include <QString>
#include <QVector>

// Which controller input does what, as data, so a mapping can be chosen or edited without
// touching the code that reads the device. `ControllerMapper` looks inputs up in it.
struct ControllerMapping
{
    Q_GADGET

public:
    // What a controller can ask of the camera, each the same as one button of the window.
    enum class Action {
        MoveUp,
        MoveDown,
        MoveLeft,
        MoveRight,
        MoveUpLeft,
        MoveUpRight,
        MoveDownLeft,
        MoveDownRight,
        MoveStop,
        MoveHome,
        ZoomIn,
        ZoomOut,
        ZoomStop,
        FocusIn,
        FocusOut,
        FocusStop,
        ToggleAutoFocus,
        OsdMenu,
        OsdEnter,
        OsdBack,
        RecallPreset1,
        RecallPreset2,
        RecallPreset3,
        SelectCamera1,
        SelectCamera2,
        SelectCamera3,
        SelectCamera4,
        LuminanceUp,
        LuminanceDown,
        ContrastUp,
        ContrastDown,
        HueUp,
        HueDown,
    };
    Q_ENUM(Action)

    // One change of a controller's input. Hats are not told apart: every hat of a pad acts alike.
    struct Input
    {
        enum class Kind { ButtonPressed, ButtonReleased, Hat, Axis };

        Kind kind = Kind::ButtonPressed;
        // The button or axis; 0 for a hat.
        int number = 0;
        // A hat's angle in degrees, -1 when centred; the side an axis was pushed to: -1, 1, or 0
        // back to rest.
        int value = 0;

        static Input buttonPressed(int button) { return {Kind::ButtonPressed, button, 0}; }
        static Input buttonReleased(int button) { return {Kind::ButtonReleased, button, 0}; }
        static Input hat(int angle) { return {Kind::Hat, 0, angle}; }
        static Input axis(int axis, int side) { return {Kind::Axis, axis, side}; }
        // The side a deflection of -1.0 .. 1.0 counts as: past half-way, so a stick's wobble
        // around rest or around full travel does not flicker between actions.
        static int axisSide(double value) { return value <= -0.5 ? -1 : value >= 0.5 ? 1 : 0; }

        bool operator==(const Input& o) const { return kind == o.kind && number == o.number && value == o.value; }
        bool operator!=(const Input& o) const { return !(*this == o); }
    };

    // The actions one input gives, in the order they run.
    struct Entry
    {
        Input input;
        QVector<Action> actions;
    };

    QString name;
    QVector<Entry> entries;

    // The layout every game controller has had: hat and buttons 11-14 move, 8-10 zoom (8 also
    // returns home on release), 15/16 focus, the face buttons recall presets 1-3 and toggle auto
    // focus, 4/6/7 work the camera's menu. Motions start on press and stop on release; one-shot
    // actions fire on release. Sticks are not mapped.
    static ControllerMapping defaultMapping();
    // The action's name in the enumeration, such as "MoveUp".
    static QString actionName(Action action);
};

uint qHash(const ControllerMapping::Input& input, uint seed = 0);
