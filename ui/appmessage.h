#pragma once

#include <QString>

// The common modal message box, titled "Camvela App".
void showAppMessage(const QString& text);
