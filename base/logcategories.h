#pragma once

#include <QLoggingCategory>

// One category per subsystem, so an operator turns on what matters with QT_LOGGING_RULES
// (for example QT_LOGGING_RULES="camvela.camera.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcCamera)
Q_DECLARE_LOGGING_CATEGORY(lcUsb)
Q_DECLARE_LOGGING_CATEGORY(lcWeb)
Q_DECLARE_LOGGING_CATEGORY(lcSwitcher)
Q_DECLARE_LOGGING_CATEGORY(lcJoystick)
Q_DECLARE_LOGGING_CATEGORY(lcPreview)
