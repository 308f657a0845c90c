/*
 * Drives a real MainWindow through Qt Test and compares its widgets, menus, styles, view changes
 * and control coupling with expected values. Around each test row init supplies a window from a
 * WindowFixture and cleanup decides whether that window lives on, so a row starts from a known
 * form. The tests reach widgets by object name, set them or trigger actions, and read the result
 * back from the widgets, which makes object names part of what is tested. The table slots hold the
 * expected values, and the slot of the same name checks one row at a time. Rows that change the
 * form rely on getting a new window, while read-only rows share one to avoid rebuilding it.
 */
#include "base/appsettings.h"
#include "camera/camerafactory.h"
#include "camera/cameralistjson.h"
#include "camera/camerawrapper.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "tests/support/testenvironment.h"
#include "tests/ui/messageboxcloser.h"
#include "tests/ui/windowfixture.h"
#include "ui/aboutus.h"
#include "ui/darkstyle.h"
#include "ui/mainwindow.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStatusBar>
#include <QtTest>

#include <memory>

// The window without a connected camera: the form, the menus, the views and what the controls do
// to each other when nothing can be sent.
class TstMainWindowForm : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test treats init and cleanup as special slots and runs them around each data row, not
    // just once per function. A table with four rows therefore passes through init four times.
    void init();
    void cleanup();
    // Qt Test runs a slot ending in _data first to fill the table, then calls the slot with the
    // same base name once per row. The two names must stay in step, or the table is not used.
    void widgetsCarryTheirNamesTextsAndFocus_data();
    void widgetsCarryTheirNamesTextsAndFocus();
    void pictureButtonsShowOneThirdOfTheirSprite_data();
    void pictureButtonsShowOneThirdOfTheirSprite();
    void windowStyleAndTitle();
    void menusHoldTheirActions();
    void startsCompactWithNothingToSend();
    void combosListTheirTables();
    void statusBarLabelsInOrder();
    void viewsRefitAndIgnoreRepeats();
    void statusBarFollowsItsAction();
    void lockCouplingWithoutCamera_data();
    void lockCouplingWithoutCamera();
    void scenesSetTheCombosWithoutCamera_data();
    void scenesSetTheCombosWithoutCamera();
    void aeModeSetsTheRows_data();
    void aeModeSetsTheRows();
    void joystickSliderTriggersActEveryThird();
    void cameraButtonsShowTenCharacters();
    void panTiltLimitWithoutCameraSaysSo();
    void joystickSwitchIgnoresOtherNumbers();
    void windowRemembersItsViewStatusBarAndPreview();
    void aboutBoxShowsTheVersion();

private:
    // Searches the whole child tree for a name and a matching type and gives null when either
    // differs. The tests mostly use the result directly, so renaming a widget or changing its
    // class means updating the names here too.
    template<typename T> T* find(const char* name) const { return win->findChild<T*>(QString::fromLatin1(name)); }

    // Owns the window and the hub, roster and settings the tests ask it for. It can outlive a
    // single row, so init must check whether it still holds one.
    std::unique_ptr<WindowFixture> fixture;
    // The test function the current fixture was built for, which lets init tell another row of the
    // same table from the start of a new test.
    QByteArray fixtureFunction;
    // Borrowed from the fixture and valid only while the fixture exists; the two are set and
    // cleared together.
    MainWindow* win = nullptr;
};

namespace {

// Tables that only read the form: their rows share the one fresh window of their function.
bool readsOnly(const char* function)
{
    // A function may be listed here only if its rows leave the window untouched. If one row
    // clicked or set something, the next row would start from the changed form and its result
    // would depend on the row order.
    return qstrcmp(function, "widgetsCarryTheirNamesTextsAndFocus") == 0
        || qstrcmp(function, "pictureButtonsShowOneThirdOfTheirSprite") == 0;
}

} // namespace

// Reuses the window when the same function is still running and cleanup kept it, and builds a new
// one otherwise. Other functions always arrive with an empty fixture on their second row, because
// cleanup has dropped it.
void TstMainWindowForm::init()
{
    const QByteArray function = QTest::currentTestFunction();
    // Both conditions matter: a fixture kept by one read-only table is still set when the next
    // test starts, and only the differing function name forces the replacement.
    if (fixture && fixtureFunction == function)
        return;
    // The new fixture is constructed before the assignment destroys a kept one, so two can exist
    // for a moment when one test follows a read-only table.
    fixture = std::make_unique<WindowFixture>();
    fixtureFunction = function;
    win = fixture->window();
    // Tests that look at visibility of inner widgets depend on this, since a child of a hidden
    // window is never visible.
    QVERIFY(win->isVisible());
}

void TstMainWindowForm::cleanup()
{
    // A failed row gives up the shared window even in a read-only table, so the following row is
    // judged on a new one and not on whatever state the failure left.
    if (readsOnly(QTest::currentTestFunction()) && !QTest::currentTestFailed())
        return;
    // Cleared before the fixture goes, so the pointer never refers to a destroyed window.
    win = nullptr;
    fixture.reset();
    fixtureFunction.clear();
}

// The row tag is the object name of the widget, so the table needs no name column and a failing
// row is reported under the widget it concerns.
void TstMainWindowForm::widgetsCarryTheirNamesTextsAndFocus_data()
{
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("text"); // text, or title of a group box
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<bool>("noFocus");

    // The defaults fit a widget without tooltip that may take focus. Leaving noFocus false is not
    // neutral for buttons, combos and sliders: the test then demands that they do accept focus.
    auto row = [](const char* name, const char* cls, const char* text, const char* tip = "", bool noFocus = false) {
        QTest::newRow(name) << cls << text << tip << noFocus;
    };
    row("leftPanel", "QWidget", "");
    row("rightPanel", "QWidget", "");
    row("logoImg", "QLabel", "");
    row("tvBtn", "QPushButton", "", "Preview Window");
    row("groupBox", "QGroupBox", "SELECT CAMERA");
    row("label_5", "QLabel", "Use Settings menu to configure");
    // QString::arg replaces every %1, so for i = 3 the tooltip becomes "Camera 3 'Camera3': Not
    // configured" and the text "Camera3". These rows bypass the helper because their strings are
    // built at run time.
    for (int i = 1; i <= 8; ++i) {
        const QByteArray name = "connectCam" + QByteArray::number(i);
        const QByteArray text = "Camera" + QByteArray::number(i);
        // The tooltip is the button's status light in words.
        QTest::newRow(name.constData()) << "QPushButton" << QString::fromLatin1(text)
                                        << QStringLiteral("Camera %1 'Camera%1': Not configured").arg(i) << true;
    }
    row("groupBox_2", "QGroupBox", "CONTROL");
    row("angleUpLeft", "QPushButton", "", "Move Up Left", true);
    row("MoveLeft", "QPushButton", "", "Move Left", true);
    row("angleDownLeft", "QPushButton", "", "Move Down Left", true);
    row("MoveTop", "QPushButton", "", "Move Up", true);
    row("MoveHome", "QPushButton", "", "Move Home", true);
    row("MoveBottom", "QPushButton", "", "Move Down", true);
    row("angleUpRight", "QPushButton", "", "Move Up Right", true);
    row("MoveRight", "QPushButton", "", "Move Right", true);
    row("angleDownRight", "QPushButton", "", "Move Down Right", true);
    row("ZoomIn", "QPushButton", "", "Zoom In", true);
    row("ZoomOut", "QPushButton", "", "Zoom Out", true);
    row("focusIn", "QPushButton", "", "Focus In", true);
    row("focusOut", "QPushButton", "", "Focus Out", true);
    row("presetMode", "QRadioButton", "Set", "", true);
    row("recallMode", "QRadioButton", "Recall", "", true);
    row("lockFocus", "QCheckBox", "Lock Focus");
    row("autoFocus", "QCheckBox", "Auto Focus", "", true);
    // Only mem1 to mem3 must refuse focus; for i = 4 the comparison turns false and the button
    // must be focusable.
    for (int i = 1; i <= 9; ++i) {
        const QByteArray name = "mem" + QByteArray::number(i);
        QTest::newRow(name.constData()) << "QPushButton" << QString::number(i) << "" << (i <= 3);
    }
    row("storeExposure", "QCheckBox", "Store exposure settings with each PTZ preset");
    row("optionsGroup", "QGroupBox", "CONTROL/SPEED OPTIONS");
    row("label", "QLabel", "Pan");
    row("panSpeed", "QComboBox", "", "", true);
    row("label_3", "QLabel", "Tilt");
    row("tiltSpeed", "QComboBox", "", "", true);
    row("panTiltLock", "QCheckBox", "Pan/Tilt Speed Lock");
    row("label_4", "QLabel", "Focus");
    row("focusSpeed", "QComboBox", "", "", true);
    row("label_2", "QLabel", "Zoom");
    row("zoomSpeed", "QComboBox", "", "", true);
    row("label_13", "QLabel", "Preset");
    row("presetSpeed", "QComboBox", "");
    row("applyPresetSpeedBtn", "QPushButton", "Apply");
    row("syncOnBtn", "QPushButton", "Motion Sync On");
    row("syncOffBtn", "QPushButton", "Motion Sync Off");
    row("exposureGroup", "QGroupBox", "EXPOSURE");
    row("label_9", "QLabel", "Modes");
    row("aeModeSelect", "QComboBox", "");
    row("label_11", "QLabel", "Shutter Speed:");
    row("shutterUp", "QPushButton", "Up");
    row("shutterDown", "QPushButton", "Down");
    row("shutterCombo", "QComboBox", "");
    row("label_10", "QLabel", "Iris:");
    row("irisUp", "QPushButton", "Brighter", "", true);
    row("irisDown", "QPushButton", "Darker", "", true);
    row("irisCombo", "QComboBox", "");
    row("label_12", "QLabel", "Brightness:");
    row("brightUp", "QPushButton", "Up");
    row("brightDown", "QPushButton", "Down");
    row("brightCombo", "QComboBox", "");
    row("lowLightBtn", "QPushButton", "", "Low Light");
    row("label_6", "QLabel", "Low Light");
    row("sportsDayBtn", "QPushButton", "", "Sports Day");
    row("label_7", "QLabel", "Sports Day");
    row("sportsNightBtn", "QPushButton", "", "Sports Night");
    row("label_8", "QLabel", "Sports Night");
    row("imageGroup", "QGroupBox", "IMAGE/COLOR");
    row("label_14", "QLabel", "Luminance:");
    row("luminanceSlider", "QSlider", "");
    row("label_15", "QLabel", "Contrast:");
    row("contrastSlider", "QSlider", "");
    row("label_16", "QLabel", "Hue:");
    row("hueSlider", "QSlider", "");
    row("colorGroup", "QGroupBox", "WHITE BALANCE");
    row("wbCombo", "QComboBox", "");
    row("onePushTriggerBtn", "QPushButton", "OnePushTrigger");
    row("osdGroup", "QGroupBox", "OSD MENU CONTROL");
    row("osdMenuBtn", "QPushButton", "OSD/PTZ Menu");
    row("osdEnterBtn", "QPushButton", "Enter");
    row("osdBackBtn", "QPushButton", "Back");
    row("imgFlipBtn", "QCheckBox", "Image Flip");
    row("imgMirrorBtn", "QCheckBox", "Image Mirror");
}

// Checks class, text, tooltip and focus policy of one widget. The text column counts only for
// buttons, labels and group boxes; for combos, sliders and plain widgets it is left empty and not
// compared.
void TstMainWindowForm::widgetsCarryTheirNamesTextsAndFocus()
{
    QFETCH(QString, className);
    QFETCH(QString, text);
    QFETCH(QString, toolTip);
    QFETCH(bool, noFocus);

    const QString name = QString::fromLatin1(QTest::currentDataTag());
    // Looked up as a plain QWidget, so a widget of the wrong class is still found and fails on the
    // class comparison with both class names shown, not as a missing widget.
    auto* widget = win->findChild<QWidget*>(name);
    QVERIFY2(widget, qPrintable(name));
    // The exact class name is compared, so a widget promoted to a subclass with its own
    // meta-object would fail even though it behaves as the base class.
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), className);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        QCOMPARE(button->text(), text);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        QCOMPARE(label->text(), text);
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        QCOMPARE(group->title(), text);
    QCOMPARE(widget->toolTip(), toolTip);
    // Labels, group boxes and bare panels are left out here: for them a false noFocus makes no
    // demand.
    const bool takesFocus
        = qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) || qobject_cast<QSlider*>(widget);
    if (noFocus)
        QCOMPARE(widget->focusPolicy(), Qt::NoFocus);
    else if (takesFocus)
        QVERIFY(widget->focusPolicy() != Qt::NoFocus);
}

// Each row gives the sprite, the size of the visible face and which third of the picture stands
// for the normal, hovered and pressed state. The three positions differ within a row, and the
// check in the test relies on that.
void TstMainWindowForm::pictureButtonsShowOneThirdOfTheirSprite_data()
{
    QTest::addColumn<QString>("image");
    QTest::addColumn<QSize>("face");
    QTest::addColumn<QString>("normal");
    QTest::addColumn<QString>("hover");
    QTest::addColumn<QString>("pressed");

    // Pairs of button name and picture file. All of these share one face size and one order of
    // positions, which the loop below adds.
    const char* const pad[][2] = {
        {"angleUpLeft", "upleft.png"},   {"MoveLeft", "leftarrow.png"},   {"angleDownLeft", "downleftarrow.png"},
        {"MoveTop", "uparrow.png"},      {"MoveHome", "home.png"},        {"MoveBottom", "downarrow.png"},
        {"angleUpRight", "upright.png"}, {"MoveRight", "rightarrow.png"}, {"angleDownRight", "downright.png"},
        {"ZoomIn", "plus.png"},          {"ZoomOut", "minus.png"},        {"focusIn", "focusin.png"},
        {"focusOut", "focusout.png"},
    };
    for (const auto& p : pad)
        QTest::newRow(p[0]) << p[1] << QSize(44, 44) << "top"
                            << "center"
                            << "bottom";
    // The scene buttons use their sprites the other way round from the movement pad: normal is the
    // bottom third and pressed the top one.
    QTest::newRow("lowLightBtn") << "lowlight.png" << QSize(60, 30) << "bottom"
                                 << "center"
                                 << "top";
    QTest::newRow("sportsDayBtn") << "sports1.png" << QSize(60, 30) << "bottom"
                                  << "center"
                                  << "top";
    QTest::newRow("sportsNightBtn") << "sports2.png" << QSize(60, 30) << "bottom"
                                    << "center"
                                    << "top";
    // The preview button has an order of its own, starting from the center, so it cannot share the
    // values of the pad or of the scenes.
    QTest::newRow("tvBtn") << "tv.png" << QSize(30, 30) << "center"
                           << "bottom"
                           << "top";
}

void TstMainWindowForm::pictureButtonsShowOneThirdOfTheirSprite()
{
    QFETCH(QString, image);
    QFETCH(QSize, face);
    QFETCH(QString, normal);
    QFETCH(QString, hover);
    QFETCH(QString, pressed);

    auto* button = win->findChild<QPushButton*>(QString::fromLatin1(QTest::currentDataTag()));
    QVERIFY(button);
    // Equal minimum and maximum fix the button at the face size. If a layout could stretch it,
    // more than one third of the sprite would show.
    QCOMPARE(button->minimumSize(), face);
    QCOMPARE(button->maximumSize(), face);
    QVERIFY(button->text().isEmpty());
    // Compare the rules without layout whitespace.
    QString style = button->styleSheet();
    // The expected strings below are therefore written without any blanks or line breaks; a space
    // added to one of them would never match.
    style.remove(QRegularExpression(QStringLiteral("\\s")));
    QVERIFY2(style.contains("background-image:url(:/camvela-assets/img/" + image + ");"), qPrintable(style));
    QVERIFY(style.contains("background-repeat:no-repeat;"));
    // The plain rule has to open the sheet, ahead of the hover and pressed rules that override its
    // position.
    QVERIFY(style.startsWith("QPushButton{"));
    // This search covers the whole sheet, but the normal value differs from the hover and pressed
    // values of the row. For MoveLeft "top" cannot be found in the hover rule with "center" or in
    // the pressed rule with "bottom", so it must stand in another rule.
    QVERIFY2(style.contains("background-position:" + normal + ";"), qPrintable(style));
    QVERIFY2(style.contains("QPushButton:hover{background-position:" + hover + ";}"), qPrintable(style));
    QVERIFY2(style.contains("QPushButton:pressed{background-position:" + pressed + ";}"), qPrintable(style));
}

// Pins the title, a few fixed sizes and style strings, selected rules of the dark style and the
// initial choice of radio buttons.
void TstMainWindowForm::windowStyleAndTitle()
{
    QCOMPARE(win->windowTitle(), QStringLiteral("Camvela App - v1.4"));
    // Compared character by character, including the tab and line breaks, so even reformatting
    // this style in the form fails here.
    QCOMPARE(find<QLabel>("logoImg")->styleSheet(),
             QStringLiteral("QLabel{\n\timage : url(:/camvela-assets/img/camvela1.png);\n}"));
    QVERIFY(find<QLabel>("logoImg")->minimumWidth() >= 205);
    QCOMPARE(find<QGroupBox>("groupBox")->minimumWidth(), 380);
    QCOMPARE(find<QGroupBox>("optionsGroup")->minimumWidth(), 380);
    // The first six preset buttons carry their own height rule and the last three have no sheet of
    // their own; both halves are checked so that a change to one group is noticed.
    for (const char* name : {"mem1", "mem2", "mem3", "mem4", "mem5", "mem6"})
        QCOMPARE(find<QPushButton>(name)->styleSheet(), QStringLiteral("QPushButton{\n\theight : 40px;\n}"));
    for (const char* name : {"mem7", "mem8", "mem9"})
        QVERIFY(find<QPushButton>(name)->styleSheet().isEmpty());
    QCOMPARE(find<QLabel>("label_5")->font().pointSize(), 7);

    // The window takes the application's one dark style (how it reads is tst_legibility's).
    QString style = DarkStyle::styleSheet();
    style.remove(QRegularExpression(QStringLiteral("\\s")));
    // Each rule must occur as one unbroken piece after the blanks are removed. Adding a property
    // inside one of these blocks breaks the match, while adding further rules elsewhere does not.
    for (const char* rule :
         {"QWidget#centralWidget{background:#333333;}", "QPushButton:hover{color:#111111;background:#c9c9c9;}",
          "QPushButton:pressed{color:white;background:#474747;}",
          "QMenu::item:selected{background:#c9c9c9;color:#111111;}", "QRadioButton::indicator{border-radius:9px;}",
          "QSlider::handle:hover{background:#c9c9c9;}", "QLabel,QRadioButton,QCheckBox,QGroupBox{color:white;}"})
        QVERIFY2(style.contains(QLatin1String(rule)), rule);
    QVERIFY(win->centralWidget());
    QCOMPARE(win->centralWidget()->objectName(), QStringLiteral("centralWidget"));
    QVERIFY(!find<QRadioButton>("presetMode")->isChecked());
    QVERIFY(find<QRadioButton>("recallMode")->isChecked());
    QVERIFY(!find<QCheckBox>("storeExposure")->isChecked());
}

// Compares whole lists, so order, object name, caption and number of entries are all fixed. A new
// menu entry has to be added at its exact place.
void TstMainWindowForm::menusHoldTheirActions()
{
    QMenuBar* bar = win->menuBar();
    QCOMPARE(bar->objectName(), QStringLiteral("menuBar"));
    QStringList titles;
    // Each entry of the bar must open a menu, because its menu pointer is used without a check.
    for (QAction* action : bar->actions())
        titles << action->menu()->objectName() + '=' + action->text();
    QCOMPARE(titles, QStringList({"menuMenu=Settings", "menuView=View", "menuWindow=Window", "menuHelp=Help"}));

    // Describes an action as name=text with a plus sign when it is checkable, as in
    // "actionStatusBar=Status Bar+". A separator is an action too and would appear as a lone "=",
    // so the lists also show that these menus have none.
    auto actionsOf = [this](const char* menu) {
        QStringList list;
        for (QAction* action : find<QMenu>(menu)->actions())
            list << action->objectName() + '=' + action->text() + (action->isCheckable() ? "+" : "");
        return list;
    };
    QCOMPARE(
        actionsOf("menuMenu"),
        QStringList({"actionMultiCameras=Multi Cameras Setting", "actionJoyStick=Additional Input Setting",
                     "actionBoundingBoxSetting=Image Preview Map", "actionPanTiltLimitSetting=Pan/Tilt Limit Setting",
                     "actionSnapshotPath=Snapshot Path", "actionWebServerSetting=Web Server Setting",
                     "actionOscControl=OSC Control", "actionPresetSetting=Preset Setting", "actionExit=Exit"}));
    QCOMPARE(actionsOf("menuView"),
             QStringList({"actionCompactMode=Compact View", "actionAdvancedMode=Advanced View",
                          "actionStatusBar=Status Bar+"}));
    QCOMPARE(actionsOf("menuWindow"), QStringList({"actionPreviewWindow=Preview Window+"}));
    QCOMPARE(
        actionsOf("menuHelp"),
        QStringList({"actionAboutUs=About Us", "actionXboxHelp=XBox", "actionHotKeyHelp=HotKey", "actionHelp=Help"}));
    QVERIFY(!find<QAction>("actionStatusBar")->isChecked());
    QVERIFY(!find<QAction>("actionPreviewWindow")->isChecked());
}

// Records the state of a first start: compact view, status bar hidden, no current camera, and
// controls at their initial values. Other tests build on it, for example by expecting the view
// number to be 0 before they switch.
void TstMainWindowForm::startsCompactWithNothingToSend()
{
    QCOMPARE(win->getWinStatus(), 0);
    QVERIFY(!find<QWidget>("rightPanel")->isVisible());
    QVERIFY(!win->statusBar()->isVisible());
    QVERIFY(!win->isCameraConnected());
    QVERIFY(!win->getCurrentCam());
    QCOMPARE(win->hub()->fillState(), CameraHub::FillState::Normal);

    // The exposure rows are disabled because the mode starts at Auto, the same result the Auto row
    // of the mode table expects. The one-push button is disabled as well, with white balance on
    // Auto.
    for (const char* name : {"shutterUp", "shutterDown", "shutterCombo", "irisUp", "irisDown", "irisCombo", "brightUp",
                             "brightDown", "brightCombo", "onePushTriggerBtn"})
        QVERIFY2(!find<QWidget>(name)->isEnabled(), name);
    QCOMPARE(find<QComboBox>("aeModeSelect")->currentText(), QStringLiteral("Auto"));
    QCOMPARE(find<QComboBox>("shutterCombo")->currentText(), QStringLiteral("1/30"));
    QCOMPARE(find<QComboBox>("irisCombo")->currentText(), QStringLiteral("Close"));
    QCOMPARE(find<QComboBox>("brightCombo")->currentText(), QStringLiteral("0"));
    QCOMPARE(find<QComboBox>("wbCombo")->currentText(), QStringLiteral("Auto"));
    // Fifteen positions from 0 to 14. The joystick test depends on both ends of this range.
    for (const char* name : {"luminanceSlider", "contrastSlider", "hueSlider"}) {
        auto* slider = find<QSlider>(name);
        QCOMPARE(slider->value(), 0);
        QCOMPARE(slider->minimum(), 0);
        QCOMPARE(slider->maximum(), 14);
        QCOMPARE(slider->pageStep(), 3);
        QCOMPARE(slider->orientation(), Qt::Horizontal);
    }
}

// Fixes the contents of the combos, which matters because other tests select by index. The lists
// start at different numbers: in the pan list index 4 shows "5", in the zoom list index 5 does.
void TstMainWindowForm::combosListTheirTables()
{
    auto items = [this](const char* name) {
        QStringList list;
        auto* combo = find<QComboBox>(name);
        for (int i = 0; i < combo->count(); ++i)
            list << combo->itemText(i);
        return list;
    };
    auto range = [](int first, int last) {
        QStringList list;
        for (int i = first; i <= last; ++i)
            list << QString::number(i);
        return list;
    };
    QCOMPARE(items("panSpeed"), range(1, 24));
    QCOMPARE(items("tiltSpeed"), range(1, 20));
    QCOMPARE(items("zoomSpeed"), range(0, 7));
    QCOMPARE(items("focusSpeed"), range(0, 7));
    QCOMPARE(items("presetSpeed"), range(1, 24));
    QCOMPARE(items("brightCombo"), range(0, 17));
    QCOMPARE(items("aeModeSelect"), QStringList({"Auto", "Manual", "SAE", "AAE", "Brightness"}));
    QCOMPARE(items("wbCombo"), QStringList({"Auto", "Indoor", "Outdoor", "OnePush", "Manual"}));
    // Only the number of entries is fixed for shutter and iris; the scene tests check some of
    // their values by text.
    QCOMPARE(items("shutterCombo").size(), 17);
    QCOMPARE(items("irisCombo").size(), 13);
    QCOMPARE(find<QComboBox>("panSpeed")->currentText(), QStringLiteral("5"));
    QCOMPARE(find<QComboBox>("tiltSpeed")->currentText(), QStringLiteral("5"));
    QCOMPARE(find<QComboBox>("zoomSpeed")->currentText(), QStringLiteral("5"));
    QCOMPARE(find<QComboBox>("focusSpeed")->currentText(), QStringLiteral("5"));
    QCOMPARE(find<QComboBox>("presetSpeed")->currentText(), QStringLiteral("1"));
}

// Checks the ten labels from left to right by their real positions, so the bar must be shown and
// laid out before any coordinate is read.
void TstMainWindowForm::statusBarLabelsInOrder()
{
    QStatusBar* bar = win->statusBar();
    QCOMPARE(bar->objectName(), QStringLiteral("statusBar"));
    const QStringList names = {"panStatus",  "tiltStatus",   "zoomStatus",   "focusStatus", "shutterStatus",
                               "irisStatus", "brightStatus", "devNameLabel", "serialNum",   "onlineStatus"};
    const QStringList texts
        = {"Pan", "Tilt", "Zoom", "Focus", "Shutter", "Iris", "Bright", "Device Name", "Serial Number", "Disconnected"};
    // Starts below zero so that a first label at x = 0 still counts as being to the right of it.
    int previousX = -1;
    // The compact view hides labels such as panStatus and brightStatus, and a hidden label gets no
    // place in the layout. The advanced view has to come first for the order to mean anything.
    win->showAdvancedView();
    win->findChild<QAction*>("actionStatusBar")->trigger();
    // Keeps the event loop running until the bar appears or the wait times out.
    QTRY_VERIFY(bar->isVisible());
    for (int i = 0; i < names.size(); ++i) {
        auto* label = bar->findChild<QLabel*>(names.at(i));
        QVERIFY2(label, qPrintable(names.at(i)));
        QCOMPARE(label->text(), texts.at(i));
        // Masks out the vertical part of the alignment, so only the right edge is demanded.
        QCOMPARE(label->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
        // Strictly greater, so two labels sharing a position fail as well as two in the wrong
        // order.
        QVERIFY2(label->x() > previousX, qPrintable(names.at(i)));
        previousX = label->x();
    }
    // The device name gets twice the room of its neighbours.
    QVERIFY(bar->findChild<QLabel*>("devNameLabel")->width() > bar->findChild<QLabel*>("serialNum")->width());
}

// Switching to another view refits the window, while choosing the current view again leaves even a
// size set by hand alone. View number 0 is compact and 1 is advanced.
void TstMainWindowForm::viewsRefitAndIgnoreRepeats()
{
    QCOMPARE(win->getWinStatus(), 0);
    QAction* compact = find<QAction>("actionCompactMode");
    QAction* advanced = find<QAction>("actionAdvancedMode");
    QWidget* right = find<QWidget>("rightPanel");

    // A size the compact view would not choose by itself, so that an unwanted refit would be
    // visible in the next comparison.
    win->resize(1200, 1000);
    compact->trigger(); // already compact: not even the size changes
    QCOMPARE(win->size(), QSize(1200, 1000));

    advanced->trigger();
    QCOMPARE(win->getWinStatus(), 1);
    QVERIFY(right->isVisible());
    const QSize advancedSize = win->size();
    QVERIFY(advancedSize.width() > right->width());
    // The same trick for the advanced view: 50 pixels more each way must survive the repeated
    // action.
    win->resize(advancedSize + QSize(50, 50));
    advanced->trigger();
    QCOMPARE(win->size(), advancedSize + QSize(50, 50));

    compact->trigger();
    QCOMPARE(win->getWinStatus(), 0);
    QVERIFY(!right->isVisible());
    QVERIFY(win->width() < advancedSize.width());
    // The status bar itself is hidden in this test, so isVisible would be false for every label.
    // isHidden reads the label's own flag and can still tell the hidden ones from onlineStatus.
    for (const char* name : {"panStatus", "brightStatus"})
        QVERIFY(find<QLabel>(name)->isHidden());
    QVERIFY(!find<QLabel>("onlineStatus")->isHidden());

    // A tiny and a huge request must end at the same size, which shows that in the compact view
    // neither argument decides the result.
    win->setWindowSize(10, 10);
    const QSize small = win->size();
    win->setWindowSize(5000, 5000);
    QCOMPARE(win->size(), small);
}

// Triggering a checkable action flips it, so two triggers go through shown and back to hidden,
// with the check mark following the bar.
void TstMainWindowForm::statusBarFollowsItsAction()
{
    QAction* action = find<QAction>("actionStatusBar");
    QVERIFY(win->statusBar()->isHidden());
    action->trigger();
    QVERIFY(action->isChecked());
    QVERIFY(!win->statusBar()->isHidden());
    action->trigger();
    QVERIFY(win->statusBar()->isHidden());
}

// The pan and tilt columns are combo indexes, while the shown columns are texts. Both speed lists
// begin at 1, so index 21 stands for speed 22. For a "pan" or "tilt" row only the column of that
// name is applied.
void TstMainWindowForm::lockCouplingWithoutCamera_data()
{
    QTest::addColumn<bool>("lockedBefore");
    QTest::addColumn<QString>("widget"); // what the operator changes: "lock", "pan" or "tilt"
    QTest::addColumn<int>("pan");
    QTest::addColumn<int>("tilt");
    QTest::addColumn<QString>("panShown");
    QTest::addColumn<QString>("tiltShown");

    // Unequal speeds, 24 for pan and 3 for tilt, are set before the click, so the common 7 comes
    // from the lock and not from either combo.
    QTest::newRow("checking the lock sets 7") << false << "lock" << 23 << 2 << "7"
                                              << "7";
    // The tilt list ends at 20 while pan goes to 24. A locked pan of 22 has no equal in the tilt
    // list, so both fall back to 20.
    QTest::newRow("locked pan 22 shows 20") << true << "pan" << 21 << 0 << "20"
                                            << "20";
    // Index 11 is speed 12, which both lists contain, so the pan combo takes it over unchanged.
    QTest::newRow("locked tilt 12 sets pan") << true << "tilt" << 0 << 11 << "12"
                                             << "12";
    // The tilt value of 7 is the starting value set by the test itself, index 6, and must stay.
    QTest::newRow("unlocked pan moves alone") << false << "pan" << 21 << 0 << "22"
                                              << "7";
}

void TstMainWindowForm::lockCouplingWithoutCamera()
{
    QFETCH(bool, lockedBefore);
    QFETCH(QString, widget);
    QFETCH(int, pan);
    QFETCH(int, tilt);
    QFETCH(QString, panShown);
    QFETCH(QString, tiltShown);

    auto* lock = find<QCheckBox>("panTiltLock");
    auto* panSpeed = find<QComboBox>("panSpeed");
    auto* tiltSpeed = find<QComboBox>("tiltSpeed");
    // The lock is released before the starting speeds are set, so each combo takes index 6
    // independently. Only then is the lock put in the state the row asks for, starting from 7 and
    // 7.
    lock->setChecked(false);
    panSpeed->setCurrentIndex(6);
    tiltSpeed->setCurrentIndex(6);
    lock->setChecked(lockedBefore);

    if (widget == "lock") {
        panSpeed->setCurrentIndex(pan);
        tiltSpeed->setCurrentIndex(tilt);
        // A real click emits clicked as well as toggled, as an operator's would; setChecked emits
        // only toggled.
        QTest::mouseClick(lock, Qt::LeftButton);
    } else if (widget == "pan") {
        panSpeed->setCurrentIndex(pan);
    } else {
        tiltSpeed->setCurrentIndex(tilt);
    }
    QCOMPARE(panSpeed->currentText(), panShown);
    QCOMPARE(tiltSpeed->currentText(), tiltShown);
    // Nothing is stored while no camera is connected.
    QVERIFY(!fixture->settings()->settings()->allKeys().join(' ').contains("speed"));
}

// Shutter and iris are given by their shown text, so the rows hold even if the position of an
// entry in its list changes.
void TstMainWindowForm::scenesSetTheCombosWithoutCamera_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("shutter");
    QTest::addColumn<QString>("iris");

    QTest::newRow("low light") << "lowLightBtn"
                               << "1/60"
                               << "F1.8";
    QTest::newRow("sports day") << "sportsDayBtn"
                                << "1/250"
                                << "F5.6";
    QTest::newRow("sports night") << "sportsNightBtn"
                                  << "1/125"
                                  << "F1.8";
}

void TstMainWindowForm::scenesSetTheCombosWithoutCamera()
{
    QFETCH(QString, button);
    QFETCH(QString, shutter);
    QFETCH(QString, iris);

    // Puts the mode on Auto first, so that finding Manual afterwards proves that the scene button
    // switched it.
    find<QComboBox>("aeModeSelect")->setCurrentIndex(0);
    QTest::mouseClick(win->findChild<QPushButton*>(button), Qt::LeftButton);
    QCOMPARE(find<QComboBox>("aeModeSelect")->currentText(), QStringLiteral("Manual"));
    QCOMPARE(find<QComboBox>("shutterCombo")->currentText(), shutter);
    QCOMPARE(find<QComboBox>("irisCombo")->currentText(), iris);
    // Manual enables shutter and iris, not brightness.
    QVERIFY(find<QWidget>("shutterCombo")->isEnabled());
    QVERIFY(find<QWidget>("irisUp")->isEnabled());
    QVERIFY(!find<QWidget>("brightUp")->isEnabled());
}

// One row per exposure mode, with the index in the mode combo and which of the three rows of
// controls it enables. Manual is the only mode with two rows enabled, and Auto has none.
void TstMainWindowForm::aeModeSetsTheRows_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("shutter");
    QTest::addColumn<bool>("iris");
    QTest::addColumn<bool>("bright");

    QTest::newRow("Manual") << 1 << true << true << false;
    QTest::newRow("SAE") << 2 << true << false << false;
    QTest::newRow("AAE") << 3 << false << true << false;
    QTest::newRow("Brightness") << 4 << false << false << true;
    QTest::newRow("Auto") << 0 << false << false << false;
}

void TstMainWindowForm::aeModeSetsTheRows()
{
    QFETCH(int, index);
    QFETCH(bool, shutter);
    QFETCH(bool, iris);
    QFETCH(bool, bright);

    auto* mode = find<QComboBox>("aeModeSelect");
    // A combo emits no change signal when it is given its current index. Visiting another entry
    // first makes the tested selection a real change: the Auto row goes 0, 1, 0, while the Manual
    // row goes by way of 0.
    mode->setCurrentIndex(index == 1 ? 0 : 1);
    mode->setCurrentIndex(index);
    for (const char* name : {"shutterUp", "shutterDown", "shutterCombo"})
        QCOMPARE(find<QWidget>(name)->isEnabled(), shutter);
    for (const char* name : {"irisUp", "irisDown", "irisCombo"})
        QCOMPARE(find<QWidget>(name)->isEnabled(), iris);
    for (const char* name : {"brightUp", "brightDown", "brightCombo"})
        QCOMPARE(find<QWidget>(name)->isEnabled(), bright);
    // No selection leaves the rows as they are.
    mode->setCurrentIndex(-1);
    // Clearing the selection gives index -1, which matches no mode, so the enabled state of the
    // tested row has to remain.
    QCOMPARE(find<QWidget>("shutterCombo")->isEnabled(), shutter);
    QCOMPARE(find<QWidget>("brightCombo")->isEnabled(), bright);
}

// Every third trigger moves a slider by one step, up for true and down for false. The triggers
// below come in complete groups of three, so each group starts from a count of zero; a single call
// added between them would shift all later results.
void TstMainWindowForm::joystickSliderTriggersActEveryThird()
{
    // A fresh window starts the shared count at zero.
    auto* luminance = find<QSlider>("luminanceSlider");
    auto* hue = find<QSlider>("hueSlider");
    // Triggers one and two are only counted; the third takes the slider from 0 to 1.
    win->onLuminanceChangeTriggered(true);
    win->onLuminanceChangeTriggered(true);
    QCOMPARE(luminance->value(), 0);
    win->onLuminanceChangeTriggered(true);
    QCOMPARE(luminance->value(), 1);

    // The count is shared: one luminance trigger and two hue triggers move the hue slider.
    win->onLuminanceChangeTriggered(true);
    // These are the second and third triggers of the group. The slider named by the third one
    // moves, so hue goes to 1 and luminance keeps its 1.
    win->onHueChangeTriggered(true);
    win->onHueChangeTriggered(true);
    QCOMPARE(luminance->value(), 1);
    QCOMPARE(hue->value(), 1);

    // Three downward triggers take hue from 1 to 0, and the next three must leave it at 0 because
    // the slider cannot go below its minimum.
    for (int i = 0; i < 3; ++i)
        win->onHueChangeTriggered(false);
    QCOMPARE(hue->value(), 0);
    for (int i = 0; i < 3; ++i)
        win->onHueChangeTriggered(false);
    QCOMPARE(hue->value(), 0);

    // The same at the upper end: from 14, three more upward triggers change nothing.
    luminance->setValue(14);
    for (int i = 0; i < 3; ++i)
        win->onLuminanceChangeTriggered(true);
    QCOMPARE(luminance->value(), 14);
}

// A button shows at most the first ten characters of a camera name: "Conference Room" becomes
// "Conference", while "Stage" fits as it is.
void TstMainWindowForm::cameraButtonsShowTenCharacters()
{
    QList<CameraEntry> entries;
    entries << CameraEntry {IP_CAMERA, "127.0.0.31", "Conference Room", "127.0.0.31"}
            << CameraEntry {IP_CAMERA, "127.0.0.32", "Stage", "127.0.0.32"};
    // Fills the remaining slots with placeholders, so the list has an entry for each slot and the
    // last button falls back to "Camera8".
    for (int i = 3; i <= CameraListJson::SlotCount; ++i)
        entries << AppSettings::placeholderEntry(i);
    // A new list under the running window, as after the cameras dialog; the window is told to reload.
    QList<CameraWrapper*> cameras;
    // The created cameras are kept as raw pointers and belong to this test, which has to delete
    // them itself.
    for (const CameraEntry& entry : entries)
        cameras << fixture->roster()->factory()->createCamera(entry);
    // Runs on every way out, including the early return of a failed comparison. The hub is emptied
    // first and the cameras are deleted after that, so the hub never holds pointers to deleted
    // objects. It also runs before cleanup destroys the hub it uses.
    auto release = qScopeGuard([this, &cameras] {
        win->hub()->setCameras({});
        qDeleteAll(cameras);
    });
    win->hub()->setCameras(cameras);
    win->loadMultiCameraNames();

    QCOMPARE(find<QPushButton>("connectCam1")->text(), QStringLiteral("Conference"));
    QCOMPARE(find<QPushButton>("connectCam2")->text(), QStringLiteral("Stage"));
    QCOMPARE(find<QPushButton>("connectCam8")->text(), QStringLiteral("Camera8"));
}

void TstMainWindowForm::panTiltLimitWithoutCameraSaysSo()
{
    // Created before the action is triggered, so it is already in place for whatever the action
    // puts on the screen.
    MessageBoxCloser closer;
    find<QAction>("actionPanTiltLimitSetting")->trigger();
    // The message must arrive exactly once and as a notice; the empty list of box texts below
    // shows that no message box was used for it.
    QCOMPARE(closer.notices(),
             QStringList({"No camera connected — choose a camera and wait for its light to turn green"}));
    QCOMPARE(closer.texts(), QStringList());
    // Guards against a settings dialog that was opened anyway and left waiting.
    QVERIFY(!QApplication::activeModalWidget());
}

void TstMainWindowForm::joystickSwitchIgnoresOtherNumbers()
{
    // Taken before any switching, as the look of a button without a connection. One button can
    // serve as the pattern for all eight because none has a camera.
    const QString idle = find<QPushButton>("connectCam5")->styleSheet();
    // Tries zero, a negative number, a middle one and the last slot. None may select a camera or,
    // as the loop after it checks, change the look of a button.
    for (int number : {0, 5, 8, -1}) {
        win->onSwitchCamera(number);
        QVERIFY(!win->getCurrentCam());
    }
    for (int i = 1; i <= 8; ++i)
        QCOMPARE(win->findChild<QPushButton*>(QStringLiteral("connectCam%1").arg(i))->styleSheet(), idle);
}

// Plays three runs in a row with separate windows on one hub. Both directions are tested, because
// a window that merely started with everything switched on would pass the first half.
void TstMainWindowForm::windowRemembersItsViewStatusBarAndPreview()
{
    // A first run starts compact, without status bar or preview.
    QCOMPARE(win->getWinStatus(), 0);
    QVERIFY(win->statusBar()->isHidden());
    QVERIFY(win->isPreviewClosed());
    find<QAction>("actionAdvancedMode")->trigger();
    find<QAction>("actionStatusBar")->trigger();
    find<QAction>("actionPreviewWindow")->trigger();

    // The next run: a new window on the same settings.
    auto again = std::make_unique<MainWindow>(fixture->hub());
    QCOMPARE(again->getWinStatus(), 1);
    QVERIFY(!again->statusBar()->isHidden());
    QVERIFY(again->findChild<QAction*>(QStringLiteral("actionStatusBar"))->isChecked());
    QVERIFY(!again->isPreviewClosed());
    QVERIFY(again->findChild<QAction*>(QStringLiteral("actionPreviewWindow"))->isChecked());

    // Back to compact, bar and preview off: the run after that starts so.
    again->findChild<QAction*>(QStringLiteral("actionCompactMode"))->trigger();
    // The action was restored as checked, so one trigger switches the bar off; the preview action
    // works the same way.
    again->findChild<QAction*>(QStringLiteral("actionStatusBar"))->trigger();
    again->findChild<QAction*>(QStringLiteral("actionPreviewWindow"))->trigger();
    // Destroys the second window before the third is built, so anything it does while closing is
    // already done.
    again.reset();
    // The first window still has its own preview action checked from the start of the test.
    // setChecked states the wanted result, where a trigger would flip whatever is there.
    win->findChild<QAction*>(QStringLiteral("actionPreviewWindow"))->setChecked(false);
    // A local object, so it is destroyed at the end of this function, before cleanup releases the
    // hub it was given.
    MainWindow third(fixture->hub());
    QCOMPARE(third.getWinStatus(), 0);
    QVERIFY(third.statusBar()->isHidden());
    QVERIFY(third.isPreviewClosed());
}

void TstMainWindowForm::aboutBoxShowsTheVersion()
{
    AboutUs about;
    const QString text = about.findChild<QLabel*>(QStringLiteral("aboutLbl"))->text();
    // The version macro is joined to its neighbours by the compiler, which works only if it
    // expands to a string literal. The paragraph tags are part of the match, so the version must
    // stand in a paragraph of its own.
    QVERIFY2(text.contains(QStringLiteral("<p>Version " CAMVELA_VERSION "</p>")), qPrintable(text));
    // Asks for at least one dot, so an empty version or a bare number such as "1" does not pass.
    QVERIFY(QStringLiteral(CAMVELA_VERSION).contains(QLatin1Char('.')));
}

// The order of the locals matters, since they are destroyed in reverse. If only a read-only table
// is run, the test object still holds its window at the end, and that window must be destroyed
// while the application exists. The result of qExec becomes the exit code, so a failed test makes
// the process fail.
int main(int argc, char** argv)
{
    TestEnvironment env;
    QApplication app(argc, argv);
    TstMainWindowForm tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_mainwindowform.moc"
