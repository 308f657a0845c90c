#pragma once

#include <QString>

class QApplication;

// The one dark style of the desktop: backgrounds #333333, grey buttons with white text, inputs
// #111111. Set on the application, so the main window, every dialog (also those made without a
// parent), message boxes, menus and tooltips share it. Every text keeps a contrast of at least
// 4.5:1 with what is behind it, and a checked radio button or check box is filled while an
// unchecked one is an empty ring or box.
namespace DarkStyle {

QString styleSheet();
// The style sheet plus the palette roles a style sheet cannot reach (placeholder text).
void apply(QApplication& app);

} // namespace DarkStyle
