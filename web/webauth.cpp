/*
 * Decides whether a request may pass the web password. check tries the session cookie first, then
 * Basic credentials, and returns a Verdict; it never starts a session itself, which is left to a
 * caller of startSession. Sessions and the times of wrong passwords are held in this object and
 * measured in milliseconds by one clock. Failures are counted per client and in total.
 */
#include "web/webauth.h"

#include "web/http/httprequest.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QRandomGenerator>

namespace {
QByteArray digest(const QString& text) { return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256); }

QByteArray cookieValue(const QByteArray& header, const QByteArray& name)
{
    for (const QByteArray& piece : header.split(';')) {
        const QByteArray item = piece.trimmed();
        // Matching the name with its "=" keeps a longer name with the same beginning from passing.
        // A missing cookie and an empty one both give an empty value.
        if (item.startsWith(name + '='))
            return item.mid(name.size() + 1);
    }
    return {};
}
} // namespace

WebAuth::WebAuth(Clock clock)
    : m_clock(std::move(clock))
{
    if (!m_clock) {
        auto timer = std::make_shared<QElapsedTimer>();
        timer->start();
        m_clock = [timer] { return timer->elapsed(); };
    }
}

bool WebAuth::samePassword(const QString& given, const QString& password)
{
    // Digests of equal length, compared without an early exit.
    const QByteArray a = digest(given);
    const QByteArray b = digest(password);
    char diff = 0;
    for (int i = 0; i < a.size(); ++i)
        diff |= char(a.at(i) ^ b.at(i));
    return diff == 0;
}

// A new password ends every session. One started before the new password was seen here is dropped
// as well.
void WebAuth::forgetSessionsIfPasswordChanged(const QString& password)
{
    const QByteArray current = digest(password);
    if (current != m_sessionPassword) {
        m_sessions.clear();
        m_sessionPassword = current;
    }
}

QByteArray WebAuth::startSession()
{
    QByteArray token(32, Qt::Uninitialized);
    QRandomGenerator* random = QRandomGenerator::system();
    for (char& c : token)
        c = char(random->bounded(256));
    const QByteArray value = token.toHex();
    m_sessions.append({value, m_clock()});
    // Sessions stay in order of creation, so the oldest login goes first, even if it was used a
    // moment ago.
    while (m_sessions.size() > m_limits.maxSessions)
        m_sessions.removeFirst();
    return value;
}

bool WebAuth::validSession(const QByteArray& token, qint64 now)
{
    for (int i = 0; i < m_sessions.size(); ++i) {
        Session& session = m_sessions[i];
        if (session.token != token)
            continue;
        // The limit is on idle time: with 1000 ms and a last use at 5000, a request at 5999 renews
        // the session, while one at 6000 ends it.
        if (now - session.lastUsedMs >= m_limits.sessionIdleMs) {
            m_sessions.removeAt(i);
            return false;
        }
        session.lastUsedMs = now;
        return true;
    }
    return false;
}

QString WebAuth::clientKey(const QHostAddress& client)
{
    bool isV4 = false;
    const quint32 v4 = client.toIPv4Address(&isV4);
    if (isV4)
        return QHostAddress(v4).toString();
    if (client.protocol() != QAbstractSocket::IPv6Protocol)
        return client.toString();
    Q_IPV6ADDR bytes = client.toIPv6Address();
    // Clears the lower 64 bits, so a client changing addresses within its IPv6 network still
    // counts as one.
    for (int i = 8; i < 16; ++i)
        bytes[i] = 0;
    return QHostAddress(bytes).toString() + QStringLiteral("/64");
}

bool WebAuth::throttled(const QString& client, qint64 now)
{
    // Times are appended in order, so expired ones are all at the front.
    while (!m_allFailures.isEmpty() && now - m_allFailures.first() >= m_limits.windowMs)
        m_allFailures.removeFirst();
    if (m_allFailures.size() >= m_limits.totalAttempts)
        return true;
    auto it = m_failures.find(client);
    if (it == m_failures.end())
        return false;
    QList<qint64>& times = it.value();
    while (!times.isEmpty() && now - times.first() >= m_limits.windowMs)
        times.removeFirst();
    if (times.isEmpty()) {
        m_failures.erase(it);
        return false;
    }
    // With 5 attempts per 60 s and failures at 0, 1, 2, 3 and 4 s, the client is held back until
    // 60 s, when the first expires.
    return times.size() >= m_limits.attempts;
}

void WebAuth::recordFailure(const QString& client, qint64 now)
{
    m_allFailures.append(now);
    while (m_allFailures.size() > m_limits.totalAttempts)
        m_allFailures.removeFirst();
    if (m_failures.size() >= m_limits.maxClients && !m_failures.contains(client)) {
        // Makes room by dropping clients whose newest failure has expired.
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            if (it.value().isEmpty() || now - it.value().last() >= m_limits.windowMs)
                it = m_failures.erase(it);
            else
                ++it;
        }
        // Everyone remembered is still held back: they stay, and the total limit covers this one.
        if (m_failures.size() >= m_limits.maxClients)
            return;
    }
    QList<qint64>& times = m_failures[client];
    times.append(now);
    while (times.size() > m_limits.attempts)
        times.removeFirst();
}

WebAuth::Verdict WebAuth::check(const HttpRequest& request, const QString& password)
{
    if (password.isEmpty())
        return Verdict::Open;
    // Must come before validSession, or a cookie from the old password would still be accepted.
    forgetSessionsIfPasswordChanged(password);
    const qint64 now = m_clock();

    const QByteArray session = cookieValue(request.header("Cookie"), cookieName);
    if (!session.isEmpty() && validSession(session, now))
        return Verdict::Allowed;

    // The scheme's name is case-insensitive.
    const QByteArray authorization = request.header("Authorization").trimmed();
    const int space = authorization.indexOf(' ');
    if (space < 0 || authorization.left(space).toLower() != "basic")
        return Verdict::Missing;
    const QString client = clientKey(request.peerAddress());
    // Checked before the password, so even the right one is refused meanwhile. Such refusals are
    // not recorded and don't prolong the wait.
    if (throttled(client, now))
        return Verdict::Throttled;
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(space + 1).trimmed());
    // The user name is ignored and only the first colon splits: "x:a:b" gives the password "a:b".
    // Without a colon it counts as a wrong attempt.
    const int colon = decoded.indexOf(':');
    const QString given = colon < 0 ? QString() : QString::fromUtf8(decoded.mid(colon + 1));
    if (colon >= 0 && samePassword(given, password))
        return Verdict::Allowed;
    recordFailure(client, now);
    return Verdict::Wrong;
}
