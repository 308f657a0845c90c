#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

class HttpRequest;

// The web remote's optional password: HTTP Basic with any user name, or the session cookie the
// login page obtains. Wrong attempts are counted per client address and, past a limit, refused
// without being checked. Socket-free: the clock is a parameter.
class WebAuth
{
public:
    struct Limits
    {
        // Wrong attempts per client address within the window; beyond them, 429 until it passes.
        int attempts = 5;
        int windowMs = 60 * 1000;
        // Addresses remembered at once and sessions kept at once; the oldest go first.
        int maxClients = 1024;
        int maxSessions = 64;
    };
    enum class Verdict { Open, Allowed, Missing, Wrong, Throttled };
    using Clock = std::function<qint64()>;

    static constexpr const char* cookieName = "camvela_session";

    explicit WebAuth(Clock clock = {});

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    // Open when no password is set. A wrong Basic password counts against the client.
    Verdict check(const HttpRequest& request, const QString& password);
    // A new session for a client that just proved the password; the cookie value.
    QByteArray startSession();

    static bool samePassword(const QString& given, const QString& password);

private:
    bool throttled(const QHostAddress& client, qint64 now);
    void recordFailure(const QHostAddress& client, qint64 now);
    void forgetSessionsIfPasswordChanged(const QString& password);

    Clock m_clock;
    Limits m_limits;
    QHash<QString, QList<qint64>> m_failures;
    QList<QByteArray> m_sessions;
    QByteArray m_sessionPassword;
};
