/*
 * Fetches snapshots over HTTP from a camera simulator and checks what each attempt leaves behind:
 * the signal, the picture file and the requests made. Each row starts its own simulator on its own
 * loopback address, and that address is also the camera id that picks the picture's path. A row
 * removes any old picture, sets the simulator's HTTP status, calls request() and waits for the
 * finished or failed signal.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/snapshotdownloader.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// In milliseconds. The waits end as soon as the signal arrives, so only a failing run takes this
// long.
constexpr int Patience = 10000;
constexpr int Preset = 3;
// Searched for in the failure text and the log, so it has to be a word that would not turn up
// there by chance.
const QString Secret = QStringLiteral("hunter2");

} // namespace

// What both cameras' pictures go through; the queue, the time-out and the file's fate are also
// checked through the cameras (tst_ipcamera, tst_onvifcamera).
class TestSnapshotDownloader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void failuresLeaveNoPicture_data();
    void failuresLeaveNoPicture();
    void refusalIsAskedAgainOnceSigned_data();
    void refusalIsAskedAgainOnceSigned();

private:
    std::unique_ptr<CameraSimulator> startSimulator();
    static QUrl snapshotUrl(const CameraSimulator& sim, const QString& query = {});

    TestEnvironment m_env;
    int m_nextHost = 231;
};

void TestSnapshotDownloader::initTestCase()
{
    // If a check fails here, Qt Test runs none of the test functions.
    QVERIFY(m_env.isValid());
    QVERIFY(QDir().mkpath(AppSettings::downloadsFolder()));
}

std::unique_ptr<CameraSimulator> TestSnapshotDownloader::startSimulator()
{
    auto sim = std::make_unique<CameraSimulator>();
    // A null result means the simulator could not listen, so callers check the pointer before
    // using it.
    if (!sim->listen(QHostAddress(QStringLiteral("127.0.0.%1").arg(m_nextHost++)), 0, 0))
        return nullptr;
    return sim;
}

QUrl TestSnapshotDownloader::snapshotUrl(const CameraSimulator& sim, const QString& query)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(sim.address().toString());
    // Asked from the simulator, because startSimulator() fixes no port.
    url.setPort(sim.httpPort());
    url.setPath(QStringLiteral("/snapshot.jpg"));
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

void TestSnapshotDownloader::failuresLeaveNoPicture_data()
{
    QTest::addColumn<int>("httpStatus");
    QTest::addColumn<qint64>("maxBytes");
    // "sim" stands for the simulator's plain URL and "account" for the same URL with a user and
    // password in it. Other text is used as the URL itself.
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("reason");

    const qint64 cap = SnapshotDownloader::DefaultMaxBytes;
    QTest::newRow("redirection") << 302 << cap << "sim"
                                 << "HTTP 302";
    // The status is 200, so only the cap of 100 bytes can make this row fail.
    QTest::newRow("larger than the cap") << 200 << qint64(100) << "sim"
                                         << "larger than 100 bytes";
    QTest::newRow("not an http address") << 200 << cap << "file://localhost/etc/hostname"
                                         << "no HTTP address";
    // The 404 forces a failure, so there is a message in which the password could appear.
    QTest::newRow("account in the address") << 404 << cap << "account"
                                            << "Not Found";
}

void TestSnapshotDownloader::failuresLeaveNoPicture()
{
    QFETCH(int, httpStatus);
    QFETCH(qint64, maxBytes);
    QFETCH(QString, address);
    QFETCH(QString, reason);

    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setHttpStatus(httpStatus);
    QUrl url = snapshotUrl(*sim);
    if (address == QLatin1String("account")) {
        url.setUserName(QStringLiteral("admin"));
        url.setPassword(Secret);
    } else if (address != QLatin1String("sim")) {
        url = QUrl(address);
    }
    const QString id = sim->address().toString();
    const QString path = getDownloadImagePath(id, Preset);
    // A picture from an earlier run would make the exists() check at the end fail for the wrong
    // reason.
    QFile::remove(path);
    SnapshotDownloader::Limits limits;
    limits.maxBytes = maxBytes;
    SnapshotDownloader downloader(
        id, [url] { return url; }, limits);
    // Set up before request(), so that it covers the whole download.
    LogCapture log;
    QSignalSpy finished(&downloader, &SnapshotDownloader::finished);
    QSignalSpy failed(&downloader, &SnapshotDownloader::failed);

    QVERIFY(downloader.request(Preset));
    // wait() only notices signals emitted after it is called. The count is looked at first in case
    // the failure was reported during request().
    QVERIFY(failed.count() == 1 || failed.wait(Patience));
    QCOMPARE(failed.first().at(0).toInt(), Preset);
    const QString told = failed.first().at(1).toString();
    QVERIFY2(told.contains(reason), qPrintable(told));
    QVERIFY2(!told.contains(Secret), qPrintable(told));
    QVERIFY(!log.contains(Secret));
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(path));
    QVERIFY(!downloader.busy());
}

void TestSnapshotDownloader::refusalIsAskedAgainOnceSigned_data()
{
    QTest::addColumn<bool>("signs");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("requests");
    // Two requests are the unsigned one and its signed repeat. Without a signature there is
    // nothing to repeat with, so it stays at one.
    QTest::newRow("signature accepted") << true << true << 2;
    QTest::newRow("signature refused as well") << true << false << 2;
    QTest::newRow("nothing to sign with") << false << false << 1;
}

void TestSnapshotDownloader::refusalIsAskedAgainOnceSigned()
{
    QFETCH(bool, signs);
    QFETCH(bool, accepted);
    QFETCH(int, requests);

    const auto sim = startSimulator();
    QVERIFY(sim);
    sim->setHttpStatus(401);
    const QUrl url = snapshotUrl(*sim, QStringLiteral("size=small"));
    const QString id = sim->address().toString();
    QFile::remove(getDownloadImagePath(id, Preset));
    SnapshotDownloader downloader(
        id, [url] { return url; }, SnapshotDownloader::Limits());
    QList<QUrl> asked;
    downloader.setAuthenticator([&](const QByteArray&, const QUrl& refused) -> QByteArray {
        asked.append(refused);
        // The status changes between refusal and repeat: the first request meets 401, the second
        // 200. In the other rows it stays at 401.
        if (accepted)
            sim->setHttpStatus(200);
        return signs ? QByteArray("Digest username=\"admin\"") : QByteArray();
    });
    QSignalSpy finished(&downloader, &SnapshotDownloader::finished);
    QSignalSpy failed(&downloader, &SnapshotDownloader::failed);

    QVERIFY(downloader.request(Preset));
    // Either outcome ends the wait, so a wrong one shows up in the checks below and not as a
    // time-out.
    QTRY_COMPARE_WITH_TIMEOUT(finished.count() + failed.count(), 1, Patience);
    // One entry even where the signature is refused too: the second 401 does not ask for another.
    QCOMPARE(asked, QList<QUrl> {url});
    // The second request asks for the same picture, query included; a second refusal is final.
    QStringList targets;
    for (int i = 0; i < requests; ++i)
        targets << QStringLiteral("/snapshot.jpg?size=small");
    QCOMPARE(sim->httpRequests(), targets);
    QCOMPARE(finished.count(), accepted ? 1 : 0);
    QFile picture(getDownloadImagePath(id, Preset));
    // A file that cannot be opened gives false without being read, which is what the refused rows
    // expect. FF D8 is how a JPEG begins.
    QCOMPARE(picture.open(QIODevice::ReadOnly) && picture.readAll().startsWith("\xFF\xD8"), accepted);
}

QTEST_GUILESS_MAIN(TestSnapshotDownloader)
#include "tst_snapshotdownloader.moc"
