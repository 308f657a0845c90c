#pragma once

#include <QLoggingCategory>

// The OSC input's diagnostics: QT_LOGGING_RULES="camvela.osc.debug=true".
Q_DECLARE_LOGGING_CATEGORY(lcOsc)
