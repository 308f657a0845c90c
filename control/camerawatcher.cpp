/*
 * Keeps one Entry per watched camera and moves it between states on the camera's signals and two
 * timers. watch() adopts an open link or starts attempt(); onConnected() then settles the entry,
 * while onAttemptFailed() and onLost() arm the retry timer that leads back to attempt(). The
 * lambdas hold a raw Entry pointer, so removing an entry must also cut its connections and timers,
 * which its destructor does. release() and unwatch() remove the entry first, so what the camera
 * signals afterwards no longer counts as a loss.
 */
#include "control/camerawatcher.h"

#include "base/logcategories.h"
#include "camera/camerawrapper.h"

#include <QTimer>

#include <algorithm>

struct CameraWatcher::Entry
{
    QPointer<CameraWrapper> camera;
    State state = State::Connecting;
    QTimer* retry = nullptr;
    QTimer* attemptTimer = nullptr;
    int delayMs = 0;
    // Our own close of the link before an attempt; its notices are not the camera's.
    bool closing = false;
    // The last attempt's account was refused: the next waits the login delay.
    bool loginRefused = false;
    QList<QMetaObject::Connection> connections;

    // The slots connected in watch() capture this entry by raw pointer and have the watcher as
    // context, so they would outlive the entry unless cut here. The timers have no parent;
    // deleting them also drops their own connections.
    ~Entry()
    {
        for (const QMetaObject::Connection& c : connections)
            QObject::disconnect(c);
        delete retry;
        delete attemptTimer;
    }
};

CameraWatcher::CameraWatcher(const CameraTimings& timings, QObject* parent)
    : QObject(parent)
    , m_timings(timings)
{
    qRegisterMetaType<CameraWatcher::State>();
}

// Defined here because destroying the unique_ptr elements needs the full Entry, which the header
// only declares.
CameraWatcher::~CameraWatcher() = default;

CameraWatcher::Entry* CameraWatcher::find(const CameraWrapper* camera) const
{
    // A QPointer whose camera is gone compares equal to null, so a null argument could otherwise
    // match such an entry.
    if (!camera)
        return nullptr;
    for (const auto& entry : m_entries) {
        if (entry->camera == camera)
            return entry.get();
    }
    return nullptr;
}

bool CameraWatcher::isWatched(const CameraWrapper* camera) const { return find(camera) != nullptr; }

CameraWatcher::State CameraWatcher::state(const CameraWrapper* camera) const
{
    const Entry* entry = find(camera);
    return entry ? entry->state : State::NotWatched;
}

QList<CameraWrapper*> CameraWatcher::watched() const
{
    QList<CameraWrapper*> list;
    for (const auto& entry : m_entries) {
        if (entry->camera)
            list.append(entry->camera.data());
    }
    return list;
}

void CameraWatcher::watch(CameraWrapper* camera)
{
    if (!camera || find(camera))
        return;
    auto owned = std::make_unique<Entry>();
    Entry* entry = owned.get();
    entry->camera = camera;
    entry->delayMs = m_timings.reconnectFirstDelayMs;
    entry->retry = new QTimer();
    entry->retry->setSingleShot(true);
    entry->attemptTimer = new QTimer();
    entry->attemptTimer->setSingleShot(true);
    entry->attemptTimer->setInterval(m_timings.reconnectAttemptTimeoutMs);
    // Stored before any signal is connected or sent, so a listener to stateChanged() that asks
    // state() already finds the entry.
    m_entries.push_back(std::move(owned));

    connect(entry->retry, &QTimer::timeout, this, [this, entry] { attempt(entry); });
    connect(entry->attemptTimer, &QTimer::timeout, this, [this, entry] {
        qCInfo(lcApp) << "watched camera" << entry->camera->getCameraId() << ": attempt timed out";
        onAttemptFailed(entry);
    });
    entry->connections << connect(camera, &CameraWrapper::clientConnected, this, [this, entry] {
        if (!entry->closing)
            onConnected(entry);
    });
    entry->connections << connect(camera, &CameraWrapper::clientDisconnected, this, [this, entry] {
        if (entry->closing)
            return;
        // The same notice means a lost link when the link was up, and a failed attempt otherwise.
        if (entry->state == State::Connected || entry->state == State::NotResponding)
            onLost(entry);
        else
            onAttemptFailed(entry);
    });
    entry->connections << connect(camera, &CameraWrapper::clientFailed, this, [this, entry](const CameraError& e) {
        if (!entry->closing && e.isLinkFailure() && entry->state != State::Connected
            && entry->state != State::NotResponding)
            onAttemptFailed(entry, e.kind == CameraError::Kind::Login);
    });
    // Counts only on an open link; during an attempt it must not make the entry look connected
    // before onConnected() has stopped the timers.
    entry->connections << connect(camera, &CameraWrapper::respondingChanged, this, [this, entry](bool responding) {
        if (entry->state == State::Connected || entry->state == State::NotResponding)
            setState(entry, responding ? State::Connected : State::NotResponding);
    });
    entry->connections << connect(camera, &QObject::destroyed, this, [this, entry] {
        // Searched by entry, not by camera: QPointers are cleared before destroyed() is emitted.
        // The entry is gone after the erase, so nothing may use it below.
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [entry](const auto& e) { return e.get() == entry; });
        if (it != m_entries.end())
            m_entries.erase(it);
    });

    camera->setLightPolling(true);
    if (camera->isLinkOpen()) {
        setState(entry, camera->isResponding() ? State::Connected : State::NotResponding);
        return;
    }
    setState(entry, State::Connecting);
    attempt(entry);
}

void CameraWatcher::remove(const CameraWrapper* camera)
{
    auto it = std::find_if(m_entries.begin(), m_entries.end(),
                           [camera](const auto& entry) { return entry->camera == camera; });
    if (it != m_entries.end())
        m_entries.erase(it);
}

bool CameraWatcher::release(CameraWrapper* camera)
{
    if (!find(camera))
        return false;
    remove(camera);
    camera->setLightPolling(false);
    return camera->isLinkOpen();
}

void CameraWatcher::unwatch(CameraWrapper* camera)
{
    if (!find(camera))
        return;
    remove(camera);
    camera->setLightPolling(false);
    camera->disconnectCamera();
    emit stateChanged(camera, State::NotWatched);
}

void CameraWatcher::setState(Entry* entry, State state)
{
    if (entry->state == state)
        return;
    entry->state = state;
    emit stateChanged(entry->camera.data(), state);
}

void CameraWatcher::onConnected(Entry* entry)
{
    entry->attemptTimer->stop();
    entry->loginRefused = false;
    entry->retry->stop();
    entry->delayMs = m_timings.reconnectFirstDelayMs;
    qCInfo(lcApp) << "watching camera" << entry->camera->getCameraId();
    setState(entry, entry->camera->isResponding() ? State::Connected : State::NotResponding);
}

void CameraWatcher::onLost(Entry* entry)
{
    qCInfo(lcApp) << "watched camera" << entry->camera->getCameraId() << "lost";
    entry->delayMs = m_timings.reconnectFirstDelayMs;
    setState(entry, reconnectEnabled() ? State::Reconnecting : State::Unreachable);
    if (reconnectEnabled())
        entry->retry->start(entry->delayMs);
}

void CameraWatcher::onAttemptFailed(Entry* entry, bool loginRefused)
{
    entry->attemptTimer->stop();
    entry->loginRefused = loginRefused;
    // A first connection that failed is unreachable; a lost link stays reconnecting while tried.
    if (loginRefused)
        setState(entry, State::LoginRefused);
    else if (entry->state != State::Reconnecting)
        setState(entry, State::Unreachable);
    scheduleRetry(entry);
}

void CameraWatcher::scheduleRetry(Entry* entry)
{
    // One failed attempt may be reported twice, through clientFailed and then clientDisconnected;
    // the running timer keeps the first wait and the delay is not doubled again.
    if (!reconnectEnabled() || entry->retry->isActive())
        return;
    // A refused account is not hammered: cameras lock it.
    if (entry->loginRefused) {
        entry->retry->start(m_timings.loginRetryDelayMs);
        return;
    }
    // With a first delay of 1000 ms and a maximum of 5000, failures wait 1000, 2000, 4000, then
    // 5000 each time. After a loss, onLost() has already waited 1000 once without doubling, so
    // 1000 comes twice.
    entry->retry->start(entry->delayMs);
    entry->delayMs = qMin(entry->delayMs * 2, m_timings.reconnectMaxDelayMs);
}

void CameraWatcher::attempt(Entry* entry)
{
    CameraWrapper* camera = entry->camera.data();
    if (!camera)
        return;
    // Started before the link is touched: if the camera connects inside connectCamera(),
    // onConnected() must find the timer running to stop it, or a link already up would time out.
    entry->attemptTimer->start();
    // A fresh session: whatever a dropped one left behind goes.
    entry->closing = true;
    camera->disconnectCamera();
    entry->closing = false;
    camera->connectCamera();
}
