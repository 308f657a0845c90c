#pragma once

#include "camera/cameratimings.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <vector>

class CameraWrapper;
class QTimer;

// Keeps a light link to each camera that is watched but not current: a power inquiry now and then
// tells whether it is there, a lost or failed link is tried again, and the open link is handed to
// the control layer when the camera is selected, so selecting it needs no new connection.
class CameraWatcher : public QObject
{
    Q_OBJECT

public:
    enum class State {
        NotWatched,
        Connecting,
        Connected,
        NotResponding,
        Reconnecting, // the link was lost; attempts follow
        Unreachable, // the last attempt failed
        LoginRefused, // the camera refused the user name or password; tried again only now and then
    };
    Q_ENUM(State)

    CameraWatcher(const CameraTimings& timings, QObject* parent = nullptr);
    ~CameraWatcher() override;

    // Whether lost or failed links are tried again; asked at each failure.
    void setReconnectEnabled(std::function<bool()> enabled) { m_reconnectEnabled = std::move(enabled); }

    // Starts watching: an open link is kept as it is, otherwise a connection is made.
    void watch(CameraWrapper* camera);
    // Stops watching and hands the camera over as it is; true when its link is open.
    bool release(CameraWrapper* camera);
    // Stops watching and closes the link.
    void unwatch(CameraWrapper* camera);
    bool isWatched(const CameraWrapper* camera) const;
    State state(const CameraWrapper* camera) const;
    QList<CameraWrapper*> watched() const;

signals:
    void stateChanged(CameraWrapper* camera, CameraWatcher::State state);

private:
    struct Entry;

    Entry* find(const CameraWrapper* camera) const;
    void remove(const CameraWrapper* camera);
    void setState(Entry* entry, State state);
    void onConnected(Entry* entry);
    void onLost(Entry* entry);
    void onAttemptFailed(Entry* entry, bool loginRefused = false);
    void scheduleRetry(Entry* entry);
    void attempt(Entry* entry);
    bool reconnectEnabled() const { return !m_reconnectEnabled || m_reconnectEnabled(); }

    CameraTimings m_timings;
    std::function<bool()> m_reconnectEnabled;
    std::vector<std::unique_ptr<Entry>> m_entries;
};
