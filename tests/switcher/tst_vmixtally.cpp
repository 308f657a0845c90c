#include "switcher/tallyresolver.h"
#include "switcher/vmixstatusparser.h"
#include "switcher/vmixwrapper.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakevmixserver.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace {
constexpr int timeout = 10000;

QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CAMVELA_VMIX_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "number:title:key" per input.
QStringList numbered(const QList<VMixInput>& inputs)
{
    QStringList result;
    for (const VMixInput& input : inputs)
        result << QStringLiteral("%1:%2:%3").arg(input.number).arg(input.title, input.key);
    return result;
}

QByteArray document(int active, int preview, int volume = 100)
{
    return QStringLiteral(R"(<vmix><inputs><input key="k1" number="1" title="Cam 1" volume="%3"/>)"
                          R"(<input key="k2" number="2" title="Cam 2"/><input key="k3" number="3" title="Cam 3"/>)"
                          R"(</inputs><preview>%1</preview><active>%2</active></vmix>)")
        .arg(preview)
        .arg(active)
        .arg(volume)
        .toUtf8();
}
} // namespace

class TestVMixTally : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(m_env.isValid()); }
    void readsActiveAndPreview_data();
    void readsActiveAndPreview();
    void pollsChangeTallyAndFailuresClearIt();

private:
    TestEnvironment m_env;
};

void TestVMixTally::readsActiveAndPreview_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<int>("active");
    QTest::addColumn<int>("preview");
    QTest::addColumn<QStringList>("inputs");

    QTest::newRow("vMix 21 capture") << fixture(QStringLiteral("vmix-21-capture-cams.xml")) << 1 << 2
                                     << QStringList {"1:Cam 1:ca9bc59f-f698-41fe-b17d-1e1743cfee88",
                                                     "2:Cam 2:1a50938d-c653-4eae-bc4c-24d9c12fa773"};
    QTest::newRow("none named") << QByteArray(R"(<vmix><input number="4" title="x" key="k"/></vmix>)") << 0 << 0
                                << QStringList {"4:x:k"};
    QTest::newRow("not numbers name no input")
        << QByteArray(R"(<vmix><input number="two"/><active>one</active><preview>-2</preview></vmix>)") << 0 << 0
        << QStringList {"0::"};
    QTest::newRow("white space around numbers")
        << QByteArray("<vmix><active> 3\n</active><preview>12</preview></vmix>") << 3 << 12 << QStringList();
    QTest::newRow("other mixes do not count")
        << QByteArray("<vmix><active>1</active><mix number=\"2\"><active>3</active><preview>4</preview></mix>"
                      "<preview>2</preview></vmix>")
        << 1 << 2 << QStringList();
    QTest::newRow("broken document names nothing")
        << QByteArray("<vmix><active>1</active><preview>2</preview>") << 0 << 0 << QStringList();
}

void TestVMixTally::readsActiveAndPreview()
{
    QFETCH(QByteArray, document);
    QFETCH(int, active);
    QFETCH(int, preview);
    QFETCH(QStringList, inputs);
    QVERIFY(!document.isEmpty());
    const VMixStatus status = VMixStatusParser::parse(document);
    QCOMPARE(status.active, active);
    QCOMPARE(status.preview, preview);
    QCOMPARE(numbered(status.inputs), inputs);
}

void TestVMixTally::pollsChangeTallyAndFailuresClearIt()
{
    FakeVMixServer server;
    QVERIFY(server.listen());
    server.status = document(1, 2);
    VMixWrapper vmix(QStringLiteral("127.0.0.1"), server.port(), QString(), QString());
    QSignalSpy changed(&vmix, &VMixWrapper::tallyChanged);
    QSignalSpy polled(&vmix, &VMixWrapper::statusPolled);
    const QStringList sourceTexts {"1", "Cam 2", "k3"};
    const auto tally = [&] {
        QStringList texts;
        for (TallyState state : TallyResolver::resolve(sourceTexts, ObsTallyView(), vmix.tallyView()))
            texts << TallyResolver::text(state);
        return texts.join(QLatin1Char(','));
    };

    vmix.start();
    QVERIFY(changed.wait(timeout));
    QCOMPARE(tally(), QStringLiteral("program,preview,"));

    // A document that changes nothing for tally (a fader moved) is no change.
    server.status = document(1, 2, 60);
    polled.clear();
    QVERIFY(polled.wait(timeout));
    QVERIFY(polled.wait(timeout));
    QCOMPARE(changed.size(), 1);

    server.status = document(3, 1);
    QVERIFY(changed.wait(timeout));
    QCOMPARE(tally(), QStringLiteral("preview,,program"));

    // A failing vMix leaves no stale program behind.
    server.httpStatus = 500;
    QVERIFY(changed.wait(timeout));
    QVERIFY(!vmix.tallyView().connected);
    QCOMPARE(tally(), QStringLiteral(",,"));

    server.httpStatus = 200;
    QVERIFY(changed.wait(timeout));
    QCOMPARE(tally(), QStringLiteral("preview,,program"));
    changed.clear();
    vmix.stop();
    QCOMPARE(changed.size(), 1);
    QCOMPARE(tally(), QStringLiteral(",,"));
}

QTEST_GUILESS_MAIN(TestVMixTally)
#include "tst_vmixtally.moc"
