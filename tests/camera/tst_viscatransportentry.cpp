/*
 * Checks against a real INI file how a camera entry's VISCA transport, port and local port are
 * read and saved. The reading rows put raw text in the settings file and let the settings object
 * parse it; the writing rows save an entry through that object and then look up the raw keys. Both
 * use the same file, so each row replaces its contents before a settings object is created.
 */
#include "base/appsettings.h"
#include "tests/support/testenvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTest>

#include <memory>

// Both types travel through test table columns, which need them registered as metatypes.
Q_DECLARE_METATYPE(CameraEntry)
Q_DECLARE_METATYPE(ViscaTransportKind)

namespace {
// Truncating removes whatever the previous row left. The file is closed when the function returns,
// so the text is on disk before the caller reads it. A failed QVERIFY here leaves only this
// helper: the failure is recorded, but the calling test runs on.
void writeIni(const QByteArray& text)
{
    QFile file(AppSettings::settingsFilePath());
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

CameraEntry udpEntry(ViscaTransportKind kind, quint16 port, quint16 localPort = 0)
{
    CameraEntry entry {IP_CAMERA, QStringLiteral("10.0.0.1"), QStringLiteral("Stage"), QStringLiteral("10.0.0.1")};
    entry.viscaTransport = kind;
    entry.viscaPort = port;
    entry.viscaLocalPort = localPort;
    return entry;
}
} // namespace

// How a camera's VISCA transport is kept in the camera list: nothing for a TCP camera on its
// standard port, so files written before UDP cameras existed read and write back the same.
class TestViscaTransportEntry : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_env.isValid());
        // Opening a file for writing does not create its directory, so the path has to exist
        // before the first writeIni.
        QVERIFY(QDir().mkpath(QFileInfo(AppSettings::settingsFilePath()).path()));
    }
    void readsStoredTransport_data();
    void readsStoredTransport();
    void writesOnlyWhatDiffers_data();
    void writesOnlyWhatDiffers();

private:
    TestEnvironment m_env;
};

void TestViscaTransportEntry::readsStoredTransport_data()
{
    QTest::addColumn<QByteArray>("element");
    QTest::addColumn<ViscaTransportKind>("kind");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("localPort");
    // Port 0 means the standard port of the transport, and local port 0 means none was set.
    QTest::newRow("absent is tcp") << QByteArray() << ViscaTransportKind::Tcp << 0 << 0;
    // The doubled backslash is a single one in the file. It is how QSettings writes the path
    // separator, so this line is the key viscaport of array element 1.
    QTest::newRow("tcp on another port") << QByteArray("1\\viscaport=5679\n") << ViscaTransportKind::Tcp << 5679 << 0;
    QTest::newRow("udp") << QByteArray("1\\viscatransport=udp\n") << ViscaTransportKind::Udp << 0 << 0;
    // A stored port equal to the transport's own standard reads back as 0, the same as no port at
    // all.
    QTest::newRow("udp with its standard port written")
        << QByteArray("1\\viscatransport=udp\n1\\viscaport=52381\n") << ViscaTransportKind::Udp << 0 << 0;
    // 5678 is standard for TCP but not for UDP, so it is kept.
    QTest::newRow("udp on the tcp port") << QByteArray("1\\viscatransport=udp\n1\\viscaport=5678\n")
                                         << ViscaTransportKind::Udp << 5678 << 0;
    QTest::newRow("raw on another port") << QByteArray("1\\viscatransport=udpraw\n1\\viscaport=1300\n")
                                         << ViscaTransportKind::UdpRaw << 1300 << 0;
    // The local port is not folded to 0, even when it equals the standard port.
    QTest::newRow("udp from local port 52381")
        << QByteArray("1\\viscatransport=udp\n1\\viscalocalport=52381\n") << ViscaTransportKind::Udp << 0 << 52381;
    QTest::newRow("unknown transport is tcp")
        << QByteArray("1\\viscatransport=quic\n") << ViscaTransportKind::Tcp << 0 << 0;
}

void TestViscaTransportEntry::readsStoredTransport()
{
    QFETCH(QByteArray, element);
    QFETCH(ViscaTransportKind, kind);
    QFETCH(int, port);
    QFETCH(int, localPort);
    // The array needs its size entry to be read, and the row's lines go last so that they fall
    // inside the same section.
    writeIni("[cameraslist]\nsize=1\n1\\cameratype=0\n1\\cameraid=10.0.0.1\n" + element);
    AppSettings settings;
    const QList<CameraEntry> entries = settings.getCameraEntries();
    QCOMPARE(entries.size(), 1);
    QCOMPARE(entries.first().viscaTransport, kind);
    QCOMPARE(int(entries.first().viscaPort), port);
    QCOMPARE(int(entries.first().viscaLocalPort), localPort);
}

void TestViscaTransportEntry::writesOnlyWhatDiffers_data()
{
    // An empty string in a key column means that nothing may be stored under that key.
    QTest::addColumn<CameraEntry>("entry");
    QTest::addColumn<QString>("transportKey");
    QTest::addColumn<QString>("portKey");
    QTest::addColumn<QString>("localPortKey");
    QTest::newRow("tcp") << udpEntry(ViscaTransportKind::Tcp, 0) << QString() << QString() << QString();
    QTest::newRow("tcp on its standard port")
        << udpEntry(ViscaTransportKind::Tcp, 5678) << QString() << QString() << QString();
    QTest::newRow("tcp on the udp port") << udpEntry(ViscaTransportKind::Tcp, 52381) << QString()
                                         << QStringLiteral("52381") << QString();
    QTest::newRow("udp on its standard port")
        << udpEntry(ViscaTransportKind::Udp, 52381) << QStringLiteral("udp") << QString() << QString();
    QTest::newRow("udp on the tcp port") << udpEntry(ViscaTransportKind::Udp, 5678) << QStringLiteral("udp")
                                         << QStringLiteral("5678") << QString();
    QTest::newRow("raw from local port 52381") << udpEntry(ViscaTransportKind::UdpRaw, 0, 52381)
                                               << QStringLiteral("udpraw") << QString() << QStringLiteral("52381");
}

void TestViscaTransportEntry::writesOnlyWhatDiffers()
{
    QFETCH(CameraEntry, entry);
    QFETCH(QString, transportKey);
    QFETCH(QString, portKey);
    QFETCH(QString, localPortKey);
    writeIni(QByteArray());
    {
        // The inner scope destroys this settings object before the file is opened directly below.
        AppSettings settings;
        settings.saveCameraEntries({entry});
        const QList<CameraEntry> back = settings.getCameraEntries();
        QCOMPARE(back.first().viscaTransport, entry.viscaTransport);
        const quint16 standard = CameraEntry::defaultViscaPort(entry.viscaTransport);
        // A standard port comes back as 0, so TCP on 5678 returns 0 while TCP on 52381 returns
        // 52381.
        QCOMPARE(back.first().viscaPort, entry.viscaPort == standard ? quint16(0) : entry.viscaPort);
    }
    QSettings raw(AppSettings::settingsFilePath(), QSettings::IniFormat);
    // A missing key yields an invalid variant whose text is empty, which is what the empty columns
    // compare against.
    QCOMPARE(raw.value(QStringLiteral("cameraslist/1/viscatransport")).toString(), transportKey);
    QCOMPARE(raw.value(QStringLiteral("cameraslist/1/viscaport")).toString(), portKey);
    QCOMPARE(raw.value(QStringLiteral("cameraslist/1/viscalocalport")).toString(), localPortKey);
}

QTEST_GUILESS_MAIN(TestViscaTransportEntry)
#include "tst_viscatransportentry.moc"
