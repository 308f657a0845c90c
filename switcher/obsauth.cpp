/*
 * Computes the obs-websocket login answer in two hash rounds; the second takes the Base64 text of
 * the first, not its raw bytes.
 */
#include "switcher/obsauth.h"

#include <QCryptographicHash>

QString obsAuthResponse(const QString& password, const QString& salt, const QString& challenge)
{
    const QByteArray secret
        = QCryptographicHash::hash((password + salt).toUtf8(), QCryptographicHash::Sha256).toBase64();
    const QByteArray auth
        = QCryptographicHash::hash(secret + challenge.toUtf8(), QCryptographicHash::Sha256).toBase64();
    return QString::fromLatin1(auth);
}
