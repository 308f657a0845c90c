#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// HTTP Digest access authentication for cameras that answer 401 with "WWW-Authenticate: Digest":
// the challenge read from the header, the Authorization value computed. MD5 and SHA-256, qop
// "auth" or none.
class HttpDigest
{
public:
    enum class Algorithm { Md5, Sha256 };

    struct Challenge
    {
        Algorithm algorithm = Algorithm::Md5;
        QByteArray realm;
        QByteArray nonce;
        QByteArray opaque;
        bool qopAuth = false;
        bool stale = false;
    };

    // The strongest Digest challenge of the header value (several challenges may share it); nothing
    // when there is none we can answer.
    static std::optional<Challenge> parse(const QByteArray& wwwAuthenticate);
    // The value of the Authorization header; cnonce and nc handed in.
    static QByteArray authorization(const Challenge& challenge, const QByteArray& method, const QByteArray& uri,
                                    const QString& user, const QString& password, const QByteArray& cnonce, int nc);
    // The response field alone, for tests.
    static QByteArray response(const Challenge& challenge, const QByteArray& method, const QByteArray& uri,
                               const QString& user, const QString& password, const QByteArray& cnonce, int nc);
};
