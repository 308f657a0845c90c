#pragma once

#include <QString>

// The common modal message box, titled "Camvela App". Returns at once: the box is modal to the
// desktop but runs no event loop of its own, and a newer message closes the box still open.
void showAppMessage(const QString& text);
