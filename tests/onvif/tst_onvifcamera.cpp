/*
 * Runs the ONVIF camera client against a simulated camera over loopback. Each test starts a
 * simulator with chosen options through start(), builds a client for it with cameraFor() and
 * usually waits in connectTo() for the link. Commands then go to the client, while the checks read
 * the other side: which operations the simulator received and where its model moved to. Replies
 * arrive through the event loop, so results are awaited with a time limit instead of being read
 * straight after a command.
 */
#include "base/appsettings.h"
#include "camera/camerapaths.h"
#include "camera/onvif/onvifcamera.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <memory>

namespace {

// Milliseconds. An upper limit only: the waits end as soon as their condition holds, so a passing
// run does not take this long.
constexpr int Patience = 10000;
const QString User = QStringLiteral("operator");
const QString Password = QStringLiteral("s3cret-Pw!");

// One simulated camera with both sides on its own loopback address; ONVIF acts on the VISCA model.
struct Sim
{
    // Declared before the server, so it is destroyed after it. The server works on this camera's
    // model and reads its clock through a pointer.
    CameraSimulator camera;
    std::unique_ptr<SimOnvifServer> onvif;

    int count(const QString& operation) const { return onvif->handler().received().count(operation); }
};

} // namespace

class TestOnvifCamera : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void connectsSignedInTheCameraTime_data();
    void connectsSignedInTheCameraTime();
    void choosesTheProfileWithPtz();
    void profileWithoutPtzOffersNoDriving();
    void moveIsRenewedWhileHeldAndStopped();
    void lostStopEndsTheMoveAtItsTimeout();
    void refusedStopIsFollowedByAZeroMove();
    void presetsUseTheCameraTokens();
    void wrongPasswordIsToldAndKeptOutOfTheLog();
    void snapshotComesFromTheSnapshotAddress();
    void snapshotSignsInWithTheAccount_data();
    void snapshotSignsInWithTheAccount();
    void queueIsBoundedAndDrivesCoalesce();

private:
    std::unique_ptr<Sim> start(const SimOnvifHandler::Options& options);
    std::unique_ptr<OnvifCamera> cameraFor(const Sim& sim, const QString& password = Password,
                                           const QString& profile = {}, int moveTimeoutMs = 2000);
    bool connectTo(OnvifCamera& camera);
    // The account set here makes the simulator demand signed requests; cameraFor() uses the same
    // one unless a test passes another password.
    static SimOnvifHandler::Options signedOptions()
    {
        SimOnvifHandler::Options o;
        o.user = User;
        o.password = Password;
        o.deviceName = QStringLiteral("PTZ Sim 20X");
        o.serialNumber = QStringLiteral("SN-77");
        return o;
    }

    TestEnvironment m_env;
    // Last number of the next loopback address. Each start() takes a new one, so simulators, and
    // downloads filed under the camera's address, do not mix between tests.
    int m_nextHost = 171;
};

void TestOnvifCamera::initTestCase()
{
    QVERIFY(m_env.isValid());
    // The snapshot tests store and read images, so the downloads folder is made beforehand.
    QVERIFY(QDir().mkpath(AppSettings::downloadsFolder()));
}

// Returns null when a socket cannot be opened, so callers must check the result before using it.
std::unique_ptr<Sim> TestOnvifCamera::start(const SimOnvifHandler::Options& options)
{
    auto sim = std::make_unique<Sim>();
    const QHostAddress address(QStringLiteral("127.0.0.%1").arg(m_nextHost++));
    // Port 0 lets the system pick a free port. The real number is known only after listening,
    // which is why httpPort() is read further down.
    if (!sim->camera.listen(address, 0, 0))
        return nullptr;
    // The Sim lives on the heap, so this pointer stays good when the unique_ptr is handed to the
    // caller.
    CameraSimulator* camera = &sim->camera;
    sim->onvif = std::make_unique<SimOnvifServer>(
        camera->model(), [camera] { return camera->modelTime(); }, options);
    if (!sim->onvif->listen(address, 0))
        return nullptr;
    // The first port serves the snapshots. 554 only appears in the stream address; no test here
    // opens a stream.
    sim->onvif->setMediaPorts(camera->httpPort(), 554);
    return sim;
}

std::unique_ptr<OnvifCamera> TestOnvifCamera::cameraFor(const Sim& sim, const QString& password, const QString& profile,
                                                        int moveTimeoutMs)
{
    OnvifCamera::Config config;
    // The client is given the ONVIF port alone; stream and snapshot addresses it has to learn from
    // the camera.
    config.port = sim.onvif->port();
    config.user = User;
    config.password = password;
    config.profile = profile;
    config.moveTimeoutMs = moveTimeoutMs;
    return std::make_unique<OnvifCamera>(sim.camera.address().toString(), QStringLiteral("Stage Left"), QString(),
                                         config, CameraTimings::fast());
}

// wait() counts only signals that come after it begins, so this relies on clientConnected being
// sent from the event loop and not from inside connectCamera(). Returns false on a time-out.
bool TestOnvifCamera::connectTo(OnvifCamera& camera)
{
    QSignalSpy connected(&camera, &CameraWrapper::clientConnected);
    camera.connectCamera();
    return connected.wait(Patience);
}

void TestOnvifCamera::connectsSignedInTheCameraTime_data()
{
    QTest::addColumn<qint64>("offsetSeconds");
    QTest::addColumn<QString>("digest");
    // The value must have exactly the column's type, hence the casts to qint64.
    QTest::newRow("an hour ahead") << qint64(3600) << QString();
    QTest::newRow("an hour behind") << qint64(-3600) << QString();
    QTest::newRow("in time, HTTP Digest MD5") << qint64(0) << QStringLiteral("MD5");
    QTest::newRow("a day ahead, HTTP Digest SHA-256") << qint64(86400) << QStringLiteral("SHA-256");
}

void TestOnvifCamera::connectsSignedInTheCameraTime()
{
    QFETCH(qint64, offsetSeconds);
    QFETCH(QString, digest);
    SimOnvifHandler::Options options = signedOptions();
    options.clockOffsetSeconds = offsetSeconds;
    options.digestAlgorithm = digest;
    // The camera names another host in its addresses; it is still reached where it was configured.
    options.advertisedHost = QStringLiteral("192.0.2.10");
    const auto sim = start(options);
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);
    QVERIFY(connectTo(*camera));

    // Five seconds of slack cover the trip and a clock told in whole seconds. For the first row
    // the offset must lie between 3595000 and 3605000 ms.
    QVERIFY(qAbs(camera->clockOffsetMs() - offsetSeconds * 1000) < 5000);
    QCOMPARE(camera->getDeviceName(), QStringLiteral("PTZ Sim 20X"));
    QCOMPARE(camera->getSerialNumber(), QStringLiteral("SN-77"));
    QCOMPARE(camera->profileToken(), QStringLiteral("main"));
    // The address is kept as the camera gave it, foreign host included; only streamAddress() below
    // swaps in the configured host.
    QCOMPARE(camera->streamUri(), QStringLiteral("rtsp://192.0.2.10:554/1"));
    // The preview reaches the stream where the camera was configured, as every service.
    QCOMPARE(camera->streamAddress(true), QStringLiteral("rtsp://") + camera->getCameraId() + QStringLiteral(":554/1"));
    // ...with the camera's own account, which the address never carries.
    QCOMPARE(camera->streamLogin().user, User);
    QCOMPARE(camera->streamLogin().password, Password);
    QCOMPARE(errors.count(), 0);
    const CameraCapabilities caps = camera->capabilities();
    using K = CameraCommand::Kind;
    for (K kind : {K::PanTilt, K::Zoom, K::Home, K::PresetSet, K::PresetRecall, K::PresetClear, K::Focus, K::AutoFocus})
        QVERIFY2(caps.has(kind), qPrintable(QString::number(int(kind))));
    // None of these may be offered for this camera, even though the simulator underneath also has
    // a VISCA side.
    for (K kind :
         {K::AeMode, K::Shutter, K::Iris, K::WbMode, K::TallyLamp, K::MenuToggle, K::LimitUpRight, K::ImageFlip})
        QVERIFY2(!caps.has(kind), qPrintable(QString::number(int(kind))));
    QVERIFY(caps.snapshots);

    // The poll reads positions, normalised.
    sim->camera.model()->drivePanTilt(sim->camera.modelTime(), 1, 24, 0, 1);
    // The model was moved behind the client's back, so a new position can reach the client only
    // through its status poll.
    QTRY_VERIFY_WITH_TIMEOUT(camera->status().panNormalised.value_or(0) > 0.01, Patience);
    QVERIFY(camera->status().tiltNormalised.has_value());
    QVERIFY(camera->status().zoomNormalised.has_value());
    QVERIFY(camera->isResponding());
    // The unsigned time request is the only one the camera may refuse; with Digest each request is
    // first refused once for the challenge, then never again.
    QCOMPARE(sim->onvif->handler().refusedCount(), digest.isEmpty() ? 0 : 1);
    // Every request of the link went over one kept-alive connection.
    QCOMPARE(sim->onvif->connectionCount(), 1);
}

void TestOnvifCamera::choosesTheProfileWithPtz()
{
    SimOnvifHandler::Options options = signedOptions();
    // The first profile cannot drive, so simply taking the first one would fail here.
    options.firstProfileWithoutPtz = true;
    const auto sim = start(options);
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    // Nothing is offered before the camera has said what it has; the controls hear when that changes.
    QVERIFY(!camera->capabilities().has(CameraCommand::Kind::PanTilt));
    // Attached before connecting: the first change is the camera's features becoming known, the
    // second their withdrawal on disconnect.
    QSignalSpy learned(camera.get(), &CameraWrapper::capabilitiesChanged);
    QVERIFY(connectTo(*camera));
    QCOMPARE(learned.count(), 1);
    QCOMPARE(camera->profileToken(), QStringLiteral("main"));
    QVERIFY(camera->capabilities().has(CameraCommand::Kind::PanTilt));
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("GetStatus")) > 0, Patience);
    camera->disconnectCamera();
    QCOMPARE(learned.count(), 2);
    QVERIFY(!camera->capabilities().has(CameraCommand::Kind::PanTilt));
}

void TestOnvifCamera::profileWithoutPtzOffersNoDriving()
{
    SimOnvifHandler::Options options = signedOptions();
    options.firstProfileWithoutPtz = true;
    const auto sim = start(options);
    QVERIFY(sim);
    // A profile named in the configuration is kept even when another one could drive; the
    // automatic choice applies only without a name.
    const auto camera = cameraFor(*sim, Password, QStringLiteral("sub"));
    QVERIFY(connectTo(*camera));
    QCOMPARE(camera->profileToken(), QStringLiteral("sub"));
    const CameraCapabilities caps = camera->capabilities();
    QVERIFY(!caps.has(CameraCommand::Kind::PanTilt));
    QVERIFY(!caps.has(CameraCommand::Kind::PresetSet));
    // Snapshots do not depend on PTZ, so they remain.
    QVERIFY(caps.snapshots);
    // Sent although the capability is absent: the client itself has to drop both the drive and its
    // stop.
    camera->send(CameraCommand::moveRightOnce(10, 10));
    camera->send(CameraCommand::stopMoving(10, 10));
    QTest::qWait(0);
    QCOMPARE(sim->count(QStringLiteral("ContinuousMove")), 0);
    QCOMPARE(sim->count(QStringLiteral("Stop")), 0);
}

void TestOnvifCamera::moveIsRenewedWhileHeldAndStopped()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    // With a time-out of 300 ms a renewal is due about every 150 ms. The fourth move therefore
    // comes at roughly 450 ms, when the first would have run out.
    const auto camera = cameraFor(*sim, Password, {}, 300);
    QVERIFY(connectTo(*camera));
    camera->send(CameraCommand::moveRightOnce(12, 10));
    // Held past several time-outs: renewed each half of it, so the camera keeps moving.
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("ContinuousMove")) >= 4, Patience);
    QVERIFY(sim->camera.state().panSigned() > 0);
    // Zoom starts while the pan is still held, so the two movements run side by side.
    camera->send(CameraCommand::zoomInOnce(3));
    QTRY_VERIFY_WITH_TIMEOUT(sim->camera.state().zoom > 0, Patience);

    camera->send(CameraCommand::stopMoving(12, 10));
    camera->send(CameraCommand::stopZooming());
    // One Stop for pan and tilt and one for zoom, as they were started by separate commands.
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("Stop")), 2, Patience);
    // Taken only after both stops have arrived; earlier, a renewal still under way would falsify
    // the comparison.
    const int moves = sim->count(QStringLiteral("ContinuousMove"));
    const int pan = sim->camera.state().panSigned();
    // Stopped: no renewal follows, and the camera stays put.
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("GetStatus")) > 3, Patience);
    QCOMPARE(sim->count(QStringLiteral("ContinuousMove")), moves);
    QCOMPARE(sim->camera.state().panSigned(), pan);
}

void TestOnvifCamera::lostStopEndsTheMoveAtItsTimeout()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    // Not const, because the client is destroyed in the middle of the test.
    auto camera = cameraFor(*sim, Password, {}, 300);
    QVERIFY(connectTo(*camera));
    QSignalSpy moved(sim->onvif.get(), &SimOnvifServer::operationHandled);
    camera->send(CameraCommand::moveLeftOnce(24, 10));
    // The move has to reach the camera first, or there would be nothing left to time out.
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("ContinuousMove")) >= 1, Patience);
    // The controller vanishes without a stop (a crash, a pulled cable): the move's own time-out ends it.
    camera.reset();
    QTRY_VERIFY_WITH_TIMEOUT(sim->camera.state().panSigned() < 0, Patience);
    // Carried from one try to the next: the camera counts as still when two readings in a row
    // agree. With -40, -90, -90 the third reading passes.
    int last = sim->camera.state().panSigned();
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            const int now = sim->camera.state().panSigned();
            // A stop at PanMin would only mean that the head had reached its end, so the position
            // must lie short of it.
            const bool still = now == last && now > SimCameraModel::PanMin;
            last = now;
            return still;
        }(),
        Patience);
    // Confirms that the time-out alone ended the move; the destroyed client sent no farewell Stop.
    QCOMPARE(sim->count(QStringLiteral("Stop")), 0);
}

void TestOnvifCamera::refusedStopIsFollowedByAZeroMove()
{
    SimOnvifHandler::Options options = signedOptions();
    options.refuseStop = true;
    const auto sim = start(options);
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera));
    QSignalSpy errors(camera.get(), &CameraWrapper::clientError);
    camera->send(CameraCommand::moveTopOnce(10, 20));
    QTRY_VERIFY_WITH_TIMEOUT(sim->camera.state().tiltSigned() > 0, Patience);
    camera->send(CameraCommand::stopMoving(10, 20));
    // The drive itself and the zero move. With the default 2000 ms time-out a renewal is due only
    // after about a second, so the second one soon after the Stop is not a renewal.
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("ContinuousMove")), 2, Patience);
    QCOMPARE(sim->count(QStringLiteral("Stop")), 1);
    const int tilt = sim->camera.state().tiltSigned();
    QTRY_VERIFY_WITH_TIMEOUT(sim->count(QStringLiteral("GetStatus")) > 3, Patience);
    QCOMPARE(sim->camera.state().tiltSigned(), tilt);
    // The refusal is handled inside the client; as the camera did stop, the user is not told of an
    // error.
    QCOMPARE(errors.count(), 0);
}

void TestOnvifCamera::presetsUseTheCameraTokens()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QHash<int, QString> tokens;
    // Three functions: look up the token for a preset number, store one, and name the preset.
    // Storing an empty token removes the entry, which is how a cleared preset disappears from the
    // map.
    camera->setPresetStore({[&tokens](int n) { return tokens.value(n); },
                            [&tokens](int n, const QString& t) {
                                if (t.isEmpty())
                                    tokens.remove(n);
                                else
                                    tokens.insert(n, t);
                            },
                            [](int n) { return QStringLiteral("Stage %1").arg(n); }});
    QVERIFY(connectTo(*camera));

    camera->send(CameraCommand::setPreset(3));
    QTRY_VERIFY_WITH_TIMEOUT(tokens.contains(3), Patience);
    const QString token = tokens.value(3);
    QCOMPARE(sim->onvif->handler().presetTokens(), QStringList {token});
    // The camera makes up its own token. As it differs from the number, a client that sent the
    // number instead would be caught.
    QVERIFY(token != QLatin1String("3"));

    // Stored again: the same camera preset is overwritten, no new one is made.
    camera->send(CameraCommand::setPreset(3));
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("SetPreset")), 2, Patience);
    QCOMPARE(sim->onvif->handler().presetTokens(), QStringList {token});

    // Moved away, recalled: back where it was stored.
    const SimCameraState stored = sim->camera.state();
    camera->send(CameraCommand::moveRightOnce(24, 10));
    // At least 100 units away, so the return to the stored position cannot be mistaken for never
    // having left it.
    QTRY_VERIFY_WITH_TIMEOUT(sim->camera.state().panSigned() > stored.panSigned() + 100, Patience);
    camera->send(CameraCommand::stopMoving(24, 10));
    camera->send(CameraCommand::recallPreset(3));
    QTRY_COMPARE_WITH_TIMEOUT(sim->camera.state().panSigned(), stored.panSigned(), Patience);

    // A preset never stored is not recalled; a cleared one is gone from the camera.
    camera->send(CameraCommand::recallPreset(4));
    camera->send(CameraCommand::clearPreset(3));
    // Number 4 has no token, so that recall sends nothing. The clear was sent after it and serves
    // as the marker that both have been dealt with.
    QTRY_VERIFY_WITH_TIMEOUT(sim->onvif->handler().presetTokens().isEmpty(), Patience);
    QVERIFY(!tokens.contains(3));
    // Only the recall of preset 3 reached the camera.
    QCOMPARE(sim->count(QStringLiteral("GotoPreset")), 1);
}

void TestOnvifCamera::wrongPasswordIsToldAndKeptOutOfTheLog()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    // Set up before the client exists, so messages from its construction and its sign-in are
    // captured too.
    LogCapture log;
    const QString wrong = QStringLiteral("not-the-Pw-42");
    const auto camera = cameraFor(*sim, wrong);
    QSignalSpy failed(camera.get(), &CameraWrapper::clientFailed);
    QSignalSpy connected(camera.get(), &CameraWrapper::clientConnected);
    camera->connectCamera();
    QVERIFY(failed.wait(Patience));
    // First emission, first argument: the error object that the failure carries.
    const auto error = failed.first().first().value<CameraError>();
    QCOMPARE(error.kind, CameraError::Kind::Login);
    QVERIFY2(error.text.contains(OnvifCamera::refusedText()), qPrintable(error.text));
    // A login failure points at the ONVIF port, since that is where the account was refused.
    QCOMPARE(camera->whereReached(error.kind), camera->getCameraId() + ':' + QString::number(sim->onvif->port()));
    QVERIFY2(error.text.contains(QLatin1String("Stage Left")), qPrintable(error.text));
    QCOMPARE(connected.count(), 0);
    // A refused login must not leave a half-open link behind.
    QVERIFY(!camera->isLinkOpen());
    QVERIFY(!log.contains(wrong));
    QVERIFY(!log.contains(Password));
}

void TestOnvifCamera::snapshotComesFromTheSnapshotAddress()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera));
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    camera->downloadImage(5);
    QVERIFY(finished.wait(Patience));
    QFile file(getDownloadImagePath(camera->getCameraId(), 5));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // FF D8 are the two bytes a JPEG image begins with, so an error page saved under the image
    // name would fail.
    QVERIFY(file.readAll().startsWith("\xFF\xD8"));
    // One request and no more: without an account on the snapshot, the picture comes at the first
    // try.
    QCOMPARE(sim->camera.httpRequests(), QStringList {QStringLiteral("/snapshot.jpg")});
}

void TestOnvifCamera::snapshotSignsInWithTheAccount_data()
{
    QTest::addColumn<QString>("snapshotPassword");
    QTest::addColumn<bool>("stored");
    // Answered 401: the unsigned request, and the signed one when the password does not fit.
    QTest::addColumn<int>("refused");
    QTest::newRow("the ONVIF account") << Password << true << 1;
    QTest::newRow("another password on the snapshot") << QStringLiteral("other-Pw-9") << false << 2;
}

void TestOnvifCamera::snapshotSignsInWithTheAccount()
{
    QFETCH(QString, snapshotPassword);
    QFETCH(bool, stored);
    QFETCH(int, refused);
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    // The snapshot's account is separate from the ONVIF one, so the link can sign in while the
    // picture is still refused.
    sim->camera.setSnapshotAccount(User, snapshotPassword);
    LogCapture log;
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera));
    const QString path = getDownloadImagePath(camera->getCameraId(), 6);
    // An image left from an earlier run would make the exists() check below pass wrongly.
    QFile::remove(path);
    QSignalSpy finished(camera.get(), &CameraWrapper::clientFinishDownload);
    QSignalSpy failed(camera.get(), &CameraWrapper::clientFailed);

    camera->downloadImage(6);
    // Waits for either outcome; the counts below then make sure that it was the expected one and
    // that it came once.
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty() || !failed.isEmpty(), Patience);
    QCOMPARE(finished.count(), stored ? 1 : 0);
    QCOMPARE(failed.count(), stored ? 0 : 1);
    // Challenged once, signed once; a refused signature is not tried again.
    const QString snapshot = QStringLiteral("/snapshot.jpg");
    // The outer brackets keep the macro from splitting the list at its comma.
    QCOMPARE(sim->camera.httpRequests(), (QStringList {snapshot, snapshot}));
    QCOMPARE(sim->camera.snapshotRefusedCount(), refused);
    QCOMPARE(QFile::exists(path), stored);
    if (stored) {
        QCOMPARE(finished.first().first().toInt(), 6);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll().startsWith("\xFF\xD8"));
    } else {
        const auto error = failed.first().first().value<CameraError>();
        QCOMPARE(error.kind, CameraError::Kind::Snapshot);
        QVERIFY2(error.text.contains(QLatin1String("refused the user name or password")), qPrintable(error.text));
        // The place named is the HTTP port that refused the picture, not the ONVIF port, which had
        // accepted the account.
        QCOMPARE(camera->whereReached(error.kind),
                 camera->getCameraId() + ':' + QString::number(sim->camera.httpPort()));
    }
    QVERIFY(!log.contains(Password));
    QVERIFY(!log.contains(snapshotPassword));
}

void TestOnvifCamera::queueIsBoundedAndDrivesCoalesce()
{
    const auto sim = start(signedOptions());
    QVERIFY(sim);
    const auto camera = cameraFor(*sim);
    QVERIFY(connectTo(*camera));
    // A burst of drives while a request is at the camera: one drive waits, the newest.
    camera->send(CameraCommand::moveHome());
    // Right and left take turns with speeds from 1 to 24, so neighbouring drives differ and cannot
    // be merged for being equal.
    for (int i = 0; i < 200; ++i)
        camera->send(i % 2 ? CameraCommand::moveLeftOnce(1 + i % 24, 5) : CameraCommand::moveRightOnce(1 + i % 24, 5));
    // The home, the drive and perhaps a status poll.
    QVERIFY(camera->waitingRequests() <= 3);
    // Different numbers make each of these a request of its own. They are not merged as the drives
    // are, so the limit has to turn the surplus away.
    for (int i = 0; i < 200; ++i)
        camera->send(CameraCommand::setPreset(100 + i));
    QCOMPARE(camera->waitingRequests(), OnvifCamera::MaxWaiting);
    // The queue is full, yet a stop must not be lost, or a movement could go on; it gets in by
    // replacing the waiting drive.
    camera->send(CameraCommand::stopMoving(1, 1));
    // Home and the single drive hold two of the places, which leaves MaxWaiting - 2 for presets
    // out of the 200 sent.
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("SetPreset")), OnvifCamera::MaxWaiting - 2, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(sim->count(QStringLiteral("Stop")), 1, Patience);
    // The stop took the waiting drive's place: the camera never saw the drive.
    QCOMPARE(sim->count(QStringLiteral("ContinuousMove")), 0);
}

// Sockets and timers need an event loop but no window, so a core application is enough.
QTEST_GUILESS_MAIN(TestOnvifCamera)
#include "tst_onvifcamera.moc"
