#pragma once

#include <QString>

// The login digest both obs-websocket protocol versions use:
// Base64(SHA-256(Base64(SHA-256(password + salt)) + challenge)).
QString obsAuthResponse(const QString& password, const QString& salt, const QString& challenge);
