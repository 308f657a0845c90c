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
// one entry per key under one service name. Reads are prefetched and cached; writes run in the
// background and report through writeFinished().
class CredentialStore : public QObject
{
    Q_OBJECT

public:
    enum class ReadStatus { Found, NotFound, Unavailable };

    explicit CredentialStore(const QString& service, QObject* parent = nullptr);
    ~CredentialStore() override;

    // Starts reading the key in the background so a later read() does not wait.
    void prefetch(const QString& key);
    // Waits (with a bound, once per key) for the key's read to finish, then returns its outcome;
    // the outcome, an unreachable store included, is kept for the run.
    ReadStatus read(const QString& key, QString* value);
    // Stores the value; an empty value removes the entry. A value the store is known to hold
    // writes nothing; while a key's write runs, newer values wait and only the last one follows it.
    void write(const QString& key, const QString& value);
    // Jobs started since construction, for the tests and benchmarks of the coalescing.
    int writeJobsStarted() const { return m_writeJobsStarted; }
    // Waits (with a bound) until every write has finished; used before the program exits.
    void waitForWrites();

    QString service() const { return m_service; }
    static int waitTimeoutMs();

signals:
    void writeFinished(const QString& key, bool ok);
    void jobSettled(QPrivateSignal);

private:
    struct Entry
    {
        bool done = false;
        bool waited = false;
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
    void onWriteFinished(const QString& key, QKeychain::Job* job);

    QString m_service;
    QHash<QString, Entry> m_reads;
    int m_pendingWrites = 0;
    int m_writeJobsStarted = 0;
    // Keys with a write job running; the value that waits behind it, if any.
    QHash<QString, Writing> m_writing;
};
