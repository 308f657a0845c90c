#pragma once

#include "camera/visca/ipcamera.h"
#include "control/camerahub.h"
#include "control/cameraroster.h"
#include "tools/camsim/camerasimulator.h"

#include <QList>
#include <QTest>

#include <initializer_list>

// IP cameras on simulators' loopback addresses and ports, their reports wired to the control
// layer by the application's own wiring. The caller owns the cameras.
namespace SimulatedCameras {

constexpr int ConnectTimeout = 10000;
// Twelve inquiries a poll interval apart (500 ms unless the timings are short), then one more report.
constexpr int FillTimeout = 20000;

inline QList<CameraWrapper*> create(std::initializer_list<CameraSimulator*> sims, CameraHub* hub,
                                    const CameraTimings& timings = CameraTimings {})
{
    QList<CameraWrapper*> cameras;
    for (CameraSimulator* sim : sims) {
        const QString id = sim->address().toString();
        cameras.append(new IPCamera(id, id, id, IPCamera::Ports {sim->viscaPort(), sim->httpPort()}, timings));
    }
    CameraRoster::connectToHub(cameras, hub);
    hub->setCameras(cameras);
    return cameras;
}

// Selects a camera and waits until it is connected and its first status cycle has filled the
// values, so nothing a test sends races the fill.
inline bool selectAndFill(CameraHub* hub, int number)
{
    hub->selectCamera(number);
    return QTest::qWaitFor([hub] { return hub->isConnected(); }, ConnectTimeout)
        && QTest::qWaitFor([hub] { return hub->fillState() == CameraHub::FillState::Normal; }, FillTimeout);
}

} // namespace SimulatedCameras
