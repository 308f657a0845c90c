#include "base/appsettings.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/tallycontroller.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/windowfixture.h"
#include "ui/cameraselectpane.h"
#include "ui/mainwindow.h"
#include "ui/tallydialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

namespace {

using Tally = TallyController::State;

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

} // namespace

// Program and preview on the window's camera buttons, and the Tally dialog's rows.
class TstTallyView : public QObject
{
    Q_OBJECT

private slots:
    void buttonsShowProgramAndPreview();
    void dialogStoresEachRow();
};

void TstTallyView::buttonsShowProgramAndPreview()
{
    WindowFixture fixture(twoCameras());
    CameraSelectPane* pane = fixture.window()->cameraPane();
    fixture.hub()->tally()->update({Tally::Program, Tally::Preview}, true);
    QCOMPARE(pane->button(1)->property("tally").toString(), QStringLiteral("program"));
    QCOMPARE(pane->button(2)->property("tally").toString(), QStringLiteral("preview"));
    QVERIFY(pane->button(1)->styleSheet().contains(QLatin1String("#d62828")));
    QVERIFY(pane->button(2)->styleSheet().contains(QLatin1String("#2a9d3c")));
    QVERIFY2(pane->button(1)->toolTip().endsWith(QLatin1String("on program")), qPrintable(pane->button(1)->toolTip()));
    QVERIFY2(pane->button(2)->toolTip().endsWith(QLatin1String("on preview")), qPrintable(pane->button(2)->toolTip()));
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
    settings->setTallySource(QStringLiteral("127.0.0.88"), QStringLiteral("Old"));
    TallyDialog dialog(fixture.hub(), settings, {QStringLiteral("Scene A"), QStringLiteral("Input 2")});
    QCOMPARE(dialog.sourceBox(2)->currentText(), QStringLiteral("Old"));
    QVERIFY(dialog.sourceBox(1)->findText(QStringLiteral("Input 2")) >= 0);
    QVERIFY(dialog.sourceBox(1)->isEditable());

    dialog.sourceBox(1)->setCurrentText(QStringLiteral("Scene A"));
    dialog.sourceBox(2)->setCurrentText(QStringLiteral(" typed name "));
    dialog.lampBox(1)->setChecked(true);
    dialog.presetBox(2)->setValue(12);
    dialog.lockoutBox()->setChecked(true);
    dialog.save();

    QCOMPARE(settings->getTallySource(QStringLiteral("127.0.0.87")), QStringLiteral("Scene A"));
    QCOMPARE(settings->getTallySource(QStringLiteral("127.0.0.88")), QStringLiteral("typed name"));
    QVERIFY(settings->getTallyLamp(QStringLiteral("127.0.0.87")));
    QVERIFY(!settings->getTallyLamp(QStringLiteral("127.0.0.88")));
    QCOMPARE(settings->getTallyPreviewPreset(QStringLiteral("127.0.0.87")), 0);
    QCOMPARE(settings->getTallyPreviewPreset(QStringLiteral("127.0.0.88")), 12);
    QVERIFY(settings->getTallyLockout());
}

int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstTallyView tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_tallyview.moc"
