#include "switcher/vmixcontrolquery.h"
#include "switcher/vmixstatusparser.h"

#include <QFile>
#include <QTest>

namespace {
QByteArray fixture(const QString& name)
{
    QFile file(QStringLiteral(CAMVELA_VMIX_FIXTURES "/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// "title|key|volume|muted" per input, to compare whole lists in one line.
QStringList describe(const QList<VMixInput>& inputs)
{
    QStringList result;
    for (const VMixInput& input : inputs)
        result << input.title + QLatin1Char('|') + input.key + QLatin1Char('|') + input.volume + QLatin1Char('|')
                + (input.muted ? QLatin1String("muted") : QLatin1String("on"));
    return result;
}

QString flags(const VMixStatus& status)
{
    QStringList on;
    if (status.streaming)
        on << QStringLiteral("streaming");
    if (status.recording)
        on << QStringLiteral("recording");
    if (status.playListOn)
        on << QStringLiteral("playList");
    if (status.hasMaster)
        on << QStringLiteral("master=%1%2").arg(status.masterVolume).arg(status.masterMuted ? " muted" : "");
    return on.join(QLatin1Char(','));
}
} // namespace

class TestVMixProtocol : public QObject
{
    Q_OBJECT

private slots:
    void readsStatusDocuments_data();
    void readsStatusDocuments();
    void refusesBrokenAndHostileDocuments_data();
    void refusesBrokenAndHostileDocuments();
    void controlQueriesAreExact_data();
    void controlQueriesAreExact();
    void addressesCarryEscapedCredentials_data();
    void addressesCarryEscapedCredentials();
};

void TestVMixProtocol::readsStatusDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QStringList>("inputs");
    QTest::addColumn<QString>("flags");

    QTest::newRow("vMix 21 with cameras") << fixture(QStringLiteral("vmix-21-capture-cams.xml"))
                                          << QStringList {"Cam 1|ca9bc59f-f698-41fe-b17d-1e1743cfee88|100|on",
                                                          "Cam 2|1a50938d-c653-4eae-bc4c-24d9c12fa773|100|muted"}
                                          << "streaming,recording,master=100";
    QTest::newRow("inputs without audio have no volume")
        << fixture(QStringLiteral("inputs.xml"))
        << QStringList {"Blank|69aa648d-3984-41bf-bd62-7255edff9a6d||on",
                        "Blank|6723ec7c-6c15-409c-a838-0bf51a05711e||on",
                        "Scoreboard 3- Lineup 12.gtzip|c652efa9-edce-4d34-b4e2-bc49b092a290||on",
                        "TextHD.xaml|022ddaa1-3b10-4583-bbbc-ad8acc8c42d6||on",
                        "SocialTitle1.xaml|5ed442a6-fc56-4a1a-8a6f-944333f9752b||on"}
        << "master=100";
    QTest::newRow("replay inputs, no flags, no master")
        << fixture(QStringLiteral("input-replay.xml"))
        << QStringList {"1080p50-vmix24 - A|5bc97c3d-99e6-4bec-baae-30e358983c72|100|muted",
                        "1080p50-vmix24 - B|d6b08e7f-f616-4000-9e7d-4cedfda66367|100|muted"}
        << "";
    QTest::newRow("audio busses only") << fixture(QStringLiteral("audio-busses.xml")) << QStringList() << "master=100";
    QTest::newRow("general state, all off") << fixture(QStringLiteral("general-state.xml")) << QStringList() << "";

    QTest::newRow("muted is case-sensitive") << QByteArray(
        R"(<vmix><inputs><input title="a" key="1" muted="true" volume="50"/><input title="b" key="2" muted="True"/></inputs></vmix>)")
                                             << QStringList {"a|1|50|on", "b|2||muted"} << "";
    QTest::newRow("missing attributes are empty") << QByteArray("<vmix><input/></vmix>") << QStringList {"|||on"} << "";
    QTest::newRow("inputs anywhere below the root, in document order")
        << QByteArray(R"(<vmix><a><b><input title="deep"/></b></a><input title="flat"/></vmix>)")
        << QStringList {"deep|||on", "flat|||on"} << "";
    QTest::newRow("the root itself is no input") << QByteArray(R"(<input title="root"/>)") << QStringList() << "";
    QTest::newRow("predefined entities and character references")
        << QByteArray(R"(<vmix><input title="A &amp; B &#x263A;" key="&lt;k&gt;"/></vmix>)")
        << QStringList {QStringLiteral("A & B \u263A|<k>||on")} << "";
    QTest::newRow("flag text is exact") << QByteArray(
        "<vmix><streaming>true</streaming><recording> True</recording><playList>TRUE</playList></vmix>")
                                        << QStringList() << "";
    QTest::newRow("the last flag element wins")
        << QByteArray("<vmix><streaming>True</streaming><streaming>False</streaming><recording>False</recording>"
                      "<recording>True</recording></vmix>")
        << QStringList() << "recording";
    QTest::newRow("flag text includes its children's text")
        << QByteArray("<vmix><playList><x>Tr</x>u<![CDATA[e]]></playList></vmix>") << QStringList() << "playList";
    QTest::newRow("the last master wins, a bad number is 0") << QByteArray(
        R"(<vmix><audio><master volume="50" muted="False"/></audio><master volume="loud" muted="True"/></vmix>)")
                                                             << QStringList() << "master=0 muted";
}

void TestVMixProtocol::readsStatusDocuments()
{
    QFETCH(QByteArray, document);
    QFETCH(QStringList, inputs);
    QFETCH(QString, flags);
    QVERIFY(!document.isEmpty());
    const VMixStatus status = VMixStatusParser::parse(document);
    QVERIFY(status.wellFormed);
    QCOMPARE(describe(status.inputs), inputs);
    QCOMPARE(::flags(status), flags);
}

void TestVMixProtocol::refusesBrokenAndHostileDocuments_data()
{
    QTest::addColumn<QByteArray>("document");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not xml") << QByteArray("Function completed successfully.");
    QTest::newRow("cut short") << QByteArray(R"(<vmix><inputs><input title="a"/>)");
    QTest::newRow("two roots") << QByteArray("<vmix/><vmix/>");
    QTest::newRow("undeclared entity") << QByteArray(R"(<vmix><input title="&boom;"/></vmix>)");
    QByteArray bomb = R"(<?xml version="1.0"?><!DOCTYPE vmix [<!ENTITY a0 "boom">)";
    for (int i = 1; i < 10; ++i)
        bomb += QStringLiteral(R"(<!ENTITY a%1 "&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;&a%2;">)")
                    .arg(i)
                    .arg(i - 1)
                    .toLatin1();
    bomb += R"(]><vmix><input title="&a9;"/></vmix>)";
    QTest::newRow("entity expansion bomb") << bomb;
    QTest::newRow("external entity") << QByteArray(
        R"(<!DOCTYPE vmix [<!ENTITY x SYSTEM "file:///etc/passwd">]><vmix><input title="&x;"/></vmix>)");
    QTest::newRow("nested too deep") << QByteArray("<a>").repeated(VMixStatusParser::maxDepth + 1)
            + QByteArray("</a>").repeated(VMixStatusParser::maxDepth + 1);
}

void TestVMixProtocol::refusesBrokenAndHostileDocuments()
{
    QFETCH(QByteArray, document);
    const VMixStatus status = VMixStatusParser::parse(document);
    QVERIFY(!status.wellFormed);
    QVERIFY(status.inputs.isEmpty());
}

void TestVMixProtocol::controlQueriesAreExact_data()
{
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("expected");
    const QString key = QStringLiteral("ca9bc59f-f698-41fe-b17d-1e1743cfee88");
    QTest::newRow("SetVolume 50") << VMixControlQuery::setVolume(50, key)
                                  << "function=SetVolume&value=50&input=ca9bc59f-f698-41fe-b17d-1e1743cfee88";
    QTest::newRow("SetVolume six digits")
        << VMixControlQuery::setVolume(33.33333, QStringLiteral("1")) << "function=SetVolume&value=33.3333&input=1";
    QTest::newRow("input cannot add parameters")
        << VMixControlQuery::audio(QStringLiteral("Cam 1&Function=FadeToBlack#x"))
        << "function=Audio&input=Cam%201%26Function%3DFadeToBlack%23x";
    QTest::newRow("Audio") << VMixControlQuery::audio(key) << "function=Audio&input=" + key;
    QTest::newRow("SetMasterVolume") << VMixControlQuery::setMasterVolume(69) << "function=SetMasterVolume&value=69";
    QTest::newRow("MasterAudio") << VMixControlQuery::masterAudio() << "function=MasterAudio";
    QTest::newRow("QuickPlay") << VMixControlQuery::transition(VMIX_QUICK_PLAY) << "function=QuickPlay&input=0";
    QTest::newRow("Cut") << VMixControlQuery::transition(VMIX_CUT) << "function=Cut&input=0";
    QTest::newRow("Transition1") << VMixControlQuery::transition(VMIX_TRANSITION1) << "function=Transition1&input=0";
    QTest::newRow("Transition2") << VMixControlQuery::transition(VMIX_TRANSITION2) << "function=Transition2&input=0";
    QTest::newRow("Transition3") << VMixControlQuery::transition(VMIX_TRANSITION3) << "function=Transition3&input=0";
    QTest::newRow("Transition4") << VMixControlQuery::transition(VMIX_TRANSITION4) << "function=Transition4&input=0";
    QTest::newRow("FadeToBlack has no input")
        << VMixControlQuery::transition(VMIX_FADE_TO_BLACK) << "function=FadeToBlack";
    QTest::newRow("no such transition") << VMixControlQuery::transition(9) << "";
    QTest::newRow("negative transition") << VMixControlQuery::transition(-1) << "";
    QTest::newRow("PreviewInput") << VMixControlQuery::previewInput(QStringLiteral("Cam 2"))
                                  << "function=PreviewInput&input=Cam%202";
    QTest::newRow("StartStopStreaming") << VMixControlQuery::startStopStreaming() << "function=StartStopStreaming";
    QTest::newRow("StartStopRecording") << VMixControlQuery::startStopRecording() << "function=StartStopRecording";
    QTest::newRow("StartPlayList") << VMixControlQuery::startPlayList() << "function=StartPlayList";
    QTest::newRow("StopPlayList") << VMixControlQuery::stopPlayList() << "function=StopPlayList";
}

void TestVMixProtocol::controlQueriesAreExact()
{
    QFETCH(QString, query);
    QFETCH(QString, expected);
    QCOMPARE(query, expected);
}

void TestVMixProtocol::addressesCarryEscapedCredentials_data()
{
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("ordinary") << "admin"
                              << "secret"
                              << "http://admin:secret@10.0.0.9:8088/api/?";
    QTest::newRow("empty still has : and @") << ""
                                             << ""
                                             << "http://:@10.0.0.9:8088/api/?";
    QTest::newRow("characters with a meaning in URLs") << "us:er"
                                                       << "p@ss/w?rd#1"
                                                       << "http://us%3Aer:p%40ss%2Fw%3Frd%231@10.0.0.9:8088/api/?";
}

void TestVMixProtocol::addressesCarryEscapedCredentials()
{
    QFETCH(QString, userId);
    QFETCH(QString, password);
    QFETCH(QString, prefix);
    const VMixControlQuery::Endpoint endpoint {QStringLiteral("10.0.0.9"), 8088, userId, password};
    QCOMPARE(VMixControlQuery::apiPrefix(endpoint), prefix);
    const QUrl status = VMixControlQuery::statusUrl(endpoint);
    QCOMPARE(status.host(), QStringLiteral("10.0.0.9"));
    QCOMPARE(status.port(), 8088);
    QCOMPARE(status.path(), QStringLiteral("/api"));
    QCOMPARE(status.userName(QUrl::FullyDecoded), userId);
    QCOMPARE(status.password(QUrl::FullyDecoded), password);
    const QUrl control = VMixControlQuery::controlUrl(endpoint, VMixControlQuery::audio(QStringLiteral("a&b")));
    QCOMPARE(control.host(), QStringLiteral("10.0.0.9"));
    QCOMPARE(control.path(), QStringLiteral("/api/"));
    QCOMPARE(control.query(QUrl::FullyEncoded), QStringLiteral("function=Audio&input=a%26b"));
    // The bare prefix of an unknown transition keeps its "?".
    QVERIFY(VMixControlQuery::controlUrl(endpoint, QString())
                .toString(QUrl::RemoveUserInfo)
                .endsWith(QLatin1String("/api/?")));
}

QTEST_GUILESS_MAIN(TestVMixProtocol)
#include "tst_vmixprotocol.moc"
