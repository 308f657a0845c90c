/*
 * Runs an ObsWrapper client against a real OBS process and checks that its view of sources,
 * transitions and tally follows what OBS does. The setup writes a scene collection and settings to
 * a temporary home, starts a virtual display, then starts OBS on a free port. Both tests share
 * that one process, each with its own client, so state changed in OBS by the first is still there
 * for the second. Requests go out through the client, and results are polled with timeouts because
 * they come back asynchronously. The names and item numbers in the written collection are the ones
 * the expected values depend on.
 */
#include "switcher/obswrapper.h"
#include "switcher/tallyresolver.h"
#include "tests/support/freeport.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/obstesthelpers.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkInterface>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Drives the OBS Studio this machine has (its built-in obs-websocket 5), started headless under
// Xvfb with a throw-away configuration, inside a network namespace with only loopback.
namespace {
// Longer than the other timeout because the setup waits only for the OBS process to exist; the
// wait for its server to answer falls on the first connection.
constexpr int startTimeout = 90000;
constexpr int timeout = 20000;
const QString password = QStringLiteral("camvela-test-pass");
const QString micName = QStringLiteral("Stage Mic");

QJsonObject imageSource(const QString& name)
{
    return {{QStringLiteral("id"), QStringLiteral("image_source")},
            {QStringLiteral("versioned_id"), QStringLiteral("image_source")},
            {QStringLiteral("name"), name},
            {QStringLiteral("settings"), QJsonObject()}};
}

// A scene with its items as (name, visible) pairs; item ids count from 1.
QJsonObject sceneSource(const QString& name, const QList<QPair<QString, bool>>& items)
{
    // The size is read before the append, so the first item gets id 1. For Wide this makes Cam1
    // item 1 and Cam2 item 2, the number the tally test sends as sceneItemId. Reordering the items
    // of a scene changes these ids.
    QJsonArray array;
    for (const auto& item : items)
        array.append(QJsonObject {{QStringLiteral("name"), item.first},
                                  {QStringLiteral("id"), array.size() + 1},
                                  {QStringLiteral("visible"), item.second}});
    return {{QStringLiteral("id"), QStringLiteral("scene")},
            {QStringLiteral("versioned_id"), QStringLiteral("scene")},
            {QStringLiteral("name"), name},
            {QStringLiteral("settings"),
             QJsonObject {{QStringLiteral("id_counter"), array.size()}, {QStringLiteral("items"), array}}}};
}

// A protocol 5 request sent as it is; the client drops the answer, the events tell what changed.
void obsRequest(ObsWrapper& obs, const QString& type, const QJsonObject& data)
{
    // Static, so request ids keep counting across calls and clients: test-1, test-2 and so on.
    static int next = 0;
    const QJsonObject d {{QStringLiteral("requestType"), type},
                         {QStringLiteral("requestId"), QStringLiteral("test-%1").arg(++next)},
                         {QStringLiteral("requestData"), data}};
    // In protocol 5, op 6 marks a request, with its type, id and arguments inside d.
    obs.sendRequest(QString::fromUtf8(QJsonDocument(QJsonObject {{QStringLiteral("op"), 6}, {QStringLiteral("d"), d}})
                                          .toJson(QJsonDocument::Compact)));
}

// Flattens the tally to one string, so that a single comparison covers all three names, as in
// "Cam1=program Cam2= Close=". Nothing after the equals sign means neither program nor preview.
// Close is the name of a scene, not of an image source, so scenes used as cameras are covered too.
// The vMix view is default constructed, leaving OBS as the only source of state passed in.
QString tallyOf(const ObsWrapper& obs)
{
    const QStringList cameras {QStringLiteral("Cam1"), QStringLiteral("Cam2"), QStringLiteral("Close")};
    QStringList parts;
    const QVector<TallyState> states = TallyResolver::resolve(cameras, obs.tallyView(), VMixTallyView());
    for (int i = 0; i < cameras.size(); ++i)
        parts << cameras[i] + QLatin1Char('=') + TallyResolver::text(states[i]);
    return parts.join(QLatin1Char(' '));
}

// Creates missing parent directories first, since QFile does not. Returns false if the file can't
// be opened or fewer bytes were accepted than given.
bool writeFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}
} // namespace

class TestObsStudio : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void logsInReadsAndControls();
    void tallyFollowsProgramAndPreview();

private:
    bool writeConfig(quint16 port);
    static void stop(QProcess& process);

    TestEnvironment m_env;
    // Declared before the processes, so it is destroyed after them: the directory is not removed
    // while OBS may still be using it.
    QTemporaryDir m_obsHome;
    QProcess m_xvfb;
    QProcess m_obs;
    // Zero until the setup picks a port; the same value goes into the OBS settings and to both
    // clients.
    quint16 m_port = 0;
};

// A skip here also skips the test functions, so a machine without the tools reports skips, not
// failures. The order matters: the settings must be on disk and the display number known before
// OBS starts.
void TestObsStudio::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("obs")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        QSKIP("OBS Studio or Xvfb is not installed");
    // OBS calls out on its own at start: only ever run it where nothing can leave the machine.
    if (qgetenv("CAMVELA_NETNS") != "1")
        QSKIP("not inside a private network namespace (run through run-in-netns.sh)");
    // The variable only claims isolation, so the interfaces are checked as well. One that is up
    // and not loopback fails the run before OBS is launched; those that are down are ignored.
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces())
        if (interface.flags().testFlag(QNetworkInterface::IsUp))
            QVERIFY2(interface.flags().testFlag(QNetworkInterface::IsLoopBack), qPrintable(interface.name()));

    QVERIFY(m_obsHome.isValid());
    m_port = freePort();
    QVERIFY(m_port != 0);
    QVERIFY(writeConfig(m_port));

    // Only stderr is forwarded. Stdout must stay readable here because the display number arrives
    // on it.
    m_xvfb.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // With -displayfd 1 Xvfb picks a free display itself and writes its number to stdout, which
    // avoids clashes with displays already in use.
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                  QStringLiteral("1280x720x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    // Waits for a complete line, so a partly written number is never read. A line "99" becomes the
    // display ":99".
    QTRY_VERIFY_WITH_TIMEOUT(m_xvfb.canReadLine(), timeout);
    const QByteArray display = ':' + m_xvfb.readLine().trimmed();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Both variables point into the temporary directory, so OBS finds the files from writeConfig
    // and leaves the user's own configuration alone.
    env.insert(QStringLiteral("HOME"), m_obsHome.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_obsHome.path() + QStringLiteral("/.config"));
    env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display));
    // Overrides any platform inherited from the test run, since OBS has to draw on the X display
    // started above.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // Sanitizer options and preloaded libraries meant for the test binary must not carry over into
    // OBS.
    env.remove(QStringLiteral("ASAN_OPTIONS"));
    env.remove(QStringLiteral("LD_PRELOAD"));
    m_obs.setProcessEnvironment(env);
    m_obs.setWorkingDirectory(m_obsHome.path());
    m_obs.setStandardOutputFile(m_obsHome.path() + QStringLiteral("/obs-output.log"));
    m_obs.setStandardErrorFile(m_obsHome.path() + QStringLiteral("/obs-output.log"));
    // Both switches prevent startup prompts, about another running instance or an unclean
    // shutdown, that nobody could answer on a virtual display.
    m_obs.start(QStringLiteral("obs"), {QStringLiteral("--multi"), QStringLiteral("--disable-shutdown-check")});
    QVERIFY(m_obs.waitForStarted());
}

bool TestObsStudio::writeConfig(quint16 port)
{
    const QString config = m_obsHome.path() + QStringLiteral("/.config/obs-studio");
    // The profile and collection names here must match the paths written at the end of this
    // function: basic/profiles/Camvela and basic/scenes/Camvela.json.
    const QByteArray global = "[General]\nFirstRun=true\nEnableAutoUpdates=false\n\n"
                              "[Basic]\nProfile=Camvela\nProfileDir=Camvela\nSceneCollection=Camvela\n"
                              "SceneCollectionFile=Camvela\n\n"
                              "[BasicWindow]\nSysTrayEnabled=false\n\n"
                              "[OBSWebSocket]\nFirstLoad=false\nServerEnabled=true\nServerPort="
        + QByteArray::number(port) + "\nAlertsEnabled=false\nAuthRequired=true\nServerPassword=" + password.toUtf8()
        + "\n";
    const QByteArray profile = "[General]\nName=Camvela\n";
    // A media source (it has audio even without a file) and a picture (no audio) in one scene.
    const QJsonObject scene {{QStringLiteral("id"), QStringLiteral("scene")},
                             {QStringLiteral("versioned_id"), QStringLiteral("scene")},
                             {QStringLiteral("name"), QStringLiteral("Scene")},
                             {QStringLiteral("settings"),
                              QJsonObject {{QStringLiteral("id_counter"), 2},
                                           {QStringLiteral("items"),
                                            QJsonArray {QJsonObject {{QStringLiteral("name"), micName},
                                                                     {QStringLiteral("id"), 1},
                                                                     {QStringLiteral("visible"), true}},
                                                        QJsonObject {{QStringLiteral("name"), QStringLiteral("Logo")},
                                                                     {QStringLiteral("id"), 2},
                                                                     {QStringLiteral("visible"), true}}}}}}};
    // The stored volume is a linear factor, so 1.0 is 0 dB, the value the first test expects to
    // read back.
    const QJsonObject mic {{QStringLiteral("id"), QStringLiteral("ffmpeg_source")},
                           {QStringLiteral("versioned_id"), QStringLiteral("ffmpeg_source")},
                           {QStringLiteral("name"), micName},
                           {QStringLiteral("settings"), QJsonObject {{QStringLiteral("is_local_file"), true}}},
                           {QStringLiteral("volume"), 1.0},
                           {QStringLiteral("muted"), false}};
    const QJsonObject logo {{QStringLiteral("id"), QStringLiteral("image_source")},
                            {QStringLiteral("versioned_id"), QStringLiteral("image_source")},
                            {QStringLiteral("name"), QStringLiteral("Logo")},
                            {QStringLiteral("settings"), QJsonObject()}};
    // OBS starts with Scene in program. It holds only the media source and the logo, so no camera
    // has a tally at first. The four entries in scene_order are the four scenes the tally test
    // counts.
    const QJsonObject collection {
        {QStringLiteral("name"), QStringLiteral("Camvela")},
        {QStringLiteral("current_scene"), QStringLiteral("Scene")},
        {QStringLiteral("current_program_scene"), QStringLiteral("Scene")},
        {QStringLiteral("current_transition"), QStringLiteral("Fade")},
        {QStringLiteral("transition_duration"), 300},
        {QStringLiteral("scene_order"),
         QJsonArray {QJsonObject {{QStringLiteral("name"), QStringLiteral("Scene")}},
                     QJsonObject {{QStringLiteral("name"), QStringLiteral("Wide")}},
                     QJsonObject {{QStringLiteral("name"), QStringLiteral("Close")}},
                     QJsonObject {{QStringLiteral("name"), QStringLiteral("Two")}}}},
        // For tally: Wide shows Cam1 (Cam2 hidden), Close shows Cam2, Two shows the scene Close.
        {QStringLiteral("sources"),
         QJsonArray {
             scene, mic, logo, imageSource(QStringLiteral("Cam1")), imageSource(QStringLiteral("Cam2")),
             sceneSource(QStringLiteral("Wide"), {{QStringLiteral("Cam1"), true}, {QStringLiteral("Cam2"), false}}),
             sceneSource(QStringLiteral("Close"), {{QStringLiteral("Cam2"), true}}),
             sceneSource(QStringLiteral("Two"), {{QStringLiteral("Close"), true}})}},
        {QStringLiteral("transitions"), QJsonArray()}};
    // Stops at the first file that fails, so a true result means all three were written.
    return writeFile(config + QStringLiteral("/global.ini"), global)
        && writeFile(config + QStringLiteral("/basic/profiles/Camvela/basic.ini"), profile)
        && writeFile(config + QStringLiteral("/basic/scenes/Camvela.json"), QJsonDocument(collection).toJson());
}

// Asks the process to end, waits up to 15 seconds, then kills it and waits up to 5 more. A process
// that was never started, as after a skip, returns at once.
void TestObsStudio::stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(15000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

void TestObsStudio::cleanupTestCase()
{
    // OBS goes first because it is a client of the display and would lose its connection if Xvfb
    // ended before it.
    stop(m_obs);
    stop(m_xvfb);
    if (QTest::currentTestFailed() || qEnvironmentVariableIsSet("CAMVELA_SHOW_OBS_LOG")) {
        // The log lives in the temporary directory and disappears with it, so its last 4000 bytes
        // are printed now.
        QFile log(m_obsHome.path() + QStringLiteral("/obs-output.log"));
        if (log.open(QIODevice::ReadOnly))
            qInfo().noquote() << log.readAll().right(4000);
    }
}

// Runs first, as Qt Test calls slots in declaration order, and may meet OBS still loading; the
// client's reconnects bridge that. It leaves the source's mute state, its volume and the current
// transition changed in OBS, none of which the tally test checks.
void TestObsStudio::logsInReadsAndControls()
{
    ObsWrapper obs(QStringLiteral("127.0.0.1"), m_port, password);
    obs.setReconnectDelays(250, 1000);
    obs.start();
    QTRY_VERIFY_WITH_TIMEOUT(obs.isConnected(), startTimeout);
    QCOMPARE(obs.protocolVersion(), 5);

    // Only inputs with audio are listed.
    QTRY_VERIFY_WITH_TIMEOUT(!obsSource(obs, micName).isEmpty(), timeout);
    QTRY_VERIFY_WITH_TIMEOUT(obs.getTransitions().contains(QStringLiteral("Cut")), timeout);
    // Compared without polling: once Cut is listed, the rest of the list and the current
    // transition must be known too.
    QVERIFY(obs.getTransitions().contains(QStringLiteral("Fade")));
    QCOMPARE(obs.getCurrentTransition(), QStringLiteral("Fade"));
    // Checked only after the media source has appeared, so an empty result means Logo was left out
    // and not merely late.
    QVERIFY(obsSource(obs, QStringLiteral("Logo")).isEmpty());
    QCOMPARE(obsSource(obs, micName).value(QLatin1String("volume")).toDouble(), 0.0);
    QVERIFY(!obs.getIsStreaming());
    QVERIFY(!obs.getIsRecording());

    // Read before toggling, so the check works from either starting state.
    const bool muted = obsSource(obs, micName).value(QLatin1String("muted")).toBool();
    obs.toggleMute(micName);
    QTRY_COMPARE_WITH_TIMEOUT(obsSource(obs, micName).value(QLatin1String("muted")).toBool(), !muted, timeout);
    obs.setVolume(-12.5, micName);
    // Adding 12.5 gives the distance from -12.5 dB. The tolerance allows for rounding, as OBS
    // keeps the volume as a factor, here about 0.237.
    QTRY_VERIFY_WITH_TIMEOUT(qAbs(obsSource(obs, micName).value(QLatin1String("volume")).toDouble() + 12.5) < 0.01,
                             timeout);
    obs.setCurrentTransition(QStringLiteral("Cut"));
    QTRY_COMPARE_WITH_TIMEOUT(obs.getCurrentTransition(), QStringLiteral("Cut"), timeout);
    obs.stop();
    // No polling here: stop() has to leave the client disconnected by the time it returns.
    QVERIFY(!obs.isConnected());
}

void TestObsStudio::tallyFollowsProgramAndPreview()
{
    ObsWrapper obs(QStringLiteral("127.0.0.1"), m_port, password);
    obs.setReconnectDelays(250, 1000);
    QSignalSpy changed(&obs, &ObsWrapper::tallyChanged);
    obs.start();
    QTRY_VERIFY_WITH_TIMEOUT(obs.isConnected(), startTimeout);
    QTRY_VERIFY_WITH_TIMEOUT(obs.tallyView().sceneItems.contains(QStringLiteral("Two")), timeout);
    QCOMPARE(obs.tallyView().programScene, QStringLiteral("Scene"));
    QCOMPARE(obs.tallyView().scenes.size(), 4);
    QCOMPARE(tallyOf(obs), QStringLiteral("Cam1= Cam2= Close="));

    // Each request changes OBS; the client learns it from OBS's event. The time from the request
    // to the signal bounds the time from OBS's message to the signal.
    struct Step
    {
        QString request;
        QJsonObject data;
        QString expected;
        // Compared along with the tally because switching studio mode on leaves the text
        // unchanged; without it that step would pass before OBS had acted.
        bool studioMode;
    };
    // The steps build on each other and can't be reordered. Enabling item 2 of Wide puts Cam2 in
    // program while Close still has it in preview, and program wins. Moving to Two reaches Cam2
    // through the nested scene Close, while Wide drops to preview and takes Cam1 with it. Leaving
    // studio mode removes the preview, so Cam1 goes blank.
    const QList<Step> steps {
        {QStringLiteral("SetCurrentProgramScene"),
         {{QStringLiteral("sceneName"), QStringLiteral("Wide")}},
         QStringLiteral("Cam1=program Cam2= Close="),
         false},
        {QStringLiteral("SetStudioModeEnabled"),
         {{QStringLiteral("studioModeEnabled"), true}},
         QStringLiteral("Cam1=program Cam2= Close="),
         true},
        {QStringLiteral("SetCurrentPreviewScene"),
         {{QStringLiteral("sceneName"), QStringLiteral("Close")}},
         QStringLiteral("Cam1=program Cam2=preview Close=preview"),
         true},
        {QStringLiteral("SetSceneItemEnabled"),
         {{QStringLiteral("sceneName"), QStringLiteral("Wide")},
          {QStringLiteral("sceneItemId"), 2},
          {QStringLiteral("sceneItemEnabled"), true}},
         QStringLiteral("Cam1=program Cam2=program Close=preview"),
         true},
        // In studio mode OBS swaps: the scene that left program goes to preview.
        {QStringLiteral("SetCurrentProgramScene"),
         {{QStringLiteral("sceneName"), QStringLiteral("Two")}},
         QStringLiteral("Cam1=preview Cam2=program Close=program"),
         true},
        {QStringLiteral("SetStudioModeEnabled"),
         {{QStringLiteral("studioModeEnabled"), false}},
         QStringLiteral("Cam1= Cam2=program Close=program"),
         false},
    };
    QElapsedTimer clock;
    qint64 lastChangeMs = -1;
    connect(&obs, &ObsWrapper::tallyChanged, this, [&] { lastChangeMs = clock.elapsed(); });
    for (const Step& step : steps) {
        // Reset for each step, so a logged -1 means no tallyChanged arrived before the expected
        // state was seen.
        lastChangeMs = -1;
        clock.start();
        obsRequest(obs, step.request, step.data);
        // The next request may need this one done (a preview scene needs studio mode).
        QTRY_VERIFY_WITH_TIMEOUT(tallyOf(obs) == step.expected && obs.tallyView().studioMode == step.studioMode,
                                 timeout);
        qInfo("%s: last tallyChanged %lld ms after the request", qPrintable(step.request), lastChangeMs);
    }
    QVERIFY(!obs.tallyView().studioMode);
    QVERIFY(obs.tallyView().previewScene.isEmpty());

    // Drops the lambda, which holds references to local variables, but leaves the spy connected to
    // count the signal from stop().
    obs.disconnect(this);
    // Discards the signals of the steps, so the count below covers stop() alone. It is read with
    // no event loop in between, so the one signal must be emitted inside stop(), and the tally
    // must be blank by then.
    changed.clear();
    obs.stop();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tallyOf(obs), QStringLiteral("Cam1= Cam2= Close="));
}

// Gives the test an event loop without a GUI, so the test itself needs no display; only OBS uses
// the virtual one.
QTEST_GUILESS_MAIN(TestObsStudio)
#include "tst_obsstudio.moc"
