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
    m_sessions.append(value);
    while (m_sessions.size() > m_limits.maxSessions)
        m_sessions.removeFirst();
    return value;
}

bool WebAuth::throttled(const QHostAddress& client, qint64 now)
{
    auto it = m_failures.find(client.toString());
    if (it == m_failures.end())
        return false;
    QList<qint64>& times = it.value();
    while (!times.isEmpty() && now - times.first() >= m_limits.windowMs)
        times.removeFirst();
    if (times.isEmpty()) {
        m_failures.erase(it);
        return false;
    }
    return times.size() >= m_limits.attempts;
}

void WebAuth::recordFailure(const QHostAddress& client, qint64 now)
{
    if (m_failures.size() >= m_limits.maxClients && !m_failures.contains(client.toString())) {
        // Drop the addresses whose window has passed; if all are recent, the oldest entry goes.
        for (auto it = m_failures.begin(); it != m_failures.end();) {
            if (it.value().isEmpty() || now - it.value().last() >= m_limits.windowMs)
                it = m_failures.erase(it);
            else
                ++it;
        }
        if (m_failures.size() >= m_limits.maxClients)
            m_failures.erase(m_failures.begin());
    }
    QList<qint64>& times = m_failures[client.toString()];
    times.append(now);
    while (times.size() > m_limits.attempts)
        times.removeFirst();
}

WebAuth::Verdict WebAuth::check(const HttpRequest& request, const QString& password)
{
    if (password.isEmpty())
        return Verdict::Open;
    forgetSessionsIfPasswordChanged(password);

    const QByteArray session = cookieValue(request.header("Cookie"), cookieName);
    if (!session.isEmpty() && m_sessions.contains(session))
        return Verdict::Allowed;

    const QByteArray authorization = request.header("Authorization").trimmed();
    if (!authorization.startsWith("Basic ") && !authorization.startsWith("basic "))
        return Verdict::Missing;
    const qint64 now = m_clock();
    if (throttled(request.peerAddress(), now))
        return Verdict::Throttled;
    const QByteArray decoded = QByteArray::fromBase64(authorization.mid(6).trimmed());
    const int colon = decoded.indexOf(':');
    const QString given = colon < 0 ? QString() : QString::fromUtf8(decoded.mid(colon + 1));
    if (colon >= 0 && samePassword(given, password))
        return Verdict::Allowed;
    recordFailure(request.peerAddress(), now);
    return Verdict::Wrong;
}
