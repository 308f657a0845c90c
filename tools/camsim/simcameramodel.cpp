/*
 * Holds the state of the simulated camera and computes motion on demand, without timers. Each axis
 * keeps an origin, a start time and a rate, and its position follows from the time the caller
 * passes in; drive, home and preset calls first fix the current position as the new origin, then
 * set a new rate. Callers must therefore take all times from one clock that does not run
 * backwards. state() merges the computed positions with the stored settings. Pan and tilt are
 * signed inside the axes but 16-bit patterns in the state and the limits, so values are converted
 * at that border.
 */
#include "tools/camsim/simcameramodel.h"

#include <algorithm>
#include <cmath>

namespace {
// Rates in units per second for each step of the commanded speed.
constexpr double PanUnitsPerSpeedStep = 60.0; // speed 0x18 ≈ 100°/s
// Pan at 24 steps makes 1440 units/s for about 100°/s, or 14.4 units per degree. On the same scale
// 20 tilt steps make 1000 units/s, about 70°/s.
constexpr double TiltUnitsPerSpeedStep = 50.0; // speed 0x14 ≈ 70°/s
constexpr double ZoomUnitsPerSpeedStep = SimCameraModel::ZoomMax / 16.0; // speed 7: whole range in 2 s
// Dividing by 16.0 and not 16 keeps the fraction. The top speed counts as 8 steps, so focus too
// crosses its range in 2 s.
constexpr double FocusUnitsPerSpeedStep = (SimCameraModel::FocusMax - SimCameraModel::FocusMin) / 16.0;
constexpr double RecallPanTiltUnitsPerStep = 100.0; // preset speed 0x18 ≈ 167°/s
constexpr int MaxPanSpeed = 0x18;
constexpr int MaxTiltSpeed = 0x14;
constexpr int MaxPresetSpeed = 0x18;

// Both bounds are inclusive; initial is the value resetLevel() returns to.
struct LevelRange
{
    int min;
    int max;
    int initial;
};

LevelRange rangeOf(SimCameraModel::Level level)
{
    switch (level) {
    case SimCameraModel::Level::Shutter:
        return {1, 17, 1};
    case SimCameraModel::Level::Iris:
        return {0, 12, 8};
    case SimCameraModel::Level::Bright:
        return {0, 17, 7};
    case SimCameraModel::Level::Luminance:
    case SimCameraModel::Level::Contrast:
    case SimCameraModel::Level::Hue:
        return {0, 14, 7};
    }
    return {0, 0, 0};
}

// A template so that one switch serves both uses: a const state yields a pointer to const for
// level(), a mutable one a writable pointer for setLevel(). Every field returned must have the
// same type as shutter.
template<typename State> auto levelField(State& s, SimCameraModel::Level level) -> decltype(&s.shutter)
{
    switch (level) {
    case SimCameraModel::Level::Shutter:
        return &s.shutter;
    case SimCameraModel::Level::Iris:
        return &s.iris;
    case SimCameraModel::Level::Bright:
        return &s.bright;
    case SimCameraModel::Level::Luminance:
        return &s.luminance;
    case SimCameraModel::Level::Contrast:
        return &s.contrast;
    case SimCameraModel::Level::Hue:
        return &s.hue;
    }
    return &s.bright;
}

// Reads the low 16 bits as two's complement: 0xFFFF becomes -1 and 0x8000 becomes -32768.
int toSigned16(int pattern) { return qint16(quint16(pattern)); }

// The reverse of toSigned16(): -1 becomes 0xFFFF.
int toPattern16(int value) { return int(quint16(qint16(value))); }

// Rounds to the nearest unit; a plain cast would pull positions on both sides towards zero.
int roundedPosition(double value) { return int(std::lround(value)); }
} // namespace

// Extrapolates from the origin without changing the axis. From 0 at 1440 units/s, 500 ms give 720;
// with a target of 600 the result stops at 600. The rate's sign tells which side of the target
// counts as overshoot. std::clamp needs low <= high, which the range methods below guarantee.
double SimCameraModel::Axis::position(qint64 nowMs, double low, double high) const
{
    double p = origin;
    if (rate != 0) {
        p += rate * double(nowMs - startMs) / 1000.0;
        if (targeted)
            p = rate > 0 ? std::min(p, target) : std::max(p, target);
    }
    return std::clamp(p, low, high);
}

void SimCameraModel::Axis::run(qint64 nowMs, double newRate, double low, double high)
{
    // Must come first: position() still needs the old rate, start time and target. Setting the
    // rate earlier would make the axis jump.
    origin = position(nowMs, low, high);
    startMs = nowMs;
    rate = newRate;
    targeted = false;
}

void SimCameraModel::Axis::moveTo(qint64 nowMs, double goal, double speed, double low, double high)
{
    origin = position(nowMs, low, high);
    startMs = nowMs;
    // Clamping the goal first means the axis heads for a point it can reach. speed is a magnitude;
    // the direction comes from comparing target and origin, and an axis already there gets rate 0.
    target = std::clamp(goal, low, high);
    targeted = true;
    rate = target > origin ? speed : (target < origin ? -speed : 0.0);
}

// The focus axis starts from the value in the settings; otherwise the first state() would
// overwrite that value with the axis's own default.
SimCameraModel::SimCameraModel() { m_focus.origin = m_settings.focus; }

// A limit can narrow the range but not widen it. If the limits cross, say down-left 500 and
// up-right 200, both ends become 200, so low never exceeds high.
int SimCameraModel::panLow() const
{
    int low = PanMin;
    if (m_settings.downLeftLimitSet)
        low = std::max(low, toSigned16(m_settings.panDownLeftLimit));
    return std::min(low, panHigh());
}

// Must not call panLow(), which already depends on this method. A limit below the mechanical range
// is raised to PanMin.
int SimCameraModel::panHigh() const
{
    int high = PanMax;
    if (m_settings.upRightLimitSet)
        high = std::min(high, toSigned16(m_settings.panUpRightLimit));
    return std::max(high, PanMin);
}

// Same rules as panLow(), including the collapse when the limits cross.
int SimCameraModel::tiltLow() const
{
    int low = TiltMin;
    if (m_settings.downLeftLimitSet)
        low = std::max(low, toSigned16(m_settings.tiltDownLeftLimit));
    return std::min(low, tiltHigh());
}

int SimCameraModel::tiltHigh() const
{
    int high = TiltMax;
    if (m_settings.upRightLimitSet)
        high = std::min(high, toSigned16(m_settings.tiltUpRightLimit));
    return std::max(high, TiltMin);
}

// Works on a copy and leaves the axes alone, so it can be called at any time without disturbing a
// move.
SimCameraState SimCameraModel::state(qint64 nowMs) const
{
    SimCameraState s = m_settings;
    s.pan = toPattern16(roundedPosition(m_pan.position(nowMs, panLow(), panHigh())));
    s.tilt = toPattern16(roundedPosition(m_tilt.position(nowMs, tiltLow(), tiltHigh())));
    s.zoom = roundedPosition(m_zoom.position(nowMs, ZoomMin, ZoomMax));
    s.focus = roundedPosition(m_focus.position(nowMs, FocusMin, FocusMax));
    return s;
}

void SimCameraModel::drivePanTilt(qint64 nowMs, int panDirection, int panSpeed, int tiltDirection, int tiltSpeed)
{
    // A zero speed on a moving axis still moves it, at the slowest speed.
    const int pan = std::clamp(panSpeed, 1, MaxPanSpeed);
    const int tilt = std::clamp(tiltSpeed, 1, MaxTiltSpeed);
    // Direction 0 gives rate 0 and stops that axis whatever its speed. Both axes are set on each
    // call, and a home or preset move in progress is dropped.
    m_pan.run(nowMs, panDirection * pan * PanUnitsPerSpeedStep, panLow(), panHigh());
    m_tilt.run(nowMs, tiltDirection * tilt * TiltUnitsPerSpeedStep, tiltLow(), tiltHigh());
}

void SimCameraModel::driveZoom(qint64 nowMs, int direction, int speed)
{
    // Speeds 0 to 7 become 1 to 8 steps, so speed 0 still moves: the whole range takes 16 s at
    // speed 0 and 2 s at speed 7.
    const int step = std::clamp(speed, 0, 7) + 1;
    m_zoom.run(nowMs, direction * step * ZoomUnitsPerSpeedStep, ZoomMin, ZoomMax);
}

void SimCameraModel::driveFocus(qint64 nowMs, int direction, int speed)
{
    if (m_settings.focusLock)
        return;
    const int step = std::clamp(speed, 0, 7) + 1;
    m_focus.run(nowMs, direction * step * FocusUnitsPerSpeedStep, FocusMin, FocusMax);
}

// Always uses the top preset speed, not the configured one. If a limit excludes 0, moveTo() stops
// at the limit.
void SimCameraModel::goHome(qint64 nowMs)
{
    const double speed = MaxPresetSpeed * RecallPanTiltUnitsPerStep;
    m_pan.moveTo(nowMs, 0, speed, panLow(), panHigh());
    m_tilt.moveTo(nowMs, 0, speed, tiltLow(), tiltHigh());
}

// Captures where the axes are at nowMs, even in mid-move. Signed values are kept because moveTo()
// works in them. An existing preset with this number is replaced.
void SimCameraModel::storePreset(qint64 nowMs, int preset)
{
    const SimCameraState s = state(nowMs);
    m_presets.insert(preset, Preset {s.panSigned(), s.tiltSigned(), s.zoom, s.focus});
}

void SimCameraModel::clearPreset(int preset) { m_presets.remove(preset); }

bool SimCameraModel::recallPreset(qint64 nowMs, int preset)
{
    const auto it = m_presets.constFind(preset);
    // An unknown preset returns before any axis is touched, so a move in progress goes on.
    if (it == m_presets.constEnd())
        return false;
    const int speed = m_settings.presetSpeed;
    m_pan.moveTo(nowMs, it->pan, speed * RecallPanTiltUnitsPerStep, panLow(), panHigh());
    m_tilt.moveTo(nowMs, it->tilt, speed * RecallPanTiltUnitsPerStep, tiltLow(), tiltHigh());
    // Zoom and focus cover their range in half a second at the top speed.
    m_zoom.moveTo(nowMs, it->zoom, (ZoomMax - ZoomMin) * speed / 12.0, ZoomMin, ZoomMax);
    if (!m_settings.focusLock)
        m_focus.moveTo(nowMs, it->focus, (FocusMax - FocusMin) * speed / 12.0, FocusMin, FocusMax);
    return true;
}

// The minimum of 1 matters: at speed 0 a recall would have rate 0 and never arrive.
void SimCameraModel::setPresetSpeed(int speed) { m_settings.presetSpeed = std::clamp(speed, 1, MaxPresetSpeed); }

void SimCameraModel::setPanTiltLimit(qint64 nowMs, bool upRight, int pan16, int tilt16)
{
    // Re-base the motors under the old range, so the new range only clamps from now on.
    m_pan.run(nowMs, m_pan.rate, panLow(), panHigh());
    m_tilt.run(nowMs, m_tilt.rate, tiltLow(), tiltHigh());
    if (upRight) {
        m_settings.upRightLimitSet = true;
        // The mask keeps the 16-bit pattern, so -200 is stored as 0xFF38 and toSigned16() recovers
        // it.
        m_settings.panUpRightLimit = pan16 & 0xFFFF;
        m_settings.tiltUpRightLimit = tilt16 & 0xFFFF;
    } else {
        m_settings.downLeftLimitSet = true;
        m_settings.panDownLeftLimit = pan16 & 0xFFFF;
        m_settings.tiltDownLeftLimit = tilt16 & 0xFFFF;
    }
    // Pulls an axis outside the new range to its edge. With origin 1000, a new upper end of 600
    // and a rate of -100, the reported position would otherwise stand at 600 for 4 s before
    // moving.
    m_pan.origin = std::clamp(m_pan.origin, double(panLow()), double(panHigh()));
    m_tilt.origin = std::clamp(m_tilt.origin, double(tiltLow()), double(tiltHigh()));
}

void SimCameraModel::clearPanTiltLimit(qint64 nowMs, bool upRight)
{
    // Re-based under the old limits first. Otherwise time spent pressed against a limit would
    // count as travel once it is gone, and the position would jump.
    m_pan.run(nowMs, m_pan.rate, panLow(), panHigh());
    m_tilt.run(nowMs, m_tilt.rate, tiltLow(), tiltHigh());
    if (upRight) {
        m_settings.upRightLimitSet = false;
        m_settings.panUpRightLimit = 0x7FFF;
        m_settings.tiltUpRightLimit = 0x7FFF;
    } else {
        m_settings.downLeftLimitSet = false;
        m_settings.panDownLeftLimit = 0x7FFF;
        m_settings.tiltDownLeftLimit = 0x7FFF;
    }
}

// The accepted codes have gaps, so a range check would wrongly let 0x01 through.
bool SimCameraModel::isValidAeMode(int mode)
{
    return mode == 0x00 || mode == 0x03 || mode == 0x0A || mode == 0x0B || mode == 0x0D;
}

// Locking freezes focus where it is at nowMs. While locked, driveFocus() does nothing and
// recallPreset() leaves focus out; unlocking does not resume the earlier move.
void SimCameraModel::setFocusLock(qint64 nowMs, bool on)
{
    if (on)
        m_focus.run(nowMs, 0, FocusMin, FocusMax);
    m_settings.focusLock = on;
}

int SimCameraModel::level(Level level) const { return *levelField(m_settings, level); }

// Out-of-range values are clamped, not refused: Iris 20 is stored as 12.
void SimCameraModel::setLevel(Level level, int value)
{
    const LevelRange r = rangeOf(level);
    *levelField(m_settings, level) = std::clamp(value, r.min, r.max);
}

// Saturates at the ends through setLevel(). The this-> is needed because the parameter hides the
// method of the same name.
void SimCameraModel::stepLevel(Level level, int delta) { setLevel(level, this->level(level) + delta); }

void SimCameraModel::resetLevel(Level level) { setLevel(level, rangeOf(level).initial); }

void SimCameraModel::toggleMenu()
{
    m_settings.osdMenuOpen = !m_settings.osdMenuOpen;
    // Reset on opening and closing alike, so a reopened menu starts at its top level.
    m_settings.osdMenuLevel = 0;
}

// Has no effect while the menu is closed, and stops at MaxMenuLevel.
void SimCameraModel::menuEnter()
{
    if (m_settings.osdMenuOpen)
        m_settings.osdMenuLevel = std::min(m_settings.osdMenuLevel + 1, MaxMenuLevel);
}

// Goes up one level, and from the top level closes the menu, so the level never drops below 0.
void SimCameraModel::menuBack()
{
    if (!m_settings.osdMenuOpen)
        return;
    if (m_settings.osdMenuLevel == 0)
        m_settings.osdMenuOpen = false;
    else
        --m_settings.osdMenuLevel;
}
