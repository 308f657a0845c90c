#pragma once

#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "control/camerahub.h"
#include "control/camerasettingsmodel.h"
#include "control/commandgate.h"
#include "tests/support/simcommands.h"
#include "tests/support/simulatedcameras.h"
#include "tools/camsim/camerasimulator.h"

#include <QtTest>

// The control layer connected to one simulated camera on a loopback address, with speeds set to
// pan 12, tilt 10, zoom 7 and focus 3 so every packet is known to the byte.
class SimulatedHub
{
public:
    static constexpr int ConnectTimeout = 10000;
    static constexpr int FillTimeout = 20000;

    SimulatedHub()
        : hub(&settings)
    { }
    ~SimulatedHub() { delete camera; }

    // Call from a test function (it uses QVERIFY).
    void connect(const QString& address)
    {
        settings.settings()->clear();
        QVERIFY(sim.listen(QHostAddress(address), 0, 0));
        camera = SimulatedCameras::create({&sim}, &hub).first();
        hub.selectCamera(1);
        QTRY_VERIFY_WITH_TIMEOUT(hub.isConnected(), ConnectTimeout);
        // The first status cycle fills the values; nothing of the test's should race it.
        QTRY_COMPARE_WITH_TIMEOUT(hub.fillState(), CameraHub::FillState::Normal, FillTimeout);
        hub.settingsModel()->setPanTiltLock(false);
        hub.settingsModel()->setPanSpeedIndex(11);
        hub.settingsModel()->setTiltSpeedIndex(9);
        hub.settingsModel()->setZoomSpeedIndex(7);
        hub.settingsModel()->setFocusSpeedIndex(3);
        QCOMPARE(hub.settingsModel()->panSpeed(), 12);
        QCOMPARE(hub.settingsModel()->tiltSpeed(), 10);
        QVERIFY(SimCommands::settle(camera));
        sim.clearReceived();
    }

    // The commands that reached the camera since the last call.
    QList<QByteArray> commands() { return SimCommands::commandsUpToMarker(&sim, camera); }

    AppSettings settings;
    CameraHub hub;
    CameraSimulator sim;
    CameraWrapper* camera = nullptr;
};

// Packets written as hex text, for tables.
inline QList<QByteArray> packets(std::initializer_list<const char*> hex)
{
    QList<QByteArray> list;
    for (const char* text : hex)
        list.append(QByteArray::fromHex(text));
    return list;
}
