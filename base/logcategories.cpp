#include "base/logcategories.h"

Q_LOGGING_CATEGORY(lcApp, "camvela.app")
Q_LOGGING_CATEGORY(lcCamera, "camvela.camera")
Q_LOGGING_CATEGORY(lcUsb, "camvela.usb")
Q_LOGGING_CATEGORY(lcWeb, "camvela.web")
Q_LOGGING_CATEGORY(lcSwitcher, "camvela.switcher")
Q_LOGGING_CATEGORY(lcJoystick, "camvela.joystick")
Q_LOGGING_CATEGORY(lcPreview, "camvela.preview")
