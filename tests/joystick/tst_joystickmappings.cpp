/*
 * Checks that controller mappings held in the application's resources are known to SDL once a
 * QJoysticks object exists. One test looks up a database entry by its GUID. The other attaches a
 * pad that SDL does not yet take for a game controller and lets a poll turn it into an opened one.
 */
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/virtualpad.h"
#include "tests/support/testenvironment.h"

#include <QtTest>

// Built with controller mappings in the application's resources, which the program itself does
// not ship: they must reach SDL when present.
class TstJoystickMappings : public QObject
{
    Q_OBJECT

private slots:
    void databaseLinesBecomeMappings();
    void genericMappingLetsAPlainJoystickOpenAsController();

private:
    TestEnvironment m_env;
};

void TstJoystickMappings::databaseLinesBecomeMappings()
{
    QJoysticks joysticks;
    QVERIFY(joysticks.isAvailable());
    char* mapping = SDL_GameControllerMappingForGUID(SDL_JoystickGetGUIDFromString("03000000cafe0000beef000000000000"));
    QVERIFY(mapping);
    QVERIFY(QByteArray(mapping).contains("Camvela Test Pad"));
    SDL_free(mapping);
}

void TstJoystickMappings::genericMappingLetsAPlainJoystickOpenAsController()
{
    QJoysticks joysticks;
    // SDL matches mappings by USB ids, so the pad gets some.
    VirtualPad pad("Pad Without Mapping", 6, 17, 1, SDL_JOYSTICK_TYPE_UNKNOWN, 0x1234, 0x5678);
    QVERIFY(!SDL_IsGameController(pad.deviceIndex()));
    joysticks.sdlJoysticks()->poll();
    QCOMPARE(joysticks.count(), 1);

    QVERIFY(SDL_IsGameController(pad.deviceIndex()));
    // SDL finds a controller by instance id only while it is open, so a non-null result shows that
    // the poll opened it.
    QVERIFY(SDL_GameControllerFromInstanceID(pad.instanceId()) != nullptr);
    char* mapping = SDL_GameControllerMappingForDeviceIndex(pad.deviceIndex());
    QVERIFY(mapping);
    QVERIFY2(QByteArray(mapping).contains("Pad Without Mapping,a:b0,b:b1"), mapping);
    SDL_free(mapping);

    QSignalSpy buttons(&joysticks, &QJoysticks::buttonChanged);
    pad.setButton(1, true);
    joysticks.sdlJoysticks()->poll();
    // SDL reports a press on an opened controller both as a joystick and as a controller event,
    // yet one signal must come out.
    QCOMPARE(buttons.count(), 1);
}

QTEST_GUILESS_MAIN(TstJoystickMappings)
#include "tst_joystickmappings.moc"
