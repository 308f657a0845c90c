#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QString>

#include <functional>

class HttpRequest;

// The web remote's optional password: HTTP Basic with any user name, or the session cookie the
// login page obtains, which lapses after a time without use. Wrong attempts are counted per client
// (an IPv6 client by its /64 network) and in total; past either limit, attempts are refused without
// being checked. Socket-free: the clock is a parameter.
class WebAuth
{
public:
    struct Limits
    {
        // Wrong attempts per client address within the window; beyond them, 429 until it passes.
        int attempts = 5;
        int windowMs = 60 * 1000;
        // Addresses remembered at once: when full, a new address is not remembered (it still counts
        // in the total), so a flood from many addresses cannot push out the ones being held back.
        int maxClients = 1024;
        // Wrong attempts from all clients together within the window.
        int totalAttempts = 30;
        // Sessions kept at once, the oldest going first, and how long one lasts without use.
        int maxSessions = 64;
        qint64 sessionIdleMs = 12LL * 60 * 60 * 1000;
    };
    enum class Verdict { Open, Allowed, Missing, Wrong, Throttled };
    using Clock = std::function<qint64()>;

    static constexpr const char* cookieName = "camvela_session";

    // Without a clock, the time since construction.
    explicit WebAuth(Clock clock = {});

    void setLimits(const Limits& limits) { m_limits = limits; }
    const Limits& limits() const { return m_limits; }

    // Open when no password is set. A wrong Basic password counts against the client.
    Verdict check(const HttpRequest& request, const QString& password);
    // A new session for a client that just proved the password; the cookie value.
    QByteArray startSession();

    static bool samePassword(const QString& given, const QString& password);

private:
    struct Session
    {
        QByteArray token;
        qint64 lastUsedMs = 0;
    };

    // The address, or an IPv6 client's /64 network, which one machine can fill with addresses.
    static QString clientKey(const QHostAddress& client);
    bool throttled(const QString& client, qint64 now);
    void recordFailure(const QString& client, qint64 now);
    bool validSession(const QByteArray& token, qint64 now);
    void forgetSessionsIfPasswordChanged(const QString& password);

    Clock m_clock;
    Limits m_limits;
    QHash<QString, QList<qint64>> m_failures;
    // Times of the latest wrong attempts from anyone, at most totalAttempts of them.
    QList<qint64> m_allFailures;
    QList<Session> m_sessions;
    QByteArray m_sessionPassword;
};
