#pragma once

// Stick deflections to camera speeds for the proportional sticks. Axes follow SDL's game-controller
// order, as the button table does: 0/1 left stick x/y, 2/3 right stick x/y, 4/5 left/right trigger;
// y grows downward.
namespace StickQuantiser {

constexpr int LeftX = 0;
constexpr int LeftY = 1;
constexpr int RightY = 3;
constexpr int LeftTrigger = 4;
constexpr int RightTrigger = 5;

// Share of the travel around rest that counts as rest: worn sticks do not return exactly to centre.
constexpr double DeadZone = 0.15;
constexpr int PanLevels = 24;
constexpr int TiltLevels = 20;
// Zoom speeds 0-7 are levels 1-8.
constexpr int ZoomLevels = 8;

// Signed level, 0 inside the dead zone; the travel past it is split into `levels` equal steps, so
// the slightest push out of the dead zone is level 1 and full deflection is `levels`.
int level(double value, int levels, double deadZone = DeadZone);

struct PanTilt
{
    int pan = 0; // right positive, 1-24 in size
    int tilt = 0; // up positive, 1-20 in size

    bool operator==(const PanTilt& o) const { return pan == o.pan && tilt == o.tilt; }
    bool operator!=(const PanTilt& o) const { return !(*this == o); }
};

PanTilt panTilt(double x, double y);

// Signed zoom level, in positive: the right stick (pushed up zooms in) or the triggers (right in,
// left out), whichever is pushed further. Triggers count only their upper half, since drivers
// differ on whether a trigger rests at 0 or at -1.
int zoom(double rightY, double leftTrigger, double rightTrigger);

} // namespace StickQuantiser
