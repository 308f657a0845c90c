/*
 * Runs the control panes against a control layer and checks that the widgets mirror it and pass
 * the operator's changes back. A test builds panes over the hub made by init(), changes the
 * settings model, the hub or one widget, and reads the outcome from widgets found by object name.
 * The two window tests take a whole MainWindow from a WindowFixture instead and check where
 * widgets sit and which of them a view shows.
 */
#include "base/appsettings.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "control/camerasettingsmodel.h"
#include "tests/support/recordingcamera.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/windowfixture.h"
#include "ui/cameraselectpane.h"
#include "ui/exposurepane.h"
#include "ui/imagepane.h"
#include "ui/mainwindow.h"
#include "ui/ptzpane.h"
#include "ui/speedpane.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

using HubAction = std::function<void(CameraHub*)>;
// Object name and the text (combo), value (slider) or check state ("1"/"0") it should show.
using Shown = QList<QPair<QString, QString>>;

// Looks the widget up below root and turns its state into text, so that one table can describe
// combos, sliders and boxes alike. A missing name leaves w null; the casts then give null too and
// the result is "<no name>", which fails the comparison with a readable text instead of a crash.
QString shownValue(QWidget* root, const QString& name)
{
    QWidget* w = root->findChild<QWidget*>(name);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        return combo->currentText();
    if (auto* slider = qobject_cast<QSlider*>(w))
        return QString::number(slider->value());
    // QCheckBox and other checkable buttons derive from QAbstractButton, so one cast covers them.
    if (auto* box = qobject_cast<QAbstractButton*>(w))
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    return QStringLiteral("<no %1>").arg(name);
}

} // namespace

// Makes the function type known to the meta-type system that addColumn<HubAction>() and QFETCH
// rely on. The macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(HubAction)

// Each pane on its own over a control layer without cameras, and the way the window puts them together.
class TstPanes : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void panesShowWhatTheControlLayerDecides_data();
    void panesShowWhatTheControlLayerDecides();
    void twoSpeedPanesOnOneHubStayInStep();
    void imagePaneStepsOnlyItsOwnSliders();
    void autoFocusHotkeyActsLikeTheBox();
    void controlsFollowWhatTheCameraLearns();
    void selectionFromElsewhereMarksItsButton();
    void windowPutsTheFocusBoxesBesideThePresetModes();
    void compactViewHidesTheAdvancedPanes();

private:
    // Declared before hub, which keeps a raw pointer to it, so that it is also destroyed after
    // hub.
    std::unique_ptr<AppSettings> settings;
    std::unique_ptr<CameraHub> hub;
};

// QtTest calls this before each test function and before each data row. The store is emptied
// before the hub is built, so no value left by an earlier row can reach it.
void TstPanes::init()
{
    settings = std::make_unique<AppSettings>();
    settings->settings()->clear();
    hub = std::make_unique<CameraHub>(settings.get());
}

void TstPanes::cleanup()
{
    hub.reset();
    settings.reset();
}

void TstPanes::panesShowWhatTheControlLayerDecides_data()
{
    // The column names must be the variable names used with QFETCH in the test function.
    QTest::addColumn<HubAction>("action");
    QTest::addColumn<Shown>("shown");

    // What the web API, the game controller or a hotkey asks of the control layer.
    QTest::newRow("lock") << HubAction([](CameraHub* h) { h->settingsModel()->setPanTiltLock(true); })
                          << Shown {{"panTiltLock", "1"}, {"panSpeed", "7"}, {"tiltSpeed", "7"}};
    // Pan and tilt combos count from 1 while the model counts from 0: tilt index 11 shows as 12,
    // and the lock carries pan along to 12.
    QTest::newRow("locked tilt moves pan") << HubAction([](CameraHub* h) {
        h->settingsModel()->setPanTiltLock(true);
        h->settingsModel()->setTiltSpeedIndex(11);
    }) << Shown {{"panSpeed", "12"}, {"tiltSpeed", "12"}};
    // The zoom and focus combos start at 0, so index and text are equal here. Pan is listed to
    // show that it keeps its 5.
    QTest::newRow("zoom and focus speeds") << HubAction([](CameraHub* h) {
        h->settingsModel()->setZoomSpeedIndex(1);
        h->settingsModel()->setFocusSpeedIndex(7);
    }) << Shown {{"zoomSpeed", "1"}, {"focusSpeed", "7"}, {"panSpeed", "5"}};
    // One call moves three combos at once: mode, shutter and iris.
    QTest::newRow("scene") << HubAction([](CameraHub* h) { h->settingsModel()->applyScene(1, 6, 5); })
                           << Shown {{"aeModeSelect", "Manual"}, {"shutterCombo", "1/250"}, {"irisCombo", "F5.6"}};
    QTest::newRow("brightness mode") << HubAction([](CameraHub* h) {
        h->settingsModel()->setAeMode(4);
        h->settingsModel()->setBrightness(9);
    }) << Shown {{"aeModeSelect", "Brightness"}, {"brightCombo", "9"}};
    QTest::newRow("white balance") << HubAction([](CameraHub* h) { h->settingsModel()->setWbMode(2); })
                                   << Shown {{"wbCombo", "Outdoor"}};
    // Contrast is set directly, but luminance is stepped: three steps up make one slider position,
    // hence 1 and not 3. Hue is not touched and stays 0.
    QTest::newRow("levels") << HubAction([](CameraHub* h) {
        h->settingsModel()->setContrast(9);
        for (int i = 0; i < 3; ++i)
            h->settingsModel()->stepLuminance(true);
    }) << Shown {{"luminanceSlider", "1"}, {"contrastSlider", "9"}, {"hueSlider", "0"}};
    QTest::newRow("focus lock") << HubAction([](CameraHub* h) { h->settingsModel()->setFocusLock(true); })
                                << Shown {{"lockFocus", "1"}, {"autoFocus", "0"}};
}

void TstPanes::panesShowWhatTheControlLayerDecides()
{
    QFETCH(HubAction, action);
    QFETCH(Shown, shown);

    // The panes exist before the action runs, so they have to follow a change and not merely read
    // the right value when built. The host is local and takes the panes with it before cleanup()
    // drops the hub.
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(new PtzPane(hub.get()));
    layout->addWidget(new SpeedPane(hub.get()));
    layout->addWidget(new ExposurePane(hub.get()));
    layout->addWidget(new ImagePane(hub.get()));
    action(hub.get());
    // The name is put on both sides so that a failed comparison tells which control differs.
    for (const auto& [name, value] : shown)
        QCOMPARE(name + '=' + shownValue(&host, name), name + '=' + value);
}

void TstPanes::twoSpeedPanesOnOneHubStayInStep()
{
    // The panes hold no speeds of their own: what the operator does in one shows in the other.
    SpeedPane first(hub.get());
    SpeedPane second(hub.get());
    auto* lock = first.findChild<QCheckBox*>("panTiltLock");
    // Still unlocked, so pan may use its full range: index 23 shows as 24.
    first.findChild<QComboBox*>("panSpeed")->setCurrentIndex(23);
    QCOMPARE(second.findChild<QComboBox*>("panSpeed")->currentText(), QStringLiteral("24"));
    QTest::mouseClick(lock, Qt::LeftButton);
    QVERIFY(second.findChild<QCheckBox*>("panTiltLock")->isChecked());
    // Index 21 stands for speed 22. With the lock on, both combos fall back to 20 in both panes,
    // including the one that was just edited.
    second.findChild<QComboBox*>("panSpeed")->setCurrentIndex(21);
    // Locked, 22 is more than tilt can do.
    for (SpeedPane* pane : {&first, &second}) {
        QCOMPARE(pane->findChild<QComboBox*>("panSpeed")->currentText(), QStringLiteral("20"));
        QCOMPARE(pane->findChild<QComboBox*>("tiltSpeed")->currentText(), QStringLiteral("20"));
    }
    // The model keeps the index, one less than the text: 20 is stored as 19.
    QCOMPARE(hub->settingsModel()->speeds().pan, 19);
    // The preset speed is the pane's own until applied.
    first.findChild<QComboBox*>("presetSpeed")->setCurrentIndex(5);
    QCOMPARE(second.findChild<QComboBox*>("presetSpeed")->currentText(), QStringLiteral("1"));
}

void TstPanes::imagePaneStepsOnlyItsOwnSliders()
{
    ImagePane pane(hub.get());
    // A default QSlider runs from 0 to 99, so this one could move if the pane stepped it.
    QSlider foreign;
    auto* hue = pane.findChild<QSlider*>("hueSlider");
    // A slider that is not the pane's neither moves anything nor counts as a trigger.
    for (int i = 0; i < 4; ++i)
        pane.stepSlider(&foreign, true);
    QCOMPARE(foreign.value(), 0);
    // Three steps in a row move a slider by one. Had the four foreign steps been counted as 3 + 1,
    // the second step here would already complete a group and hue would be 1 too early.
    pane.stepSlider(hue, true);
    pane.stepSlider(hue, true);
    QCOMPARE(hue->value(), 0);
    pane.stepSlider(hue, true);
    QCOMPARE(hue->value(), 1);
    // The step must also arrive in the model, and in hue alone.
    QCOMPARE(hub->settingsModel()->exposure().hue, 1);
    QCOMPARE(hub->settingsModel()->exposure().luminance, 0);
}

void TstPanes::autoFocusHotkeyActsLikeTheBox()
{
    PtzPane pane(hub.get());
    auto* box = pane.findChild<QCheckBox*>("autoFocus");
    // Box and model have to change together on each call: the first call turns auto focus on, the
    // second turns it off again.
    pane.clickAutoFocus();
    QVERIFY(box->isChecked());
    QVERIFY(hub->settingsModel()->isAutoFocus());
    pane.clickAutoFocus();
    QVERIFY(!box->isChecked());
    QVERIFY(!hub->settingsModel()->isAutoFocus());
}

void TstPanes::controlsFollowWhatTheCameraLearns()
{
    // An ONVIF camera knows what it offers only once its link is up; the controls follow without a reselection.
    RecordingCamera camera(QStringLiteral("127.0.0.21"), QStringLiteral("Learner"), ONVIF_CAMERA);
    // Starts with an empty capability set, so the controls checked first must all be disabled.
    camera.caps = CameraCapabilities();
    CameraRoster::connectToHub({&camera}, hub.get());
    hub->setCameras({&camera});
    hub->selectCamera(1);
    QWidget host;
    auto* layout = new QVBoxLayout(&host);
    layout->addWidget(new PtzPane(hub.get()));
    layout->addWidget(new ExposurePane(hub.get()));
    // Looks the widget up on each call, so the same names can be asked before and after learn().
    const auto enabled = [&host](const char* name) { return host.findChild<QWidget*>(name)->isEnabled(); };
    QVERIFY(!enabled("MoveTop") && !enabled("focusIn") && !enabled("ZoomIn") && !enabled("aeModeSelect"));
    using K = CameraCommand::Kind;
    CameraCapabilities learned;
    // Focus and exposure are left out on purpose: their controls must stay disabled while the
    // others come alive.
    learned.add({K::PanTilt, K::Zoom, K::Home});
    camera.learn(learned);
    QVERIFY(enabled("MoveTop") && enabled("ZoomIn") && enabled("MoveHome"));
    QVERIFY(!enabled("focusIn") && !enabled("aeModeSelect"));
    // The camera lives on this stack frame but the hub lasts until cleanup(), so the hub has to
    // let go of it first.
    hub->setCameras({});
}

void TstPanes::selectionFromElsewhereMarksItsButton()
{
    CameraSelectPane pane(hub.get());
    // The game controller picks camera 3.
    hub->selectCamera(3);
    // The style sheet is where the selection shows: one background for the chosen button, another
    // for the idle ones.
    QVERIFY(pane.button(3)->styleSheet().contains("#4f4f4f"));
    const QString idle = pane.button(1)->styleSheet();
    QVERIFY(idle.contains("background : #666666"));
    // A click asks the pane's owner for the camera, which selects it.
    QSignalSpy clicked(&pane, &CameraSelectPane::cameraClicked);
    connect(&pane, &CameraSelectPane::cameraClicked, hub.get(), &CameraHub::selectCamera);
    QTest::mouseClick(pane.button(6), Qt::LeftButton);
    QCOMPARE(clicked.size(), 1);
    QCOMPARE(clicked.first().first().toInt(), 6);
    QVERIFY(pane.button(6)->styleSheet().contains("#4f4f4f"));
    // Button 3 is in the list too: its mark must go when 6 is selected.
    for (int n : {1, 2, 3, 4, 5, 7, 8})
        QCOMPARE(pane.button(n)->styleSheet(), idle);
}

void TstPanes::windowPutsTheFocusBoxesBesideThePresetModes()
{
    WindowFixture fixture;
    MainWindow* win = fixture.window();
    // Positions are mapped to the window because the widgets may have different parents. Centres
    // are compared, since widgets of one row can differ in height.
    auto centreY = [win](const char* name) {
        QWidget* w = win->findChild<QWidget*>(QString::fromLatin1(name));
        return w->mapTo(win, w->rect().center()).y();
    };
    auto left = [win](const char* name) {
        QWidget* w = win->findChild<QWidget*>(QString::fromLatin1(name));
        return w->mapTo(win, QPoint(0, 0)).x();
    };
    // One row: Set, Recall, then at its right end Lock Focus and Auto Focus; the preset buttons below.
    QCOMPARE(centreY("lockFocus"), centreY("presetMode"));
    QCOMPARE(centreY("autoFocus"), centreY("recallMode"));
    QVERIFY(left("lockFocus") > left("recallMode"));
    QVERIFY(left("autoFocus") > left("lockFocus"));
    QVERIFY(centreY("mem1") > centreY("presetMode"));
    QVERIFY(centreY("presetMode") > centreY("ZoomIn"));
    // The row ends where the preset grid ends.
    QWidget* autoFocus = win->findChild<QWidget*>("autoFocus");
    QWidget* mem3 = win->findChild<QWidget*>("mem3");
    // The point at x = width is the right edge, so equal values mean that both widgets end in the
    // same column.
    QCOMPARE(autoFocus->mapTo(win, QPoint(autoFocus->width(), 0)).x(), mem3->mapTo(win, QPoint(mem3->width(), 0)).x());
}

void TstPanes::compactViewHidesTheAdvancedPanes()
{
    WindowFixture fixture;
    MainWindow* win = fixture.window();
    // isVisibleTo() takes hidden parents into account but does not need the window itself to be on
    // screen.
    auto visible
        = [win](const char* name) { return win->findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(win); };
    const char* const compact[] = {"connectCam1", "MoveHome", "lockFocus", "mem9", "storeExposure"};
    const char* const advanced[] = {"panSpeed", "syncOffBtn", "aeModeSelect", "hueSlider", "wbCombo", "imgMirrorBtn"};
    // No view has been chosen yet, so this also checks that the window starts out compact.
    for (const char* name : compact)
        QVERIFY2(visible(name), name);
    for (const char* name : advanced)
        QVERIFY2(!visible(name), name);
    win->showAdvancedView();
    for (const char* name : advanced)
        QVERIFY2(visible(name), name);
    // The way back must hide the advanced panes again without taking the focus boxes along.
    win->showCompactView();
    QVERIFY(visible("lockFocus"));
    QVERIFY(!visible("panSpeed"));
}

// Written out instead of QTEST_MAIN so that TestEnvironment is set up before the QApplication and
// outlives it.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstPanes tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_panes.moc"
