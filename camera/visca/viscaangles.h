#pragma once

// Pan and tilt positions as a VISCA camera reports them (16-bit units, 14.4 to a degree), as the
// angles the limit dialog shows: left and down count from the far end of the range.
namespace ViscaAngles {
constexpr double UnitsPerDegree = 14.4;
inline int toDegrees(double units) { return int(units / UnitsPerDegree); }
inline int panLeft(int position) { return toDegrees(65535.0 - position); }
inline int panRight(int position) { return toDegrees(position); }
inline int tiltUp(int position) { return toDegrees(position); }
inline int tiltDown(int position) { return toDegrees(65535.0 - position); }
} // namespace ViscaAngles
