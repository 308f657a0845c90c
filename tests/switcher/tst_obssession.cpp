/*
 * Checks the OBS protocol 4 and 5 sessions without a socket: a test feeds message text to
 * receive(), looks at the ObsMessages handed back for sending, and reads the outcome from the
 * ObsState given to the session. Requests are compared as whole strings, which works because
 * QJsonObject writes its keys in sorted order. A protocol 5 session needs the Hello and then the
 * Identified message before it sends requests or takes in events, so most of its tests begin with
 * these two. The login digest and the reconnect delays are tested on their own.
 */
#include "switcher/obsauth.h"
#include "switcher/obsstate.h"
#include "switcher/obsv4session.h"
#include "switcher/obsv5session.h"
#include "switcher/reconnectbackoff.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <limits>

namespace {
// The expected digests were worked out from this pair, and the hello text below repeats it.
// Changing either value means changing it there as well and computing the digests afresh.
const QString challenge = QStringLiteral("+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=");
const QString salt = QStringLiteral("lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=");

// Puts JSON into one comparable form, without spaces and with sorted keys. QJsonDocument holds
// only an array or an object, hence the two branches; a plain number or string takes the second
// and comes out as {}.
QString compact(const QJsonValue& value)
{
    return QString::fromUtf8(value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                                             : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
}

QStringList texts(const ObsMessages& messages)
{
    QStringList result;
    for (const ObsOutgoing& message : messages)
        result << message.text;
    return result;
}

// A message without a request-type adds an empty string and is not skipped, so the list keeps one
// entry per message.
QStringList v4Types(const ObsMessages& messages)
{
    QStringList result;
    for (const ObsOutgoing& message : messages)
        result
            << QJsonDocument::fromJson(message.text.toUtf8()).object().value(QLatin1String("request-type")).toString();
    return result;
}

QJsonObject v5D(const ObsOutgoing& message)
{
    return QJsonDocument::fromJson(message.text.toUtf8()).object().value(QLatin1String("d")).toObject();
}

// Builds the op 7 answer to a request the session itself produced, echoing its type and id because
// answers are matched by both. data is pasted in as it stands and must be valid JSON. All five
// values go into one arg() call, so a %1 inside one of them is not replaced in turn.
QString v5Response(const ObsOutgoing& request, bool ok, const QString& data)
{
    const QJsonObject d = v5D(request);
    return QStringLiteral(
               R"({"op":7,"d":{"requestType":"%1","requestId":"%2","requestStatus":{"result":%3,"code":%4},"responseData":%5}})")
        .arg(d.value(QLatin1String("requestType")).toString(), d.value(QLatin1String("requestId")).toString(),
             ok ? QStringLiteral("true") : QStringLiteral("false"), ok ? QStringLiteral("100") : QStringLiteral("604"),
             data);
}

// Asks for authentication with the same challenge and salt as the constants above, so a session
// with the password of the "ascii" row must answer with that row's digest.
const char* hello
    = R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1,"authentication":{"challenge":"+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=","salt":"lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI="}}})";
const char* identified = R"({"op":2,"d":{"negotiatedRpcVersion":1}})";
} // namespace

// Qt Test runs the private slots as tests, but calls a slot ending in _data only to fill the table
// for its namesake, which then runs once per row. Sessions and states are local to each function,
// so no test depends on an earlier one.
class TestObsSession : public QObject
{
    Q_OBJECT

private slots:
    void loginDigestMatchesKnownValues_data();
    void loginDigestMatchesKnownValues();
    void v4RequestsAreExact_data();
    void v4RequestsAreExact();
    void v4LoginLogsWithoutAuthAndCountsOnlyWhenAccepted();
    void v4ResponsesUpdateState_data();
    void v4ResponsesUpdateState();
    void v5RecognisesHello_data();
    void v5RecognisesHello();
    void v5IdentifiesWithDigestOnlyWhenAsked();
    void v5SendsNothingBeforeIdentified();
    void v5PollMatchesAnswersByRequestId();
    void v5ListsOnlyInputsWithAudio();
    void v5ControlRequestsAreExact_data();
    void v5ControlRequestsAreExact();
    void v5EventsUpdateState();
    void v5StopsPollingWhileAnswersAreMissing();
    void backoffDoublesToCeiling_data();
    void backoffDoublesToCeiling();
};

void TestObsSession::loginDigestMatchesKnownValues_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("expected");
    // Worked out independently (Python hashlib/base64).
    QTest::newRow("ascii") << "supersecretpassword"
                           << "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=";
    QTest::newRow("empty password still hashes the salt") << ""
                                                          << "veXHKDbw5MimhUsmjIA5hzA9OTsXwns/OSeuVqRO1BI=";
    // The euro sign does not exist in Latin-1, so this row fails if the password is turned into
    // bytes that way and not as UTF-8.
    QTest::newRow("utf-8") << QStringLiteral("pässwörd €") << "B8s35isEm/ccvW8B3jwxENLwdI8ec4xs27rsL63DSGc=";
}

void TestObsSession::loginDigestMatchesKnownValues()
{
    QFETCH(QString, password);
    QFETCH(QString, expected);
    QCOMPARE(obsAuthResponse(password, salt, challenge), expected);
}

// One session makes all the requests, and the rows keep only their texts, so it may go away before
// the test runs. The ids belong to the kind of request and are no counter: the poll at the end
// uses 2, 9 and 4 again, as the single requests above did.
void TestObsSession::v4RequestsAreExact_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected");

    ObsState state;
    ObsV4Session s(state, QStringLiteral("supersecretpassword"));
    // Anything but exactly one message is stored as an empty string, which matches no expected
    // text here, so the row fails without first() being called on an empty list.
    const auto row = [](const char* name, const ObsMessages& messages, const char* expected) {
        QTest::newRow(name) << (messages.size() == 1 ? messages.first().text : QString())
                            << QString::fromUtf8(expected);
    };
    row("GetAuthRequired", s.start(), R"({"message-id":"0","request-type":"GetAuthRequired"})");
    row("Authenticate", s.authenticate(challenge, salt),
        R"({"auth":"1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=","message-id":"1","request-type":"Authenticate"})");
    row("GetSourcesList", s.requestSources(), R"({"message-id":"2","request-type":"GetSourcesList"})");
    row("GetVolume", s.requestVolume(QStringLiteral("Mic/Aux")),
        R"({"message-id":"3","request-type":"GetVolume","source":"Mic/Aux","useDecibel":true})");
    row("GetStreamingStatus", s.requestStreamingStatus(), R"({"message-id":"4","request-type":"GetStreamingStatus"})");
    row("ToggleMute", s.toggleMute(QStringLiteral("Mic \"1\"")),
        R"({"message-id":"5","request-type":"ToggleMute","source":"Mic \"1\""})");
    row("SetVolume", s.setVolume(-12.5, QStringLiteral("Mic")),
        R"({"message-id":"6","request-type":"SetVolume","source":"Mic","useDecibel":true,"volume":-12.5})");
    row("StartStopStreaming", s.toggleStreaming(), R"({"message-id":"7","request-type":"StartStopStreaming"})");
    row("StartStopRecording", s.toggleRecording(), R"({"message-id":"8","request-type":"StartStopRecording"})");
    row("GetTransitionList", s.requestTransitions(), R"({"message-id":"9","request-type":"GetTransitionList"})");
    row("SetCurrentTransition", s.setCurrentTransition(QStringLiteral("Cut")),
        R"({"message-id":"10","request-type":"SetCurrentTransition","transition-name":"Cut"})");
    QTest::newRow("poll order") << texts(s.poll()).join(QLatin1Char('|'))
                                << QStringLiteral(R"({"message-id":"2","request-type":"GetSourcesList"}|)"
                                                  R"({"message-id":"9","request-type":"GetTransitionList"}|)"
                                                  R"({"message-id":"4","request-type":"GetStreamingStatus"})");
}

void TestObsSession::v4RequestsAreExact()
{
    QFETCH(QString, request);
    QFETCH(QString, expected);
    QCOMPARE(request, expected);
}

// Only an ok answer to message-id 1 establishes the session. Sending Authenticate is not enough,
// and an error answer leaves the session open for a later ok.
void TestObsSession::v4LoginLogsWithoutAuthAndCountsOnlyWhenAccepted()
{
    ObsState state;
    ObsV4Session session(state, QStringLiteral("supersecretpassword"));
    const ObsMessages out = session.receive(
        QStringLiteral(R"({"message-id":"0","status":"ok","authRequired":true,"challenge":"%1","salt":"%2"})")
            .arg(challenge, salt));
    QCOMPARE(out.size(), 1);
    QVERIFY(out.first().text.contains(QLatin1String("1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=")));
    // logText is the same request without its auth field, so printing it does not reveal the
    // digest.
    QCOMPARE(out.first().logText, QStringLiteral(R"({"message-id":"1","request-type":"Authenticate"})"));
    QVERIFY(!session.isEstablished());
    session.receive(QStringLiteral(R"({"message-id":"1","status":"error","error":"Authentication Failed."})"));
    QVERIFY(!session.isEstablished());
    session.receive(QStringLiteral(R"({"message-id":"1","status":"ok"})"));
    QVERIFY(session.isEstablished());
}

// The columns are the incoming messages, the requests sent in return, and the state after the last
// message. Values a row is not about are expected at their defaults, so an unwanted side effect
// fails the row.
void TestObsSession::v4ResponsesUpdateState_data()
{
    QTest::addColumn<QStringList>("incoming");
    QTest::addColumn<QStringList>("sentTypes");
    QTest::addColumn<QString>("sources");
    QTest::addColumn<QStringList>("transitions");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("streaming");
    QTest::addColumn<bool>("recording");

    const QString none = QStringLiteral("[]");
    QTest::newRow("auth off: no more login traffic")
        << QStringList {R"({"message-id":"0","status":"ok","authRequired":false})"} << QStringList() << none
        << QStringList() << QString() << false << false;
    QTest::newRow("auth on: Authenticate at once")
        << QStringList {R"({"message-id":"0","status":"ok","authRequired":true,"challenge":"c","salt":"s"})"}
        << QStringList {"Authenticate"} << none << QStringList() << QString() << false << false;
    // GetVolume answers all have id 3, so the name inside, here B, decides which source gets -6.5
    // and muted. A and C are still unanswered and are listed with volume 0, not muted.
    QTest::newRow("three sources, three volume requests, one answered")
        << QStringList {R"({"message-id":"2","status":"ok","sources":[{"name":"A"},{"name":"B"},{"name":"C"}]})",
                        R"({"message-id":"3","status":"ok","name":"B","volume":-6.5,"muted":true})"}
        << QStringList {"GetVolume", "GetVolume", "GetVolume"}
        << R"([{"muted":false,"name":"A","volume":0},{"muted":true,"name":"B","volume":-6.5},{"muted":false,"name":"C","volume":0}])"
        << QStringList() << QString() << false << false;
    // The lists name A and B, then B, then A, so 2 + 1 + 1 = 4 volume requests go out. A keeps -3
    // and muted through the list that left it out, and B is missing at the end because the last
    // list decides.
    QTest::newRow("a vanished source keeps its values but is not listed")
        << QStringList {R"({"message-id":"2","status":"ok","sources":[{"name":"A"},{"name":"B"}]})",
                        R"({"message-id":"3","status":"ok","name":"A","volume":-3,"muted":true})",
                        R"({"message-id":"2","status":"ok","sources":[{"name":"B"}]})",
                        R"({"message-id":"2","status":"ok","sources":[{"name":"A"}]})"}
        << QStringList {"GetVolume", "GetVolume", "GetVolume", "GetVolume"}
        << R"([{"muted":true,"name":"A","volume":-3}])" << QStringList() << QString() << false << false;
    QTest::newRow("streaming status")
        << QStringList {R"({"message-id":"4","status":"ok","streaming":true,"recording":true})"} << QStringList()
        << none << QStringList() << QString() << true << true;
    // Missing fields read as false, so the second answer switches both flags off again and does
    // not leave them true.
    QTest::newRow("streaming status with fields missing")
        << QStringList {R"({"message-id":"4","status":"ok","streaming":true,"recording":true})",
                        R"({"message-id":"4","status":"ok"})"}
        << QStringList() << none << QStringList() << QString() << false << false;
    QTest::newRow("transitions")
        << QStringList {R"({"message-id":"9","status":"ok","current-transition":"Cut","transitions":[{"name":"Fade"},{"name":"Cut"}]})"}
        << QStringList() << none << QStringList {"Fade", "Cut"} << "Cut" << false << false;
    // The first message sets streaming so that there is a value to lose; the errors after it carry
    // opposite or made-up values. The one with id 0 says authRequired, yet must not cause an
    // Authenticate.
    QTest::newRow("error responses change nothing, whatever their id")
        << QStringList {R"({"message-id":"4","status":"ok","streaming":true,"recording":false})",
                        R"({"message-id":"4","status":"error","streaming":false,"recording":true})",
                        R"({"message-id":"2","status":"error","sources":[{"name":"X"}]})",
                        R"({"message-id":"9","status":"error","current-transition":"X","transitions":[{"name":"X"}]})",
                        R"({"message-id":"0","status":"error","authRequired":true})"}
        << QStringList() << none << QStringList() << QString() << true << false;
    // "x1" is not a number and 77 belongs to no request. The sources sent under 77 show that the
    // id, and not the fields present, decides how an answer is read.
    QTest::newRow("answers to control requests and events are ignored")
        << QStringList {R"({"message-id":"5","status":"ok"})", R"({"message-id":"10","status":"ok"})",
                        R"({"update-type":"SwitchScenes","scene-name":"B"})", R"({"message-id":"x1","status":"ok"})",
                        R"({"message-id":"77","status":"ok","sources":[{"name":"X"}]})"}
        << QStringList() << none << QStringList() << QString() << false << false;
    // Besides broken JSON this covers JSON of the wrong shape: an array, a bare string, and an
    // object whose sources field is a number.
    QTest::newRow("garbage") << QStringList {"",         "not json",
                                             "[1,2,3]",  "{\"message-id\":2",
                                             "\"text\"", "{\"message-id\":\"2\",\"sources\":7}"}
                             << QStringList() << none << QStringList() << QString() << false << false;
}

void TestObsSession::v4ResponsesUpdateState()
{
    QFETCH(QStringList, incoming);
    QFETCH(QStringList, sentTypes);
    QFETCH(QString, sources);
    QFETCH(QStringList, transitions);
    QFETCH(QString, current);
    QFETCH(bool, streaming);
    QFETCH(bool, recording);

    ObsState state;
    ObsV4Session session(state, QString());
    QStringList sent;
    for (const QString& text : qAsConst(incoming))
        sent += v4Types(session.receive(text));
    QCOMPARE(sent, sentTypes);
    QCOMPARE(compact(state.sourcesJson()), sources);
    QCOMPARE(state.transitions(), transitions);
    QCOMPARE(state.currentTransition(), current);
    QCOMPARE(state.streaming(), streaming);
    QCOMPARE(state.recording(), recording);
}

// A Hello needs op to be the number 0 and d to hold an rpcVersion. Authentication is optional,
// while an op given as the text "0" does not count.
void TestObsSession::v5RecognisesHello_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isHello");
    QTest::newRow("hello with auth") << hello << true;
    QTest::newRow("hello without auth") << R"({"op":0,"d":{"rpcVersion":1}})" << true;
    QTest::newRow("v4 answer") << R"({"message-id":"0","status":"ok","authRequired":false})" << false;
    QTest::newRow("op as text") << R"({"op":"0","d":{"rpcVersion":1}})" << false;
    QTest::newRow("no rpc version") << R"({"op":0,"d":{}})" << false;
    QTest::newRow("garbage") << "\x01\x02 hello" << false;
}

void TestObsSession::v5RecognisesHello()
{
    QFETCH(QString, text);
    QFETCH(bool, isHello);
    QCOMPARE(ObsV5Session::isHello(text), isHello);
}

// The Hello decides whether a digest is sent, not the configured password: the second session has
// one too, but its Hello brings no challenge. Only the op 2 message makes a session established.
void TestObsSession::v5IdentifiesWithDigestOnlyWhenAsked()
{
    ObsState state;
    ObsV5Session withAuth(state, QStringLiteral("supersecretpassword"));
    ObsMessages out = withAuth.receive(QString::fromUtf8(hello));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().text,
             QStringLiteral(R"({"d":{"authentication":"1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=",)"
                            R"("eventSubscriptions":1244,"rpcVersion":1},"op":1})"));
    QCOMPARE(out.first().logText, QStringLiteral(R"({"d":{"eventSubscriptions":1244,"rpcVersion":1},"op":1})"));
    // A repeated Hello gets no second Identify, and the session goes on waiting for the answer to
    // the first.
    QVERIFY(withAuth.receive(QString::fromUtf8(hello)).isEmpty());
    QVERIFY(!withAuth.isEstablished());
    withAuth.receive(QString::fromUtf8(identified));
    QVERIFY(withAuth.isEstablished());

    ObsV5Session noAuth(state, QStringLiteral("unused"));
    out = noAuth.receive(QStringLiteral(R"({"op":0,"d":{"rpcVersion":1}})"));
    QCOMPARE(out.size(), 1);
    QCOMPARE(out.first().text, QStringLiteral(R"({"d":{"eventSubscriptions":1244,"rpcVersion":1},"op":1})"));
}

void TestObsSession::v5SendsNothingBeforeIdentified()
{
    ObsState state;
    ObsV5Session session(state, QString());
    QVERIFY(session.poll().isEmpty());
    QVERIFY(session.toggleMute(QStringLiteral("Mic")).isEmpty());
    // Identified without having identified is not believed.
    session.receive(QString::fromUtf8(identified));
    QVERIFY(!session.isEstablished());
    // From here the Identify has been sent but not confirmed, so the poll still gives nothing and
    // the stream event is dropped, leaving streaming at its initial false.
    session.receive(QString::fromUtf8(hello));
    QVERIFY(session.poll().isEmpty());
    session.receive(
        QStringLiteral(R"({"op":5,"d":{"eventType":"StreamStateChanged","eventData":{"outputActive":true}}})"));
    QVERIFY(!state.streaming());
}

// Ids count up from 1 over the life of the session, so the first poll has 1 to 4 and the second 5
// to 8. An answer changes the state only if its id is still open, its type is the one asked under
// that id, and it reports success.
void TestObsSession::v5PollMatchesAnswersByRequestId()
{
    ObsState state;
    ObsV5Session session(state, QString());
    session.receive(QString::fromUtf8(hello));
    session.receive(QString::fromUtf8(identified));

    const ObsMessages poll = session.poll();
    QCOMPARE(texts(poll),
             (QStringList {R"({"d":{"requestId":"1","requestType":"GetInputList"},"op":6})",
                           R"({"d":{"requestId":"2","requestType":"GetSceneTransitionList"},"op":6})",
                           R"({"d":{"requestId":"3","requestType":"GetStreamStatus"},"op":6})",
                           R"({"d":{"requestId":"4","requestType":"GetRecordStatus"},"op":6})"}));
    QCOMPARE(session.pendingCount(), 4);

    // An unknown id, a type that does not match its id, a failure: all ignored.
    session.receive(QStringLiteral(
        R"({"op":7,"d":{"requestType":"GetStreamStatus","requestId":"99","requestStatus":{"result":true,"code":100},"responseData":{"outputActive":true}}})"));
    session.receive(QStringLiteral(
        R"({"op":7,"d":{"requestType":"GetStreamStatus","requestId":"4","requestStatus":{"result":true,"code":100},"responseData":{"outputActive":true}}})"));
    session.receive(v5Response(poll[2], false, QStringLiteral(R"({"outputActive":true})")));
    QVERIFY(!state.streaming());
    QVERIFY(!state.recording());
    // The answer of the wrong type used up id 4 and the failed one id 3, while the unknown 99
    // removed nothing. That leaves 1 and 2 open.
    QCOMPARE(session.pendingCount(), 2);

    // A new poll goes out although two older requests are still open. Its indexes follow the order
    // of the first: next[1] is transitions, next[2] the stream and next[3] the recording.
    const ObsMessages next = session.poll();
    session.receive(v5Response(next[3], true, QStringLiteral(R"({"outputActive":true,"outputPaused":false})")));
    QVERIFY(state.recording());
    // An answer is taken once.
    session.receive(v5Response(next[3], true, QStringLiteral(R"({"outputActive":false})")));
    QVERIFY(state.recording());
    session.receive(v5Response(next[2], true, QStringLiteral(R"({"outputActive":true})")));
    QVERIFY(state.streaming());
    session.receive(v5Response(
        next[1], true,
        QStringLiteral(
            R"({"currentSceneTransitionName":"Cut","transitions":[{"transitionName":"Fade"},{"transitionName":"Cut"}]})")));
    QCOMPARE(state.transitions(), (QStringList {"Fade", "Cut"}));
    QCOMPARE(state.currentTransition(), QStringLiteral("Cut"));
}

// Whether an input has audio shows in the answer to its volume request: the one for Camera fails,
// so Camera is left out of the list.
void TestObsSession::v5ListsOnlyInputsWithAudio()
{
    ObsState state;
    ObsV5Session session(state, QString());
    session.receive(QString::fromUtf8(hello));
    session.receive(QString::fromUtf8(identified));
    const ObsMessages poll = session.poll();
    const ObsMessages perInput = session.receive(
        v5Response(poll[0], true,
                   QStringLiteral(R"({"inputs":[{"inputName":"Mic"},{"inputName":"Camera"},{"inputName":"Music"}]})")));
    // Three inputs with a volume and a mute request each: Mic has indexes 0 and 1, Camera 2 and 3,
    // Music 4 and 5. Ids go on after the poll's four, from 5 to 10.
    QCOMPARE(perInput.size(), 6);
    QCOMPARE(compact(v5D(perInput[0])),
             QStringLiteral(R"({"requestData":{"inputName":"Mic"},"requestId":"5","requestType":"GetInputVolume"})"));
    QCOMPARE(compact(v5D(perInput[1])),
             QStringLiteral(R"({"requestData":{"inputName":"Mic"},"requestId":"6","requestType":"GetInputMute"})"));
    // Answers arrive out of order; the per-input answers carry no name, the id tells which.
    session.receive(v5Response(perInput[5], true, QStringLiteral(R"({"inputMuted":true})")));
    // JSON has no minus infinity, so silence comes as null with a multiplier of 0. It is stored as
    // -100, the same floor that setVolume keeps to.
    session.receive(v5Response(perInput[4], true, QStringLiteral(R"({"inputVolumeDb":null,"inputVolumeMul":0})")));
    session.receive(v5Response(perInput[2], false, QStringLiteral("{}")));
    session.receive(v5Response(perInput[0], true, QStringLiteral(R"({"inputVolumeDb":-6.0,"inputVolumeMul":0.5})")));
    // The mute request for Mic was not answered, so it shows false. The order is that of the input
    // list, although the answers for Music came first.
    QCOMPARE(
        compact(state.sourcesJson()),
        QStringLiteral(R"([{"muted":false,"name":"Mic","volume":-6},{"muted":true,"name":"Music","volume":-100}])"));
}

// The rows share one logged-in session, and each request made takes the next id, so adding or
// moving a row shifts the ids expected in the rows after it.
void TestObsSession::v5ControlRequestsAreExact_data()
{
    QTest::addColumn<QString>("request");
    QTest::addColumn<QString>("expected");
    ObsState state;
    ObsV5Session s(state, QString());
    s.receive(QString::fromUtf8(hello));
    s.receive(QString::fromUtf8(identified));
    // If there is not exactly one message, the row stores their number, which lets a case that
    // must send nothing expect "0".
    const auto row = [](const char* name, const ObsMessages& messages, const char* expected) {
        QTest::newRow(name) << (messages.size() == 1 ? compact(v5D(messages.first()))
                                                     : QString::number(messages.size()))
                            << QString::fromUtf8(expected);
    };
    row("ToggleInputMute", s.toggleMute(QStringLiteral("Mic")),
        R"({"requestData":{"inputName":"Mic"},"requestId":"1","requestType":"ToggleInputMute"})");
    row("SetInputVolume", s.setVolume(-12.5, QStringLiteral("Mic")),
        R"({"requestData":{"inputName":"Mic","inputVolumeDb":-12.5},"requestId":"2","requestType":"SetInputVolume"})");
    // Volumes are held between -100 and 26 dB: minus infinity becomes -100 here, and 40 becomes 26
    // in the next row.
    row("SetInputVolume below the floor", s.setVolume(-std::numeric_limits<double>::infinity(), QStringLiteral("Mic")),
        R"({"requestData":{"inputName":"Mic","inputVolumeDb":-100},"requestId":"3","requestType":"SetInputVolume"})");
    row("SetInputVolume above the ceiling", s.setVolume(40, QStringLiteral("Mic")),
        R"({"requestData":{"inputName":"Mic","inputVolumeDb":26},"requestId":"4","requestType":"SetInputVolume"})");
    // NaN has no nearest value in the range, so no request is made. It uses up no id either: the
    // row after it has 5, straight after the 4 above.
    row("SetInputVolume not a number", s.setVolume(std::numeric_limits<double>::quiet_NaN(), QStringLiteral("Mic")),
        "0");
    row("ToggleStream", s.toggleStreaming(), R"({"requestId":"5","requestType":"ToggleStream"})");
    row("ToggleRecord", s.toggleRecording(), R"({"requestId":"6","requestType":"ToggleRecord"})");
    row("SetCurrentSceneTransition", s.setCurrentTransition(QStringLiteral("Cut")),
        R"({"requestData":{"transitionName":"Cut"},"requestId":"7","requestType":"SetCurrentSceneTransition"})");
    row("GetInputVolume", s.requestVolume(QStringLiteral("Mic")),
        R"({"requestData":{"inputName":"Mic"},"requestId":"8","requestType":"GetInputVolume"})");
}

void TestObsSession::v5ControlRequestsAreExact()
{
    QFETCH(QString, request);
    QFETCH(QString, expected);
    QCOMPARE(request, expected);
}

// Events alone must be enough to set the state. No poll was made and no input list has named Mic,
// yet its mute and volume are kept under that name.
void TestObsSession::v5EventsUpdateState()
{
    ObsState state;
    ObsV5Session session(state, QString());
    session.receive(QString::fromUtf8(hello));
    session.receive(QString::fromUtf8(identified));
    const auto event = [&](const char* type, const char* data) {
        session.receive(QStringLiteral(R"({"op":5,"d":{"eventType":"%1","eventIntent":8,"eventData":%2}})")
                            .arg(QLatin1String(type), QLatin1String(data)));
    };
    event("InputMuteStateChanged", R"({"inputName":"Mic","inputMuted":true})");
    event("InputVolumeChanged", R"({"inputName":"Mic","inputVolumeDb":-20.5,"inputVolumeMul":0.09})");
    event("CurrentSceneTransitionChanged", R"({"transitionName":"Swipe"})");
    event("StreamStateChanged", R"({"outputActive":true,"outputState":"OBS_WEBSOCKET_OUTPUT_STARTED"})");
    event("RecordStateChanged", R"({"outputActive":true})");
    // This event touches none of the values checked below. Coming last, it also shows that it does
    // not disturb what the others set.
    event("SceneCreated", R"({"sceneName":"X"})");
    QVERIFY(state.muted(QStringLiteral("Mic")));
    QCOMPARE(state.volume(QStringLiteral("Mic")), -20.5);
    QCOMPARE(state.currentTransition(), QStringLiteral("Swipe"));
    QVERIFY(state.streaming());
    QVERIFY(state.recording());
}

// Two limits work together: more than maxPending open requests hold polls back, and after
// pendingPolls empty polls the old requests are dropped. Without the second, lost answers would
// end polling for good.
void TestObsSession::v5StopsPollingWhileAnswersAreMissing()
{
    ObsState state;
    ObsV5Session session(state, QString());
    session.receive(QString::fromUtf8(hello));
    session.receive(QString::fromUtf8(identified));
    const ObsMessages poll = session.poll();
    QJsonArray inputs;
    for (int i = 0; i < 200; ++i)
        inputs.append(QJsonObject {{QStringLiteral("inputName"), QString::number(i)}});
    // 200 inputs cause 200 volume and 200 mute requests. The input list is answered, so 3 of the
    // first poll's 4 requests are still open and 403 are pending in all.
    QCOMPARE(
        session.receive(v5Response(poll[0], true, compact(QJsonObject {{QStringLiteral("inputs"), inputs}}))).size(),
        400);
    // Four hundred answers outstanding: polls wait instead of piling up more requests.
    QVERIFY(session.pendingCount() > ObsV5Session::maxPending);
    QVERIFY(session.poll().isEmpty());
    // Lost answers are given up after a while, and polling resumes.
    for (quint64 i = 1; i < ObsV5Session::pendingPolls; ++i)
        QVERIFY(session.poll().isEmpty());
    // The poll before the loop and the pendingPolls - 1 inside it came back empty; this one sends
    // again. Pending is then 4 and not 407, because all 403 old requests were given up.
    QCOMPARE(session.poll().size(), 4);
    QCOMPARE(session.pendingCount(), 4);
}

// In the first row 16000 would double to 32000 and is cut to the ceiling of 30000, where it stays.
// In the second, 80 is followed by 100 and not 160.
void TestObsSession::backoffDoublesToCeiling_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("max");
    QTest::addColumn<QList<int>>("delays");
    QTest::newRow("operator's") << 1000 << 30000 << QList<int> {1000, 2000, 4000, 8000, 16000, 30000, 30000};
    QTest::newRow("short") << 20 << 100 << QList<int> {20, 40, 80, 100, 100};
}

void TestObsSession::backoffDoublesToCeiling()
{
    QFETCH(int, first);
    QFETCH(int, max);
    QFETCH(QList<int>, delays);
    ReconnectBackoff backoff(first, max);
    QList<int> seen;
    for (int i = 0; i < delays.size(); ++i)
        seen << backoff.nextDelay();
    QCOMPARE(seen, delays);
    // Both rows have reached the ceiling by now, so this shows that reset() goes back to the first
    // delay from there.
    backoff.reset();
    QCOMPARE(backoff.nextDelay(), first);
}

// The guiless main creates a QCoreApplication, so the tests need no display. The moc output is
// included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestObsSession)
#include "tst_obssession.moc"
