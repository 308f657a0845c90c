#include "osc/osclog.h"

// Each message is a debug line, which a surface's fader would otherwise write many times a second.
Q_LOGGING_CATEGORY(lcOsc, "camvela.osc", QtInfoMsg)
