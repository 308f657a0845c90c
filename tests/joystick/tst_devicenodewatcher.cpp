#include "joystick/devicenodewatcher.h"
#include "tests/joystick/devicenodestandin.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

constexpr int never = 3600 * 1000;

// Wakes come only from what the test does: no first round, no poll, no idle round.
DeviceNodeWatcher::Timings quiet()
{
    DeviceNodeWatcher::Timings timings;
    timings.firstWakeMs = never;
    timings.pollMs = never;
    timings.settleMs = 0;
    timings.idleMs = never;
    return timings;
}

} // namespace

class TstDeviceNodeWatcher : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void readableNodeWakesAndIsDrained();
    void firstRoundComesThoughDevicesChange();
    void nodeFolderChangesWake_data();
    void nodeFolderChangesWake();
    void deviceWithoutNodeIsPolled_data();
    void deviceWithoutNodeIsPolled();
    void nodeThatGoesIsPolledUntilUnwatched();

private:
    void makeWatcher(const DeviceNodeWatcher::Timings& timings,
                     const QList<DeviceNodeWatcher::NodeFolder>& folders = {})
    {
        m_watcher = std::make_unique<DeviceNodeWatcher>(folders, timings);
        m_wakes = std::make_unique<QSignalSpy>(m_watcher.get(), &DeviceNodeWatcher::woken);
    }

    std::unique_ptr<DeviceNodeWatcher> m_watcher;
    std::unique_ptr<QSignalSpy> m_wakes;
};

void TstDeviceNodeWatcher::cleanup()
{
    m_wakes.reset();
    m_watcher.reset();
}

void TstDeviceNodeWatcher::readableNodeWakesAndIsDrained()
{
    DeviceNodeStandIn first;
    DeviceNodeStandIn second;
    QVERIFY(first.isValid() && second.isValid());
    makeWatcher(quiet());
    QVERIFY(m_watcher->watch(1, first.path()));
    QVERIFY(m_watcher->watch(2, second.path()));

    first.report();
    QVERIFY(m_wakes->wait(10000));
    QCOMPARE(m_wakes->count(), 1);
    // Taken off the node, or the event loop would spin on it.
    QCOMPARE(first.unread(), 0);

    second.report();
    second.report();
    QVERIFY(m_wakes->wait(10000));
    QCOMPARE(second.unread(), 0);

    // An unwatched node is no longer read.
    m_watcher->unwatch(2);
    m_wakes->clear();
    second.report();
    first.report();
    QVERIFY(m_wakes->wait(10000));
    QCOMPARE(first.unread(), 0);
    QCOMPARE(second.unread(), 1);
}

void TstDeviceNodeWatcher::firstRoundComesThoughDevicesChange()
{
    // Devices present at start are only known once the owner reads its devices, so it is woken
    // once without input, however busy its watch list has been.
    DeviceNodeWatcher::Timings timings = quiet();
    timings.firstWakeMs = 50;
    makeWatcher(timings);
    DeviceNodeStandIn node;
    QVERIFY(m_watcher->watch(1, node.path()));
    m_watcher->unwatch(1);
    QVERIFY(m_watcher->watch(2, node.path()));
    QVERIFY(m_wakes->wait(10000));
    QCOMPARE(m_wakes->count(), 1);
}

void TstDeviceNodeWatcher::nodeFolderChangesWake_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("node");
    QTest::newRow("every entry") << QString() << QStringLiteral("event7");
    QTest::newRow("entry with the prefix") << QStringLiteral("hidraw") << QStringLiteral("hidraw2");
}

void TstDeviceNodeWatcher::nodeFolderChangesWake()
{
    QFETCH(QString, prefix);
    QFETCH(QString, node);
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    makeWatcher(quiet(), {{folder.path(), prefix}, {folder.filePath(QStringLiteral("missing")), QString()}});

    QFile arrived(folder.filePath(node));
    QVERIFY(arrived.open(QIODevice::WriteOnly));
    arrived.close();
    QVERIFY(m_wakes->wait(10000));
    QVERIFY(arrived.remove());
    QTRY_COMPARE(m_wakes->count(), 2);
}

void TstDeviceNodeWatcher::deviceWithoutNodeIsPolled_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("no node") << QString();
    QTest::newRow("node that cannot be opened") << QStringLiteral("/nonexistent/event0");
}

void TstDeviceNodeWatcher::deviceWithoutNodeIsPolled()
{
    QFETCH(QString, path);
    DeviceNodeWatcher::Timings timings = quiet();
    timings.pollMs = 1;
    makeWatcher(timings);
    DeviceNodeStandIn node;
    QVERIFY(m_watcher->watch(1, node.path()));

    // The device's node changed to one that cannot be waited on: the old one is let go of.
    QVERIFY(!m_watcher->watch(1, path));
    node.report();
    QTRY_VERIFY(m_wakes->count() >= 3);
    QCOMPARE(node.unread(), 1);
}

void TstDeviceNodeWatcher::nodeThatGoesIsPolledUntilUnwatched()
{
    DeviceNodeWatcher::Timings timings = quiet();
    timings.pollMs = 1;
    makeWatcher(timings);
    DeviceNodeStandIn node;
    QVERIFY(m_watcher->watch(1, node.path()));

    // Unplugged: the owner learns of the removal only when it reads its devices, so it keeps
    // being asked to until it lets the device go.
    node.close();
    QTRY_VERIFY(m_wakes->count() >= 3);
    m_watcher->unwatch(1);
}

QTEST_GUILESS_MAIN(TstDeviceNodeWatcher)
#include "tst_devicenodewatcher.moc"
