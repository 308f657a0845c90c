/*
 * Checks how tally, meaning which sources are on program or preview, follows what OBS reports over
 * protocols 4 and 5. The first three tests run an ObsWrapper client against a FakeObsServer on
 * loopback: the test changes the fake, the news crosses the socket, the client updates its view
 * and emits tallyChanged, and TallyResolver turns that view into the text compared here. The other
 * three need no socket: two feed JSON into an ObsV5Session that writes to an ObsState, and the
 * last calls ObsState directly. In the socket tests the fake must listen before the client is
 * made, because the client takes its port.
 */
#include "switcher/obsstate.h"
#include "switcher/obsv5session.h"
#include "switcher/obswrapper.h"
#include "switcher/tallyresolver.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <memory>

namespace {
// Upper limit in milliseconds for a wait. A wait that succeeds ends early, so a generous value
// costs time only when a test fails.
constexpr int timeout = 10000;
// Close is a scene, not a camera. Having it in the list shows that a nested scene gets a tally of
// its own beside the sources inside it.
const QStringList cameras {QStringLiteral("Cam1"), QStringLiteral("Cam2"), QStringLiteral("Cam3"),
                           QStringLiteral("Close")};

// "Cam1=program Cam2=preview ..." for the cameras above, as the tally resolution sees OBS.
QString tallyOf(const ObsWrapper& obs)
{
    QStringList parts;
    // States are read back by index, so resolve must return one per name in the order given. The
    // empty vMix view leaves OBS as the one source of tally.
    const QVector<TallyState> states = TallyResolver::resolve(cameras, obs.tallyView(), VMixTallyView());
    for (int i = 0; i < cameras.size(); ++i)
        parts << cameras[i] + QLatin1Char('=') + TallyResolver::text(states[i]);
    return parts.join(QLatin1Char(' '));
}

// Wide shows Cam1 (Cam2 hidden); Close shows Cam2; Two shows the scene Close and the group Group (Cam3).
void buildProduction(FakeObsServer& server)
{
    using Item = FakeObsServer::SceneItem;
    // Item ids are unique within one scene only: id 1 occurs in Wide, Close and Two. The flags
    // after an item's name are visible, nested scene and group; the last flag of a scene entry
    // marks it as a group.
    server.scenes = {
        {QStringLiteral("Wide"), {Item {1, QStringLiteral("Cam1")}, Item {2, QStringLiteral("Cam2"), false}}, false},
        {QStringLiteral("Close"), {Item {1, QStringLiteral("Cam2")}}, false},
        {QStringLiteral("Two"),
         {Item {1, QStringLiteral("Close"), true, true}, Item {2, QStringLiteral("Group"), true, false, true}},
         false},
        {QStringLiteral("Group"), {Item {7, QStringLiteral("Cam3")}}, true},
    };
    // With studio mode on, this start puts Cam1 on program and both Cam2 and Close on preview.
    // Cam2 is hidden in Wide, so program does not claim it.
    server.programScene = QStringLiteral("Wide");
    server.previewScene = QStringLiteral("Close");
}

void bothVersions()
{
    // The column name and type must match QFETCH(int, version) in the tests that use these rows.
    QTest::addColumn<int>("version");
    QTest::newRow("v4") << 4;
    QTest::newRow("v5") << 5;
}

// Every scene and group whose items the client holds, once it has caught up with the fake.
bool holdsAllItems(const ObsWrapper& obs)
{
    // One copy serves the four lookups, so they judge the same moment. A scene counts as held once
    // its key exists, even if its item list is empty.
    const ObsTallyView view = obs.tallyView();
    for (const char* scene : {"Wide", "Close", "Two", "Group"})
        if (!view.sceneItems.contains(QLatin1String(scene)))
            return false;
    return true;
}
} // namespace

class TestObsTally : public QObject
{
    Q_OBJECT

private slots:
    // If this check fails, Qt Test runs none of the test functions.
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void eventsChangeTallyAsTheyArrive_data() { bothVersions(); }
    void eventsChangeTallyAsTheyArrive();
    void itemListChangesAreFetched_data() { bothVersions(); }
    void itemListChangesAreFetched();
    void studioModeDecidesPreview_data() { bothVersions(); }
    void studioModeDecidesPreview();
    void renamesKeepTally();
    void itemListOlderThanAnEventIsAskedAgain();
    void hostileSceneCountsAreBounded();

private:
    // The caller owns the client. Tests declare the server first, so the client is destroyed
    // before the server it talks to.
    std::unique_ptr<ObsWrapper> startClient(FakeObsServer& server);
    TestEnvironment m_env;
};

std::unique_ptr<ObsWrapper> TestObsTally::startClient(FakeObsServer& server)
{
    auto obs = std::make_unique<ObsWrapper>(QStringLiteral("127.0.0.1"), server.port(), QString());
    // Protocol 4 servers send no greeting, so each protocol 4 login costs this whole wait. It is
    // set before start() so that the first attempt already uses it.
    obs->setGreetingWait(200);
    obs->setReconnectDelays(50, 200);
    obs->start();
    return obs;
}

void TestObsTally::eventsChangeTallyAsTheyArrive()
{
    QFETCH(int, version);
    FakeObsServer server(version, QString());
    QVERIFY(server.listen());
    buildProduction(server);
    server.studioMode = true;

    auto obs = startClient(server);
    QSignalSpy changed(obs.get(), &ObsWrapper::tallyChanged);
    // Item lists and the preview scene come in separate answers. Comparing before both are in
    // would read a half-filled view.
    QTRY_VERIFY_WITH_TIMEOUT(holdsAllItems(*obs) && !obs->tallyView().previewScene.isEmpty(), timeout);
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1=program Cam2=preview Cam3= Close=preview"));
    QVERIFY(!changed.isEmpty());
    // Only the start of the request list has a fixed order: the login, then scenes, studio mode,
    // program and preview. Later requests are not compared.
    const QStringList expectedStart = version == 4
        ? QStringList {"GetAuthRequired", "GetSceneList", "GetStudioModeStatus", "GetCurrentScene", "GetPreviewScene"}
        : QStringList {"Identify", "GetSceneList", "GetStudioModeEnabled", "GetCurrentProgramScene",
                       "GetCurrentPreviewScene"};
    QCOMPARE(server.requestTypes().mid(0, expectedStart.size()), expectedStart);
    // Group is absent from the scene list although its items are held, as the wait above has
    // shown.
    QCOMPARE(obs->tallyView().scenes, (QStringList {"Wide", "Close", "Two"}));

    // From here OBS answers no request: every change below must come from the event alone.
    server.answer = FakeObsServer::Answer::Never;
    // Step i belongs to expected[i], and the effects add up, so neither list can be reordered
    // alone. For example, Cam3 stays off from step 1 on because its item in Group remains hidden.
    const std::function<void()> steps[] = {
        [&] { server.switchProgram(QStringLiteral("Two")); },
        [&] { server.setItemVisible(QStringLiteral("Group"), QStringLiteral("Cam3"), false); },
        [&] { server.setItemVisible(QStringLiteral("Wide"), QStringLiteral("Cam2"), true); },
        [&] { server.switchPreview(QStringLiteral("Wide")); },
        [&] { server.setStudioMode(false); },
        [&] { server.setItemVisible(QStringLiteral("Two"), QStringLiteral("Close"), false); },
    };
    // Step 0 puts Two on program: Close brings Cam2 and Group brings Cam3. Step 2 leaves the text
    // as it was, since Wide is on neither output, yet tallyChanged must still come because a held
    // item changed. That change matters in step 3, where Wide goes to preview: Cam2 is now visible
    // there too but keeps program, and Cam1 alone turns to preview.
    const QStringList expected {
        // A nested scene and a group show their items one level down; program wins over preview.
        QStringLiteral("Cam1= Cam2=program Cam3=program Close=program"),
        QStringLiteral("Cam1= Cam2=program Cam3= Close=program"),
        QStringLiteral("Cam1= Cam2=program Cam3= Close=program"),
        QStringLiteral("Cam1=preview Cam2=program Cam3= Close=program"),
        QStringLiteral("Cam1= Cam2=program Cam3= Close=program"),
        // A hidden nested scene shows nothing of itself.
        QStringLiteral("Cam1= Cam2= Cam3= Close="),
    };
    qint64 slowest = 0;
    for (int i = 0; i < expected.size(); ++i) {
        changed.clear();
        QElapsedTimer clock;
        clock.start();
        steps[i]();
        // wait() counts signals emitted after it begins. That is enough here, because the event
        // has to cross the socket before the client can react.
        QVERIFY2(changed.wait(timeout), qPrintable(QStringLiteral("step %1").arg(i)));
        slowest = qMax(slowest, clock.elapsed());
        QCOMPARE(tallyOf(*obs), expected[i]);
    }
    // The time is logged and not compared, so a slow machine fails only by exceeding the timeout
    // of a step.
    qInfo("slowest event to tallyChanged: %lld ms", slowest);
    // Wide is on neither output by now, but its items must stay held so that a later switch to it
    // needs no request.
    QVERIFY(!obs->tallyView().sceneItems.value(QStringLiteral("Wide")).isEmpty());

    changed.clear();
    server.closeClients();
    QVERIFY(changed.wait(timeout));
    QVERIFY(!obs->tallyView().connected);
    // A lost connection resets the whole view to its default, scenes and items included, so no
    // camera stays lit on old news.
    QVERIFY(obs->tallyView() == ObsTallyView());
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1= Cam2= Cam3= Close="));
}

void TestObsTally::itemListChangesAreFetched()
{
    QFETCH(int, version);
    FakeObsServer server(version, QString());
    QVERIFY(server.listen());
    buildProduction(server);
    server.programScene = QStringLiteral("Close");

    auto obs = startClient(server);
    QTRY_VERIFY_WITH_TIMEOUT(holdsAllItems(*obs), timeout);
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1= Cam2=program Cam3= Close=program"));

    // Unlike a visibility change, a new item is fetched: event, request and answer come before the
    // result. The text is therefore polled for instead of being read after one signal.
    server.addItem(QStringLiteral("Close"), {5, QStringLiteral("Cam1")});
    QTRY_COMPARE_WITH_TIMEOUT(tallyOf(*obs), QStringLiteral("Cam1=program Cam2=program Cam3= Close=program"), timeout);
    server.removeItem(QStringLiteral("Close"), QStringLiteral("Cam2"));
    QTRY_COMPARE_WITH_TIMEOUT(tallyOf(*obs), QStringLiteral("Cam1=program Cam2= Cam3= Close=program"), timeout);
    // A scene switched to shows its items at once, since every scene's items are held.
    QSignalSpy changed(obs.get(), &ObsWrapper::tallyChanged);
    // With answers off, the switch has to be resolved from items already held. Two shows Close,
    // which now contains just Cam1, and Group with Cam3, so Cam2 stays dark.
    server.answer = FakeObsServer::Answer::Never;
    server.switchProgram(QStringLiteral("Two"));
    QVERIFY(changed.wait(timeout));
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1=program Cam2= Cam3=program Close=program"));
}

void TestObsTally::studioModeDecidesPreview()
{
    QFETCH(int, version);
    FakeObsServer server(version, QString());
    QVERIFY(server.listen());
    buildProduction(server);
    // OBS remembers a preview scene while studio mode is off, but there is no preview then.
    server.studioMode = false;

    auto obs = startClient(server);
    QSignalSpy connected(obs.get(), &ObsWrapper::connectionChanged);
    QVERIFY(connected.wait(timeout));
    QTRY_VERIFY_WITH_TIMEOUT(holdsAllItems(*obs), timeout);
    // The preview scene is asked for even while studio mode is off. Waiting until that request has
    // reached the fake keeps the checks below from passing merely because nothing was asked yet.
    QTRY_VERIFY_WITH_TIMEOUT(
        server.requestTypes().contains(version == 4 ? "GetPreviewScene" : "GetCurrentPreviewScene"), timeout);
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1=program Cam2= Cam3= Close="));
    QVERIFY(!obs->tallyView().studioMode);
    QVERIFY(obs->tallyView().previewScene.isEmpty());

    // Turning studio mode on brings the preview scene, which the client asks for.
    server.setStudioMode(true);
    // The view held no preview scene until now, so this result needs an answer from the fake:
    // Close on preview brings Cam2 with it.
    QTRY_COMPARE_WITH_TIMEOUT(tallyOf(*obs), QStringLiteral("Cam1=program Cam2=preview Cam3= Close=preview"), timeout);

    // Stopping OBS control clears the tally at once.
    QSignalSpy changed(obs.get(), &ObsWrapper::tallyChanged);
    obs->stop();
    // No event loop runs between stop() and this line, so the signal must be emitted inside
    // stop(), and exactly once.
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tallyOf(*obs), QStringLiteral("Cam1= Cam2= Cam3= Close="));
}

// Renaming in OBS while on air must not drop the camera from program.
void TestObsTally::renamesKeepTally()
{
    ObsState state;
    ObsV5Session session(state, QString());
    // Op 0 is the server's Hello and op 2 its Identified. Together they complete the login without
    // a socket, so the events below reach a session that is logged in.
    session.receive(QStringLiteral(R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})"));
    session.receive(QStringLiteral(R"({"op":2,"d":{"negotiatedRpcVersion":1}})"));
    state.setScenes({QStringLiteral("Wide")});
    state.setSceneItems(QStringLiteral("Wide"), {ObsSceneItem {1, QStringLiteral("Cam1")}});
    state.setProgramScene(QStringLiteral("Wide"));
    // Passing both arguments to one arg() call fills the two places at once, so a percent sign in
    // the data is not replaced again. The return value holds the messages the session wants sent.
    const auto event = [&](const char* type, const char* data) {
        return session.receive(QStringLiteral(R"({"op":5,"d":{"eventType":"%1","eventIntent":4,"eventData":%2}})")
                                   .arg(QLatin1String(type), QLatin1String(data)));
    };
    // The rename must reach the program scene, the scene list and the key under which the items
    // are held. Missing the last one would leave Main on program with no items.
    event("SceneNameChanged", R"({"oldSceneName":"Wide","sceneName":"Main"})");
    event("InputNameChanged", R"({"oldInputName":"Cam1","inputName":"Camera 1"})");
    ObsTallyView view = state.tallyView();
    // No wrapper has connected here, so the flag is set by hand, on a copy that leaves the state
    // untouched.
    view.connected = true;
    QCOMPARE(view.programScene, QStringLiteral("Main"));
    QCOMPARE(state.tallyView().scenes, QStringList {"Main"});
    QCOMPARE(TallyResolver::resolve(QStringLiteral("Camera 1"), view, VMixTallyView()), TallyState::Program);
    QCOMPARE(TallyResolver::resolve(QStringLiteral("Cam1"), view, VMixTallyView()), TallyState::None);

    // A changed scene list is asked for again; an unknown event asks for nothing.
    const ObsMessages asked = event("SceneListChanged", R"({"scenes":[]})");
    // The event carries an empty scene list, but the session answers it with a request for the
    // list.
    QCOMPARE(asked.size(), 1);
    QVERIFY(asked.first().text.contains(QLatin1String("\"requestType\":\"GetSceneList\"")));
    QVERIFY(event("SceneCreated", R"({"sceneName":"X","isGroup":false})").isEmpty());
}

// OBS answers requests on worker threads: an item list asked for before an event may have been
// made before it, and must not undo what the event said.
void TestObsTally::itemListOlderThanAnEventIsAskedAgain()
{
    ObsState state;
    ObsV5Session session(state, QString());
    session.receive(QStringLiteral(R"({"op":0,"d":{"obsWebSocketVersion":"5.1.0","rpcVersion":1}})"));
    session.receive(QStringLiteral(R"({"op":2,"d":{"negotiatedRpcVersion":1}})"));
    state.setScenes({QStringLiteral("Wide")});
    // Cam1 starts hidden, so it can become visible only through the event or an answer below.
    state.setSceneItems(QStringLiteral("Wide"), {ObsSceneItem {1, QStringLiteral("Cam1"), false}});
    const auto event = [&](const char* type, const char* data) {
        return session.receive(QStringLiteral(R"({"op":5,"d":{"eventType":"%1","eventIntent":128,"eventData":%2}})")
                                   .arg(QLatin1String(type), QLatin1String(data)));
    };
    // Builds the reply to a given request by copying its requestId out of the JSON, which is how
    // protocol 5 ties an answer to its request.
    const auto answer = [&](const ObsOutgoing& request, const char* items) {
        const QJsonObject d
            = QJsonDocument::fromJson(request.text.toUtf8()).object().value(QLatin1String("d")).toObject();
        return session.receive(
            QStringLiteral(R"({"op":7,"d":{"requestType":"GetSceneItemList","requestId":"%1",)"
                           R"("requestStatus":{"result":true,"code":100},"responseData":{"sceneItems":%2}}})")
                .arg(d.value(QLatin1String("requestId")).toString(), QLatin1String(items)));
    };
    const char* hidden = R"([{"sceneItemId":1,"sourceName":"Cam1","sceneItemEnabled":false}])";
    const char* shown = R"([{"sceneItemId":1,"sourceName":"Cam1","sceneItemEnabled":true}])";
    const auto cam1Visible
        = [&] { return state.tallyView().sceneItems.value(QStringLiteral("Wide")).value(0).visible; };

    // Order matters from here: the list is requested, the event makes Cam1 visible, and only then
    // does the older answer arrive saying hidden.
    const ObsMessages first = event("CurrentProgramSceneChanged", R"({"sceneName":"Wide"})");
    QCOMPARE(first.size(), 1);
    event("SceneItemEnableStateChanged", R"({"sceneName":"Wide","sceneItemId":1,"sceneItemEnabled":true})");
    QVERIFY(cam1Visible());
    const ObsMessages again = answer(first.first(), hidden);
    QVERIFY(cam1Visible());
    // The outdated answer is dropped and leads to one new request, so the client still ends up
    // with a list made after the event.
    QCOMPARE(again.size(), 1);
    QVERIFY(again.first().text.contains(QLatin1String("GetSceneItemList")));
    // An answer asked for after the event is taken.
    QVERIFY(answer(again.first(), shown).isEmpty());
    QVERIFY(cam1Visible());
    // No event comes between this request and its answer, so hidden is now accepted. The refusal
    // above was for that one answer and not for the scene.
    const ObsMessages third = event("CurrentProgramSceneChanged", R"({"sceneName":"Wide"})");
    answer(third.first(), hidden);
    QVERIFY(!cam1Visible());
}

void TestObsTally::hostileSceneCountsAreBounded()
{
    ObsState state;
    QVector<ObsSceneItem> many(ObsState::maxSceneItems + 10, ObsSceneItem {1, QStringLiteral("x")});
    // The call reports success although the list is ten items too long; the excess is cut off, as
    // the next check shows.
    QVERIFY(state.setSceneItems(QStringLiteral("a"), many));
    QCOMPARE(state.tallyView().sceneItems.value(QStringLiteral("a")).size(), ObsState::maxSceneItems);
    // The limit covers the scenes together: a has used it up, so nothing is left for the items of
    // b.
    QVERIFY(state.setSceneItems(QStringLiteral("b"), many));
    QVERIFY(state.tallyView().sceneItems.value(QStringLiteral("b")).isEmpty());
    // Since a is already held, the loop offers more new names than there is room for, and its
    // refusals are ignored. The map is full afterwards.
    for (int i = 0; i < ObsState::maxTallyScenes; ++i)
        state.setSceneItems(QString::number(i), {});
    QVERIFY(!state.setSceneItems(QStringLiteral("one too many"), {}));
    QCOMPARE(state.tallyView().sceneItems.size(), ObsState::maxTallyScenes);

    // Scenes that are gone are forgotten, but a group still shown by a held scene stays.
    state.clearTally();
    state.setSceneItems(QStringLiteral("S"), {ObsSceneItem {1, QStringLiteral("G"), true, true}});
    state.setSceneItems(QStringLiteral("G"), {ObsSceneItem {1, QStringLiteral("Cam")}});
    state.setSceneItems(QStringLiteral("Old"), {ObsSceneItem {1, QStringLiteral("Cam")}});
    // Taken after the items are set, so only setScenes can account for a higher revision.
    const quint64 before = state.tallyRevision();
    state.setScenes({QStringLiteral("S")});
    // S is in the new list and G is shown by S, so two remain. Old is in neither position and
    // goes.
    QCOMPARE(state.tallyView().sceneItems.keys().size(), 2);
    QVERIFY(state.holdsItemsOf(QStringLiteral("G")));
    QVERIFY(state.tallyRevision() > before);
}

// Runs on QCoreApplication, which gives the sockets an event loop without needing a display.
QTEST_GUILESS_MAIN(TestObsTally)
#include "tst_obstally.moc"
