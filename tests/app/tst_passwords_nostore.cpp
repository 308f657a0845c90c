/*
 * Checks that AppSettings still works when the credential store can't be reached: a new password
 * lasts only as long as the object holding it, and a value already in the ini file stays readable
 * and is not overwritten.
 */
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QtTest>

// Runs with no reachable credential store (no D-Bus session bus).
class TstPasswordsNoStore : public QObject
{
    Q_OBJECT

private slots:
    void passwordIsKeptInMemoryForThisRunOnly();
    void olderIniValueStillReads();
};

void TstPasswordsNoStore::passwordIsKeptInMemoryForThisRunOnly()
{
    TestEnvironment env;
    const QString secret = QStringLiteral("no-store-Secret-99");
    LogCapture log;
    {
        AppSettings s;
        QSignalSpy written(s.findChild<CredentialStore*>(), &CredentialStore::writeFinished);
        s.setOBSPwd(secret);
        QCOMPARE(s.getOBSPwd(), secret);
        // wait() returns true only for a signal that arrives while it waits, so the count covers a
        // write that failed before the wait began.
        QVERIFY(written.wait(CredentialStore::waitTimeoutMs()) || written.count() == 1);
        QCOMPARE(written.at(0).at(1).toBool(), false);
        QCOMPARE(s.getOBSPwd(), secret);
    }
    QVERIFY(log.contains(QStringLiteral("kept in memory for this run only")));
    QVERIFY(!log.contains(secret));

    QFile ini(AppSettings::settingsFilePath());
    // The file need not exist here, as nothing but the password was set.
    if (ini.open(QIODevice::ReadOnly))
        QVERIFY(!ini.readAll().contains(secret.toUtf8()));

    AppSettings next;
    QCOMPARE(next.getOBSPwd(), QString());
}

void TstPasswordsNoStore::olderIniValueStillReads()
{
    TestEnvironment env;
    {
        AppSettings s;
        s.setValue(QStringLiteral("vmixpwd"), QStringLiteral("legacy"));
    }
    AppSettings s;
    QCOMPARE(s.getVMixPwd(), QStringLiteral("legacy"));
    // Not safe in a store, so the older value stays where it was.
    s.setVMixPwd(QStringLiteral("newer"));
    QCOMPARE(s.getVMixPwd(), QStringLiteral("newer"));
    // Lets the failing write finish first, so that the check below sees the ini value after the
    // outcome is known.
    s.findChild<CredentialStore*>()->waitForWrites();
    QCOMPARE(s.getValue(QStringLiteral("vmixpwd")).toString(), QStringLiteral("legacy"));
}

QTEST_GUILESS_MAIN(TstPasswordsNoStore)
#include "tst_passwords_nostore.moc"
