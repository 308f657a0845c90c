/*
 * Waits on opened device nodes through socket notifiers and on their folders through inotify, and
 * turns activity on either, or a timer round, into woken(). Each of these ends in wake(), which
 * arms the next round before it emits. schedule() derives the round's length from the node table,
 * the folder watches and two clocks, so code that changes them calls it afterwards. A key without
 * an open descriptor stays in the table, and that entry is what keeps the device polled.
 */
#include "joystick/devicenodewatcher.h"

#include "base/logcategories.h"

#include <QFile>
#include <QSocketNotifier>

#include <algorithm>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_ATTRIB is there because a node's permissions may be set only after it is created; IN_ONLYDIR
// makes adding the watch fail when the path is no folder.
constexpr uint32_t nodeChanges = IN_CREATE | IN_DELETE | IN_ATTRIB | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR;

// Reads what fd holds and throws it away; false once the device is gone.
bool drain(int fd)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0 || (got < 0 && errno == EINTR))
            continue;
        // An emptied node gives EAGAIN and so true; end of file or another error gives false.
        // Stopping earlier would leave data that makes the notifier fire again.
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

QList<DeviceNodeWatcher::NodeFolder> DeviceNodeWatcher::systemNodeFolders()
{
    return {{QStringLiteral("/dev/input"), QString()}, {QStringLiteral("/dev"), QStringLiteral("hidraw")}};
}

DeviceNodeWatcher::DeviceNodeWatcher(const QList<NodeFolder>& folders, const Timings& timings, QObject* parent)
    : QObject(parent)
    , m_timings(timings)
{
    m_sinceStart.start();
    m_notify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    for (const NodeFolder& folder : folders) {
        const int watch
            = m_notify < 0 ? -1 : inotify_add_watch(m_notify, QFile::encodeName(folder.path).constData(), nodeChanges);
        if (watch >= 0)
            m_prefixes.insert(watch, folder.prefix);
    }
    if (!m_prefixes.isEmpty()) {
        m_notifyNotifier = new QSocketNotifier(m_notify, QSocketNotifier::Read, this);
        connect(m_notifyNotifier, &QSocketNotifier::activated, this, &DeviceNodeWatcher::onFolderChanged);
    } else {
        qCInfo(lcJoystick) << "Cannot watch for controller nodes; polling for arrivals";
    }

    m_round.setSingleShot(true);
    m_round.setTimerType(Qt::PreciseTimer);
    connect(&m_round, &QTimer::timeout, this, &DeviceNodeWatcher::wake);
    schedule();
}

DeviceNodeWatcher::~DeviceNodeWatcher()
{
    for (Node& node : m_nodes)
        closeNode(node);
    delete m_notifyNotifier;
    if (m_notify >= 0)
        ::close(m_notify);
}

bool DeviceNodeWatcher::watch(int key, const QString& path)
{
    // Replacing an entry without this would leak its descriptor and leave its notifier running.
    unwatch(key);
    Node node;
    if (!path.isEmpty()) {
        node.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (node.fd < 0)
            qCInfo(lcJoystick) << "Polling" << path << "- it cannot be waited on:" << qt_error_string(errno);
    }
    if (node.fd >= 0) {
        node.notifier = new QSocketNotifier(node.fd, QSocketNotifier::Read, this);
        connect(node.notifier, &QSocketNotifier::activated, this, [this, key] { onNodeReadable(key); });
    }
    m_nodes.insert(key, node);
    schedule();
    return node.fd >= 0;
}

void DeviceNodeWatcher::unwatch(int key)
{
    const auto it = m_nodes.find(key);
    if (it != m_nodes.end()) {
        closeNode(it.value());
        m_nodes.erase(it);
    }
    schedule();
}

void DeviceNodeWatcher::setTimings(const Timings& timings)
{
    m_timings = timings;
    // schedule() only ever shortens a running round, so a longer new interval needs the old round
    // stopped.
    m_round.stop();
    schedule();
}

void DeviceNodeWatcher::closeNode(Node& node)
{
    // Later: this may run inside the notifier's own signal, through the owner reading its devices.
    if (node.notifier) {
        // Disabled at once, because the descriptor closes below and its number may be reused
        // before the deferred delete.
        node.notifier->setEnabled(false);
        node.notifier->deleteLater();
        node.notifier = nullptr;
    }
    if (node.fd >= 0)
        ::close(node.fd);
    node.fd = -1;
}

void DeviceNodeWatcher::onNodeReadable(int key)
{
    const auto it = m_nodes.find(key);
    if (it == m_nodes.end() || it->fd < 0)
        return;
    // Gone: the owner learns of the removal when it reads its devices, and polls until then.
    if (!drain(it->fd))
        closeNode(it.value());
    wake();
}

void DeviceNodeWatcher::onFolderChanged()
{
    alignas(inotify_event) char buffer[4096];
    bool relevant = false;
    ssize_t got;
    while ((got = ::read(m_notify, buffer, sizeof buffer)) > 0) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            const QString name = QFile::decodeName(event->len > 0 ? event->name : "");
            // In /dev, hidraw3 passes the prefix and tty1 does not; an empty prefix passes every
            // name.
            relevant = relevant || (event->mask & IN_Q_OVERFLOW) || name.startsWith(m_prefixes.value(event->wd));
            // Records vary in length: len counts the name with its padding, and is 0 without a
            // name.
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
    }
    if (relevant) {
        m_sinceNodeChange.start();
        wake();
    }
}

void DeviceNodeWatcher::wake()
{
    // Set before schedule(): once firstWakeMs has passed, its clamp would otherwise give 0 ms
    // every time and spin the event loop.
    m_woken = true;
    schedule();
    emit woken();
}

void DeviceNodeWatcher::schedule()
{
    const bool polled = m_prefixes.isEmpty()
        || std::any_of(m_nodes.cbegin(), m_nodes.cend(), [](const Node& node) { return node.fd < 0; })
        || (m_sinceNodeChange.isValid() && m_sinceNodeChange.elapsed() < m_timings.settleMs);
    qint64 interval = polled ? m_timings.pollMs : m_timings.idleMs;
    if (!m_woken)
        interval = qBound<qint64>(0, m_timings.firstWakeMs - m_sinceStart.elapsed(), interval);
    // Restarting on every change would put a due round off for as long as changes come.
    if (!m_round.isActive() || m_round.remainingTime() > interval)
        m_round.start(int(interval));
}
