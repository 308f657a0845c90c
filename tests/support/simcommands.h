#pragma once

#include "camera/camerawrapper.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "tools/camsim/camerasimulator.h"

#include <QByteArray>
#include <QList>
#include <QtTest>

// What a simulated camera was told, for tests that drive it through the application.
namespace SimCommands {

// Commands only: the status poll's inquiries (8x 09 ...) run all the time.
inline QList<QByteArray> commandsOf(const CameraSimulator& sim)
{
    QList<QByteArray> commands;
    for (const QByteArray& packet : sim.receivedPackets()) {
        if (packet.size() > 1 && quint8(packet.at(1)) != 0x09)
            commands.append(packet);
    }
    return commands;
}

// Waits until the camera has completed every command it was given. The link keeps only two
// messages at the camera and lets a newer drive replace one still waiting, so a press and release
// in one go from a settled camera are both sent, as a human's would be.
inline bool settle(CameraWrapper* cam)
{
    const auto* ip = qobject_cast<const IPCamera*>(cam);
    return !ip || QTest::qWaitFor([ip] { return ip->commandsOutstanding() == 0; }, 5000);
}

// Sends a marker command through the camera, waits until the simulator holds it and takes the
// commands before it. TCP keeps order: once the marker is in, everything sent before it is too.
inline QList<QByteArray> commandsUpToMarker(CameraSimulator* sim, CameraWrapper* cam)
{
    const QByteArray marker = ViscaCommands::clearPreset(200);
    cam->send(CameraCommand::clearPreset(200));
    QList<QByteArray> commands;
    if (!QTest::qWaitFor([&] { return (commands = commandsOf(*sim)).contains(marker); }, 5000))
        return {QByteArrayLiteral("marker never arrived")};
    if (!settle(cam))
        return {QByteArrayLiteral("marker never completed")};
    sim->clearReceived();
    commands.removeAll(marker);
    return commands;
}

} // namespace SimCommands
