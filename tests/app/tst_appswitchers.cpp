/*
 * Drives the OBS and vMix clients through the application object against fake servers and
 * simulated cameras. Most tests run inside this process on the one CamvelaApp that main() creates,
 * so addresses and settings changed by one test are still there for the next. The launch test
 * instead stores settings and passwords, starts this same program as a separate process and
 * watches it from the servers' side and over HTTP. The tally test follows a scene switch from the
 * fake OBS to the web API and to the lamp packets at two cameras. Waiting is done by polling a
 * condition or by a signal spy, with the event loop running meanwhile.
 */
#include "app/camvelaapp.h"
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "tests/support/freeport.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/fakevmixserver.h"
#include "tests/web/rawhttpclient.h"
#include "tools/camsim/camerasimulator.h"
#include "web/httpserverwrapper.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTcpServer>
#include <QtTest>

namespace {
// An upper limit in milliseconds. The waits end as soon as their condition holds, so only a
// failing run takes this long.
constexpr int timeout = 20000;
// Must be the first argument; main() then runs the application instead of the tests.
const char* launchArgument = "--launch-app";
// The launch test later searches the output, the settings file and a web reply for parts of these
// two texts, so those searches must follow any change here.
const QString obsPassword = QStringLiteral("launch obs&pw");
const QString vmixPassword = QStringLiteral("launch vmix:pw");
} // namespace

// The application object's side of the switchers: starting and stopping the OBS and vMix clients,
// and a launch (this program run again as the application) that starts the web server and both
// clients because the settings say so, with the passwords from the credential store.
class TstAppSwitchers : public QObject
{
    Q_OBJECT

private slots:
    void nothingRunsWithDefaultSettings();
    void startAndStopObsFromTheApp();
    void startAndStopVMixFromTheApp();
    void launchStartsWhatIsEnabled();
    void tallyReachesTheJsonAndTheLamps_data();
    void tallyReachesTheJsonAndTheLamps();
};

// Has to stay the first test: QtTest runs the slots in the order of declaration, and the later
// ones point the shared clients at other ports than the settings hold.
void TstAppSwitchers::nothingRunsWithDefaultSettings()
{
    CamvelaApp* app = camvelaApp();
    QVERIFY(!app->getHttpServer()->isListening());
    QVERIFY(!app->getObsWrapper()->isConnected());
    QCOMPARE(app->getObsWrapper()->protocolVersion(), 0);
    QCOMPARE(app->getObsWrapper()->getObsPort(), app->getAppSettings()->getOBSPortNum());
    QCOMPARE(app->getVMixWrapper()->getVMixPortNum(), app->getAppSettings()->getVMixPortNum());
}

void TstAppSwitchers::startAndStopObsFromTheApp()
{
    CamvelaApp* app = camvelaApp();
    FakeObsServer server(4, QString());
    QVERIFY(server.listen());
    ObsWrapper* obs = app->getObsWrapper();
    // The port is known only once the fake server listens, so the client is set up after listen()
    // and before the start.
    obs->setObsIp(QStringLiteral("127.0.0.1"));
    obs->setObsPort(server.port());

    QVERIFY(app->startObsWrapper());
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(server.requestTypes().count(QStringLiteral("GetSourcesList")) >= 2, timeout);

    // Running: a lost connection is taken up again.
    QSignalSpy retries(obs, &ObsWrapper::reconnectScheduled);
    // The spy above must exist before the connections are cut, or the signal could be missed.
    server.closeClients();
    QVERIFY(retries.wait(timeout));
    // Counts connections accepted since the server started, the first one included, so 2 means
    // exactly one reconnect. clientCount() further down is the number open now.
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 2, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);

    QSignalSpy gone(&server, &FakeObsServer::clientGone);
    QVERIFY(app->stopObsWrapper());
    // The client reports this at once, while the server learns of the closing only through the
    // event loop. That is why the next step waits for its signal.
    QVERIFY(!obs->isConnected());
    QVERIFY(gone.wait(timeout));
    // Stopped: closing was on purpose, nothing is retried.
    QCOMPARE(retries.size(), 1);
    // The one retry counted above belongs to the forced close, so the stop added none.
    QCOMPARE(server.clientCount(), 0);
}

void TstAppSwitchers::startAndStopVMixFromTheApp()
{
    CamvelaApp* app = camvelaApp();
    FakeVMixServer server;
    QVERIFY(server.listen());
    server.status = "<vmix><recording>True</recording></vmix>";
    VMixWrapper* vmix = app->getVMixWrapper();
    vmix->changeVMixInfo(QStringLiteral("127.0.0.1"), server.port(), QString(), QString());
    QSignalSpy polled(vmix, &VMixWrapper::statusPolled);

    QVERIFY(app->startVMixWrapper());
    // Two finished polls show that the timer repeats and does not just ask once at the start.
    QTRY_VERIFY_WITH_TIMEOUT(polled.size() >= 2, timeout);
    QVERIFY(vmix->isConnected());
    QVERIFY(vmix->getIsRecording());

    QVERIFY(app->stopVMixWrapper());
    // Once the request in flight is answered, a few poll periods pass without another.
    QTRY_COMPARE_WITH_TIMEOUT(polled.size(), server.statusRequests(), timeout);
    // Created only after requests and answers are level, so a request sent before the stop cannot
    // be mistaken for a new one. The wait is 3 * 500 = 1500 ms, and a passing run always uses all
    // of it.
    QSignalSpy requests(&server, &FakeVMixServer::requestReceived);
    QVERIFY(!requests.wait(3 * VMixWrapper::pollIntervalMs));
}

void TstAppSwitchers::launchStartsWhatIsEnabled()
{
    FakeObsServer obsServer(5, obsPassword);
    QVERIFY(obsServer.listen());
    FakeVMixServer vmixServer;
    QVERIFY(vmixServer.listen());
    vmixServer.userId = QStringLiteral("op");
    vmixServer.password = vmixPassword;
    vmixServer.status = "<vmix><streaming>True</streaming></vmix>";
    // The port has to be chosen in advance, because it goes into the settings of another process
    // that could not report back one it picked itself.
    const quint16 webPort = freePort();
    QVERIFY(webPort != 0);

    AppSettings* settings = camvelaApp()->getAppSettings();
    settings->setServerNIC(QStringLiteral("127.0.0.1"));
    settings->setServerPortNum(webPort);
    settings->setStartUponLaunch(true);
    settings->setOBSIPAddr(QStringLiteral("127.0.0.1"));
    settings->setOBSPortNum(obsServer.port());
    settings->setVMixIPAddr(QStringLiteral("127.0.0.1"));
    settings->setVMixPortNum(vmixServer.port());
    settings->setVMixUserID(QStringLiteral("op"));
    settings->setEnableOBSCtrl(true);
    settings->setEnableVMixCtrl(true);
    // The other process reads the file, not this object's memory, so the values must be on disk
    // before it starts.
    settings->settings()->sync();
    {
        // The passwords go to the credential store and not into the settings. Writes may still be
        // under way when write() returns, so the block waits for them before the launch.
        CredentialStore store(AppSettings::credentialService());
        store.write(QStringLiteral("obspwd"), obsPassword);
        store.write(QStringLiteral("vmixpwd"), vmixPassword);
        store.waitForWrites();
    }

    // The same home, the same test mode: the launched application reads what was stored above.
    QProcess launched;
    // Puts standard output and standard error into one buffer, so the search for passwords at the
    // end covers both.
    launched.setProcessChannelMode(QProcess::MergedChannels);
    launched.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(launchArgument)});
    QVERIFY(launched.waitForStarted(timeout));
    // Ends the child when a failed check returns early. It is declared after the process, so it
    // runs before the process object is destroyed.
    auto stop = qScopeGuard([&launched] {
        launched.kill();
        launched.waitForFinished(timeout);
    });

    // Protocol 5 OBS closes on a wrong password, so a login means the stored one was used.
    QTRY_VERIFY_WITH_TIMEOUT(obsServer.loggedIn(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(obsServer.requestTypes().count(QStringLiteral("GetInputList")) >= 2, timeout);
    // The header expected for HTTP Basic login: user, colon and password in Base64. The user name
    // ends at the first colon, so the password may contain one itself.
    const QByteArray vmixLogin = "Basic " + QByteArray("op:" + vmixPassword.toUtf8()).toBase64();
    QTRY_VERIFY_WITH_TIMEOUT(vmixServer.statusRequests() >= 2, timeout);
    bool loggedIn = false;
    // One request with the right header is enough; the others are not required to carry it.
    for (const FakeVMixServer::Request& request : qAsConst(vmixServer.requests))
        loggedIn = loggedIn || request.authorization == vmixLogin;
    QVERIFY(loggedIn);

    // The web server listens and its switcher routes reach the running clients.
    QJsonObject obsStatus;
    // The macro evaluates its condition again on each try, so the assignment inside it sends a new
    // request every time until the client reports a connection.
    QTRY_VERIFY_WITH_TIMEOUT(
        (obsStatus = QJsonDocument::fromJson(RawHttpClient::get(webPort, "/obs/status").body).object())
            .value(QLatin1String("isConnected"))
            .toBool(),
        timeout);
    QJsonObject vmixStatus;
    QTRY_VERIFY_WITH_TIMEOUT(
        (vmixStatus = QJsonDocument::fromJson(RawHttpClient::get(webPort, "/vmix/status").body).object())
            .value(QLatin1String("isStreaming"))
            .toBool(),
        timeout);
    const RawHttpClient::Response vmixSettings = RawHttpClient::get(webPort, "/vmix/settings");
    QCOMPARE(QJsonDocument::fromJson(vmixSettings.body).object().value(QLatin1String("vmixId")).toString(),
             QStringLiteral("op"));

    // The process is ended by hand from here on, so that its complete output can be read after it
    // has finished.
    stop.dismiss();
    launched.kill();
    QVERIFY(launched.waitForFinished(timeout));
    const QByteArray output = launched.readAll();
    // Proves that the application's log output was captured. Without it, the searches for
    // passwords below would also pass on empty output.
    QVERIFY(output.contains("camvela."));
    QVERIFY(!output.contains("launch obs"));
    QVERIFY(!output.contains("launch vmix"));
    QVERIFY(!vmixSettings.body.contains("vmix:pw"));
    // The third place to look, after the output and the web reply: the settings file must not hold
    // the passwords either.
    QFile ini(AppSettings::settingsFilePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    const QByteArray stored = ini.readAll();
    QVERIFY(!stored.contains("obs&pw"));
    QVERIFY(!stored.contains("vmix:pw"));
}

void TstAppSwitchers::tallyReachesTheJsonAndTheLamps_data()
{
    QTest::addColumn<int>("version");
    // Both rows run the same steps on the same application object, so the first has to leave it
    // clean for the second.
    QTest::newRow("protocol 5") << 5;
    QTest::newRow("protocol 4") << 4;
}

// The whole chain in the program: OBS's scene switch, the resolver, the control layer, the web API
// and the lamp packets at two cameras, the one not current reached through its watching link.
void TstAppSwitchers::tallyReachesTheJsonAndTheLamps()
{
    QFETCH(int, version);
    const QByteArray lampOn = QByteArray::fromHex("81017e010a0002ff");
    const QByteArray lampOff = QByteArray::fromHex("81017e010a0003ff");
    CameraSimulator stage;
    CameraSimulator pulpit;
    // Each simulator has its own loopback address, since the address also serves as the camera id.
    // Port 0 lets the system pick free ports, which place() reads back.
    QVERIFY(stage.listen(QHostAddress(QStringLiteral("127.0.0.97")), 0, 0));
    QVERIFY(pulpit.listen(QHostAddress(QStringLiteral("127.0.0.98")), 0, 0));

    CamvelaApp* app = camvelaApp();
    AppSettings* settings = app->getAppSettings();
    QList<CameraEntry> entries;
    // All eight slots are filled with placeholders first; place() then overwrites two of them.
    for (int slot = 1; slot <= 8; ++slot)
        entries.append(AppSettings::placeholderEntry(slot));
    // Slots count from 1 and the list from 0. The list is changed by reference, so both calls must
    // come before the entries are saved.
    const auto place = [&entries](int slot, CameraSimulator& sim, const QString& name) {
        CameraEntry& e = entries[slot - 1];
        e.cameraId = e.deviceName = sim.address().toString();
        e.cameraName = name;
        e.viscaPort = sim.viscaPort();
        e.httpPort = sim.httpPort();
    };
    place(1, stage, QStringLiteral("Stage"));
    place(2, pulpit, QStringLiteral("Pulpit"));
    settings->saveCameraEntries(entries);
    settings->setWatchAllCameras(true);
    // Sources are stored by camera id, and their names must match the scene and source names given
    // to the fake OBS below.
    settings->setTallySource(QStringLiteral("127.0.0.97"), QStringLiteral("Stage scene"));
    settings->setTallySource(QStringLiteral("127.0.0.98"), QStringLiteral("Pulpit cam"));
    settings->setTallyLamp(QStringLiteral("127.0.0.97"), true);
    settings->setTallyLamp(QStringLiteral("127.0.0.98"), true);
    app->rebuildCameraList();
    // The application outlives this test, so the servers are stopped and the placeholder list is
    // put back even after a failed check. Being declared after the simulators, the guard runs
    // while they still exist.
    auto restore = qScopeGuard([app, settings] {
        app->stopObsWrapper();
        app->stopHttpServer();
        QList<CameraEntry> empty;
        for (int slot = 1; slot <= 8; ++slot)
            empty.append(AppSettings::placeholderEntry(slot));
        settings->saveCameraEntries(empty);
        app->rebuildCameraList();
    });

    // Camera 2 is a source inside the program scene of the second test step; camera 1 is a scene.
    FakeObsServer obs(version, QString());
    QVERIFY(obs.listen());
    obs.scenes = {{QStringLiteral("Stage scene"), {}, false},
                  {QStringLiteral("Wide"), {{1, QStringLiteral("Pulpit cam"), true, false, false}}, false}};
    // With studio mode on there is a preview scene beside the program scene, so at the start
    // camera 1 is on program and camera 2 on preview.
    obs.studioMode = true;
    obs.programScene = QStringLiteral("Stage scene");
    obs.previewScene = QStringLiteral("Wide");
    const quint16 webPort = freePort();
    QVERIFY(webPort != 0);
    settings->setServerNIC(QStringLiteral("127.0.0.1"));
    settings->setServerPortNum(webPort);
    QVERIFY(app->startHttpServer());
    app->getObsWrapper()->setObsIp(QStringLiteral("127.0.0.1"));
    app->getObsWrapper()->setObsPort(obs.port());
    QVERIFY(app->startObsWrapper());

    // Asks the web API anew on each call, which the retrying macros rely on. A failed request
    // gives an empty array, which matches none of the expected ones.
    const auto tally = [webPort] {
        return QJsonDocument::fromJson(RawHttpClient::get(webPort, "/cam/getCurrentCamInfo").body)
            .object()
            .value(QLatin1String("tally"))
            .toArray();
    };
    // One entry per slot: Stage, Pulpit, then the six placeholders, which have no tally.
    QTRY_COMPARE_WITH_TIMEOUT(tally(), QJsonArray({"program", "preview", "", "", "", "", "", ""}), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(stage.receivedPackets().contains(lampOn), timeout);
    // Camera 2 is only on preview, which must not light its lamp. It is checked once camera 1 has
    // its packet, so tally has already reached the lamps.
    QVERIFY(!pulpit.receivedPackets().contains(lampOn));

    // The program switches to the scene that shows camera 2: its lamp comes on, camera 1's goes off.
    stage.clearReceived();
    // Below zero means not seen yet. Only the first lamp packet sets it, so a repeated one cannot
    // make the time longer.
    qint64 lampAfterMs = -1;
    QElapsedTimer sinceSwitch;
    // Ends the connection below when it is destroyed. It is declared after the variables the
    // lambda refers to and so goes before them, also when a check returns early.
    QObject context;
    connect(&pulpit, &CameraSimulator::packetReceived, &context, [&](const QByteArray& packet) {
        if (packet == lampOn && lampAfterMs < 0)
            lampAfterMs = sinceSwitch.elapsed();
    });
    // Started before the switch, so the time covers the whole way from the scene change to the
    // packet's arrival.
    sinceSwitch.start();
    obs.switchProgram(QStringLiteral("Wide"));
    QTRY_VERIFY_WITH_TIMEOUT(lampAfterMs >= 0, timeout);
    // The time is only reported. Apart from the general time limit, no speed is demanded.
    qInfo() << "OBS protocol" << version << "scene switch to lamp bytes:" << lampAfterMs << "ms";
    // What stage had received was cleared before the switch, so this packet can only be an answer
    // to it.
    QTRY_VERIFY_WITH_TIMEOUT(stage.receivedPackets().contains(lampOff), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(tally().at(1).toString(), QStringLiteral("program"), timeout);
    QCOMPARE(tally().at(0).toString(), QString());

    // The switcher goes: no stale red, and the lamp that was on goes off.
    pulpit.clearReceived();
    // The packets of camera 2 were cleared just before, so the lamp packet awaited next comes from
    // the stop.
    QVERIFY(app->stopObsWrapper());
    QTRY_VERIFY_WITH_TIMEOUT(pulpit.receivedPackets().contains(lampOff), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(tally(), QJsonArray({"", "", "", "", "", "", "", ""}), timeout);
}

// One program in two roles: the test runner, and the application that launchStartsWhatIsEnabled
// starts with a special argument.
int main(int argc, char** argv)
{
    // Decided before a TestEnvironment is made: the launched copy has to stay in the home it was
    // started with, where the settings and passwords were stored.
    if (argc > 1 && qstrcmp(argv[1], launchArgument) == 0) {
        // Launched by launchStartsWhatIsEnabled, in its home.
        QStandardPaths::setTestModeEnabled(true);
        CamvelaApp app(argc, argv);
        return app.exec();
    }
    // Must be created before the application object, which would otherwise find the real home. It
    // is also destroyed after it.
    TestEnvironment env;
    CamvelaApp app(argc, argv);
    TstAppSwitchers tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_appswitchers.moc"
