#include "base/logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "camvela.app")
Q_LOGGING_CATEGORY(lcCamera, "camvela.camera")
Q_LOGGING_CATEGORY(lcUsb, "camvela.usb")
// Request lines are debug messages, which a busy remote would otherwise write for every request.
Q_LOGGING_CATEGORY(lcWeb, "camvela.web", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSwitcher, "camvela.switcher")
Q_LOGGING_CATEGORY(lcJoystick, "camvela.joystick")
Q_LOGGING_CATEGORY(lcPreview, "camvela.preview")
