#include "switcher/vmixwrapper.h"
#include "tests/support/logcapture.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakevmixserver.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <functional>

namespace {
constexpr int timeout = 10000;
const QString key = QStringLiteral("ca9bc59f-f698-41fe-b17d-1e1743cfee88");

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CAMVELA_VMIX_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList titles(const VMixWrapper& vmix)
{
    QStringList result;
    for (const VMixInput& input : vmix.retrieveInputs())
        result << input.title;
    return result;
}

using Call = std::function<void(VMixWrapper&)>;
} // namespace
Q_DECLARE_METATYPE(Call)

class TestVMixWrapper : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void init();
    void cleanup();
    void pollsStatusWithBasicAuthentication();
    void failedPollsKeepLastState_data();
    void failedPollsKeepLastState();
    void malformedDocumentEmptiesInputsOnly();
    void controlCallsSendExactQuery_data();
    void controlCallsSendExactQuery();
    void nextPollUsesNewAddress();
    void onePollInFlightAndGivenUpAfterTwoSeconds();
    void slowVMixDoesNotPileUpRequests();
    void oversizedDocumentIsRefused_data();
    void oversizedDocumentIsRefused();
    void passwordNeverLogged();

private:
    std::unique_ptr<FakeVMixServer> m_server;
    std::unique_ptr<VMixWrapper> m_vmix;
    TestEnvironment m_env;
};

void TestVMixWrapper::init()
{
    m_server = std::make_unique<FakeVMixServer>();
    QVERIFY(m_server->listen());
    m_server->userId = QStringLiteral("admin");
    m_server->password = QStringLiteral("p@ss:w/rd&x");
    m_server->status = fixture(QStringLiteral("vmix-21-capture-cams.xml"));
    QVERIFY(!m_server->status.isEmpty());
    m_vmix = std::make_unique<VMixWrapper>(QStringLiteral("127.0.0.1"), m_server->port(), m_server->userId,
                                           m_server->password);
}

void TestVMixWrapper::cleanup()
{
    m_vmix.reset();
    m_server.reset();
}

void TestVMixWrapper::pollsStatusWithBasicAuthentication()
{
    QCOMPARE(m_vmix->retrieveInputs().size(), 0);
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->startVMixTimer();
    QVERIFY(polled.wait(timeout));
    QCOMPARE(polled.first().first().toBool(), true);
    QVERIFY(m_vmix->isConnected());

    const QList<VMixInput> inputs = m_vmix->retrieveInputs();
    QCOMPARE(inputs.size(), 2);
    QCOMPARE(inputs[0].title, QStringLiteral("Cam 1"));
    QCOMPARE(inputs[0].key, key);
    QCOMPARE(inputs[0].volume, QStringLiteral("100"));
    QVERIFY(!inputs[0].muted);
    QVERIFY(inputs[1].muted);
    QVERIFY(m_vmix->getIsStreaming());
    QVERIFY(m_vmix->getIsRecording());
    QVERIFY(!m_vmix->getIsPlayListOn());
    QCOMPARE(m_vmix->getMasterVolume(), 100.0);
    QVERIFY(!m_vmix->getMasterVolumeMuted());

    // The poll goes on twice a second.
    QVERIFY(polled.wait(timeout));
    m_vmix->stopVMixTimer();
    QCOMPARE(m_vmix->retrieveInputs().size(), 2);
}

void TestVMixWrapper::failedPollsKeepLastState_data()
{
    QTest::addColumn<QString>("fault");
    QTest::newRow("wrong password") << "password";
    QTest::newRow("http error") << "500";
    QTest::newRow("nobody listening") << "gone";
}

void TestVMixWrapper::failedPollsKeepLastState()
{
    QFETCH(QString, fault);
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QCOMPARE(titles(*m_vmix), (QStringList {"Cam 1", "Cam 2"}));

    m_server->status = fixture(QStringLiteral("general-state.xml"));
    if (fault == QLatin1String("password"))
        m_vmix->changeVMixInfo(QStringLiteral("127.0.0.1"), m_server->port(), QStringLiteral("admin"),
                               QStringLiteral("wrong"));
    else if (fault == QLatin1String("500"))
        m_server->httpStatus = 500;
    else
        m_server.reset();
    polled.clear();
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QCOMPARE(polled.first().first().toBool(), false);
    QVERIFY(!m_vmix->isConnected());
    QCOMPARE(titles(*m_vmix), (QStringList {"Cam 1", "Cam 2"}));
    QVERIFY(m_vmix->getIsStreaming());
    QCOMPARE(m_vmix->getMasterVolume(), 100.0);
}

void TestVMixWrapper::malformedDocumentEmptiesInputsOnly()
{
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    m_server->status = "<vmix><inputs><input title=\"half";
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QVERIFY(m_vmix->retrieveInputs().isEmpty());
    QVERIFY(m_vmix->getIsStreaming());
    QVERIFY(m_vmix->getIsRecording());
    QCOMPARE(m_vmix->getMasterVolume(), 100.0);

    // Without a master element the master values stay; the flags follow the document.
    m_server->status = "<vmix><streaming>False</streaming></vmix>";
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QVERIFY(!m_vmix->getIsStreaming());
    QVERIFY(!m_vmix->getIsRecording());
    QCOMPARE(m_vmix->getMasterVolume(), 100.0);
}

void TestVMixWrapper::controlCallsSendExactQuery_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("target");
    const auto row
        = [](const char* name, Call call, const QByteArray& target) { QTest::newRow(name) << call << target; };
    row(
        "SetVolume", [](VMixWrapper& v) { v.setVolume(50, key); },
        "/api/?function=SetVolume&value=50&input=" + key.toLatin1());
    row(
        "SetVolume fraction", [](VMixWrapper& v) { v.setVolume(33.33333, QStringLiteral("2")); },
        "/api/?function=SetVolume&value=33.3333&input=2");
    row(
        "Audio with a hostile name", [](VMixWrapper& v) { v.toggleAudio(QStringLiteral("Cam 1&Function=Cut")); },
        "/api/?function=Audio&input=Cam%201%26Function%3DCut");
    row(
        "SetMasterVolume", [](VMixWrapper& v) { v.setMasterVolume(69); }, "/api/?function=SetMasterVolume&value=69");
    row(
        "MasterAudio", [](VMixWrapper& v) { v.toggleMasterAudio(); }, "/api/?function=MasterAudio");
    row(
        "Cut", [](VMixWrapper& v) { v.applyTransition(VMIX_CUT); }, "/api/?function=Cut&input=0");
    row(
        "Transition4", [](VMixWrapper& v) { v.applyTransition(VMIX_TRANSITION4); },
        "/api/?function=Transition4&input=0");
    row(
        "FadeToBlack", [](VMixWrapper& v) { v.applyTransition(VMIX_FADE_TO_BLACK); }, "/api/?function=FadeToBlack");
    row(
        "unknown transition: bare prefix", [](VMixWrapper& v) { v.applyTransition(VMIX_TRANSITION(9)); }, "/api/?");
    row(
        "PreviewInput", [](VMixWrapper& v) { v.setPreviewInput(key); },
        "/api/?function=PreviewInput&input=" + key.toLatin1());
    row(
        "StartStopStreaming", [](VMixWrapper& v) { v.toggleStreaming(); }, "/api/?function=StartStopStreaming");
    row(
        "StartStopRecording", [](VMixWrapper& v) { v.toggleRecording(); }, "/api/?function=StartStopRecording");
    row(
        "StartPlayList", [](VMixWrapper& v) { v.startPlayList(); }, "/api/?function=StartPlayList");
    row(
        "StopPlayList", [](VMixWrapper& v) { v.stopPlayList(); }, "/api/?function=StopPlayList");
    row(
        "sendControlRequest with the prefix",
        [](VMixWrapper& v) { v.sendControlRequest(v.getApiPrefix() + "function=Cut"); }, "/api/?function=Cut");
}

void TestVMixWrapper::controlCallsSendExactQuery()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, target);
    // While vMix control is off nothing goes out.
    call(*m_vmix);
    QCOMPARE(m_vmix->pendingControls(), 0);
    m_vmix->startVMixTimer();
    call(*m_vmix);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->controlCalls(), QList<QByteArray> {target}, timeout);
}

void TestVMixWrapper::nextPollUsesNewAddress()
{
    FakeVMixServer other;
    QVERIFY(other.listen());
    other.userId = QStringLiteral("op");
    other.password = QString();
    other.status = fixture(QStringLiteral("inputs.xml"));
    m_vmix->startVMixTimer();
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    QVERIFY(polled.wait(timeout));
    m_vmix->changeVMixInfo(QStringLiteral("127.0.0.1"), other.port(), QStringLiteral("op"), QString());
    QCOMPARE(m_vmix->getVMixPortNum(), int(other.port()));
    QCOMPARE(m_vmix->getVMixId(), QStringLiteral("op"));
    const int before = m_server->statusRequests();
    QSignalSpy otherRequests(&other, &FakeVMixServer::requestReceived);
    QVERIFY(otherRequests.wait(timeout));
    QTRY_COMPARE_WITH_TIMEOUT(titles(*m_vmix).size(), 5, timeout);
    QCOMPARE(m_server->statusRequests(), before);
}

void TestVMixWrapper::onePollInFlightAndGivenUpAfterTwoSeconds()
{
    m_server->userId.clear();
    m_server->password.clear();
    m_server->mode = FakeVMixServer::Mode::Silent;
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    QSignalSpy requests(m_server.get(), &FakeVMixServer::requestReceived);
    QElapsedTimer clock;
    clock.start();
    m_vmix->startVMixTimer();
    QVERIFY(requests.wait(timeout));
    QVERIFY(polled.wait(timeout));
    QCOMPARE(polled.first().first().toBool(), false);
    // Coarse timers may fire up to 5 % early.
    QVERIFY(clock.elapsed() >= (VMixWrapper::pollIntervalMs + VMixWrapper::statusTimeoutMs) * 9 / 10);
    // Four ticks went by while the first request hung; none of them sent another.
    QCOMPARE(requests.size(), 1);
    QVERIFY(requests.wait(timeout));
}

void TestVMixWrapper::slowVMixDoesNotPileUpRequests()
{
    m_server->mode = FakeVMixServer::Mode::Slow;
    m_server->slowMs = 1200;
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->startVMixTimer();
    QTRY_VERIFY_WITH_TIMEOUT(polled.size() >= 3, timeout);
    QVERIFY(polled.at(0).first().toBool());
    QCOMPARE(titles(*m_vmix), (QStringList {"Cam 1", "Cam 2"}));
    // Each status request (and its authentication retry) answered before the next left.
    QVERIFY(m_server->statusRequests() <= 2 * (polled.size() + 1));
}

void TestVMixWrapper::oversizedDocumentIsRefused_data()
{
    QTest::addColumn<qint64>("announced");
    QTest::newRow("100 MB announced") << qint64(100) * 1024 * 1024;
    QTest::newRow("no length, never ends") << qint64(0);
}

void TestVMixWrapper::oversizedDocumentIsRefused()
{
    QFETCH(qint64, announced);
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    m_server->mode = FakeVMixServer::Mode::Endless;
    m_server->announcedLength = announced;
    polled.clear();
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QCOMPARE(polled.first().first().toBool(), false);
    QVERIFY(m_server->endlessBytesSent() < 4 * VMixWrapper::maxStatusBytes);
    QCOMPARE(titles(*m_vmix), (QStringList {"Cam 1", "Cam 2"}));
}

void TestVMixWrapper::passwordNeverLogged()
{
    LogCapture log;
    QSignalSpy polled(m_vmix.get(), &VMixWrapper::statusPolled);
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    m_vmix->startVMixTimer();
    m_vmix->toggleAudio(key);
    QTRY_COMPARE_WITH_TIMEOUT(m_server->controlCalls().size(), 1, timeout);
    m_vmix->changeVMixInfo(QStringLiteral("127.0.0.1"), m_server->port(), QStringLiteral("admin"),
                           QStringLiteral("wrong-secret"));
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    m_server.reset();
    m_vmix->getVMixInfo();
    QVERIFY(polled.wait(timeout));
    QVERIFY(log.contains(QStringLiteral("vMix")));
    QVERIFY(!log.contains(QStringLiteral("p@ss")));
    QVERIFY(!log.contains(QStringLiteral("p%40ss")));
    QVERIFY(!log.contains(QStringLiteral("wrong-secret")));
}

QTEST_GUILESS_MAIN(TestVMixWrapper)
#include "tst_vmixwrapper.moc"
