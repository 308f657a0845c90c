/*
 * Drives the switcher web routes over loopback HTTP and checks the JSON they return, the requests
 * that reach the fake vMix and OBS servers, and what is left in the settings. Each test row gets a
 * new set of objects from init(): a fake vMix, the two clients, the web server, and the API object
 * that joins clients to server. The test environment and the settings are built once for the whole
 * run, so values saved by one test are still there for the next. A control route answers before
 * the switcher has acted, so tests compare the reply directly and then poll for the effect. An OBS
 * server exists only where a test calls startObs() or creates its own.
 */
#include "base/appsettings.h"
#include "base/credentialstore.h"
#include "rawhttpclient.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/fakevmixserver.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {
// Upper limit in milliseconds for the polling checks and signal waits; a check that succeeds
// earlier goes on at once.
constexpr int timeout = 10000;
// Has to match the key of the first input in the vMix fixture, because vmixStatusCopiesLastPoll()
// expects it there.
const QByteArray cam1Key = "ca9bc59f-f698-41fe-b17d-1e1743cfee88";
const QString vmixPassword = QStringLiteral("vm1x-s3cret");
const QString obsPassword = QStringLiteral("0bs-s3cret");

// Gives an empty array when the file can't be opened; init() checks for that before a test uses
// the status.
QByteArray fixture(const QString& name)
{
    // The macro must expand to a string literal, since it is joined to the "/" at compile time.
    QFile file(QStringLiteral(CAMVELA_VMIX_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Compared as a whole object, so a reply with any further field, such as the "note" of a dropped
// vMix call, does not match.
const QJsonObject bareOk {{QStringLiteral("status"), QStringLiteral("OK")}, {QStringLiteral("msg"), QString()}};

// Takes the payload by value, so the caller's object stays as it was. A "status" or "msg" already
// in the payload would be overwritten.
QJsonObject withEnvelope(QJsonObject payload)
{
    payload.insert(QStringLiteral("status"), QStringLiteral("OK"));
    payload.insert(QStringLiteral("msg"), QString());
    return payload;
}

// The first source with the name wins. With no match the result is an empty object, whose "volume"
// reads as 0 and "muted" as false.
QJsonObject obsSourceIn(const QJsonObject& status, const QString& name)
{
    for (const QJsonValue& source : status.value(QLatin1String("sources")).toArray())
        if (source.toObject().value(QLatin1String("name")).toString() == name)
            return source.toObject();
    return {};
}

using StatusCheck = std::function<bool(const QJsonObject&)>;
} // namespace
// Lets the function type travel through the QVariant-based test data table. The macro specialises
// a Qt template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(StatusCheck)

// The switcher routes over real HTTP on loopback, answered by the real OBS and vMix clients talking
// to the fakes: what each route returns and what reaches the switcher.
class TestSwitcherApi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void statusBeforeFirstPollAndSettings();
    void vmixStatusCopiesLastPoll();
    void vmixControlRoutesSendTheirCall_data();
    void vmixControlRoutesSendTheirCall();
    void vmixPlayListToggleFollowsLastPoll();
    void obsStatusSameForBothProtocols_data();
    void obsStatusSameForBothProtocols();
    void obsControlRoutesShowInNextStatus_data();
    void obsControlRoutesShowInNextStatus();
    void notConnectedSwitchersStillAnswerOk();
    void vmixCallsToASilentHostStayBounded();
    void vmixSaveReconnectUsesAndStoresNewSettings();
    void obsSaveReconnectConnectsEvenWhenControlIsOff_data();
    void obsSaveReconnectConnectsEvenWhenControlIsOff();
    void repeatedSavesWriteAndReconnectOnce();
    void credentialWritesAreCoalesced();

private:
    QJsonObject getJson(const QByteArray& target);
    void startObs(int version);

    // Declaration order matters at the end of the run: members are destroyed in reverse, so the
    // settings outlive the web server and API object that hold pointers to them, and the
    // environment goes last.
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<FakeVMixServer> m_vmixServer;
    std::unique_ptr<FakeObsServer> m_obsServer;
    std::unique_ptr<VMixWrapper> m_vmix;
    std::unique_ptr<ObsWrapper> m_obs;
    std::unique_ptr<HttpServerWrapper> m_web;
    std::unique_ptr<SwitcherApi> m_api;
    // Changes with every init(), because the web server listens on whatever port is free.
    quint16 m_port = 0;
};

// The environment is set up and checked before AppSettings is constructed. Both then stay for all
// tests, unlike the objects init() makes.
void TestSwitcherApi::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_settings = std::make_unique<AppSettings>();
}

// Qt Test calls this before every test function and again for every data row, so no connection or
// poll result carries over. If a check fails here, the test function itself is not run.
void TestSwitcherApi::init()
{
    m_vmixServer = std::make_unique<FakeVMixServer>();
    QVERIFY(m_vmixServer->listen());
    m_vmixServer->userId = QStringLiteral("admin");
    m_vmixServer->password = vmixPassword;
    m_vmixServer->status = fixture(QStringLiteral("vmix-21-capture-cams.xml"));
    QVERIFY(!m_vmixServer->status.isEmpty());
    // The client gets the port only after listen(), as the fake has no port before that. The login
    // equals the one the fake expects.
    m_vmix = std::make_unique<VMixWrapper>(QStringLiteral("127.0.0.1"), m_vmixServer->port(), QStringLiteral("admin"),
                                           vmixPassword);
    // Nobody listens here until a test starts an OBS.
    m_obs = std::make_unique<ObsWrapper>(QStringLiteral("127.0.0.1"), 9, obsPassword);
    // Small values here let many connection attempts fit within the time a test is willing to
    // wait.
    m_obs->setGreetingWait(200);
    m_obs->setReconnectDelays(50, 200);

    m_web = std::make_unique<HttpServerWrapper>(m_settings.get());
    // Port 0 lets the system pick a free one, so the real number can be read only once the server
    // is listening.
    QVERIFY(m_web->turnOnServer(QStringLiteral("127.0.0.1"), 0));
    m_port = m_web->serverPort();
    m_api = std::make_unique<SwitcherApi>(m_obs.get(), m_vmix.get(), m_settings.get());
    m_api->connectTo(m_web.get());
}

// Takes things down from the outside in: first the web server, so no request can come in, then the
// API object before the two clients it points to, and the clients before the servers they talk to.
// Resetting an empty pointer does nothing, so tests may drop the fake vMix early or never start an
// OBS.
void TestSwitcherApi::cleanup()
{
    m_web.reset();
    m_api.reset();
    m_obs.reset();
    m_vmix.reset();
    m_obsServer.reset();
    m_vmixServer.reset();
}

// Sends the web key with the request. A failed transfer, a status other than 200 or a content type
// that isn't exactly "application/json" gives an empty object, which can't equal any full reply
// the tests compare with.
QJsonObject TestSwitcherApi::getJson(const QByteArray& target)
{
    bool ok = false;
    const RawHttpClient::Response r
        = RawHttpClient::get(m_port, target, &ok, RawHttpClient::keyHeader(m_settings->getWebKey()));
    if (!ok || r.status != 200 || r.header("Content-Type") != "application/json")
        return {};
    return QJsonDocument::fromJson(r.body).object();
}

// Starts a fake OBS for the given protocol, points the client made by init() at it and returns
// once the client holds the fake's state, so tests begin from known values.
void TestSwitcherApi::startObs(int version)
{
    m_obsServer = std::make_unique<FakeObsServer>(version, obsPassword);
    QVERIFY(m_obsServer->listen());
    // Every source has audio, so both protocols list the same ones.
    m_obsServer->sources
        = {{QStringLiteral("Mic"), -6.5, false, true}, {QStringLiteral("Desktop Audio"), -20.0, true, true}};
    m_obsServer->transitions = QStringList {"Fade", "Cut", "Fade to Color"};
    // The two flags differ on purpose: a mix-up of them would show in the status, and the toggle
    // rows cover both directions, off to on and on to off.
    m_obsServer->streaming = false;
    m_obsServer->recording = true;
    // Replaces the port given in init(), so it must come before start().
    m_obs->setObsPort(m_obsServer->port());
    m_obs->start();
    QTRY_VERIFY_WITH_TIMEOUT(m_obs->isConnected(), timeout);
    // Being connected does not yet mean the state has arrived, so the source list, the transitions
    // and the recording flag are each waited for.
    QTRY_COMPARE_WITH_TIMEOUT(m_obs->getSourcesInJson().size(), 2, timeout);
    QTRY_VERIFY_WITH_TIMEOUT(!m_obs->getTransitions().isEmpty(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(m_obs->getIsRecording(), timeout);
}

// Neither client has been started or polled, so these are the values a page sees first. The vMix
// port is handed only to the client in init(), so the settings route must be reporting what the
// client uses.
void TestSwitcherApi::statusBeforeFirstPollAndSettings()
{
    QJsonObject vmix = getJson("/vmix/status");
    QCOMPARE(vmix,
             withEnvelope({{"inputs", QJsonArray()},
                           {"isRecording", false},
                           {"isStreaming", false},
                           {"isPlayListOn", false},
                           {"masterVolume", 0},
                           {"masterVolumeMuted", false},
                           {"isConnected", false}}));
    QCOMPARE(getJson("/obs/status"),
             withEnvelope({{"isStreaming", false},
                           {"isRecording", false},
                           {"sources", QJsonArray()},
                           {"transitions", QJsonArray()},
                           {"currentTransition", QString()},
                           {"isConnected", false}}));
    QCOMPARE(getJson("/vmix/settings"),
             withEnvelope({{"vmixIp", "127.0.0.1"}, {"vmixId", "admin"}, {"vmixPort", m_vmixServer->port()}}));
    QCOMPARE(getJson("/obs/settings"), withEnvelope({{"obsIp", "127.0.0.1"}, {"obsPort", 9}}));
    // Status routes only read: nothing was asked of the switchers.
    QCOMPARE(m_vmixServer->requests.size(), 0);
}

// Polls once by hand without starting the client. Input volumes are expected as strings, as in
// "100", while the master volume is a number.
void TestSwitcherApi::vmixStatusCopiesLastPoll()
{
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    // Counted after the poll. An unchanged count after the route has answered shows that the
    // status came from the client's copy.
    const int requestsBefore = m_vmixServer->requests.size();
    const QJsonArray inputs {
        QJsonObject {{"inputName", "Cam 1"},
                     {"inputKey", QString::fromLatin1(cam1Key)},
                     {"inputVolume", "100"},
                     {"inputVolumeMuted", false}},
        QJsonObject {{"inputName", "Cam 2"},
                     {"inputKey", "1a50938d-c653-4eae-bc4c-24d9c12fa773"},
                     {"inputVolume", "100"},
                     {"inputVolumeMuted", true}},
    };
    QCOMPARE(getJson("/vmix/status"),
             withEnvelope({{"inputs", inputs},
                           {"isRecording", true},
                           {"isStreaming", true},
                           {"isPlayListOn", false},
                           {"masterVolume", 100},
                           {"masterVolumeMuted", false},
                           {"isConnected", true}}));
    QCOMPARE(m_vmixServer->requests.size(), requestsBefore);

    // A vMix that stops answering keeps the last state, and the page learns it is gone.
    m_vmixServer.reset();
    m_vmix->getVMixInfo();
    // The signal is expected for a poll that fails as well, which is what makes the lost
    // connection visible.
    QVERIFY(polled.wait(timeout));
    const QJsonObject gone = getJson("/vmix/status");
    QCOMPARE(gone.value("isConnected"), QJsonValue(false));
    QCOMPARE(gone.value("inputs").toArray(), inputs);
}

// The length of "calls" is also the number of times the route is requested, so the playlist row,
// with two entries, is sent twice.
void TestSwitcherApi::vmixControlRoutesSendTheirCall_data()
{
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<QList<QByteArray>>("calls");
    const auto row = [](const char* name, const QByteArray& route, const QList<QByteArray>& calls) {
        QTest::newRow(name) << route << calls;
    };
    row("source volume", "/vmix/sourceVolume?sourceName=" + cam1Key + "&volume=55.5",
        {"/api/?function=SetVolume&value=55.5&input=" + cam1Key});
    // Names arrive form-encoded; what reaches vMix is the name the page meant, and nothing more.
    row("source volume, name that would add a parameter",
        "/vmix/sourceVolume?sourceName=Cam+1%26Function%3DCut&volume=5",
        {"/api/?function=SetVolume&value=5&input=Cam%201%26Function%3DCut"});
    row("source muted", "/vmix/sourceMuted?sourceName=" + cam1Key, {"/api/?function=Audio&input=" + cam1Key});
    // Master volume goes out as a whole number from 0 to 100: 69.9 becomes 69, not 70, and 300
    // becomes 100. The source volume above keeps its fraction, 55.5.
    row("master volume cut toward zero", "/vmix/masterVolume?volume=69.9", {"/api/?function=SetMasterVolume&value=69"});
    row("negative master volume cut toward zero", "/vmix/masterVolume?volume=-0.5",
        {"/api/?function=SetMasterVolume&value=0"});
    row("master volume beyond the scale", "/vmix/masterVolume?volume=300",
        {"/api/?function=SetMasterVolume&value=100"});
    row("master muted", "/vmix/masterMuted", {"/api/?function=MasterAudio"});
    row("streaming", "/vmix/toggleStreaming", {"/api/?function=StartStopStreaming"});
    row("recording", "/vmix/toggleRecording", {"/api/?function=StartStopRecording"});
    row("playlist off before any poll: start, twice", "/vmix/togglePlayList",
        {"/api/?function=StartPlayList", "/api/?function=StartPlayList"});
    row("cut", "/vmix/transition?transition=1", {"/api/?function=Cut&input=0"});
    row("fade to black", "/vmix/transition?transition=6", {"/api/?function=FadeToBlack"});
    // An unknown transition number is not refused: the page gets the plain OK and vMix gets a
    // request that names no function.
    row("no such transition: bare call", "/vmix/transition?transition=9", {"/api/?"});
    row("preview, space as plus", "/vmix/setPreview?sourceName=Cam+2", {"/api/?function=PreviewInput&input=Cam%202"});
    // Shows that the name is decoded exactly once: A%2BB%2550 becomes A+B%50 and is encoded back
    // to the same text. A second decoding would turn %50 into P and the plus into a space.
    row("preview, encoded plus and percent", "/vmix/setPreview?sourceName=A%2BB%2550",
        {"/api/?function=PreviewInput&input=A%2BB%2550"});
}

void TestSwitcherApi::vmixControlRoutesSendTheirCall()
{
    QFETCH(QByteArray, route);
    QFETCH(QList<QByteArray>, calls);
    // Turns vMix control on; without it these routes answer FAILED, as
    // notConnectedSwitchersStillAnswerOk() checks.
    m_vmix->start();
    // The second request is sent before any poll could change what the first one saw.
    for (int i = 0; i < calls.size(); ++i)
        QCOMPARE(getJson(route), bareOk);
    // Compares the whole list, so an extra, missing or reordered call fails as well.
    QTRY_COMPARE_WITH_TIMEOUT(m_vmixServer->controlCalls(), calls, timeout);
}

void TestSwitcherApi::vmixPlayListToggleFollowsLastPoll()
{
    // If the fixture lacked this text, replace() would change nothing and the isPlayListOn check
    // below would fail before any toggle is sent.
    m_vmixServer->status.replace("<playList>False</playList>", "<playList>True</playList>");
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->start();
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QCOMPARE(getJson("/vmix/status").value("isPlayListOn"), QJsonValue(true));
    // Both toggles must ask for a stop, since the choice depends on the last poll and not on the
    // toggle before. The fake keeps reporting True, so a poll between the two changes nothing.
    QCOMPARE(getJson("/vmix/togglePlayList"), bareOk);
    QCOMPARE(getJson("/vmix/togglePlayList"), bareOk);
    QTRY_COMPARE_WITH_TIMEOUT(m_vmixServer->controlCalls(),
                              (QList<QByteArray> {"/api/?function=StopPlayList", "/api/?function=StopPlayList"}),
                              timeout);
}

void TestSwitcherApi::obsStatusSameForBothProtocols_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("protocol 4") << 4;
    QTest::newRow("protocol 5") << 5;
}

// The expected object is the same for either version, so a difference between the protocols can't
// reach the page unnoticed.
void TestSwitcherApi::obsStatusSameForBothProtocols()
{
    QFETCH(int, version);
    startObs(version);
    QCOMPARE(m_obs->protocolVersion(), version);
    const QJsonObject expected = withEnvelope({
        {"isStreaming", false},
        {"isRecording", true},
        {"sources",
         QJsonArray {QJsonObject {{"name", "Mic"}, {"volume", -6.5}, {"muted", false}},
                     QJsonObject {{"name", "Desktop Audio"}, {"volume", -20.0}, {"muted", true}}}},
        {"transitions", QJsonArray {"Fade", "Cut", "Fade to Color"}},
        {"currentTransition", "Fade"},
        {"isConnected", true},
    });
    // Each try is a new HTTP request. startObs() does not wait for the current transition, so the
    // first reply may still lack it.
    QTRY_COMPARE_WITH_TIMEOUT(getJson("/obs/status"), expected, timeout);
}

void TestSwitcherApi::obsControlRoutesShowInNextStatus_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QByteArray>("route");
    QTest::addColumn<StatusCheck>("check");
    // Each check must be false for the state startObs() sets up and true after its route has taken
    // effect. For example, "Desktop Audio" starts at -20.0 and must reach -12.5, which a double
    // holds exactly.
    const QList<QPair<QByteArray, QPair<QByteArray, StatusCheck>>> rows {
        {"source volume, name with a space",
         {"/obs/sourceVolume?sourceName=Desktop+Audio&volume=-12.5",
          [](const QJsonObject& s) { return obsSourceIn(s, "Desktop Audio").value("volume").toDouble() == -12.5; }}},
        {"source muted",
         {"/obs/sourceMuted?sourceName=Mic",
          [](const QJsonObject& s) { return obsSourceIn(s, "Mic").value("muted").toBool(); }}},
        {"streaming", {"/obs/toggleStreaming", [](const QJsonObject& s) { return s.value("isStreaming").toBool(); }}},
        {"recording", {"/obs/toggleRecording", [](const QJsonObject& s) { return !s.value("isRecording").toBool(); }}},
        {"transition",
         {"/obs/transition?transition=Fade+to+Color",
          [](const QJsonObject& s) { return s.value("currentTransition").toString() == "Fade to Color"; }}},
    };
    // Crosses every row with both protocols, which gives ten rows with names such as "v4 source
    // muted".
    for (int version : {4, 5})
        for (const auto& row : rows)
            QTest::addRow("v%d %s", version, row.first.constData()) << version << row.second.first << row.second.second;
}

void TestSwitcherApi::obsControlRoutesShowInNextStatus()
{
    QFETCH(int, version);
    QFETCH(QByteArray, route);
    QFETCH(StatusCheck, check);
    startObs(version);
    // Makes sure the change seen later was caused by the route and was not there from the start.
    QVERIFY(!check(getJson("/obs/status")));
    // Answered at once, before OBS has done anything.
    QCOMPARE(getJson(route), bareOk);
    QTRY_VERIFY_WITH_TIMEOUT(check(getJson("/obs/status")), timeout);
}

void TestSwitcherApi::vmixCallsToASilentHostStayBounded()
{
    // Accepts every connection and never answers, as a host that swallows requests would.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    // Keeps the accepted sockets so they stay open and can be deleted at the end.
    QList<QTcpSocket*> held;
    connect(&silent, &QTcpServer::newConnection, this, [&] {
        while (QTcpSocket* socket = silent.nextPendingConnection())
            held.append(socket);
    });
    m_vmixServer.reset();
    m_vmix->changeVMixInfo(QStringLiteral("127.0.0.1"), silent.serverPort(), QString(), QString());
    // Has to suit two checks: long enough that the whole flood is answered before the first call
    // expires, because a freed place would take a call counted as dropped, and short enough that
    // the waiting calls run out within the final check.
    m_vmix->setControlTimeout(300);
    m_vmix->start();

    // A pipelined flood on one connection: each call is answered at once and at most a few wait.
    constexpr int flood = 60;
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    QByteArray requests;
    for (int i = 0; i < flood; ++i)
        requests += "GET /vmix/toggleRecording HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + RawHttpClient::keyHeader(m_settings->getWebKey()) + "\r\n";
    client.send(requests);
    QVERIFY(client.waitForResponses(flood));
    QVERIFY(m_vmix->pendingControls() <= VMixWrapper::maxPendingControls);
    // A dropped call is still answered with OK and differs only by its "note" field. With room for
    // N calls, exactly 60 - N replies must carry it.
    int dropped = 0;
    for (const RawHttpClient::Response& r : client.responses()) {
        const QJsonObject reply = QJsonDocument::fromJson(r.body).object();
        QCOMPARE(reply.value(QLatin1String("status")).toString(), QStringLiteral("OK"));
        dropped += reply.contains(QLatin1String("note")) ? 1 : 0;
    }
    QCOMPARE(dropped, flood - VMixWrapper::maxPendingControls);
    // Every call has a time-out: nothing is left waiting.
    QTRY_COMPARE_WITH_TIMEOUT(m_vmix->pendingControls(), 0, timeout);
    // The sockets are children of the server; deleting them while it still exists takes them off
    // its list, so they are not deleted twice.
    qDeleteAll(held);
}

void TestSwitcherApi::notConnectedSwitchersStillAnswerOk()
{
    // Neither client was started, and no vMix listens at its address any more.
    const quint16 vmixPort = m_vmixServer->port();
    m_vmixServer.reset();
    // vMix control is off: its calls are refused and said so, nothing goes out.
    const QList<QByteArray> vmixRoutes {
        "/vmix/sourceVolume?sourceName=a&volume=1",
        "/vmix/sourceMuted?sourceName=a",
        "/vmix/masterVolume?volume=2",
        "/vmix/masterMuted",
        "/vmix/toggleStreaming",
        "/vmix/toggleRecording",
        "/vmix/togglePlayList",
        "/vmix/transition?transition=2",
        "/vmix/setPreview?sourceName=a",
    };
    const QJsonObject refused {
        {QStringLiteral("status"), QStringLiteral("FAILED")},
        {QStringLiteral("msg"), QStringLiteral("vMix control is off: turn it on in the web server settings")}};
    for (const QByteArray& route : vmixRoutes)
        QCOMPARE(getJson(route), refused);
    // A refused call must not be queued either, or it could go out once control is turned on.
    QCOMPARE(m_vmix->pendingControls(), 0);
    const QList<QByteArray> routes {
        "/obs/sourceVolume?sourceName=a&volume=1",
        "/obs/sourceMuted?sourceName=a",
        "/obs/toggleStreaming",
        "/obs/toggleRecording",
        "/obs/transition?transition=a",
    };
    // Unlike vMix, the OBS routes answer with the plain OK even though the client was never
    // started.
    for (const QByteArray& route : routes)
        QCOMPARE(getJson(route), bareOk);
    QCOMPARE(getJson("/obs/status").value("isConnected"), QJsonValue(false));
    QCOMPARE(getJson("/vmix/status").value("isConnected"), QJsonValue(false));
    QCOMPARE(getJson("/vmix/settings").value("vmixPort"), QJsonValue(vmixPort));
}

void TestSwitcherApi::vmixSaveReconnectUsesAndStoresNewSettings()
{
    FakeVMixServer other;
    QVERIFY(other.listen());
    other.userId = QStringLiteral("op");
    // Contains a plus and an ampersand, which must be sent as %2B and %26: a bare plus would be
    // read as a space, and a bare ampersand would end the parameter.
    other.password = QStringLiteral("n3w+vmix&pw");
    other.status = fixture(QStringLiteral("inputs.xml"));
    const QByteArray port = QByteArray::number(other.port());
    // Created before the save so that anything logged while the password is handled is captured.
    LogCapture log;

    QCOMPARE(getJson("/vmix/saveReconnect?vmixIp=127.0.0.1&vmixPort=" + port + "&vmixId=op&vmixPwd=n3w%2Bvmix%26pw"),
             bareOk);
    // While vMix control is off the call is refused; once on, it goes to the new vMix with the new login.
    QCOMPARE(getJson("/vmix/masterMuted").value("status"), QJsonValue("FAILED"));
    m_vmix->start();
    QCOMPARE(getJson("/vmix/masterMuted"), bareOk);
    QTRY_COMPARE_WITH_TIMEOUT(other.controlCalls(), QList<QByteArray> {"/api/?function=MasterAudio"}, timeout);
    // The client had not been started when its address changed, so the first vMix must never have
    // heard from it.
    QCOMPARE(m_vmixServer->requests.size(), 0);

    bool ok = false;
    // Fetched without getJson() because the raw body is searched below as well.
    const RawHttpClient::Response settings = RawHttpClient::get(m_port, "/vmix/settings", &ok);
    QVERIFY(ok);
    QCOMPARE(QJsonDocument::fromJson(settings.body).object(),
             withEnvelope({{"vmixIp", "127.0.0.1"}, {"vmixId", "op"}, {"vmixPort", other.port()}}));
    // These first three characters look the same in plain and percent-encoded text, so either form
    // of the password would be found.
    QVERIFY(!settings.body.contains("n3w"));

    QCOMPARE(m_settings->getVMixIPAddr(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_settings->getVMixPortNum(), int(other.port()));
    QCOMPARE(m_settings->getVMixUserID(), QStringLiteral("op"));
    QCOMPARE(m_settings->getVMixPwd(), QStringLiteral("n3w+vmix&pw"));
    // Writes pending values to disk, so the file read next is up to date. The password must be
    // readable through m_settings yet absent from that file.
    m_settings->settings()->sync();
    QFile ini(AppSettings::settingsFilePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("n3w"));
    QVERIFY(!log.contains(QStringLiteral("n3w")));
}

void TestSwitcherApi::obsSaveReconnectConnectsEvenWhenControlIsOff_data()
{
    QTest::addColumn<int>("version");
    QTest::newRow("protocol 4") << 4;
    QTest::newRow("protocol 5") << 5;
}

// The test never calls start(); the save alone has to bring up the connection.
void TestSwitcherApi::obsSaveReconnectConnectsEvenWhenControlIsOff()
{
    QFETCH(int, version);
    FakeObsServer server(version, QStringLiteral("n3w obs&pw"));
    QVERIFY(server.listen());
    LogCapture log;

    // Here the plus stands for a space and %26 for an ampersand, so the login also proves that the
    // password was decoded correctly.
    QCOMPARE(getJson("/obs/saveReconnect?obsIp=127.0.0.1&obsPort=" + QByteArray::number(server.port())
                     + "&obsPwd=n3w+obs%26pw"),
             bareOk);
    // The login only succeeds with the new password.
    QTRY_VERIFY_WITH_TIMEOUT(m_obs->isConnected(), timeout);
    QVERIFY(server.loggedIn());
    QCOMPARE(getJson("/obs/status").value("isConnected"), QJsonValue(true));
    QCOMPARE(getJson("/obs/settings"), withEnvelope({{"obsIp", "127.0.0.1"}, {"obsPort", server.port()}}));

    QCOMPARE(m_settings->getOBSIPAddr(), QStringLiteral("127.0.0.1"));
    QCOMPARE(m_settings->getOBSPortNum(), int(server.port()));
    QCOMPARE(m_settings->getOBSPwd(), QStringLiteral("n3w obs&pw"));
    m_settings->settings()->sync();
    QFile ini(AppSettings::settingsFilePath());
    QVERIFY(ini.open(QIODevice::ReadOnly));
    QVERIFY(!ini.readAll().contains("n3w"));
    QVERIFY(!log.contains(QStringLiteral("n3w")));
}

void TestSwitcherApi::repeatedSavesWriteAndReconnectOnce()
{
    // An OBS that accepts the connection and stays silent: the connection is under way throughout.
    FakeObsServer server(5, QStringLiteral("pw"));
    server.helloDelayMs = 600000;
    QVERIFY(server.listen());
    // Replaces the short wait from init(). With that one the client would give up on the silent
    // server and connect again, which would upset the connection count.
    m_obs->setGreetingWait(600000);
    const QByteArray vmixSave = "/vmix/saveReconnect?vmixIp=127.0.0.1&vmixPort="
        + QByteArray::number(m_vmixServer->port()) + "&vmixId=admin&vmixPwd=flood";
    const QByteArray obsSave
        = "/obs/saveReconnect?obsIp=127.0.0.1&obsPort=" + QByteArray::number(server.port()) + "&obsPwd=pw";
    QCOMPARE(getJson(vmixSave), bareOk);
    QCOMPARE(getJson(obsSave), bareOk);
    QTRY_COMPARE_WITH_TIMEOUT(server.connectionCount(), 1, timeout);
    QVERIFY(m_obs->isConnecting());

    // The same settings again and again: nothing is written, and no second connection starts.
    QSignalSpy written(m_settings.get(), &AppSettings::valueWritten);
    constexpr int count = 200;
    QByteArray requests;
    for (int i = 0; i < count; ++i) {
        // Even turns send the vMix save and odd ones the OBS save, 100 of each, so saves for one
        // switcher are mixed with those for the other.
        requests += "GET " + (i % 2 ? obsSave : vmixSave) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n"
            + RawHttpClient::keyHeader(m_settings->getWebKey()) + "\r\n";
    }
    RawHttpClient client;
    QVERIFY(client.connectTo(m_port));
    client.send(requests);
    QVERIFY(client.waitForResponses(count, 60000));
    for (const RawHttpClient::Response& r : client.responses())
        QCOMPARE(r.status, 200);
    QCOMPARE(written.count(), 0);
    QCOMPARE(server.connectionCount(), 1);
    QCOMPARE(m_settings->getVMixPwd(), QStringLiteral("flood"));

    // A change still reconnects at once, to the new place.
    FakeObsServer other(5, QStringLiteral("pw"));
    other.helloDelayMs = 600000;
    QVERIFY(other.listen());
    QCOMPARE(getJson("/obs/saveReconnect?obsIp=127.0.0.1&obsPort=" + QByteArray::number(other.port()) + "&obsPwd=pw"),
             bareOk);
    QTRY_COMPARE_WITH_TIMEOUT(other.connectionCount(), 1, timeout);
    // Only the port differs from what is stored, so just one value is written; address and
    // password are left alone.
    QCOMPARE(written.count(), 1);
}

void TestSwitcherApi::credentialWritesAreCoalesced()
{
    // The store behind the switcher passwords: a burst of changes costs two jobs, not one each,
    // and the last value is what stays.
    CredentialStore store(AppSettings::credentialService());
    // The process id keeps runs that happen at the same time from sharing an entry.
    const QString key = QStringLiteral("coalesced-%1").arg(QCoreApplication::applicationPid());
    for (int i = 0; i < 100; ++i)
        store.write(key, QStringLiteral("value%1").arg(i));
    // The first write starts a job; the other 99 only replace the value that waits behind it.
    QCOMPARE(store.writeJobsStarted(), 1);
    // The second job, which carries value99, is counted only after this wait.
    store.waitForWrites();
    QCOMPARE(store.writeJobsStarted(), 2);
    // What the store holds already is not written again.
    store.write(key, QStringLiteral("value99"));
    QCOMPARE(store.writeJobsStarted(), 2);
    // A second store object has nothing remembered from the writes above, so the value must come
    // from the stored entry.
    CredentialStore fresh(AppSettings::credentialService());
    QString value;
    QCOMPARE(fresh.read(key, &value), CredentialStore::ReadStatus::Found);
    QCOMPARE(value, QStringLiteral("value99"));
    // Takes the test value out again and waits, so that the write is done before the store goes
    // out of scope.
    store.write(key, QString());
    store.waitForWrites();
}

// Runs with a QCoreApplication, which gives the sockets an event loop without needing a display.
// The .moc include has to follow because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestSwitcherApi)
#include "tst_switcherapi.moc"
