/*
 * Takes hat, axis and button events from the device layer and turns them into signals, which
 * connectActions() ties to the hub's gate and settings model. Hats, buttons and, with proportional
 * sticks off, axes go through the mapper to perform(), which emits one signal per action. With
 * proportional sticks on, axes go through StickQuantiser instead, and a signal leaves only when
 * the result differs from the last one sent. The two axis routes keep separate state, m_axisSides
 * and the m_sent values, and a change in the device count resets both.
 */
#include "joystick/joystickwrapper.h"

#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "control/presetcontroller.h"
#include "joystick/qjoysticks.h"

#include <cstdlib>
#include <type_traits>

JoystickWrapper::JoystickWrapper(AppSettings* settings, QJoysticks* joysticks, QObject* parent)
    : QObject(parent)
    , m_settings(settings)
    , m_joysticks(joysticks)
{
    // The keyboard is the hotkeys' here, not a joystick's.
    m_joysticks->setVirtualJoystickEnabled(false);
    connect(m_joysticks, &QJoysticks::countChanged, this, &JoystickWrapper::joystickCountChanged);
    connect(m_joysticks, &QJoysticks::povChanged, this, &JoystickWrapper::joystickPOVChanged);
    connect(m_joysticks, &QJoysticks::axisChanged, this, &JoystickWrapper::joystickAxisChanged);
    connect(m_joysticks, &QJoysticks::buttonChanged, this, &JoystickWrapper::joystickButtonChanged);
}

QStringList JoystickWrapper::getJoystickNames() const { return m_joysticks->deviceNames(); }

bool JoystickWrapper::validEvent(int js) const
{
    return m_settings->getJoystickEnabled() && m_settings->hasSelectedJoystickIndex()
        && js == m_settings->getSelectedJoystickIndex();
}

bool JoystickWrapper::proportionalSticks() const { return m_settings->getProportionalStickEnabled(); }

void JoystickWrapper::joystickCountChanged()
{
    // The device holding a stick, a hat or a button may be gone, and with it the release that
    // would stop the camera.
    releaseSticks();
    // Positions in the device list may have changed hands.
    m_axisSides.clear();
    m_axisJoystick = -1;
    // releaseSticks() above knows only the motion of proportional sticks. This signal covers what
    // a hat, a button or a mapped axis began, as connectActions() answers it by ending the motion
    // of the controller's origin.
    emit devicesChanged();
}

void JoystickWrapper::joystickPOVChanged(int js, int pov, int angle)
{
    // Every hat of the chosen joystick acts alike; only the angle reaches the mapping.
    Q_UNUSED(pov)
    if (!validEvent(js))
        return;
    perform(ControllerMapping::Input::hat(angle));
}

void JoystickWrapper::joystickAxisChanged(int js, int axis, double value)
{
    using namespace StickQuantiser;
    const bool valid = validEvent(js);
    // Letting go is tied to the joystick being followed: an event from some other device that is
    // not chosen is dropped without disturbing the running motion.
    if (!valid || !proportionalSticks()) {
        // Switched off mid-motion: the camera must not keep going.
        if (js == m_stickJoystick)
            releaseSticks();
        if (valid)
            mapAxis(js, axis, value);
        return;
    }
    // The sticks are the quantiser's now; the mapping's axes start again from rest after.
    m_axisSides.clear();
    if (js != m_stickJoystick) {
        releaseSticks();
        // Stored after releaseSticks(), which sets m_stickJoystick to -1 as its last step.
        m_stickJoystick = js;
    }
    // The device layer holds every axis's latest value, the one just reported included.
    const auto at = [this, js](int a) { return m_joysticks->getAxis(js, a); };

    if (axis == LeftX || axis == LeftY) {
        // An event reports one axis, but the signal carries both speeds. With LeftY held still, a
        // change of LeftX has to send the tilt again, or the new move would lose it.
        const PanTilt wanted = panTilt(at(LeftX), at(LeftY));
        if (wanted != m_sentPanTilt) {
            // Recorded before the signal goes out, so a slot that leads back here compares against
            // the new value. Movement within one quantised step sends nothing.
            m_sentPanTilt = wanted;
            emit stickPanTilt(wanted.pan, wanted.tilt);
        }
    } else if (axis == RightY || axis == LeftTrigger || axis == RightTrigger) {
        // The right stick and both triggers share one zoom level, so a change of any of them works
        // it out anew from all three. Axes outside the two groups are ignored.
        const int wanted = zoom(at(RightY), at(LeftTrigger), at(RightTrigger));
        if (wanted != m_sentZoom) {
            m_sentZoom = wanted;
            emit stickZoom(wanted);
        }
    }
}

void JoystickWrapper::releaseSticks()
{
    // Zeros are sent only for what the sticks had set going. At rest this stays silent, so it does
    // not stop a drive that a hat, a button or the keyboard started.
    if (m_sentPanTilt != StickQuantiser::PanTilt()) {
        m_sentPanTilt = {};
        emit stickPanTilt(0, 0);
    }
    if (m_sentZoom != 0) {
        m_sentZoom = 0;
        emit stickZoom(0);
    }
    m_stickJoystick = -1;
}

void JoystickWrapper::joystickButtonChanged(int js, int button, bool pressed)
{
    if (!validEvent(js))
        return;
    // Press and release are separate inputs to the mapping, so a release can have actions of its
    // own, such as a stop.
    perform(pressed ? ControllerMapping::Input::buttonPressed(button)
                    : ControllerMapping::Input::buttonReleased(button));
}

void JoystickWrapper::mapAxis(int js, int axis, double value)
{
    // Sides remembered from another joystick would hide or invent a crossing on this one.
    if (js != m_axisJoystick) {
        m_axisSides.clear();
        m_axisJoystick = js;
    }
    // Only crossing to another side counts, as a button counts its press once however long held.
    const int side = ControllerMapping::Input::axisSide(value);
    // An axis not seen yet is entered as 0, so it starts at rest. Sides of 0, 1, 1, 0 in turn
    // reach perform() twice: on going to 1 and on coming back to 0.
    int& last = m_axisSides[axis];
    if (side == last)
        return;
    // Written before perform(), whose signals may lead to code that clears m_axisSides; the
    // reference must not be used after that.
    last = side;
    perform(ControllerMapping::Input::axis(axis, side));
}

void JoystickWrapper::perform(const ControllerMapping::Input& input)
{
    // One input may stand for several actions, carried out in the order given, or for none.
    for (const ControllerMapping::Action action : m_mapper.actionsFor(input))
        perform(action);
}

void JoystickWrapper::perform(ControllerMapping::Action action)
{
    using A = ControllerMapping::Action;
    // There is no default case, so a compiler that warns about unhandled enumerators points here
    // when an action is added.
    switch (action) {
    case A::MoveUp:
        emit moveTopBtnTriggered();
        break;
    case A::MoveDown:
        emit moveBottomBtnTriggered();
        break;
    case A::MoveLeft:
        emit moveLeftBtnTriggered();
        break;
    case A::MoveRight:
        emit moveRightBtnTriggered();
        break;
    case A::MoveUpLeft:
        emit moveTopLeftBtnTriggered();
        break;
    case A::MoveUpRight:
        emit moveTopRightBtnTriggered();
        break;
    case A::MoveDownLeft:
        emit moveBottomLeftBtnTriggered();
        break;
    case A::MoveDownRight:
        emit moveBottomRightBtnTriggered();
        break;
    case A::MoveStop:
        emit moveStop();
        break;
    case A::MoveHome:
        emit moveHome();
        break;
    case A::ZoomIn:
        emit zoomInBtnTriggered();
        break;
    case A::ZoomOut:
        emit zoomOutBtnTriggered();
        break;
    case A::ZoomStop:
        emit zoomStop();
        break;
    case A::FocusIn:
        emit focusInBtnTriggered();
        break;
    case A::FocusOut:
        emit focusOutBtnTriggered();
        break;
    case A::FocusStop:
        emit focusStop();
        break;
    case A::ToggleAutoFocus:
        emit focusStateChange();
        break;
    case A::OsdMenu:
        emit osdMenuBtnTriggered();
        break;
    case A::OsdEnter:
        emit enterBtnTriggered();
        break;
    case A::OsdBack:
        emit backBtnTriggered();
        break;
    case A::RecallPreset1:
        emit callPreset(1);
        break;
    case A::RecallPreset2:
        emit callPreset(2);
        break;
    case A::RecallPreset3:
        emit callPreset(3);
        break;
    case A::SelectCamera1:
        emit switchCamera(1);
        break;
    case A::SelectCamera2:
        emit switchCamera(2);
        break;
    case A::SelectCamera3:
        emit switchCamera(3);
        break;
    case A::SelectCamera4:
        emit switchCamera(4);
        break;
    // For the picture settings the flag is the direction of one step: true raises the value, false
    // lowers it.
    case A::LuminanceUp:
        emit luminanceChangeTriggered(true);
        break;
    case A::LuminanceDown:
        emit luminanceChangeTriggered(false);
        break;
    case A::ContrastUp:
        emit contrastChangeTriggered(true);
        break;
    case A::ContrastDown:
        emit contrastChangeTriggered(false);
        break;
    case A::HueUp:
        emit hueChangeTriggered(true);
        break;
    case A::HueDown:
        emit hueChangeTriggered(false);
        break;
    }
}

// Call it once per hub: a second call would connect everything again and run each action twice.
// The lambdas keep the plain hub and gate pointers. Most have the gate as context object, so Qt
// drops those connections when the gate is destroyed, but the hub must live as long as they do.
void JoystickWrapper::connectActions(CameraHub* hub)
{
    // The game controller is not the desktop's own pad: every call names it, so a live camera may
    // lock its moves and its drives end when a controller is plugged or pulled.
    constexpr CameraHub::Origin From = CameraHub::Origin::Controller;
    CommandGate* gate = hub->gate();
    connect(this, &JoystickWrapper::backBtnTriggered, hub->settingsModel(), &CameraSettingsModel::osdMenuBack);
    connect(this, &JoystickWrapper::enterBtnTriggered, hub->settingsModel(), &CameraSettingsModel::osdMenuEnter);
    connect(this, &JoystickWrapper::osdMenuBtnTriggered, hub->settingsModel(), &CameraSettingsModel::osdMenuToggle);
    // The speeds the operator set, as the window's direction pad, zoom and focus buttons use them.
    connect(this, &JoystickWrapper::moveLeftBtnTriggered, gate,
            [hub, gate] { gate->moveLeft(From, hub->settingsModel()->panSpeed()); });
    // The speed is read when the signal arrives, not when it is connected, so a changed setting
    // applies from the next press.
    connect(this, &JoystickWrapper::moveRightBtnTriggered, gate,
            [hub, gate] { gate->moveRight(From, hub->settingsModel()->panSpeed()); });
    connect(this, &JoystickWrapper::moveTopBtnTriggered, gate,
            [hub, gate] { gate->moveTop(From, hub->settingsModel()->tiltSpeed()); });
    connect(this, &JoystickWrapper::moveBottomBtnTriggered, gate,
            [hub, gate] { gate->moveBottom(From, hub->settingsModel()->tiltSpeed()); });
    // The diagonals hand over no speed, only the origin, unlike the four straight moves above.
    connect(this, &JoystickWrapper::moveTopLeftBtnTriggered, gate, [gate] { gate->angleUpLeft(From); });
    connect(this, &JoystickWrapper::moveTopRightBtnTriggered, gate, [gate] { gate->angleUpRight(From); });
    connect(this, &JoystickWrapper::moveBottomRightBtnTriggered, gate, [gate] { gate->angleDownRight(From); });
    connect(this, &JoystickWrapper::moveBottomLeftBtnTriggered, gate, [gate] { gate->angleDownLeft(From); });
    // The stops name no origin, so the gate's methods can be connected directly.
    connect(this, &JoystickWrapper::moveStop, gate, &CommandGate::stopMoving);
    connect(this, &JoystickWrapper::moveHome, gate, [gate] { gate->moveHome(From); });
    connect(this, &JoystickWrapper::zoomInBtnTriggered, gate,
            [hub, gate] { gate->zoomIn(From, hub->settingsModel()->zoomSpeed()); });
    connect(this, &JoystickWrapper::zoomOutBtnTriggered, gate,
            [hub, gate] { gate->zoomOut(From, hub->settingsModel()->zoomSpeed()); });
    connect(this, &JoystickWrapper::zoomStop, gate, &CommandGate::stopZooming);
    connect(this, &JoystickWrapper::focusInBtnTriggered, gate,
            [hub, gate] { gate->focusIn(From, hub->settingsModel()->focusSpeed()); });
    connect(this, &JoystickWrapper::focusOutBtnTriggered, gate,
            [hub, gate] { gate->focusOut(From, hub->settingsModel()->focusSpeed()); });
    connect(this, &JoystickWrapper::focusStop, gate, &CommandGate::stopFocusing);
    connect(this, &JoystickWrapper::callPreset, gate, [gate](int presetNum) { gate->recallPreset(From, presetNum); });
    connect(this, &JoystickWrapper::luminanceChangeTriggered, hub->settingsModel(),
            &CameraSettingsModel::stepLuminance);
    connect(this, &JoystickWrapper::contrastChangeTriggered, hub->settingsModel(), &CameraSettingsModel::stepContrast);
    connect(this, &JoystickWrapper::hueChangeTriggered, hub->settingsModel(), &CameraSettingsModel::stepHue);
    // A click on the auto-focus box, which is disabled while the focus is locked.
    connect(this, &JoystickWrapper::focusStateChange, hub, [hub] {
        if (hub->settingsModel()->autoFocusAvailable())
            hub->settingsModel()->setAutoFocus(!hub->settingsModel()->isAutoFocus());
    });
    // The controller has four camera buttons.
    connect(this, &JoystickWrapper::switchCamera, hub, [hub](int cameraNum) {
        // perform() sends only 1 to 4; the check holds for any other emitter of this public
        // signal.
        if (cameraNum >= 1 && cameraNum <= 4)
            hub->selectCamera(cameraNum);
    });

    // The sign gives the direction and the absolute value the speed: pan -5 with tilt 3 becomes
    // moveAt(From, -5, 3, 5, 3). One zero is still a move, along the other axis; only two zeros
    // stop.
    connect(this, &JoystickWrapper::stickPanTilt, gate, [gate](int panSpeed, int tiltSpeed) {
        if (panSpeed == 0 && tiltSpeed == 0)
            gate->stopMoving();
        else
            gate->moveAt(From, panSpeed, tiltSpeed, std::abs(panSpeed), std::abs(tiltSpeed));
    });
    // Limited to the controller's origin, so a move held on the keyboard goes on when a controller
    // is plugged in.
    connect(this, &JoystickWrapper::devicesChanged, gate,
            [gate] { gate->endMotionFrom(From, QStringLiteral("game controllers plugged or unplugged")); });
    // Levels are shifted by one because 0 is taken as the stop while speed 0 is still a zoom:
    // level 3 zooms in at speed 2, level -1 zooms out at speed 0.
    connect(this, &JoystickWrapper::stickZoom, gate, [gate](int level) {
        if (level > 0)
            gate->zoomIn(From, level - 1);
        else if (level < 0)
            gate->zoomOut(From, -level - 1);
        else
            gate->stopZooming();
    });
}
