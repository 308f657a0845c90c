/*
 * Checks how controller input turns into camera actions at two levels: the mapper's lookup alone,
 * and the path from a virtual pad through SDL polling to the wrapper's signals. One table of rows
 * feeds both the lookup test and the test that looks for uncovered default entries, so a change to
 * the defaults has to be matched in the table. The wrapper test depends on order: settings,
 * mapping and signal connections are in place before the pad appears, and each change to the pad
 * is read back by a poll.
 */
#include "base/appsettings.h"
#include "joystick/controllermapper.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/testenvironment.h"

#include <QtTest>

#include <algorithm>
#include <memory>
#include <utility>

using Action = ControllerMapping::Action;
using Input = ControllerMapping::Input;
using Actions = QVector<Action>;

// QTest::addColumn and QFETCH go through Qt's metatype system, which has to know the type before
// it can be used as a column.
Q_DECLARE_METATYPE(ControllerMapping::Input)

namespace {

// An expected result: the actions in the order they must come, where an empty list means that the
// input must do nothing.
struct Row
{
    Input input;
    Actions actions;
};

Input press(int button) { return Input::buttonPressed(button); }
Input release(int button) { return Input::buttonReleased(button); }
// Angles run clockwise in degrees from up, so 90 is right and 180 is down; -1 is the hat back at
// its centre.
Input hat(int angle) { return Input::hat(angle); }

// What every input of a game controller does by default, and what must do nothing.
QVector<Row> defaultRows()
{
    using A = Action;
    // Keep each input to a single row: its description becomes the name of the test row, and
    // everyDefaultEntryHasARow looks only at the first match.
    return {
        {hat(0), {A::MoveUp}},
        {hat(45), {A::MoveUpRight}},
        {hat(90), {A::MoveRight}},
        {hat(135), {A::MoveDownRight}},
        {hat(180), {A::MoveDown}},
        {hat(225), {A::MoveDownLeft}},
        {hat(270), {A::MoveLeft}},
        {hat(315), {A::MoveUpLeft}},
        {hat(-1), {A::MoveStop}},
        {hat(360), {}}, // the keyboard's "up", never a real hat's
        {hat(30), {}},
        {hat(-90), {}},

        // One-shot actions: on release only.
        {press(0), {}},
        {release(0), {A::RecallPreset1}},
        {press(1), {}},
        {release(1), {A::ToggleAutoFocus}},
        {press(2), {}},
        {release(2), {A::RecallPreset2}},
        {press(3), {}},
        {release(3), {A::RecallPreset3}},
        {press(4), {}},
        {release(4), {A::OsdBack}},
        {press(5), {}},
        {release(5), {}},
        {press(6), {}},
        {release(6), {A::OsdEnter}},
        {press(7), {}},
        {release(7), {A::OsdMenu}},

        // Motions: start on press, stop on release; 8 also goes home, before the zoom stops.
        {press(8), {A::ZoomIn}},
        {release(8), {A::MoveHome, A::ZoomStop}},
        {press(9), {A::ZoomIn}},
        {release(9), {A::ZoomStop}},
        {press(10), {A::ZoomOut}},
        {release(10), {A::ZoomStop}},
        {press(11), {A::MoveUp}},
        {release(11), {A::MoveStop}},
        {press(12), {A::MoveDown}},
        {release(12), {A::MoveStop}},
        {press(13), {A::MoveLeft}},
        {release(13), {A::MoveStop}},
        {press(14), {A::MoveRight}},
        {release(14), {A::MoveStop}},
        {press(15), {A::FocusIn}},
        {release(15), {A::FocusStop}},
        {press(16), {A::FocusOut}},
        {release(16), {A::FocusStop}},

        {press(17), {}},
        {release(17), {}},
        {release(-1), {}},
        {press(1000), {}},
        // Sticks drive the camera only as proportional sticks, outside the mapping.
        {Input::axis(0, -1), {}},
        {Input::axis(1, 1), {}},
        {Input::axis(3, 0), {}},
        {Input::axis(5, 1), {}},
    };
}

// Gives the row names and failure messages. It uses just the fields that tell inputs of one kind
// apart, so Input::axis(0, -1) becomes "axis 0 side -1" while a hat shows its angle alone.
QString describe(const Input& input)
{
    switch (input.kind) {
    case Input::Kind::ButtonPressed:
        return QStringLiteral("press %1").arg(input.number);
    case Input::Kind::ButtonReleased:
        return QStringLiteral("release %1").arg(input.number);
    case Input::Kind::Hat:
        return QStringLiteral("hat %1").arg(input.value);
    case Input::Kind::Axis:
        return QStringLiteral("axis %1 side %2").arg(input.number).arg(input.value);
    }
    // Reached only by a kind outside the cases above. With no default label, the compiler can warn
    // when a new kind is added but not handled here.
    return {};
}

// Comparing names instead of enum values makes a failed comparison readable. The order is kept, so
// actions in the wrong order fail as well.
QStringList names(const Actions& actions)
{
    QStringList list;
    for (const Action action : actions)
        list.append(ControllerMapping::actionName(action));
    return list;
}

} // namespace

class TstControllerMapping : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    // Qt Test pairs the functions by the _data suffix: this one fills the table, then the test of
    // the same name runs once per row.
    void defaultMappingTable_data();
    void defaultMappingTable();
    void everyDefaultEntryHasARow();
    void entriesForOneInputAddUp();
    void wrapperActsOnTheMappingItIsGiven();

private:
    TestEnvironment m_env;
};

void TstControllerMapping::initTestCase()
{
    // A failure in initTestCase keeps Qt Test from running the test functions at all.
    QVERIFY(m_env.isValid());
    // Set before an AppSettings is created below, because a default-constructed QSettings picks
    // its storage from these two names.
    QCoreApplication::setOrganizationName(QStringLiteral("camvela-tests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_controllermapping"));
}

void TstControllerMapping::defaultMappingTable_data()
{
    QTest::addColumn<Input>("input");
    QTest::addColumn<QStringList>("expected");
    for (const Row& row : defaultRows())
        QTest::newRow(qPrintable(describe(row.input))) << row.input << names(row.actions);
}

void TstControllerMapping::defaultMappingTable()
{
    QFETCH(Input, input);
    QFETCH(QStringList, expected);
    // Built without arguments on purpose: the mapper must start out with the default mapping,
    // which the name check confirms before the lookup is judged.
    const ControllerMapper mapper;
    QCOMPARE(mapper.mapping().name, QStringLiteral("Default"));
    QCOMPARE(names(mapper.actionsFor(input)), expected);
}

void TstControllerMapping::everyDefaultEntryHasARow()
{
    // An entry added to the defaults without a row above would go untested.
    const QVector<Row> rows = defaultRows();
    for (const ControllerMapping::Entry& entry : ControllerMapping::defaultMapping().entries) {
        const auto row = std::find_if(rows.cbegin(), rows.cend(), [&](const Row& r) { return r.input == entry.input; });
        QVERIFY2(row != rows.cend(), qPrintable(describe(entry.input)));
        // A row with an empty list says that its input does nothing, which contradicts an entry in
        // the defaults.
        QVERIFY2(!row->actions.isEmpty(), qPrintable(describe(entry.input)));
    }
}

void TstControllerMapping::entriesForOneInputAddUp()
{
    // release(3) appears twice with another input in between, so the expected three actions come
    // out only if the lookup goes through all entries and joins the matches in entry order.
    ControllerMapper mapper({QStringLiteral("Split"),
                             {{release(3), {Action::MoveHome}},
                              {hat(90), {Action::ZoomIn}},
                              {release(3), {Action::ZoomStop, Action::FocusStop}}}});
    QCOMPARE(names(mapper.actionsFor(release(3))), QStringList({"MoveHome", "ZoomStop", "FocusStop"}));
    QCOMPARE(names(mapper.actionsFor(hat(90))), QStringList({"ZoomIn"}));
    // The hat of the defaults is gone with them.
    QCOMPARE(names(mapper.actionsFor(hat(0))), QStringList());

    // A new mapping replaces the old one whole.
    mapper.setMapping({QStringLiteral("Other"), {{press(3), {Action::OsdMenu}}}});
    QCOMPARE(mapper.mapping().name, QStringLiteral("Other"));
    QCOMPARE(names(mapper.actionsFor(release(3))), QStringList());
    QCOMPARE(names(mapper.actionsFor(hat(90))), QStringList());
    QCOMPARE(names(mapper.actionsFor(press(3))), QStringList({"OsdMenu"}));
}

void TstControllerMapping::wrapperActsOnTheMappingItIsGiven()
{
    QJoysticks joysticks;
    QVERIFY(joysticks.isAvailable());
    // Lets SDL report controllers that are already attached, so that the count below is up to
    // date.
    joysticks.sdlJoysticks()->poll();
    if (joysticks.count() != 0)
        QSKIP("A real controller is attached; this test chooses devices by position");
    AppSettings settings;
    settings.setJoystickEnabled(true);
    settings.setSelectedJoystickIndex(0);
    settings.setProportionalStickEnabled(false);

    JoystickWrapper wrapper(&settings, &joysticks);
    // These entries differ from the defaults on purpose: there, pressing or releasing 5 does
    // nothing and hat 90 moves right. A result that matches this mapping therefore cannot come
    // from the defaults.
    wrapper.setMapping({QStringLiteral("Custom"),
                        {{press(5), {Action::SelectCamera2}},
                         {release(5), {Action::LuminanceUp, Action::HueDown}},
                         {hat(90), {Action::ZoomIn}},
                         {Input::axis(0, -1), {Action::MoveLeft}},
                         {Input::axis(0, 0), {Action::MoveStop}},
                         {Input::axis(0, 1), {Action::MoveRight}}}});
    QStringList seen;
    connect(&wrapper, &JoystickWrapper::switchCamera, this, [&](int n) { seen << QStringLiteral("camera %1").arg(n); });
    // QString::arg writes a bool as 1 or 0, so LuminanceUp is recorded as "luminance 1" and
    // HueDown as "hue 0".
    connect(&wrapper, &JoystickWrapper::luminanceChangeTriggered, this,
            [&](bool up) { seen << QStringLiteral("luminance %1").arg(up); });
    connect(&wrapper, &JoystickWrapper::hueChangeTriggered, this,
            [&](bool up) { seen << QStringLiteral("hue %1").arg(up); });
    connect(&wrapper, &JoystickWrapper::zoomInBtnTriggered, this, [&] { seen << QStringLiteral("zoom in"); });
    connect(&wrapper, &JoystickWrapper::moveLeftBtnTriggered, this, [&] { seen << QStringLiteral("left"); });
    connect(&wrapper, &JoystickWrapper::moveRightBtnTriggered, this, [&] { seen << QStringLiteral("right"); });
    // No entry of the custom mapping moves up; this is recorded so that a default left in force
    // for button 11 would show.
    connect(&wrapper, &JoystickWrapper::moveTopBtnTriggered, this, [&] { seen << QStringLiteral("up"); });
    connect(&wrapper, &JoystickWrapper::moveStop, this, [&] { seen << QStringLiteral("stop"); });

    auto pad = std::make_unique<VirtualPad>("Pad A", 6, 20, 1);
    QVERIFY(pad->isValid());
    joysticks.sdlJoysticks()->poll();
    QCOMPARE(joysticks.count(), 1);

    // Runs one SDL round and hands over what it caused, leaving the record empty for the next
    // step. The signals have to arrive during the poll, since the record is read right after it.
    const auto poll = [&] {
        joysticks.sdlJoysticks()->poll();
        return std::exchange(seen, {});
    };
    pad->setButton(5, true);
    QCOMPARE(poll(), QStringList({"camera 2"}));
    pad->setButton(5, false);
    QCOMPARE(poll(), QStringList({"luminance 1", "hue 0"}));
    // The defaults are gone: 11 no longer moves, the hat's right now zooms.
    pad->setButton(11, true);
    pad->setButton(11, false);
    QCOMPARE(poll(), QStringList());
    pad->setHat(0, SDL_HAT_RIGHT);
    QCOMPARE(poll(), QStringList({"zoom in"}));

    // An axis counts when it crosses half-way to another side, not while it wanders within one.
    const struct
    {
        int raw;
        QStringList expected;
    } steps[] = {
        {-32768, {"left"}}, {-20000, {}},       {-8000, {"stop"}}, {3000, {}},
        {32767, {"right"}}, {-32768, {"left"}}, {0, {"stop"}},
    };
    // The steps build on each other, as each result depends on the side the axis was on before.
    // From -32768 to -20000 it stays beyond half-way on the left, so nothing comes; -8000 is back
    // in the middle and stops. The jump from 32767 to -32768 gives only "left", with no stop in
    // between.
    for (const auto& step : steps) {
        pad->setAxis(0, step.raw);
        QCOMPARE(poll(), step.expected);
    }

    // The proportional sticks take the axes over from the mapping.
    settings.setProportionalStickEnabled(true);
    // From the centre to full right would give "right" if the mapping still had the axes.
    pad->setAxis(0, 32767);
    QCOMPARE(poll(), QStringList());
    // Brings the axis back to the centre while the mapping is still out of play, so the next push
    // to the right is a fresh crossing. The result of this poll does not matter and is dropped.
    pad->setAxis(0, 0);
    poll();
    settings.setProportionalStickEnabled(false);
    pad->setAxis(0, 32767);
    QCOMPARE(poll(), QStringList({"right"}));

    // Switched off, the mapping does nothing, as for buttons and hats.
    settings.setJoystickEnabled(false);
    // The axis goes from full right to full left and button 5 goes down, which would otherwise
    // give "left" and "camera 2".
    pad->setAxis(0, -32768);
    pad->setButton(5, true);
    QCOMPARE(poll(), QStringList());
}

QTEST_MAIN(TstControllerMapping)

#include "tst_controllermapping.moc"
