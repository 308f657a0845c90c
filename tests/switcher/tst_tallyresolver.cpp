#include "switcher/tallyresolver.h"

#include <QTest>

namespace {
const QString vmixKey = QStringLiteral("ca9bc59f-f698-41fe-b17d-1e1743cfee88");

// OBS on "Wide" (Cam1 shown, Cam2 hidden, the scene "Inset" and the group "Pair" nested), preview "Close".
ObsTallyView obsView()
{
    ObsTallyView view;
    view.connected = true;
    view.studioMode = true;
    view.programScene = QStringLiteral("Wide");
    view.previewScene = QStringLiteral("Close");
    view.scenes = QStringList {"Wide", "Close", "Inset", "Deep"};
    view.sceneItems.insert(QStringLiteral("Wide"),
                           {{1, QStringLiteral("Cam1"), true, false},
                            {2, QStringLiteral("Cam2"), false, false},
                            {3, QStringLiteral("Inset"), true, true},
                            {4, QStringLiteral("Pair"), true, true},
                            {5, QStringLiteral("Hidden inset"), false, true}});
    view.sceneItems.insert(QStringLiteral("Close"), {{1, QStringLiteral("Cam2"), true, false}});
    view.sceneItems.insert(QStringLiteral("Inset"),
                           {{1, QStringLiteral("Cam4"), true, false},
                            {2, QStringLiteral("Cam5"), false, false},
                            {3, QStringLiteral("Deep"), true, true}});
    view.sceneItems.insert(QStringLiteral("Pair"), {{1, QStringLiteral("Cam6"), true, false}});
    view.sceneItems.insert(QStringLiteral("Hidden inset"), {{1, QStringLiteral("Cam7"), true, false}});
    view.sceneItems.insert(QStringLiteral("Deep"), {{1, QStringLiteral("Cam8"), true, false}});
    return view;
}

// vMix with input 1 "Cam 1" active and input 2 "Cam 2" on preview.
VMixTallyView vmixView()
{
    VMixTallyView view;
    view.connected = true;
    view.active = 1;
    view.preview = 2;
    view.inputs
        = {{QStringLiteral("Cam 1"), vmixKey, QString(), false, 1},
           {QStringLiteral("Cam 2"), QStringLiteral("1a50938d-c653-4eae-bc4c-24d9c12fa773"), QString(), false, 2},
           {QStringLiteral("Graphics"), QStringLiteral("k3"), QString(), false, 3}};
    return view;
}
} // namespace
Q_DECLARE_METATYPE(ObsTallyView)
Q_DECLARE_METATYPE(VMixTallyView)
Q_DECLARE_METATYPE(TallyState)

class TestTallyResolver : public QObject
{
    Q_OBJECT

private slots:
    void resolvesOneSlot_data();
    void resolvesOneSlot();
    void resolvesEverySlotInOrder();
    void choicesListScenesSourcesAndInputs();
};

void TestTallyResolver::resolvesOneSlot_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<ObsTallyView>("obs");
    QTest::addColumn<VMixTallyView>("vmix");
    QTest::addColumn<TallyState>("expected");

    const ObsTallyView obs = obsView();
    const VMixTallyView vmix = vmixView();
    const ObsTallyView noObs;
    const VMixTallyView noVMix;
    ObsTallyView studioOff = obs;
    studioOff.studioMode = false;
    ObsTallyView obsGone = obs;
    obsGone.connected = false;
    VMixTallyView vmixGone = vmix;
    vmixGone.connected = false;
    ObsTallyView cam1OnPreview = obs;
    cam1OnPreview.previewScene = QStringLiteral("Wide");
    cam1OnPreview.programScene = QStringLiteral("Close");
    ObsTallyView unknownItems = obs;
    unknownItems.sceneItems.clear();

    QTest::newRow("obs: the program scene is the source") << "Wide" << obs << noVMix << TallyState::Program;
    QTest::newRow("obs: the preview scene is the source") << "Close" << obs << noVMix << TallyState::Preview;
    QTest::newRow("obs: visible item in program") << "Cam1" << obs << noVMix << TallyState::Program;
    QTest::newRow("obs: hidden in program, visible in preview") << "Cam2" << obs << noVMix << TallyState::Preview;
    QTest::newRow("obs: names are exact") << "cam1" << obs << noVMix << TallyState::None;
    QTest::newRow("obs: in a visible nested scene") << "Cam4" << obs << noVMix << TallyState::Program;
    QTest::newRow("obs: hidden inside a nested scene") << "Cam5" << obs << noVMix << TallyState::None;
    QTest::newRow("obs: in a visible group") << "Cam6" << obs << noVMix << TallyState::Program;
    QTest::newRow("obs: in a hidden nested scene") << "Cam7" << obs << noVMix << TallyState::None;
    QTest::newRow("obs: a nested scene is a source of its own") << "Inset" << obs << noVMix << TallyState::Program;
    QTest::newRow("obs: two levels down is not followed") << "Cam8" << obs << noVMix << TallyState::None;
    QTest::newRow("obs: items not known yet") << "Cam1" << unknownItems << noVMix << TallyState::None;
    QTest::newRow("obs: studio mode off, no preview") << "Close" << studioOff << noVMix << TallyState::None;
    QTest::newRow("obs: disconnected") << "Wide" << obsGone << noVMix << TallyState::None;
    QTest::newRow("obs: program wins over preview") << "Cam2" << cam1OnPreview << noVMix << TallyState::Program;
    QTest::newRow("obs: preview of a source") << "Cam1" << cam1OnPreview << noVMix << TallyState::Preview;
    QTest::newRow("empty source") << "" << obs << vmix << TallyState::None;
    QTest::newRow("blank source") << "  " << obs << vmix << TallyState::None;

    QTest::newRow("vmix: active by number") << "1" << noObs << vmix << TallyState::Program;
    QTest::newRow("vmix: number with spaces") << " 1 " << noObs << vmix << TallyState::Program;
    QTest::newRow("vmix: active by title") << "Cam 1" << noObs << vmix << TallyState::Program;
    QTest::newRow("vmix: active by key, any case") << vmixKey.toUpper() << noObs << vmix << TallyState::Program;
    QTest::newRow("vmix: preview by number") << "2" << noObs << vmix << TallyState::Preview;
    QTest::newRow("vmix: preview by title") << "Cam 2" << noObs << vmix << TallyState::Preview;
    QTest::newRow("vmix: input neither active nor preview") << "Graphics" << noObs << vmix << TallyState::None;
    QTest::newRow("vmix: unknown number") << "9" << noObs << vmix << TallyState::None;
    QTest::newRow("vmix: disconnected") << "1" << noObs << vmixGone << TallyState::None;

    VMixTallyView closeActive = vmix;
    closeActive.inputs[0].title = QStringLiteral("Close");
    VMixTallyView cam1OnVMixPreview = vmix;
    cam1OnVMixPreview.inputs[1].title = QStringLiteral("Cam1");
    QTest::newRow("both: obs preview, vmix program") << "Close" << obs << closeActive << TallyState::Program;
    QTest::newRow("both: obs program, vmix preview") << "Cam1" << obs << cam1OnVMixPreview << TallyState::Program;
    QTest::newRow("both: only vmix has it") << "Cam 2" << obs << vmix << TallyState::Preview;
    QTest::newRow("both: obs gone, vmix still counts") << "1" << obsGone << vmix << TallyState::Program;
    QTest::newRow("both: vmix gone, obs still counts") << "Cam1" << obs << vmixGone << TallyState::Program;
}

void TestTallyResolver::resolvesOneSlot()
{
    QFETCH(QString, source);
    QFETCH(ObsTallyView, obs);
    QFETCH(VMixTallyView, vmix);
    QFETCH(TallyState, expected);
    QCOMPARE(TallyResolver::resolve(source, obs, vmix), expected);
}

void TestTallyResolver::resolvesEverySlotInOrder()
{
    const QStringList sourceTexts {"Cam1", "", "Close", "2", "Graphics", "Cam 1", "Cam6", "x"};
    const QVector<TallyState> states = TallyResolver::resolve(sourceTexts, obsView(), vmixView());
    QStringList texts;
    for (TallyState state : states)
        texts << TallyResolver::text(state);
    QCOMPARE(texts, (QStringList {"program", "", "preview", "preview", "", "program", "program", ""}));
}

void TestTallyResolver::choicesListScenesSourcesAndInputs()
{
    ObsTallyView obs;
    obs.scenes = QStringList {"Wide", "Close"};
    obs.sceneItems.insert(QStringLiteral("Wide"), {{1, QStringLiteral("Cam2")}, {2, QStringLiteral("Cam1")}});
    obs.sceneItems.insert(QStringLiteral("Close"),
                          {{1, QStringLiteral("Cam2")}, {2, QStringLiteral("Wide"), true, true}});
    QCOMPARE(TallyResolver::choices(obs, vmixView()),
             (QStringList {"Wide", "Close", "Cam1", "Cam2", "Cam 1", "Cam 2", "Graphics"}));
}

QTEST_GUILESS_MAIN(TestTallyResolver)
#include "tst_tallyresolver.moc"
