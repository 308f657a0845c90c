#pragma once

#include <QString>
#include <QtGlobal>

#include <array>
#include <optional>

// The window's decisions that need no widget: which exposure rows an AE mode enables, how the
// camera's mode codes map to list positions, the speed lock's clamp and the status-bar texts.
namespace ControlRules {

struct ExposureRows
{
    bool shutter = false;
    bool iris = false;
    bool bright = false;

    bool operator==(const ExposureRows& o) const
    {
        return shutter == o.shutter && iris == o.iris && bright == o.bright;
    }
};

// Rows enabled in AE mode `index` (a position in aeModes); nothing for an index outside the list.
std::optional<ExposureRows> exposureRowsFor(int aeModeIndex);

// Position in aeModes / wbModes of a mode code read from the camera; nothing for an unknown code.
std::optional<int> aeModeIndexFromCode(int code);
std::optional<int> wbModeIndexFromCode(int code);

// With the speed lock on, pan and tilt share one index, which the shorter tilt list bounds.
constexpr int LockedSpeedIndex = 6;
constexpr int MaxLockedSpeedIndex = 19;
int lockedSpeedIndex(int index);

// What the status bar shows for a value the camera has not reported.
inline QString unknownText() { return QStringLiteral("\u2014"); }
// "Pan:01af": each byte in lower-case hexadecimal without leading zeros; "Pan:—" when unknown.
QString positionText(const QString& name, const std::optional<std::array<quint8, 4>>& bytes);
QString positionText(const QString& name, const std::array<quint8, 4>& bytes);
// A position a camera reports in its own normalised range: "Pan:+0.25", the sign always shown.
QString normalisedText(const QString& name, double value);
// "Iris:F5.6"; a value past the table shows as its number.
QString irisText(std::optional<int> iris);
// "Shutter:1/60" for shutter 2 (the camera counts from 1, a 0 reads as 1); a value past the table
// shows as its number.
QString shutterText(std::optional<int> shutter);
QString brightText(std::optional<int> bright);

} // namespace ControlRules
