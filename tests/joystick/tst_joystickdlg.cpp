/*
 * Tests the input settings dialog against an AppSettings store and a QJoysticks device layer fed
 * by SDL virtual controllers. Before each test init() empties the store and builds a new device
 * layer. The tests then open JoyStickDlg on both, work its child widgets by object name, and read
 * the settings back after a click on OK or Cancel. One test swaps in an SDL layer that refuses to
 * start, to see what the dialog shows without controllers.
 */
#include "base/appsettings.h"
#include "joystick/joystickdlg.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "joystick/virtualjoystick.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/testenvironment.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// An SDL layer whose start always fails. Its lastError() text is what the status label must repeat
// after "Game controllers are unavailable: ".
class FailingSdl : public SdlSubsystems
{
public:
    bool init(quint32) override { return false; }
    void quit(quint32) override { }
    QString lastError() const override { return QStringLiteral("No joystick support here"); }
    QString devicePath(int) const override { return {}; }
};

// Finds a widget by type and object name at any depth below the dialog. A missing widget ends the
// whole run through qFatal, so callers use the result without a null check.
template<typename T> T* child(QWidget* dialog, const char* name)
{
    T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
    if (!widget)
        qFatal("no widget %s", name);
    return widget;
}

} // namespace

class TstJoyStickDlg : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void formIsAsDesigned();
    void emptyListStoresNoJoystick();
    void showsAndStoresTheSettings();
    void cancelLeavesEverything();
    void listsAttachedControllersWithoutTheKeyboard();
    void saysSoWhenControllersAreUnavailable();

private:
    // Declared before the other two members, so it is constructed first and destroyed last.
    TestEnvironment m_env;
    std::unique_ptr<AppSettings> m_settings;
    std::unique_ptr<QJoysticks> m_joysticks;
};

void TstJoyStickDlg::initTestCase()
{
    QVERIFY(m_env.isValid());
    // A QSettings built without explicit names takes its place of storage from these two, and
    // init() creates the first AppSettings only after they are set.
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_joystickdlg"));
}

void TstJoyStickDlg::init()
{
    m_settings = std::make_unique<AppSettings>();
    // Stored values outlive the AppSettings object, so the previous test's choices have to be
    // wiped. The checks that no joystick is selected and that the boxes start unchecked depend on
    // it.
    m_settings->settings()->clear();
    m_joysticks = std::make_unique<QJoysticks>();
    QVERIFY(m_joysticks->isAvailable());
    m_joysticks->sdlJoysticks()->poll();
    if (m_joysticks->count() != 0)
        QSKIP("A real controller is attached; these tests count devices");
}

void TstJoyStickDlg::cleanup()
{
    // Dialogs and virtual pads are locals of the tests and already gone here, so nothing is left
    // using the two objects.
    m_joysticks.reset();
    m_settings.reset();
}

void TstJoyStickDlg::formIsAsDesigned()
{
    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Additional Input Setting"));
    QCOMPARE(dialog.size(), QSize(250, 128));
    QCOMPARE(dialog.minimumWidth(), 250);
    // The mask leaves just these three hints, and comparing with empty flags fails if even one of
    // them is set.
    QCOMPARE(dialog.windowFlags()
                 & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowContextHelpButtonHint),
             Qt::WindowFlags());
    QVERIFY(dialog.windowFlags() & Qt::WindowCloseButtonHint);
    QCOMPARE(child<QLabel>(&dialog, "label")->text(), QStringLiteral("Select JoyStick:"));
    QCOMPARE(child<QCheckBox>(&dialog, "useJoyStickCheck")->text(), QStringLiteral("Use JoyStick"));
    QCOMPARE(child<QCheckBox>(&dialog, "useHotKeyCheck")->text(), QStringLiteral("Use HotKey"));
    QCOMPARE(child<QPushButton>(&dialog, "okBtn")->text(), QStringLiteral("OK"));
    QCOMPARE(child<QPushButton>(&dialog, "cancelBtn")->text(), QStringLiteral("Cancel"));
    // Everything off at first, proportional sticks included.
    QVERIFY(!child<QCheckBox>(&dialog, "useJoyStickCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "useHotKeyCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "proportionalStickCheck")->isChecked());
    // The dialog is never shown, so isVisible() would be false for the label in any case;
    // isHidden() tells whether the label itself was hidden.
    QVERIFY(child<QLabel>(&dialog, "controllerStatusLabel")->isHidden());
}

void TstJoyStickDlg::emptyListStoresNoJoystick()
{
    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    QCOMPARE(child<QComboBox>(&dialog, "joystickCombo")->count(), 0);
    QTest::mouseClick(child<QPushButton>(&dialog, "okBtn"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    // An empty combo box has current index -1, and OK stores that value. A stored -1 is thus
    // different from no stored choice at all.
    QVERIFY(m_settings->hasSelectedJoystickIndex());
    QCOMPARE(m_settings->getSelectedJoystickIndex(), -1);
}

void TstJoyStickDlg::showsAndStoresTheSettings()
{
    VirtualPad a("Pad A");
    VirtualPad b("Pad B");
    m_joysticks->sdlJoysticks()->poll();
    // Index 1, because a filled combo box may show 0 without having read the setting.
    m_settings->setSelectedJoystickIndex(1);
    m_settings->setJoystickEnabled(true);
    m_settings->setProportionalStickEnabled(true);

    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    auto* combo = child<QComboBox>(&dialog, "joystickCombo");
    QCOMPARE(combo->currentIndex(), 1);
    QVERIFY(child<QCheckBox>(&dialog, "useJoyStickCheck")->isChecked());
    QVERIFY(!child<QCheckBox>(&dialog, "useHotKeyCheck")->isChecked());
    QVERIFY(child<QCheckBox>(&dialog, "proportionalStickCheck")->isChecked());

    // Each of the four settings is turned to the opposite of what the dialog showed, so a value
    // that OK failed to write would stand out.
    combo->setCurrentIndex(0);
    child<QCheckBox>(&dialog, "useJoyStickCheck")->setChecked(false);
    child<QCheckBox>(&dialog, "useHotKeyCheck")->setChecked(true);
    child<QCheckBox>(&dialog, "proportionalStickCheck")->setChecked(false);
    QTest::mouseClick(child<QPushButton>(&dialog, "okBtn"), Qt::LeftButton);
    QCOMPARE(m_settings->getSelectedJoystickIndex(), 0);
    QVERIFY(!m_settings->getJoystickEnabled());
    QVERIFY(m_settings->getHotKeyEnabled());
    QVERIFY(!m_settings->getProportionalStickEnabled());
}

void TstJoyStickDlg::cancelLeavesEverything()
{
    VirtualPad a("Pad A");
    m_joysticks->sdlJoysticks()->poll();
    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    // The box shows the first pad although nothing is stored. Cancel must not turn that display
    // into a choice, which hasSelectedJoystickIndex() checks below.
    QCOMPARE(child<QComboBox>(&dialog, "joystickCombo")->currentIndex(), 0);
    child<QCheckBox>(&dialog, "useJoyStickCheck")->setChecked(true);
    child<QCheckBox>(&dialog, "useHotKeyCheck")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "cancelBtn"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!m_settings->hasSelectedJoystickIndex());
    QVERIFY(!m_settings->getJoystickEnabled());
    QVERIFY(!m_settings->getHotKeyEnabled());
}

void TstJoyStickDlg::listsAttachedControllersWithoutTheKeyboard()
{
    VirtualPad a("Pad A");
    m_joysticks->setVirtualJoystickEnabled(true);
    // No poll: opening the dialog rebuilds the list itself.
    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    auto* combo = child<QComboBox>(&dialog, "joystickCombo");
    // One entry, not two: the keyboard's joystick was enabled just before, and opening the dialog
    // switches it off again.
    QCOMPARE(combo->count(), 1);
    QCOMPARE(combo->itemText(0), QStringLiteral("Pad A"));
    QVERIFY(!m_joysticks->virtualJoystick()->joystickEnabled());
}

void TstJoyStickDlg::saysSoWhenControllersAreUnavailable()
{
    // The new device layer is built while the one from init() still exists; the assignment then
    // destroys the old one.
    m_joysticks = std::make_unique<QJoysticks>(std::make_unique<FailingSdl>());
    QVERIFY(!m_joysticks->isAvailable());
    m_settings->setHotKeyEnabled(true);
    // The mapping comes up on it as on a working SDL, with nothing to list.
    JoystickWrapper mapping(m_settings.get(), m_joysticks.get());
    QCOMPARE(mapping.getJoystickNames(), QStringList());
    JoyStickDlg dialog(m_settings.get(), m_joysticks.get());
    auto* status = child<QLabel>(&dialog, "controllerStatusLabel");
    QVERIFY(!status->isHidden());
    QCOMPARE(status->text(), QStringLiteral("Game controllers are unavailable: No joystick support here"));
    QCOMPARE(child<QComboBox>(&dialog, "joystickCombo")->count(), 0);
    // The rest of the dialog still works.
    QVERIFY(child<QCheckBox>(&dialog, "useHotKeyCheck")->isChecked());
    child<QCheckBox>(&dialog, "useJoyStickCheck")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "okBtn"), Qt::LeftButton);
    // The joystick switch is stored even though there is no controller to use it with.
    QVERIFY(m_settings->getJoystickEnabled());
}

QTEST_MAIN(TstJoyStickDlg)

#include "tst_joystickdlg.moc"
