/*
 * Maps camera codes to list positions and values to short status texts, in free functions that
 * keep no state. An AE code goes through aeModeIndexFromCode() to a position, which
 * exposureRowsFor() turns into the enabled rows: code 0x0A gives 2, which enables the shutter row
 * alone. Unknown codes come back as nothing, and missing values as the unknown text.
 */
#include "control/controlrules.h"

#include <cmath>

#include "control/texttables.h"

#include <QtGlobal>

namespace ControlRules {

std::optional<ExposureRows> exposureRowsFor(int aeModeIndex)
{
    switch (aeModeIndex) {
    case 0:
        return ExposureRows {false, false, false}; // Auto
    case 1:
        return ExposureRows {true, true, false}; // Manual
    case 2:
        return ExposureRows {true, false, false}; // SAE
    case 3:
        return ExposureRows {false, true, false}; // AAE
    case 4:
        return ExposureRows {false, false, true}; // Brightness
    default:
        return std::nullopt;
    }
}

std::optional<int> aeModeIndexFromCode(int code)
{
    switch (code) {
    case 0x00:
        return 0;
    case 0x03:
        return 1;
    case 0x0A:
        return 2;
    case 0x0B:
        return 3;
    case 0x0D:
        return 4;
    default:
        return std::nullopt;
    }
}

std::optional<int> wbModeIndexFromCode(int code)
{
    // Codes 0 to 3 are their own positions, but 5 takes position 4; code 4 itself is unknown.
    if (code >= 0 && code <= 3)
        return code;
    if (code == 5)
        return 4;
    return std::nullopt;
}

// Only the upper end is bounded: 25 gives 19, while a negative index passes unchanged.
int lockedSpeedIndex(int index) { return qMin(index, MaxLockedSpeedIndex); }

QString normalisedText(const QString& name, double value)
{
    if (!std::isfinite(value))
        return name + QLatin1Char(':') + unknownText();
    // -0.001 shows as +0.00, not as a negative zero.
    const double shown = qAbs(value) < 0.005 ? 0.0 : value;
    // The sign is written by hand and the number taken absolute, so the sign appears once: 0.25
    // gives +0.25 and -0.25 gives -0.25.
    return name + QLatin1Char(':') + (shown < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        + QString::number(qAbs(shown), 'f', 2);
}

QString positionText(const QString& name, const std::optional<std::array<quint8, 4>>& bytes)
{
    QString text = name + QLatin1Char(':');
    if (!bytes)
        return text + unknownText();
    for (quint8 b : *bytes)
        text += QString::number(b, 16);
    return text;
}

QString positionText(const QString& name, const std::array<quint8, 4>& bytes)
{
    // The explicit optional picks the other overload; passing the array itself would call this
    // function again.
    return positionText(name, std::optional<std::array<quint8, 4>>(bytes));
}

QString irisText(std::optional<int> iris)
{
    if (!iris)
        return QStringLiteral("Iris:") + unknownText();
    const QString value = *iris >= 0 && *iris < irises.size() ? irises.at(*iris) : QString::number(*iris);
    return QStringLiteral("Iris:") + value;
}

QString shutterText(std::optional<int> shutter)
{
    if (!shutter)
        return QStringLiteral("Shutter:") + unknownText();
    // The camera counts from 1; a 0 reads as the first entry.
    const int index = qMax(*shutter, 1) - 1;
    // A value past the table shows as the camera's own number, not as the shifted index.
    const QString value = index >= 0 && index < shutters.size() ? shutters.at(index) : QString::number(*shutter);
    return QStringLiteral("Shutter:") + value;
}

QString brightText(std::optional<int> bright)
{
    return QStringLiteral("Bright:") + (bright ? QString::number(*bright) : unknownText());
}

} // namespace ControlRules
