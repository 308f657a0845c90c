#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "tests/support/testenvironment.h"

#include <QtTest>

#include <memory>

namespace {
// Test programs share the keyring: the web password's entry is this program's own.
QString webPasswordKey() { return QStringLiteral("webpwd-") + QString::number(QCoreApplication::applicationPid()); }

// The store as the next run sees it.
QString storedPassword(const QString& key)
{
    CredentialStore fresh(AppSettings::credentialService());
    QString value;
    fresh.read(key, &value);
    return value;
}

// A queued call that only an event loop delivers: one run inside a destructor would.
class LoopProbe
{
public:
    LoopProbe()
    {
        QMetaObject::invokeMethod(
            &m_context, [this] { m_delivered = true; }, Qt::QueuedConnection);
    }
    bool delivered() const { return m_delivered; }

private:
    QObject m_context;
    bool m_delivered = false;
};
} // namespace

// Ending the program with a password write still running: the destructors wait for nothing, and
// the write is finished at aboutToQuit, while an event loop still runs.
class TstShutdown : public QObject
{
    Q_OBJECT

private slots:
    void settingsGoWithoutWaitingAndTheirWriteStillLands();
    void quitFinishesThePendingWrite();
};

void TstShutdown::settingsGoWithoutWaitingAndTheirWriteStillLands()
{
    const QString secret = QStringLiteral("web at teardown");
    auto settings = std::make_unique<AppSettings>();
    settings->setWebPassword(secret);
    QVERIFY(settings->findChild<CredentialStore*>()->pendingWrites() > 0);
    LoopProbe probe;
    settings.reset();
    QVERIFY(!probe.delivered());
    // The job owns itself and finishes once the loop runs again.
    QTRY_COMPARE_WITH_TIMEOUT(storedPassword(webPasswordKey()), secret, CredentialStore::waitTimeoutMs());
}

void TstShutdown::quitFinishesThePendingWrite()
{
    CamvelaApp* app = camvelaApp();
    CredentialStore* store = app->getAppSettings()->findChild<CredentialStore*>();
    QVERIFY(store);
    const QString secret = QStringLiteral("web at quit");
    app->getAppSettings()->setWebPassword(secret);
    QVERIFY(store->pendingWrites() > 0);
    QSignalSpy written(store, &CredentialStore::writeFinished);

    // Quit at once: the write is still running when the main loop ends.
    QTimer::singleShot(0, app, &QCoreApplication::quit);
    QCOMPARE(QCoreApplication::exec(), 0);
    QCOMPARE(store->pendingWrites(), 0);
    QCOMPARE(written.count(), 1);
    QVERIFY(written.first().at(1).toBool());
    QCOMPARE(storedPassword(webPasswordKey()), secret);
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    auto app = std::make_unique<CamvelaApp>(argc, argv, CameraTimings::fast());
    TstShutdown tc;
    const int failed = QTest::qExec(&tc, argc, argv);
    // The application itself: its destructor runs no event loop either.
    LoopProbe probe;
    app.reset();
    if (probe.delivered()) {
        qCritical("an event loop ran while the application was destroyed");
        return failed + 1;
    }
    return failed;
}

#include "tst_shutdown.moc"
