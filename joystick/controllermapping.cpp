/*
 * Supplies the default mapping, action names and the hash that lets an Input be a QHash key. In
 * the table, each button that starts a motion on press needs its matching stop on release, and the
 * hat's directions share the stop at -1.
 */
#include "joystick/controllermapping.h"

#include <QHash>
#include <QMetaEnum>

ControllerMapping ControllerMapping::defaultMapping()
{
    using A = Action;
    // Short names for the Input factories: press(8) builds {ButtonPressed, 8, 0}.
    const auto press = &Input::buttonPressed;
    const auto release = &Input::buttonReleased;
    const auto hat = &Input::hat;
    // Inputs without an entry do nothing, such as button 5 or the press of button 0. Releasing
    // button 8 runs MoveHome, then ZoomStop.
    return {
        QStringLiteral("Default"),
        {
            {hat(0), {A::MoveUp}},
            {hat(45), {A::MoveUpRight}},
            {hat(90), {A::MoveRight}},
            {hat(135), {A::MoveDownRight}},
            {hat(180), {A::MoveDown}},
            {hat(225), {A::MoveDownLeft}},
            {hat(270), {A::MoveLeft}},
            {hat(315), {A::MoveUpLeft}},
            // Turning the hat to the next direction gives that direction, with no stop between.
            {hat(-1), {A::MoveStop}},

            {release(0), {A::RecallPreset1}},
            {release(1), {A::ToggleAutoFocus}},
            {release(2), {A::RecallPreset2}},
            {release(3), {A::RecallPreset3}},
            {release(4), {A::OsdBack}},
            {release(6), {A::OsdEnter}},
            {release(7), {A::OsdMenu}},
            {press(8), {A::ZoomIn}},
            {release(8), {A::MoveHome, A::ZoomStop}},
            {press(9), {A::ZoomIn}},
            {release(9), {A::ZoomStop}},
            {press(10), {A::ZoomOut}},
            {release(10), {A::ZoomStop}},
            {press(11), {A::MoveUp}},
            {release(11), {A::MoveStop}},
            {press(12), {A::MoveDown}},
            {release(12), {A::MoveStop}},
            {press(13), {A::MoveLeft}},
            {release(13), {A::MoveStop}},
            {press(14), {A::MoveRight}},
            {release(14), {A::MoveStop}},
            {press(15), {A::FocusIn}},
            {release(15), {A::FocusStop}},
            {press(16), {A::FocusOut}},
            {release(16), {A::FocusStop}},
        },
    };
}

QString ControllerMapping::actionName(Action action)
{
    // A value outside the enumeration has no key, which gives an empty string.
    return QString::fromLatin1(QMetaEnum::fromType<Action>().valueToKey(int(action)));
}

// Must use the same fields as operator==, so that equal inputs hash alike. Including kind lets
// press(8) and release(8) hash differently.
uint qHash(const ControllerMapping::Input& input, uint seed)
{
    return qHash(qMakePair(int(input.kind), qMakePair(input.number, input.value)), seed);
}
