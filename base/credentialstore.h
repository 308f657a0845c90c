#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

namespace QKeychain {
class Job;
class ReadPasswordJob;
} // namespace QKeychain

// Passwords in the platform's credential store (Secret Service, Keychain, Credential Manager),
// one entry per key under one service name. Reads run in the background and are cached; a read the
// store does not answer within waitTimeoutMs() settles as unavailable. Writes start at once, run in
// the background and report through writeFinished(). Nothing here waits unless asked to.
class CredentialStore : public QObject
{
    Q_OBJECT

public:
    enum class ReadStatus { Found, NotFound, Unavailable, Pending };

    explicit CredentialStore(const QString& service, QObject* parent = nullptr);
    // Never waits: write jobs own themselves and finish while the event loop runs on.
    ~CredentialStore() override;

    // Starts reading the key in the background; readSettled() follows.
    void prefetch(const QString& key);
    // The cached outcome, never waiting: Pending until the read has settled.
    ReadStatus cached(const QString& key, QString* value = nullptr) const;
    bool isSettled(const QString& key) const;
    // Waits (with a bound, once per key) for the key's read to settle, then returns its outcome;
    // the outcome, an unreachable store included, is kept for the run. Runs a nested event loop
    // while it waits: for callers outside the event loop's deliveries (tests, tools).
    ReadStatus read(const QString& key, QString* value);
    // Stores the value; an empty value removes the entry. A value the store is known to hold
    // writes nothing; while a key's write runs, newer values wait and only the last one follows it.
    void write(const QString& key, const QString& value);
    // Jobs started since construction, for the tests and benchmarks of the coalescing.
    int writeJobsStarted() const { return m_writeJobsStarted; }
    // Write jobs not finished yet.
    int pendingWrites() const { return m_pendingWrites; }
    // Runs an event loop until every write has finished or the time-out has passed: for the end of
    // the run, never from a destructor or a request.
    void waitForWrites();

    QString service() const { return m_service; }
    static int waitTimeoutMs();

signals:
    // The key's read was answered or given up; a late answer settles it again with what it says.
    void readSettled(const QString& key);
    void writeFinished(const QString& key, bool ok);
    void jobSettled(QPrivateSignal);

private:
    struct Entry
    {
        bool done = false;
        // Given up: not answered within the time-out.
        bool timedOut = false;
        ReadStatus status = ReadStatus::Unavailable;
        QString value;
    };

    struct Writing
    {
        bool waiting = false;
        QString value;
    };

    bool waitUntil(const std::function<bool()>& done);
    void startWrite(const QString& key, const QString& value);
    void onReadFinished(const QString& key, QKeychain::Job* job);
    void onReadTimedOut(const QString& key);
    void onWriteFinished(const QString& key, QKeychain::Job* job);

    QString m_service;
    QHash<QString, Entry> m_reads;
    int m_pendingWrites = 0;
    int m_writeJobsStarted = 0;
    // Keys with a write job running; the value that waits behind it, if any.
    QHash<QString, Writing> m_writing;
};
