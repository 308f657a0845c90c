#pragma once

#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"

#include <QNetworkInterface>

#include <memory>

// What the discovery tests share: the namespace check and a simulated camera that answers probes.
namespace DiscoverableCamera {

// Multicast leaves this machine unless the test runs in a namespace of its own with only loopback.
inline bool isolated()
{
    for (const QNetworkInterface& nic : QNetworkInterface::allInterfaces()) {
        if (nic.flags().testFlag(QNetworkInterface::IsUp) && !nic.flags().testFlag(QNetworkInterface::IsLoopBack))
            return false;
    }
    return true;
}

struct Camera
{
    CameraSimulator sim;
    std::unique_ptr<SimOnvifServer> onvif;
};

// A camera named `name` (its serial number is its address) answering probes on discoveryPort, to
// the multicast group when joinGroup, else only sent to it directly.
inline std::unique_ptr<Camera> start(const QString& address, const QString& name, bool joinGroup = true,
                                     quint16 discoveryPort = 3702)
{
    auto c = std::make_unique<Camera>();
    if (!c->sim.listen(QHostAddress(address), 0, 0))
        return nullptr;
    SimOnvifHandler::Options options;
    options.deviceName = name;
    options.serialNumber = address;
    CameraSimulator* sim = &c->sim;
    c->onvif = std::make_unique<SimOnvifServer>(
        sim->model(), [sim] { return sim->modelTime(); }, options);
    if (!c->onvif->listen(QHostAddress(address), 0) || !c->onvif->listenDiscovery(discoveryPort, joinGroup))
        return nullptr;
    return c;
}

} // namespace DiscoverableCamera
