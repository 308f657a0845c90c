/*
 * Checks how program and preview states reach the camera buttons and how the Tally dialog loads,
 * offers and stores its sources. The first test feeds states straight into the tally controller
 * and the second uses the dialog with no switcher at all. The third connects real OBS and vMix
 * wrappers to fake servers and follows the dialog through off, connected, lost and off again. Rows
 * and buttons count from 1, and the tally settings are kept under the camera id.
 */
#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/tallycontroller.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "tests/support/testenvironment.h"
#include "tests/switcher/fakeobsserver.h"
#include "tests/switcher/fakevmixserver.h"
#include "tests/ui/windowfixture.h"
#include "ui/cameraselectpane.h"
#include "ui/mainwindow.h"
#include "ui/tallydialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

using Tally = TallyController::State;

// The two entries fill slots 1 and 2. Their ids are the keys with which the tests read the stored
// tally settings.
QList<CameraEntry> twoCameras()
{
    CameraEntry first;
    first.cameraId = QStringLiteral("127.0.0.87");
    first.cameraName = QStringLiteral("Pulpit");
    CameraEntry second;
    second.cameraId = QStringLiteral("127.0.0.88");
    second.cameraName = QStringLiteral("Altar");
    return {first, second};
}

// What a source drop-down offers besides its empty first entry.
QStringList offered(const QComboBox* box)
{
    QStringList items;
    // Starts at 1 to leave out the empty entry; a box holding nothing else gives an empty list.
    for (int i = 1; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Program and preview on the window's camera buttons, and the Tally dialog's rows.
class TstTallyView : public QObject
{
    Q_OBJECT

private slots:
    void buttonsShowProgramAndPreview();
    void dialogStoresEachRow();
    void dialogFollowsTheSwitchers();
};

void TstTallyView::buttonsShowProgramAndPreview()
{
    WindowFixture fixture(twoCameras());
    CameraSelectPane* pane = fixture.window()->cameraPane();
    // The states are in camera order, so the first belongs to button 1 and the second to button 2.
    // The flag says whether a switcher stands behind them.
    fixture.hub()->tally()->update({Tally::Program, Tally::Preview}, true);
    QCOMPARE(pane->button(1)->property("tally").toString(), QStringLiteral("program"));
    QCOMPARE(pane->button(2)->property("tally").toString(), QStringLiteral("preview"));
    QVERIFY(pane->button(1)->styleSheet().contains(QLatin1String("#d62828")));
    QVERIFY(pane->button(2)->styleSheet().contains(QLatin1String("#1e7b34")));
    QVERIFY2(pane->button(1)->toolTip().endsWith(QLatin1String("on program")), qPrintable(pane->button(1)->toolTip()));
    QVERIFY2(pane->button(2)->toolTip().endsWith(QLatin1String("on preview")), qPrintable(pane->button(2)->toolTip()));
    // Only two states were given, so button 3 has none and its property reads as an empty string.
    QCOMPARE(pane->button(3)->property("tally").toString(), QString());

    // The switcher gone: no stale red.
    fixture.hub()->tally()->update({Tally::Program, Tally::Preview}, false);
    QCOMPARE(pane->button(1)->property("tally").toString(), QString());
    QVERIFY(!pane->button(1)->styleSheet().contains(QLatin1String("#d62828")));
    QVERIFY(!pane->button(1)->toolTip().contains(QLatin1String("program")));
}

void TstTallyView::dialogStoresEachRow()
{
    WindowFixture fixture(twoCameras());
    AppSettings* settings = fixture.settings();
    // Stored before the dialog is built, which has to show the name although no switcher offers
    // it.
    settings->setTallySource(QStringLiteral("127.0.0.88"), QStringLiteral("Old"));
    // Both switchers are null here; the rows must still load, take typed names and save.
    TallyDialog dialog(fixture.hub(), settings, nullptr, nullptr);
    QCOMPARE(dialog.sourceBox(2)->currentText(), QStringLiteral("Old"));
    QVERIFY(dialog.sourceBox(1)->isEditable());

    dialog.sourceBox(1)->setCurrentText(QStringLiteral("Scene A"));
    // The blanks around a typed name are dropped on saving.
    dialog.sourceBox(2)->setCurrentText(QStringLiteral(" typed name "));
    dialog.lampBox(1)->setChecked(true);
    dialog.presetBox(2)->setValue(12);
    dialog.lockoutBox()->setChecked(true);
    dialog.save();

    QCOMPARE(settings->getTallySource(QStringLiteral("127.0.0.87")), QStringLiteral("Scene A"));
    QCOMPARE(settings->getTallySource(QStringLiteral("127.0.0.88")), QStringLiteral("typed name"));
    QVERIFY(settings->getTallyLamp(QStringLiteral("127.0.0.87")));
    // Each row was changed in a different field, so these checks also show that no row writes into
    // the other: the lamp stays off for camera 2 and the preview preset stays 0 for camera 1.
    QVERIFY(!settings->getTallyLamp(QStringLiteral("127.0.0.88")));
    QCOMPARE(settings->getTallyPreviewPreset(QStringLiteral("127.0.0.87")), 0);
    QCOMPARE(settings->getTallyPreviewPreset(QStringLiteral("127.0.0.88")), 12);
    QVERIFY(settings->getTallyLockout());
}

void TstTallyView::dialogFollowsTheSwitchers()
{
    using State = TallyDialog::SwitcherState;
    WindowFixture fixture(twoCameras());
    FakeObsServer obsServer(5, QString());
    // Must come before port() is read for the wrapper below.
    QVERIFY(obsServer.listen());
    using Item = FakeObsServer::SceneItem;
    obsServer.scenes = {{QStringLiteral("Wide"), {Item {1, QStringLiteral("Pulpit cam")}}, false},
                        {QStringLiteral("Close"), {Item {1, QStringLiteral("Altar cam")}}, false}};
    obsServer.programScene = QStringLiteral("Wide");
    FakeVMixServer vmixServer;
    QVERIFY(vmixServer.listen());
    vmixServer.status = R"(<vmix><inputs><input key="k1" number="1" title="Choir"/></inputs>)"
                        R"(<active>1</active><preview>0</preview></vmix>)";
    ObsWrapper obs(QStringLiteral("127.0.0.1"), obsServer.port(), QString());
    // Short waits let connecting and retrying finish within the default five seconds of
    // QTRY_COMPARE.
    obs.setGreetingWait(200);
    obs.setReconnectDelays(50, 200);
    VMixWrapper vmix(QStringLiteral("127.0.0.1"), vmixServer.port(), QString(), QString());

    // Built while both wrappers are still stopped, so each later state has to arrive by
    // notification. The wrappers are declared earlier and thus outlive the dialog that points to
    // them.
    TallyDialog dialog(fixture.hub(), fixture.settings(), &obs, &vmix);
    QComboBox* row = dialog.sourceBox(1);
    QCOMPARE(dialog.obsState(), State::Off);
    QCOMPARE(dialog.vmixState(), State::Off);
    QVERIFY2(dialog.obsLabel()->text().startsWith(QLatin1String("OBS: off")), qPrintable(dialog.obsLabel()->text()));
    QVERIFY2(dialog.vmixLabel()->text().startsWith(QLatin1String("vMix: off")), qPrintable(dialog.vmixLabel()->text()));
    QCOMPARE(offered(row), QStringList());
    // Typed before any names arrive, to see whether filling the list overwrites it.
    row->setEditText(QStringLiteral("typed"));

    // Switched on: connected, and their scenes, sources and inputs are offered while the typed text stays.
    obs.start();
    vmix.start();
    QTRY_COMPARE(dialog.obsState(), State::Connected);
    QTRY_COMPARE(dialog.vmixState(), State::Connected);
    QCOMPARE(dialog.obsLabel()->text(), QStringLiteral("OBS (127.0.0.1:%1): connected").arg(obsServer.port()));
    QCOMPARE(dialog.vmixLabel()->text(), QStringLiteral("vMix (127.0.0.1:%1): connected").arg(vmixServer.port()));
    // The expected order is the OBS scenes, then the OBS sources, then the vMix inputs. Scenes
    // keep the server's order, whereas Altar cam comes before Pulpit cam although the first scene
    // holds Pulpit cam.
    const QStringList names {"Wide", "Close", "Altar cam", "Pulpit cam", "Choir"};
    QTRY_COMPARE(offered(row), names);
    // Row 8 has no camera in this fixture but offers the same names.
    QCOMPARE(offered(dialog.sourceBox(8)), names);
    QCOMPARE(row->currentText(), QStringLiteral("typed"));
    // Now a listed entry is chosen instead of typed, so its text has to survive the removal of
    // that very entry.
    row->setCurrentIndex(row->findText(QStringLiteral("Choir")));

    // vMix stops answering and OBS goes away: not connected, and their names are no longer offered;
    // the chosen name stays in the row.
    vmixServer.httpStatus = 500;
    QTRY_COMPARE(dialog.vmixState(), State::NotConnected);
    QVERIFY2(dialog.vmixLabel()->text().endsWith(QLatin1String("not connected")),
             qPrintable(dialog.vmixLabel()->text()));
    // Listening ends before the clients are cut off; otherwise the wrapper, with its short retry
    // delay, could connect again at once.
    obsServer.stopListening();
    obsServer.abortClients();
    QTRY_COMPARE(dialog.obsState(), State::NotConnected);
    QTRY_COMPARE(offered(row), QStringList());
    QCOMPARE(row->currentText(), QStringLiteral("Choir"));

    // Stopping on purpose must read as Off, distinct from the NotConnected of a lost switcher.
    obs.stop();
    vmix.stop();
    QCOMPARE(dialog.obsState(), State::Off);
    QCOMPARE(dialog.vmixState(), State::Off);
    QVERIFY(dialog.vmixLabel()->text().startsWith(QLatin1String("vMix: off")));
    // With both switchers off, the row still holds Choir, and saving must keep it.
    dialog.save();
    QCOMPARE(fixture.settings()->getTallySource(QStringLiteral("127.0.0.87")), QStringLiteral("Choir"));
}

// TestEnvironment comes first, so it is in place before the application object and is destroyed
// after it.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstTallyView tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_tallyview.moc"
