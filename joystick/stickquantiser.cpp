/*
 * Turns stick and trigger positions into signed speed steps; panTilt and zoom both scale through
 * level, and nothing is stored between calls.
 */
#include "joystick/stickquantiser.h"

#include <QtGlobal>

#include <cmath>
#include <cstdlib>

namespace StickQuantiser {

int level(double value, int levels, double deadZone)
{
    // SDL's lowest axis value, -32768 / 32767, lies just past -1.
    const double magnitude = qMin(std::abs(value), 1.0);
    if (levels <= 0 || magnitude <= deadZone)
        return 0;
    const double travel = (magnitude - deadZone) / (1.0 - deadZone);
    // For 0.5 with 8 levels, travel is 0.41, times 8 is 3.29, giving 4.
    const int size = qBound(1, int(std::ceil(travel * levels)), levels);
    return value < 0 ? -size : size;
}

PanTilt panTilt(double x, double y) { return {level(x, PanLevels), -level(y, TiltLevels)}; }

int zoom(double rightY, double leftTrigger, double rightTrigger)
{
    const int stick = -level(rightY, ZoomLevels);
    const int triggers = level(qMax(rightTrigger, 0.0), ZoomLevels) - level(qMax(leftTrigger, 0.0), ZoomLevels);
    // On a tie the stick wins.
    return std::abs(triggers) > std::abs(stick) ? triggers : stick;
}

} // namespace StickQuantiser
