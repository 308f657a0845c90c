/*
 * Checks where AppSettings keeps the OBS and vMix passwords when a credential store is available:
 * new values go to the store, can be read after a restart and stay out of the ini file. The tests
 * open AppSettings in nested scopes, so leaving a scope plays the end of one run and the next
 * object plays a new start. flushCredentialWrites() has to come before such a scope ends, or a
 * pending write may be lost.
 */
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"

#include <QFile>
#include <QSettings>
#include <QtTest>

#include <memory>

// Runs against a real Secret Service (the test command starts one with an unlocked keyring).
class TstPasswords : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void passwordsLiveInTheStoreOnly();
    void olderIniValueIsReadAndRemovedOnceStored();
    void emptyPasswordRemovesTheEntry();

private:
    static QByteArray iniBytes();
    void clearStore();
    std::unique_ptr<TestEnvironment> m_env;
};

void TstPasswords::init()
{
    m_env = std::make_unique<TestEnvironment>();
    clearStore();
}

void TstPasswords::cleanup()
{
    clearStore();
    m_env.reset();
}

// Empties both entries, since the keyring is started outside the tests and could carry a password
// from one test into the next. It runs in init() and again in cleanup(), so removing an entry that
// is already gone has to report success too.
void TstPasswords::clearStore()
{
    CredentialStore store(AppSettings::credentialService());
    QSignalSpy done(&store, &CredentialStore::writeFinished);
    store.write(QStringLiteral("obspwd"), QString());
    store.write(QStringLiteral("vmixpwd"), QString());
    store.waitForWrites();
    QCOMPARE(done.count(), 2);
    QVERIFY(done.at(0).at(1).toBool());
}

QByteArray TstPasswords::iniBytes()
{
    QFile f(AppSettings::settingsFilePath());
    // A missing file gives an empty array, which would pass any check that something is absent, so
    // the callers also look for a key that must be there.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void TstPasswords::passwordsLiveInTheStoreOnly()
{
    const QString obs = QStringLiteral("obs-Secret-4711");
    const QString vmix = QStringLiteral("vmix-Secret-0815");
    LogCapture log;
    {
        AppSettings s;
        s.setOBSIPAddr(QStringLiteral("127.0.0.1"));
        s.setOBSPwd(obs);
        s.setVMixPwd(vmix);
        QCOMPARE(s.getOBSPwd(), obs);
        QCOMPARE(s.getVMixPwd(), vmix);
        s.flushCredentialWrites();
    }
    // A restart reads both back from the store.
    AppSettings s;
    QCOMPARE(s.getOBSPwd(), obs);
    QCOMPARE(s.getVMixPwd(), vmix);

    const QByteArray ini = iniBytes();
    QVERIFY(ini.contains("obsip=127.0.0.1"));
    QVERIFY(!ini.contains(obs.toUtf8()));
    QVERIFY(!ini.contains(vmix.toUtf8()));
    QVERIFY(!ini.contains("pwd"));
    QVERIFY(!log.contains(obs));
    QVERIFY(!log.contains(vmix));
}

void TstPasswords::olderIniValueIsReadAndRemovedOnceStored()
{
    {
        AppSettings s;
        // setValue() goes past the password setters and puts the text into the ini file in plain
        // form, as an older file would hold it.
        s.setValue(QStringLiteral("obspwd"), QStringLiteral("legacy-obs"));
        s.setValue(QStringLiteral("vmixpwd"), QStringLiteral("legacy-vmix"));
    }
    {
        AppSettings s;
        QCOMPARE(s.getOBSPwd(), QStringLiteral("legacy-obs"));
        QCOMPARE(s.getVMixPwd(), QStringLiteral("legacy-vmix"));
        s.setOBSPwd(QStringLiteral("fresh-obs"));
        // As the application does at aboutToQuit: the destructor itself waits for nothing.
        s.flushCredentialWrites();
    }
    const QByteArray ini = iniBytes();
    QVERIFY(!ini.contains("obspwd"));
    // Untouched keys keep their older value.
    QVERIFY(ini.contains("vmixpwd=legacy-vmix"));

    AppSettings s;
    QCOMPARE(s.getOBSPwd(), QStringLiteral("fresh-obs"));
    QCOMPARE(s.getVMixPwd(), QStringLiteral("legacy-vmix"));
}

void TstPasswords::emptyPasswordRemovesTheEntry()
{
    {
        AppSettings s;
        s.setVMixPwd(QStringLiteral("short-lived"));
        s.flushCredentialWrites();
    }
    {
        AppSettings s;
        QCOMPARE(s.getVMixPwd(), QStringLiteral("short-lived"));
        s.setVMixPwd(QString());
        QCOMPARE(s.getVMixPwd(), QString());
        s.flushCredentialWrites();
    }
    AppSettings s;
    QCOMPARE(s.getVMixPwd(), QString());
    CredentialStore store(AppSettings::credentialService());
    // Asked of the store directly, because an empty result from getVMixPwd() can't tell a removed
    // entry from one holding an empty string.
    QCOMPARE(store.read(QStringLiteral("vmixpwd"), nullptr), CredentialStore::ReadStatus::NotFound);
}

QTEST_GUILESS_MAIN(TstPasswords)
#include "tst_passwords.moc"
