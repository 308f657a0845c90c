/*
 * Answers HTTP Digest challenges: it reads the WWW-Authenticate text, chooses the best challenge
 * it can handle and builds the Authorization value for it. parse() comes first, and its Challenge
 * goes to authorization(), which gets the hash from response(). No state is kept between calls, so
 * the caller supplies cnonce and does the counting for nc.
 */
#include "camera/onvif/httpdigest.h"

#include <QCryptographicHash>
#include <QList>
#include <QPair>

namespace {

// Lower-case hex, because the results are hashed again as text.
QByteArray hashHex(HttpDigest::Algorithm algorithm, const QByteArray& data)
{
    return QCryptographicHash::hash(
               data, algorithm == HttpDigest::Algorithm::Sha256 ? QCryptographicHash::Sha256 : QCryptographicHash::Md5)
        .toHex();
}

// Looser than the grammar: '/' and ':' pass, so an unquoted value holding them is read whole.
bool isTokenChar(char c) { return c > ' ' && c != ',' && c != '=' && c != '"' && c != 127; }

// Challenges as scheme + parameters, read by RFC 7235's grammar.
struct Parsed
{
    QByteArray scheme;
    QList<QPair<QByteArray, QByteArray>> params;
};

// Commas separate both parameters and challenges, so the '=' decides: a name followed by one
// belongs to the latest scheme, any other name opens a new scheme. Digest realm="a", nonce="b",
// Basic realm="c" gives digest with two parameters and basic with one.
QList<Parsed> challenges(const QByteArray& text)
{
    QList<Parsed> out;
    int i = 0;
    const int n = text.size();
    auto skipSpace = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == '\n' || text[i] == '\r'))
            ++i;
    };
    auto token = [&] {
        const int start = i;
        while (i < n && isTokenChar(text[i]))
            ++i;
        return text.mid(start, i - start);
    };
    while (i < n) {
        skipSpace();
        QByteArray name = token();
        if (name.isEmpty()) {
            // Steps over a stray character such as '='; without this the loop would never end.
            ++i;
            continue;
        }
        int j = i;
        while (j < n && (text[j] == ' ' || text[j] == '\t'))
            ++j;
        // A parameter before any scheme has no entry to join, and last() needs a non-empty list.
        if (j < n && text[j] == '=' && !out.isEmpty()) {
            i = j + 1;
            while (i < n && (text[i] == ' ' || text[i] == '\t'))
                ++i;
            QByteArray value;
            if (i < n && text[i] == '"') {
                ++i;
                while (i < n && text[i] != '"') {
                    // The character after a backslash is taken literally, so an escaped quote does
                    // not end the value.
                    if (text[i] == '\\' && i + 1 < n)
                        ++i;
                    value += text[i++];
                }
                ++i;
            } else {
                value = token();
            }
            out.last().params.append({name.toLower(), value});
        } else {
            out.append({name.toLower(), {}});
        }
    }
    return out;
}

} // namespace

std::optional<HttpDigest::Challenge> HttpDigest::parse(const QByteArray& wwwAuthenticate)
{
    std::optional<Challenge> best;
    // The cut at 8192 bytes bounds the work on an overlong header.
    for (const Parsed& p : challenges(wwwAuthenticate.left(8192))) {
        if (p.scheme != "digest")
            continue;
        Challenge c;
        bool known = true;
        for (const auto& [name, value] : p.params) {
            if (name == "realm")
                c.realm = value;
            else if (name == "nonce")
                c.nonce = value;
            else if (name == "opaque")
                c.opaque = value;
            else if (name == "stale")
                c.stale = value.toLower() == "true";
            else if (name == "qop")
                for (const QByteArray& qop : value.split(','))
                    c.qopAuth = c.qopAuth || qop.trimmed() == "auth";
            else if (name == "algorithm") {
                const QByteArray a = value.toUpper();
                if (a == "MD5")
                    c.algorithm = Algorithm::Md5;
                else if (a == "SHA-256")
                    c.algorithm = Algorithm::Sha256;
                else
                    known = false;
            }
        }
        // Without a nonce or with an unknown algorithm no answer can be computed, so the challenge
        // is passed over.
        if (!known || c.nonce.isEmpty())
            continue;
        // SHA-256 replaces MD5 whatever their order; among equals the first stays.
        if (!best || (c.algorithm == Algorithm::Sha256 && best->algorithm != Algorithm::Sha256))
            best = c;
    }
    return best;
}

QByteArray HttpDigest::response(const Challenge& c, const QByteArray& method, const QByteArray& uri,
                                const QString& user, const QString& password, const QByteArray& cnonce, int nc)
{
    const QByteArray ha1 = hashHex(c.algorithm, user.toUtf8() + ':' + c.realm + ':' + password.toUtf8());
    const QByteArray ha2 = hashHex(c.algorithm, method + ':' + uri);
    // The older form without qop leaves cnonce and nc out of the hash.
    if (!c.qopAuth)
        return hashHex(c.algorithm, ha1 + ':' + c.nonce + ':' + ha2);
    // Eight hex digits: 26 becomes 0000001a. authorization() must send the same text, since the
    // server hashes what it receives.
    const QByteArray ncText = QByteArray::number(nc, 16).rightJustified(8, '0');
    return hashHex(c.algorithm, ha1 + ':' + c.nonce + ':' + ncText + ':' + cnonce + ":auth:" + ha2);
}

QByteArray HttpDigest::authorization(const Challenge& c, const QByteArray& method, const QByteArray& uri,
                                     const QString& user, const QString& password, const QByteArray& cnonce, int nc)
{
    auto quoted = [](const QByteArray& v) -> QByteArray {
        QByteArray escaped = v;
        // Backslashes go first; otherwise those added before quotes would be doubled.
        escaped.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + escaped + '"';
    };
    QByteArray out = "Digest username=" + quoted(user.toUtf8()) + ", realm=" + quoted(c.realm)
        + ", nonce=" + quoted(c.nonce) + ", uri=" + quoted(uri)
        + ", algorithm=" + (c.algorithm == Algorithm::Sha256 ? "SHA-256" : "MD5")
        + ", response=" + quoted(response(c, method, uri, user, password, cnonce, nc));
    if (!c.opaque.isEmpty())
        out += ", opaque=" + quoted(c.opaque);
    if (c.qopAuth)
        out += ", qop=auth, nc=" + QByteArray::number(nc, 16).rightJustified(8, '0') + ", cnonce=" + quoted(cnonce);
    return out;
}
