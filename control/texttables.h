#pragma once

#include <QStringList>

// The exposure and white-balance lists of the window and the status bar; an entry's position is
// the value passed to the camera.
extern const QStringList aeModes;
extern const QStringList shutters;
extern const QStringList irises;
extern const QStringList wbModes;
// "0" to "17".
extern const QStringList brightnessLevels;
