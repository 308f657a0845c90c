#pragma once

#include "joystick/controllermapper.h"
#include "joystick/stickquantiser.h"

#include <QHash>
#include <QObject>
#include <QStringList>

class AppSettings;
class CameraHub;
class QJoysticks;

// Turns the device layer's events into camera actions through a `ControllerMapping` (the default
// one unless told otherwise). Only the joystick chosen in the input settings counts, and only
// while joystick control is on; both are read on every event, so a change saved by the dialog
// takes effect at once. With proportional sticks on, the sticks drive the camera directly and the
// mapping's axis entries rest.
class JoystickWrapper : public QObject
{
    Q_OBJECT

public:
    JoystickWrapper(AppSettings* settings, QJoysticks* joysticks, QObject* parent = nullptr);

    QStringList getJoystickNames() const;
    // Joystick control is on and js is the chosen joystick (never before one has been chosen).
    bool validEvent(int js) const;

    // Routes every action to the control layer, as the window's buttons do.
    void connectActions(CameraHub* hub);

    void setMapping(const ControllerMapping& mapping) { m_mapper.setMapping(mapping); }
    const ControllerMapping& mapping() const { return m_mapper.mapping(); }

public slots:
    void joystickCountChanged();
    void joystickPOVChanged(int js, int pov, int angle);
    void joystickAxisChanged(int js, int axis, double value);
    void joystickButtonChanged(int js, int button, bool pressed);

signals:
    void osdMenuBtnTriggered();
    void enterBtnTriggered();
    void backBtnTriggered();
    void moveLeftBtnTriggered();
    void moveRightBtnTriggered();
    void moveTopBtnTriggered();
    void moveBottomBtnTriggered();
    void moveTopLeftBtnTriggered();
    void moveTopRightBtnTriggered();
    void moveBottomRightBtnTriggered();
    void moveBottomLeftBtnTriggered();
    void moveStop();
    void moveHome();
    void zoomInBtnTriggered();
    void zoomOutBtnTriggered();
    void zoomStop();
    void focusInBtnTriggered();
    void focusOutBtnTriggered();
    void focusStop();
    void focusStateChange();
    void luminanceChangeTriggered(bool increase);
    void contrastChangeTriggered(bool increase);
    void hueChangeTriggered(bool increase);
    void switchCamera(int index);
    void callPreset(int presetNum);
    // Proportional sticks (off unless the setting is on). Signed speeds, right and up positive;
    // 0, 0 stops. Sent only when a quantised speed changes.
    void stickPanTilt(int panSpeed, int tiltSpeed);
    // Signed zoom level: in positive, |level| - 1 is the zoom speed; 0 stops.
    void stickZoom(int level);
    // A controller was plugged in or pulled out: whatever a controller was driving must stop.
    void devicesChanged();

private:
    bool proportionalSticks() const;
    // Stops whatever the sticks started.
    void releaseSticks();
    void mapAxis(int js, int axis, double value);
    void perform(const ControllerMapping::Input& input);
    void perform(ControllerMapping::Action action);

    AppSettings* m_settings;
    QJoysticks* m_joysticks;
    ControllerMapper m_mapper;
    // The side each axis of m_axisJoystick was last on, for the mapping's axis entries.
    int m_axisJoystick = -1;
    QHash<int, int> m_axisSides;
    // The joystick whose sticks are being followed, and what they last sent.
    int m_stickJoystick = -1;
    StickQuantiser::PanTilt m_sentPanTilt;
    int m_sentZoom = 0;
};
