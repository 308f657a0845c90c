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
    // Stores the value; an empty value removes the entry.
    void write(const QString& key, const QString& value);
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

    bool waitUntil(const std::function<bool()>& done);
    void onReadFinished(const QString& key, QKeychain::Job* job);
    void onWriteFinished(const QString& key, QKeychain::Job* job);

    QString m_service;
    QHash<QString, Entry> m_reads;
    int m_pendingWrites = 0;
};
