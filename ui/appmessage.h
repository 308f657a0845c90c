#pragma once

#include <QString>

class NoticeBar;

// The application's common message for the operator: logged, and shown in the window's notice,
// never in a box. A message given before the window exists waits and is shown once it does.
void showAppMessage(const QString& text);
// The window hands in its notice once built; the newest window's notice takes the messages.
void setAppMessageNotice(NoticeBar* notice);
