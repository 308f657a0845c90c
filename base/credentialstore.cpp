/*
 * Puts a per-run cache in front of QtKeychain's asynchronous jobs. Reads go from prefetch()
 * through a job into m_reads. Writes change m_reads first and then run at most one job per key,
 * with m_writing holding the newest value that came in meanwhile. Each job's end, and each read
 * that times out, emits jobSettled, which wakes the nested event loop in waitUntil() that read()
 * and waitForWrites() share.
 */
#include "base/credentialstore.h"

#include "base/logcategories.h"

#include <QEventLoop>
#include <QTimer>
#include <qt5keychain/keychain.h>

namespace {
// A store that waits on an unlock prompt must not hold start-up for long.
constexpr int kWaitTimeoutMs = 8000;

} // namespace

bool CredentialStore::waitUntil(const std::function<bool()>& done)
{
    // Skips the nested loop, so a cached key or an idle store costs no event processing.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timeout;
    timeout.setSingleShot(true);
    connect(&timeout, &QTimer::timeout, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with it and the captured references
    // do not outlive this call. Any job's end lands here, hence the condition is tested again
    // before quitting.
    connect(this, &CredentialStore::jobSettled, &loop, [&] {
        if (done())
            loop.quit();
    });
    timeout.start(kWaitTimeoutMs);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The loop also ends on the time-out, so the condition is asked once more to tell the two
    // apart.
    return done();
}

CredentialStore::CredentialStore(const QString& service, QObject* parent)
    : QObject(parent)
    , m_service(service)
{ }

CredentialStore::~CredentialStore()
{
    // Only logs. The jobs' signals are connected with this object as context, so none of them
    // calls back after destruction.
    if (m_pendingWrites)
        qCInfo(lcApp) << m_pendingWrites << "credential write(s) still running as the store goes";
}

int CredentialStore::waitTimeoutMs() { return kWaitTimeoutMs; }

void CredentialStore::prefetch(const QString& key)
{
    if (m_reads.contains(key))
        return;
    // The placeholder goes in before the job starts: it reads as Pending and makes a second
    // prefetch() of the key return early.
    m_reads.insert(key, Entry {});
    auto* job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    job->setAutoDelete(true);
    connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* j) { onReadFinished(key, j); });
    job->start();
    // A store waiting on an unlock prompt must not keep anyone waiting for long.
    QTimer::singleShot(kWaitTimeoutMs, this, [this, key] { onReadTimedOut(key); });
}

void CredentialStore::onReadTimedOut(const QString& key)
{
    // The timer is not cancelled when the answer arrives, so it also fires for reads that are
    // already done.
    Entry& entry = m_reads[key];
    if (entry.done || entry.timedOut)
        return;
    // Leaves done false, so a late answer in onReadFinished() can still replace this outcome.
    entry.timedOut = true;
    qCWarning(lcApp) << "credential store did not answer for" << key;
    emit readSettled(key);
    emit jobSettled(QPrivateSignal());
}

CredentialStore::ReadStatus CredentialStore::cached(const QString& key, QString* value) const
{
    // The value is written only for Found; otherwise the caller's string keeps its content.
    const auto it = m_reads.constFind(key);
    if (it == m_reads.constEnd())
        return ReadStatus::Pending;
    if (!it->done)
        return it->timedOut ? ReadStatus::Unavailable : ReadStatus::Pending;
    if (it->status == ReadStatus::Found && value)
        *value = it->value;
    return it->status;
}

// A timed-out read counts as settled, because cached() reports it as Unavailable.
bool CredentialStore::isSettled(const QString& key) const { return cached(key) != ReadStatus::Pending; }

void CredentialStore::onReadFinished(const QString& key, QKeychain::Job* job)
{
    Entry& entry = m_reads[key];
    if (entry.done) {
        // A write in this run already decided the value.
        emit jobSettled(QPrivateSignal());
        return;
    }
    // A late answer clears the time-out mark, and readSettled() is then emitted a second time for
    // the key.
    entry.timedOut = false;
    entry.done = true;
    switch (job->error()) {
    case QKeychain::NoError:
        entry.status = ReadStatus::Found;
        // The cast holds because prefetch() connects only read jobs to this handler.
        entry.value = static_cast<QKeychain::ReadPasswordJob*>(job)->textData();
        break;
    case QKeychain::EntryNotFound:
        entry.status = ReadStatus::NotFound;
        break;
    default:
        entry.status = ReadStatus::Unavailable;
        qCWarning(lcApp) << "credential store unreachable while reading" << key << ":" << job->errorString();
        break;
    }
    emit readSettled(key);
    emit jobSettled(QPrivateSignal());
}

CredentialStore::ReadStatus CredentialStore::read(const QString& key, QString* value)
{
    prefetch(key);
    // Bounded by the read's own time-out; a late answer still lands in the cache.
    waitUntil([this, key] { return isSettled(key); });
    return cached(key, value);
}

void CredentialStore::write(const QString& key, const QString& value)
{
    // Only a finished entry can prove a write needless: the same text when Found, or an empty
    // value when NotFound. An Unavailable entry matches nothing, so repeating a failed write
    // starts a new job.
    const auto known = m_reads.constFind(key);
    if (known != m_reads.constEnd() && known->done) {
        const bool same = known->status == ReadStatus::Found ? known->value == value
                                                             : known->status == ReadStatus::NotFound && value.isEmpty();
        if (same)
            return;
    }
    // Must be taken before the insert below, which settles the key.
    const bool wasPending = m_reads.contains(key) && !isSettled(key);
    // What was just written is what a later read in this run returns.
    Entry entry;
    entry.done = true;
    entry.status = value.isEmpty() ? ReadStatus::NotFound : ReadStatus::Found;
    entry.value = value;
    m_reads.insert(key, entry);
    if (wasPending)
        emit readSettled(key);

    const auto running = m_writing.find(key);
    if (running != m_writing.end()) {
        // A store that answers slowly must not collect one job per call.
        running->waiting = true;
        // Overwrites any value already waiting: with A being written, B and then C arriving leave
        // only C to follow.
        running->value = value;
        return;
    }
    m_writing.insert(key, Writing {});
    startWrite(key, value);
}

// Expects the key to be in m_writing already; write() and onWriteFinished() both put it there
// first.
void CredentialStore::startWrite(const QString& key, const QString& value)
{
    QKeychain::Job* job = nullptr;
    if (value.isEmpty()) {
        auto* del = new QKeychain::DeletePasswordJob(m_service);
        del->setKey(key);
        job = del;
    } else {
        auto* w = new QKeychain::WritePasswordJob(m_service);
        w->setKey(key);
        w->setTextData(value);
        job = w;
    }
    // Jobs own themselves: the backend may still call back into a job after this store is gone.
    job->setAutoDelete(true);
    ++m_pendingWrites;
    ++m_writeJobsStarted;
    connect(job, &QKeychain::Job::finished, this, [this, key](QKeychain::Job* j) { onWriteFinished(key, j); });
    job->start();
}

void CredentialStore::onWriteFinished(const QString& key, QKeychain::Job* job)
{
    --m_pendingWrites;
    // Deleting an entry that was never there is success.
    const bool ok = job->error() == QKeychain::NoError || job->error() == QKeychain::EntryNotFound;
    // take() removes the record, so the key counts as idle unless a waiting value starts the next
    // job.
    const Writing next = m_writing.take(key);
    if (next.waiting) {
        m_writing.insert(key, Writing {});
        // Starting the follow-up before jobSettled is emitted keeps m_pendingWrites above zero, so
        // waitForWrites() goes on waiting for it.
        startWrite(key, next.value);
    } else if (!ok) {
        // With nothing waiting, the cached value was not stored, so the entry turns Unavailable.
        // If a newer value follows, the cache keeps it and that job decides.
        Entry& entry = m_reads[key];
        entry.status = ReadStatus::Unavailable;
        entry.value.clear();
    }
    if (!ok)
        qCWarning(lcApp) << "credential store unreachable while writing" << key << ":" << job->errorString();
    // Reports once per job, so calls to write() that were merged share one signal.
    emit writeFinished(key, ok);
    emit jobSettled(QPrivateSignal());
}

void CredentialStore::waitForWrites()
{
    if (!waitUntil([this] { return m_pendingWrites == 0; }))
        qCWarning(lcApp) << "credential store did not confirm" << m_pendingWrites << "write(s)";
}
