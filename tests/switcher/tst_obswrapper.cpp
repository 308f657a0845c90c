/*
 * Takes an ObsWrapper client through the life of a connection: login, polling, control requests,
 * loss and retry, and input it must refuse. Tests that need a working OBS use a FakeObsServer on
 * loopback, change its public fields and wait until a later poll brings the change to the client's
 * getters. Three tests use a bare QTcpServer instead, to misbehave in or just after the WebSocket
 * handshake. Servers must listen before the client is built, because the client takes the port in
 * its constructor. The fake keeps counting requests and connections across reconnects, which is
 * how the tests tell a kept connection from a new one.
 */
#include "switcher/obswrapper.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/obstesthelpers.h"

#include <QCryptographicHash>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <memory>

namespace {
// Upper limit in milliseconds for a wait; a successful wait returns as soon as its condition
// holds.
constexpr int timeout = 10000;

void bothVersions()
{
    // Tests that differ only by protocol share these rows. The column must match their QFETCH(int,
    // version).
    QTest::addColumn<int>("version");
    QTest::newRow("v4") << 4;
    QTest::newRow("v5") << 5;
}

} // namespace

class TestObsWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void logsInAndPolls_data();
    void logsInAndPolls();
    void protocolFourWaitsForGreetingBeforeLogin();
    void lateGreetingGetsLongerWaitNextTime();
    void wrongPasswordGetsNoState_data();
    void wrongPasswordGetsNoState();
    void controlRequestsShowInNextPoll_data();
    void controlRequestsShowInNextPoll();
    void errorAnswersKeepLastState();
    void lostConnectionIsRetriedWithGrowingDelays();
    void noRetryWhenStoppedOrNotEnabled();
    void newAddressOnlyAfterReconnect();
    void passwordNeverLogged_data();
    void passwordNeverLogged();
    void hostileServerLeavesLastState();
    void hugeMessageIsRefusedUnread();
    void closeDuringHandshakeIsRetried();
    void silentServerIsGivenUp();

private:
    // The caller owns the client and keeps the server alive for longer by declaring it first.
    std::unique_ptr<ObsWrapper> connectedClient(FakeObsServer& server, const QString& password);
    TestEnvironment m_env;
};

// Returns once the attempt has been started, not once it has succeeded. Callers wait for
// connectionChanged or isConnected() themselves, which also lets tests with a refused login use
// it.
std::unique_ptr<ObsWrapper> TestObsWrapper::connectedClient(FakeObsServer& server, const QString& password)
{
    auto obs = std::make_unique<ObsWrapper>(QStringLiteral("127.0.0.1"), server.port(), password);
    // A protocol 4 server sends no greeting, so its logins last at least this long. A shorter wait
    // keeps those rows fast.
    obs->setGreetingWait(200);
    // The first retry comes after 50 ms and the delay then grows up to 200 ms. Both values must be
    // set before start() to apply from the first attempt.
    obs->setReconnectDelays(50, 200);
    obs->start();
    return obs;
}

void TestObsWrapper::logsInAndPolls_data()
{
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QStringList>("login");
    // The login, then what tally needs, then the first poll.
    const QStringList v4Tally {"GetSceneList", "GetStudioModeStatus", "GetCurrentScene", "GetPreviewScene"};
    // Protocol 5 asks for the same four things as protocol 4, in the same order, under other
    // request names.
    const QStringList v5Tally {"GetSceneList", "GetStudioModeEnabled", "GetCurrentProgramScene",
                               "GetCurrentPreviewScene"};
    // A null QString means that no password is set, so the client sends no Authenticate.
    QTest::newRow("v4 without password") << 4 << QString()
                                         << QStringList {"GetAuthRequired"} + v4Tally + QStringList {"GetSourcesList"};
    // The password contains a colon, an at sign and a slash, which have a meaning of their own in
    // URLs.
    QTest::newRow("v4 with password") << 4 << "pa:ss@wo/rd"
                                      << QStringList {"GetAuthRequired", "Authenticate"} + v4Tally
            + QStringList {"GetSourcesList"};
    QTest::newRow("v4 with empty password")
        << 4 << "" << QStringList {"GetAuthRequired", "Authenticate"} + v4Tally + QStringList {"GetSourcesList"};
    // In protocol 5 the password proof travels inside Identify, so the request list is the same
    // with and without a password.
    QTest::newRow("v5 without password") << 5 << QString()
                                         << QStringList {"Identify"} + v5Tally + QStringList {"GetInputList"};
    QTest::newRow("v5 with password") << 5 << "pa:ss@wo/rd"
                                      << QStringList {"Identify"} + v5Tally + QStringList {"GetInputList"};
}

void TestObsWrapper::logsInAndPolls()
{
    QFETCH(int, version);
    QFETCH(QString, password);
    QFETCH(QStringList, login);

    FakeObsServer server(version, password);
    QVERIFY(server.listen());
    // The fields are name, volume in decibels, muted and has audio. Camera has no audio, which is
    // why protocol 5 leaves it out of the expected names.
    server.sources = {{QStringLiteral("Mic"), -6.5, true, true},
                      {QStringLiteral("Camera"), 0.0, false, false},
                      {QStringLiteral("Music"), -20.0, false, true}};
    server.streaming = true;
    server.currentTransition = QStringLiteral("Cut");

    auto obs = connectedClient(server, password);
    QSignalSpy connected(obs.get(), &ObsWrapper::connectionChanged);
    QVERIFY(connected.wait(timeout));
    QVERIFY(obs->isConnected());
    QCOMPARE(obs->protocolVersion(), version);
    QVERIFY(server.loggedIn());

    // Protocol 4 lists every source; protocol 5 only inputs that have audio.
    const QStringList expected = version == 4 ? QStringList {"Mic", "Camera", "Music"} : QStringList {"Mic", "Music"};
    QTRY_COMPARE_WITH_TIMEOUT(obsSourceNames(*obs), expected, timeout);
    // A source's name is known before its volume and mute state, which come in later answers. They
    // are therefore waited for separately.
    QTRY_COMPARE_WITH_TIMEOUT(obsSource(*obs, QStringLiteral("Music")).value(QLatin1String("volume")).toDouble(), -20.0,
                              timeout);
    QTRY_VERIFY_WITH_TIMEOUT(obsSource(*obs, QStringLiteral("Mic")).value(QLatin1String("muted")).toBool(), timeout);
    QCOMPARE(obsSource(*obs, QStringLiteral("Mic")).value(QLatin1String("volume")).toDouble(), -6.5);
    QCOMPARE(obs->getTransitions(), (QStringList {"Fade", "Cut"}));
    QCOMPARE(obs->getCurrentTransition(), QStringLiteral("Cut"));
    QVERIFY(obs->getIsStreaming());
    QVERIFY(!obs->getIsRecording());

    // This is a copy of the list so far. Later requests do not appear in it, so the check for
    // volume requests below asks the server again.
    const QStringList types = server.requestTypes();
    QCOMPARE(types.mid(0, login.size()), login);
    // One login request means that the connection was made once and held while the state was read.
    QCOMPARE(types.count(version == 4 ? "GetAuthRequired" : "Identify"), 1);
    // For protocol 4 with a null password the count is 0. With an empty or a real password
    // Authenticate is sent once, so it is 1. For protocol 5 Identify is counted again, which gives
    // 1 in both rows.
    QCOMPARE(types.count(version == 4 ? "Authenticate" : "Identify"), password.isNull() && version == 4 ? 0 : 1);
    if (version == 4) {
        // One poll: the three requests, then one volume request per source with decibels.
        const int first = types.indexOf(QStringLiteral("GetSourcesList"));
        QCOMPARE(types.mid(first, 3), (QStringList {"GetSourcesList", "GetTransitionList", "GetStreamingStatus"}));
        QTRY_VERIFY_WITH_TIMEOUT(server.requestTypes().count(QStringLiteral("GetVolume")) >= 3, timeout);
        // In protocol 4 a volume comes as a multiplier unless decibels are asked for. One request
        // without the flag would mix two scales in the same field.
        for (const QJsonObject& request : qAsConst(server.received))
            if (request.value(QLatin1String("request-type")) == QLatin1String("GetVolume"))
                QCOMPARE(request.value(QLatin1String("useDecibel")), QJsonValue(true));
    } else {
        const int first = types.indexOf(QStringLiteral("GetInputList"));
        // Protocol 5 reports streaming and recording in separate answers, so a poll starts with
        // four requests where protocol 4 needs three.
        QCOMPARE(types.mid(first, 4),
                 (QStringList {"GetInputList", "GetSceneTransitionList", "GetStreamStatus", "GetRecordStatus"}));
    }
}

void TestObsWrapper::protocolFourWaitsForGreetingBeforeLogin()
{
    FakeObsServer server(4, QString());
    QVERIFY(server.listen());
    // Built by hand and not through connectedClient, which would shorten the greeting wait
    // measured here.
    ObsWrapper obs(QStringLiteral("127.0.0.1"), server.port(), QString());
    QSignalSpy connected(&obs, &ObsWrapper::connectionChanged);
    QSignalSpy clientConnected(&server, &FakeObsServer::clientConnected);
    // The clock starts before connecting, so it can only overstate the wait. The check still
    // accepts nine tenths of it, because Qt's coarse timers may fire up to five percent early.
    QElapsedTimer clock;
    clock.start();
    // Makes a connection without turning on OBS control, so a loss would not be followed by a
    // retry.
    obs.connectOBS();
    QVERIFY(clientConnected.wait(timeout));
    QVERIFY(connected.wait(timeout));
    // The default wait lets a protocol 5 server greet first; a protocol 4 server stays silent.
    QVERIFY(clock.elapsed() >= ObsWrapper::defaultGreetingWaitMs * 9 / 10);
    // The connection counts as made when the login is answered, before the tally requests have
    // reached the server.
    QCOMPARE(server.requestTypes(), QStringList {"GetAuthRequired"});
    QCOMPARE(obs.protocolVersion(), 4);
}

void TestObsWrapper::lateGreetingGetsLongerWaitNextTime()
{
    // The Hello comes after the client gave up waiting and started a protocol 4 login, which a
    // protocol 5 server answers by closing (4007). The next attempt waits long enough.
    FakeObsServer server(5, QStringLiteral("pw"));
    QVERIFY(server.listen());
    // The greeting comes after 300 ms but the client first waits 100 ms. Attempt one therefore
    // logs in with the wrong protocol, and attempt two must have a wait of more than 300 ms to see
    // the greeting.
    server.helloDelayMs = 300;
    server.sources = {{QStringLiteral("Mic"), -3.0, false, true}};
    ObsWrapper obs(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("pw"));
    obs.setGreetingWait(100);
    obs.setReconnectDelays(50, 200);
    obs.start();
    QTRY_VERIFY_WITH_TIMEOUT(obs.isConnected(), timeout);
    QCOMPARE(obs.protocolVersion(), 5);
    // The list of received messages spans both connections, so its first entry is still the
    // mistaken protocol 4 login.
    QCOMPARE(server.received.value(0).value(QLatin1String("request-type")).toString(),
             QStringLiteral("GetAuthRequired"));
    // Two connections mean that a single failure was enough to lengthen the wait sufficiently.
    QCOMPARE(server.connectionCount(), 2);
    QTRY_COMPARE_WITH_TIMEOUT(obsSourceNames(obs), QStringList {"Mic"}, timeout);
}

void TestObsWrapper::wrongPasswordGetsNoState_data() { bothVersions(); }

void TestObsWrapper::wrongPasswordGetsNoState()
{
    QFETCH(int, version);
    FakeObsServer server(version, QStringLiteral("right"));
    QVERIFY(server.listen());
    server.sources = {{QStringLiteral("Mic"), -6.5, true, true}};
    auto obs = connectedClient(server, QStringLiteral("wrong"));
    if (version == 5) {
        // OBS closes the connection (4009); the client keeps trying, slower each time.
        QSignalSpy retries(obs.get(), &ObsWrapper::reconnectScheduled);
        QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 2, timeout);
        // A refused login counts as a failure, so the delay doubles from 50 to 100 ms and does not
        // start afresh.
        QCOMPARE(retries.at(0).at(0).toInt(), 50);
        QCOMPARE(retries.at(1).at(0).toInt(), 100);
    } else {
        // With protocol 4 the polls still go out after the refused login. Waiting for two of them
        // shows that refused answers neither mark the client as connected nor give it sources.
        QTRY_VERIFY_WITH_TIMEOUT(server.requestTypes().count(QStringLiteral("GetSourcesList")) >= 2, timeout);
        QVERIFY(!obs->isConnected());
    }
    QVERIFY(!server.loggedIn());
    QVERIFY(obsSourceNames(*obs).isEmpty());
}

void TestObsWrapper::controlRequestsShowInNextPoll_data() { bothVersions(); }

void TestObsWrapper::controlRequestsShowInNextPoll()
{
    QFETCH(int, version);
    FakeObsServer server(version, QStringLiteral("pw"));
    QVERIFY(server.listen());
    server.sources = {{QStringLiteral("Mic & Co"), -6.5, false, true}};
    auto obs = connectedClient(server, QStringLiteral("pw"));
    // The source must be known to the client before it is controlled, so the first poll is
    // awaited.
    QTRY_COMPARE_WITH_TIMEOUT(obsSourceNames(*obs), QStringList {"Mic & Co"}, timeout);

    // The five requests go out back to back, without waiting for their answers. Their effects are
    // then read from the getters, which follow the polls.
    obs->toggleMute(QStringLiteral("Mic & Co"));
    obs->setVolume(-12.25, QStringLiteral("Mic & Co"));
    obs->startStopStreaming();
    obs->startStopRecording();
    obs->setCurrentTransition(QStringLiteral("Cut"));
    QTRY_VERIFY_WITH_TIMEOUT(obsSource(*obs, QStringLiteral("Mic & Co")).value(QLatin1String("muted")).toBool(),
                             timeout);
    QTRY_COMPARE_WITH_TIMEOUT(obsSource(*obs, QStringLiteral("Mic & Co")).value(QLatin1String("volume")).toDouble(),
                              -12.25, timeout);
    // Both calls toggle, so this holds because the fake begins with streaming and recording off.
    QTRY_VERIFY_WITH_TIMEOUT(obs->getIsStreaming() && obs->getIsRecording(), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(obs->getCurrentTransition(), QStringLiteral("Cut"), timeout);
}

void TestObsWrapper::errorAnswersKeepLastState()
{
    // A failed check leaves the function, so a failure with protocol 4 also skips protocol 5.
    for (int version : {4, 5}) {
        FakeObsServer server(version, QString());
        QVERIFY(server.listen());
        server.sources = {{QStringLiteral("Mic"), -3.0, true, true}};
        server.recording = true;
        auto obs = connectedClient(server, QString());
        // The state has to be filled first, as otherwise there would be nothing for the error
        // answers to wipe out.
        QTRY_VERIFY_WITH_TIMEOUT(obs->getIsRecording() && !obsSourceNames(*obs).isEmpty(), timeout);
        // Errors are switched on before the fake's real state changes, so no good answer can carry
        // the new values. If the client read an error as empty data, Mic and the recording flag
        // would disappear.
        server.answer = FakeObsServer::Answer::WithErrors;
        server.recording = false;
        server.sources.clear();
        const int seen = server.received.size();
        // Waits for at least nine more messages. A protocol 4 poll is four requests here, three
        // plus one volume, so more than two polls' worth of errors has gone out.
        QTRY_VERIFY_WITH_TIMEOUT(server.received.size() > seen + 8, timeout);
        QVERIFY(obs->getIsRecording());
        QCOMPARE(obsSourceNames(*obs), QStringList {"Mic"});
        QVERIFY(obs->isConnected());
    }
}

void TestObsWrapper::lostConnectionIsRetriedWithGrowingDelays()
{
    FakeObsServer server(5, QString());
    // listen() gives the port, or 0 on failure. It is kept so that the server can come back at the
    // address the client retries.
    const quint16 port = server.listen();
    QVERIFY(port);
    server.sources = {{QStringLiteral("Mic"), -3.0, true, true}};
    auto obs = connectedClient(server, QString());
    QSignalSpy connection(obs.get(), &ObsWrapper::connectionChanged);
    QSignalSpy retries(obs.get(), &ObsWrapper::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QTRY_COMPARE_WITH_TIMEOUT(obsSourceNames(*obs), QStringList {"Mic"}, timeout);

    // OBS goes away: nobody listens any more.
    server.stopListening();
    // Listening has stopped before the clients are closed; in the other order the first retry, 50
    // ms later, could still get in. Code 1001 is the WebSocket code for an endpoint going away.
    server.closeClients(1001);
    QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 4, timeout);
    QVERIFY(!obs->isConnected());
    QList<int> delays;
    for (const QList<QVariant>& retry : qAsConst(retries))
        delays << retry.at(0).toInt();
    // The delay doubles until it meets the limit: 50, 100, then 200, and 200 again where doubling
    // would give 400.
    QCOMPARE(delays.mid(0, 4), (QList<int> {50, 100, 200, 200}));
    // The last known state stays for the pages.
    QCOMPARE(obsSourceNames(*obs), QStringList {"Mic"});

    // OBS is back on the same port: a real reconnection, and the delays start short again.
    QVERIFY(server.listen(port));
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    // Attempts made while nobody listened never reached the server, so this is just the second
    // connection.
    QCOMPARE(server.connectionCount(), 2);
    // Cleared so that first() below is the retry after this loss and not one left from the long
    // outage.
    retries.clear();
    server.closeClients(1001);
    QVERIFY(retries.wait(timeout));
    // A delay of 50 and not 200 shows that the successful connection has reset the growth.
    QCOMPARE(retries.first().at(0).toInt(), 50);
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QCOMPARE(server.connectionCount(), 3);
}

void TestObsWrapper::noRetryWhenStoppedOrNotEnabled()
{
    FakeObsServer server(4, QString());
    QVERIFY(server.listen());
    auto obs = connectedClient(server, QString());
    QSignalSpy retries(obs.get(), &ObsWrapper::reconnectScheduled);
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);

    // Created before stop(), so the disconnection cannot slip past it.
    QSignalSpy gone(&server, &FakeObsServer::clientGone);
    obs->stop();
    QVERIFY(gone.wait(timeout));
    QVERIFY(!obs->isConnected());
    const int requests = server.received.size();
    QSignalSpy newClients(&server, &FakeObsServer::clientConnected);
    // One second is five times the longest retry delay, so a retry still pending would show up in
    // it.
    QVERIFY(!newClients.wait(1000));
    QVERIFY(retries.isEmpty());
    // An unchanged count shows that polling has ended along with the connection.
    QCOMPARE(server.received.size(), requests);

    // Connected once without OBS control on (new settings saved while it is off): a loss is final.
    obs->connectOBS();
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    server.closeClients(1001);
    QTRY_VERIFY_WITH_TIMEOUT(!obs->isConnected(), timeout);
    // The spy has already seen the connection made by connectOBS(). wait() ignores it and looks
    // for a new one.
    QVERIFY(!newClients.wait(1000));
    QVERIFY(retries.isEmpty());
    // One connection came from start() and one from connectOBS(); neither loss added a third.
    QCOMPARE(server.connectionCount(), 2);
}

void TestObsWrapper::newAddressOnlyAfterReconnect()
{
    FakeObsServer first(5, QString());
    FakeObsServer second(5, QString());
    QVERIFY(first.listen());
    QVERIFY(second.listen());
    auto obs = connectedClient(first, QString());
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    obs->setObsPort(second.port());
    QCOMPARE(obs->getObsPort(), int(second.port()));
    // The new port is only stored for now. At least five more messages reach the first server
    // before the second is checked for connections, so polling goes on where it was.
    const int seen = first.received.size();
    QTRY_VERIFY_WITH_TIMEOUT(first.received.size() > seen + 4, timeout);
    QCOMPARE(second.connectionCount(), 0);
    // The address is read when a connection is made, so the open one has to be given up before the
    // new port takes effect.
    obs->disconnectOBS();
    obs->connectOBS();
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QCOMPARE(second.connectionCount(), 1);
    // The first server learns of the disconnection through its own socket, possibly after the
    // client has already reached the second. Hence the wait.
    QTRY_COMPARE_WITH_TIMEOUT(first.clientCount(), 0, timeout);
}

void TestObsWrapper::passwordNeverLogged_data() { bothVersions(); }

void TestObsWrapper::passwordNeverLogged()
{
    QFETCH(int, version);
    const QString password = QStringLiteral("supersecretpassword");
    // Installed before the client is built, so that the login messages are captured too.
    LogCapture log;
    FakeObsServer server(version, password);
    QVERIFY(server.listen());
    auto obs = connectedClient(server, password);
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(server.received.size() > 4, timeout);
    // Sent messages must show up in the log at all, or the checks for absence below would pass on
    // an empty log.
    QVERIFY(log.contains(QStringLiteral("SENT MESSAGE")));
    // The login message itself must be logged. Op 1 is Identify, the protocol 5 message that
    // carries the password proof.
    QVERIFY(log.contains(version == 4 ? QStringLiteral("Authenticate") : QStringLiteral("\"op\":1")));
    QVERIFY(!log.contains(password));
    QVERIFY(!log.contains(QStringLiteral("1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=")));
    // Matches the opening quote and the start of a JSON name such as authentication, so not even
    // the field may appear in the log.
    QVERIFY(!log.contains(QStringLiteral("\"auth")));
}

void TestObsWrapper::hostileServerLeavesLastState()
{
    FakeObsServer server(5, QString());
    QVERIFY(server.listen());
    server.sources = {{QStringLiteral("Mic"), -3.0, true, true}};
    server.transitions = QStringList {QStringLiteral("Fade")};
    auto obs = connectedClient(server, QString());
    // Sources and transitions come in separate answers. Both must be in before the bad input
    // starts, or keeping them would prove nothing.
    QTRY_COMPARE_WITH_TIMEOUT(obsSourceNames(*obs), QStringList {"Mic"}, timeout);
    QTRY_COMPARE_WITH_TIMEOUT(obs->getTransitions(), QStringList {"Fade"}, timeout);

    // The five messages are broken in different ways: text that is not JSON, an answer with a
    // number and an array where objects belong, an event whose data is a string, a second Hello in
    // mid-session, and binary data.
    server.sendText(QStringLiteral("\x01\x02 not json"));
    server.sendText(QStringLiteral(R"({"op":7,"d":{"requestId":"1","requestStatus":7,"responseData":[]}})"));
    server.sendText(QStringLiteral(R"({"op":5,"d":{"eventType":"InputMuteStateChanged","eventData":"x"}})"));
    server.sendText(QStringLiteral(R"({"op":0,"d":{"rpcVersion":1}})"));
    server.sendBinary(QByteArray(1000, '\xff'));
    // Five further messages show that the client has kept polling through the bad input and has
    // not stalled.
    const int seen = server.received.size();
    QTRY_VERIFY_WITH_TIMEOUT(server.received.size() > seen + 4, timeout);
    QVERIFY(obs->isConnected());
    QCOMPARE(obsSourceNames(*obs), QStringList {"Mic"});

    // A message over the limit is refused: the connection is dropped and made again, the state is kept.
    QSignalSpy connection(obs.get(), &ObsWrapper::connectionChanged);
    // With requests unanswered, no poll can refill the state after the reconnection, so what the
    // checks find is what was kept. The login still goes through, as the last wait shows.
    server.answer = FakeObsServer::Answer::Never;
    // One byte over the limit, since each letter a takes a single byte in UTF-8.
    server.sendText(QString(ObsWrapper::maxMessageBytes + 1, QLatin1Char('a')));
    // The spy is searched for a signal carrying false, because the client may already be connected
    // again when this is evaluated.
    QTRY_VERIFY_WITH_TIMEOUT(connection.contains(QVariantList {false}), timeout);
    QCOMPARE(obsSourceNames(*obs), QStringList {"Mic"});
    QCOMPARE(obs->getTransitions(), QStringList {"Fade"});
    QTRY_VERIFY_WITH_TIMEOUT(obs->isConnected(), timeout);
    QCOMPARE(server.connectionCount(), 2);
}

void TestObsWrapper::hugeMessageIsRefusedUnread()
{
    // Completes the handshake by hand, then starts a 100 MB text frame and writes it as fast as
    // the client takes it.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    // Counts the payload bytes handed to the socket. The frame header is not included.
    qint64 sent = 0;
    connect(&tcp, &QTcpServer::newConnection, this, [&] {
        QTcpSocket* peer = tcp.nextPendingConnection();
        connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QTcpSocket::readyRead, peer, [peer, &sent] {
            const QByteArray request = peer->readAll();
            const int at = request.indexOf("Sec-WebSocket-Key:");
            if (at < 0)
                return;
            // The header name with its colon is 18 characters long. The key runs from there to the
            // end of the line, and trimmed() removes the space after the colon.
            const QByteArray key = request.mid(at + 18, request.indexOf("\r\n", at) - at - 18).trimmed();
            // The WebSocket standard derives the accept value from the key, a fixed GUID, SHA-1
            // and Base64. With a wrong value the client would fail the handshake, and the size
            // limit would not be reached.
            const QByteArray accept
                = QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1)
                      .toBase64();
            peer->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                        "Sec-WebSocket-Accept: "
                        + accept + "\r\n\r\n");
            const quint64 length = quint64(100) * 1024 * 1024;
            // Byte 0x81 marks a final text frame. 0x7f is 127 with no mask bit, which says that
            // the length follows in 64 bits.
            QByteArray header("\x81\x7f");
            // Writes the length with the highest byte first, as the standard asks. 100 MB is
            // 0x06400000, so the eight bytes are 00 00 00 00 06 40 00 00.
            for (int shift = 56; shift >= 0; shift -= 8)
                header.append(char((length >> shift) & 0xff));
            peer->write(header);
            const QByteArray chunk(256 * 1024, 'a');
            // Adds a 256 KB chunk only while less than 512 KB is queued. Without that limit the
            // whole message could pile up in this process, and sent would say nothing about how
            // much the client let through.
            const auto more = [peer, chunk, &sent] {
                if (peer->state() == QAbstractSocket::ConnectedState && peer->bytesToWrite() < 2 * chunk.size()) {
                    peer->write(chunk);
                    sent += chunk.size();
                }
            };
            // Each bytesWritten signal makes room for the next chunk, so the pace follows the
            // reader. With peer as context, the connection ends when the socket is deleted.
            connect(peer, &QTcpSocket::bytesWritten, peer, more);
            more();
        });
    });
    ObsWrapper obs(QStringLiteral("127.0.0.1"), tcp.serverPort(), QString());
    // The long delay keeps a second connection from adding to the byte count before it is checked.
    // The signal comes when the retry is scheduled, so the test does not wait the five seconds.
    obs.setReconnectDelays(5000, 5000);
    QSignalSpy retries(&obs, &ObsWrapper::reconnectScheduled);
    obs.start();
    QVERIFY(retries.wait(timeout));
    // Dropped long before the message ends (what the kernel buffers on loopback counts as sent).
    QVERIFY2(sent < 4 * ObsWrapper::maxMessageBytes, QByteArray::number(sent).constData());
    obs.stop();
}

void TestObsWrapper::closeDuringHandshakeIsRetried()
{
    // Accepts the TCP connection, reads the upgrade request, and hangs up.
    QTcpServer tcp;
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    int accepted = 0;
    connect(&tcp, &QTcpServer::newConnection, this, [&] {
        // One newConnection signal can stand for several waiting clients, so the queue is emptied.
        while (QTcpSocket* peer = tcp.nextPendingConnection()) {
            ++accepted;
            connect(peer, &QTcpSocket::readyRead, peer, [peer] {
                // The status line breaks off in the middle, so the client has read the start of a
                // reply when the connection closes.
                peer->write("HTTP/1.1 101 Switching");
                peer->close();
            });
            connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
    ObsWrapper obs(QStringLiteral("127.0.0.1"), tcp.serverPort(), QString());
    obs.setReconnectDelays(20, 40);
    QSignalSpy retries(&obs, &ObsWrapper::reconnectScheduled);
    obs.start();
    // Three scheduled retries mean that three attempts have failed in a row: a failure during the
    // handshake keeps the cycle going just as a lost connection does.
    QTRY_VERIFY_WITH_TIMEOUT(retries.size() >= 3, timeout);
    QVERIFY(accepted >= 2);
    QVERIFY(!obs.isConnected());
    obs.stop();
}

void TestObsWrapper::silentServerIsGivenUp()
{
    // Accepts and never says a word, not even the handshake answer.
    QTcpServer tcp;
    // Nothing handles new connections here. The system still completes the TCP connection for a
    // listening socket, so the client gets past connecting and then hears nothing.
    QVERIFY(tcp.listen(QHostAddress::LocalHost));
    ObsWrapper obs(QStringLiteral("127.0.0.1"), tcp.serverPort(), QString());
    obs.setReconnectDelays(20, 40);
    // No error or close will arrive from this server, so this limit of 300 ms is what ends each
    // attempt.
    obs.setConnectTimeout(300);
    QSignalSpy retries(&obs, &ObsWrapper::reconnectScheduled);
    obs.start();
    QVERIFY(retries.wait(timeout));
    // The second wait needs a new signal, so it shows that the retry was given up as well and
    // another one scheduled.
    QVERIFY(retries.wait(timeout));
    QVERIFY(!obs.isConnected());
}

QTEST_GUILESS_MAIN(TestObsWrapper)
#include "tst_obswrapper.moc"
