#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

class QSocketNotifier;

// Lets the event loop sleep on the controllers' own device nodes (and on the folders nodes appear
// in) and emits woken() as soon as one has something to read, so input is picked up without a
// poll period and without waking for nothing. A node is read only to discard what it holds: SDL
// reads its own copy of every event. Devices without a node that can be opened are polled.
class DeviceNodeWatcher : public QObject
{
    Q_OBJECT

public:
    struct Timings
    {
        // The first round after start, so devices present at start are seen without input.
        int firstWakeMs = 100;
        // While a device has no node to wait on or its node hung up, while no node folder can be
        // watched, and for settleMs after a node appeared or went: hotplug tools may still be
        // setting it up when the node shows.
        int pollMs = 10;
        int settleMs = 3000;
        // Otherwise a round now and then, for a change no node told of.
        int idleMs = 1000;
    };

    // A folder whose entries are device nodes; only entries whose names start with prefix count.
    struct NodeFolder
    {
        QString path;
        QString prefix;
    };

    // The folders where Linux creates controller nodes: evdev's, and hidraw's for pads read raw.
    static QList<NodeFolder> systemNodeFolders();

    DeviceNodeWatcher(const QList<NodeFolder>& folders, const Timings& timings, QObject* parent = nullptr);
    ~DeviceNodeWatcher() override;

    // Waits on the node at path for the device key. False when there is none or it cannot be
    // opened: the device is then polled until unwatch().
    bool watch(int key, const QString& path);
    void unwatch(int key);
    void setTimings(const Timings& timings);

signals:
    // A node had input, a node came or went, or a round is due: the owner should read its devices.
    void woken();

private:
    struct Node
    {
        int fd = -1;
        QSocketNotifier* notifier = nullptr;
    };

    void onNodeReadable(int key);
    void onFolderChanged();
    void wake();
    void schedule();
    void closeNode(Node& node);

    Timings m_timings;
    QHash<int, Node> m_nodes;
    int m_notify = -1;
    QSocketNotifier* m_notifyNotifier = nullptr;
    QHash<int, QString> m_prefixes; // by inotify watch
    QTimer m_round;
    QElapsedTimer m_sinceStart;
    QElapsedTimer m_sinceNodeChange;
    bool m_woken = false;
};
