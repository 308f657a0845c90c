// Controller to camera latency: from a button change on an SDL virtual controller to the VISCA
// packet arriving at the camera simulator over loopback, through the device layer, the mapping,
// the control layer and the camera's socket. Timed four ways in one run: as the program runs with
// a controller that has a device node (a named pipe stands in for it, written right after each
// change as the system would make an event node readable), as it runs with a controller that has
// none (polled every 10 ms), with the device layer drained at once (the path's own cost), and the
// same packet written on a bare socket as the reference.
// Run a Release build: bench_joystick_camera [events]

#include "base/appsettings.h"
#include "bench/percentiles.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "control/camerahub.h"
#include "joystick/joystickwrapper.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/devicenodestandin.h"
#include "tests/joystick/nodestandinsdl.h"
#include "tests/joystick/virtualpad.h"
#include "tools/camsim/camerasimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);
// Up on press, stop on release: every change is one command.
constexpr int UpButton = 11;

void report(const char* label, const Percentiles& p)
{
    out << QString::asprintf("  %-36s p50 %8.1f us   p99 %8.1f us   max %8.1f us\n", label, p.median, p.p99, p.max);
}

bool isCommand(const QByteArray& packet) { return packet.size() > 1 && quint8(packet.at(1)) != 0x09; }

bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// `change` makes one command happen (returning nothing); the sample is the time until the
// simulator holds a command. `spacing` waits a random 0-19 ms between changes, as a thumb would,
// so they meet the poll at every phase.
std::vector<qint64> timed(CameraSimulator& sim, int events, bool spacing, const std::function<void()>& change)
{
    std::vector<qint64> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 changedAt = 0;
    QEventLoop loop;
    auto next = [&] {
        // Timers count whole milliseconds; a short spin spreads the changes over every phase.
        if (spacing) {
            const qint64 until = clock.nsecsElapsed() + QRandomGenerator::global()->bounded(1000) * 1000;
            while (clock.nsecsElapsed() < until) { }
        }
        changedAt = clock.nsecsElapsed();
        change();
    };
    QObject context;
    QObject::connect(&sim, &CameraSimulator::packetReceived, &context, [&](const QByteArray& packet) {
        if (!isCommand(packet))
            return;
        samples.push_back(clock.nsecsElapsed() - changedAt);
        if (int(samples.size()) == events)
            loop.quit();
        else if (spacing)
            QTimer::singleShot(QRandomGenerator::global()->bounded(20), Qt::PreciseTimer, &context, next);
        else
            QTimer::singleShot(0, &context, next);
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    guard.start(events * 200);
    next();
    if (loop.exec() != 0)
        out << "not every command arrived (" << samples.size() << " of " << events << ")\n";
    return samples;
}

// How late this machine wakes a precise 10 ms single-shot timer rescheduled on each expiry, as the
// device layer's poll is: the part of the figures that is the machine's, not the program's.
std::vector<qint64> pollCadence(int periods)
{
    std::vector<qint64> samples;
    QElapsedTimer clock;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        samples.push_back(clock.nsecsElapsed());
        clock.start();
        if (int(samples.size()) == periods)
            loop.quit();
        else
            timer.start(SDL_Joysticks::pollIntervalMs);
    });
    clock.start();
    timer.start(SDL_Joysticks::pollIntervalMs);
    loop.exec();
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    // Settings go to a throw-away home, never the operator's.
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? qMax(10, QByteArray(argv[1]).toInt()) : 1000;

    CameraSimulator sim;
    if (!sim.listen(QHostAddress::LocalHost, 0, 0)) {
        out << "the simulator could not listen\n";
        return 1;
    }
    AppSettings settings;
    CameraHub hub(&settings);
    const QString id = sim.address().toString();
    IPCamera camera(id, id, id, IPCamera::Ports {sim.viscaPort(), sim.httpPort()});
    QObject::connect(&camera, &CameraWrapper::clientConnected, &hub, &CameraHub::onCameraConnected);
    QObject::connect(&camera, &CameraWrapper::clientDisconnected, &hub, &CameraHub::onCameraDisconnected);
    QObject::connect(&camera, &CameraWrapper::clientStatusUpdated, &hub, &CameraHub::onCameraStatusUpdated);
    QObject::connect(&camera, &CameraWrapper::clientReadOneCycle, &hub, &CameraHub::onCameraReadOneCycle);
    hub.setCameras({&camera});
    hub.selectCamera(1);
    if (!waitFor([&] { return hub.isConnected() && hub.fillState() == CameraHub::FillState::Normal; }, 20000)) {
        out << "the camera did not connect\n";
        return 1;
    }

    DeviceNodeStandIn node;
    if (!node.isValid()) {
        out << "no named pipe to stand in for a device node\n";
        return 1;
    }
    QJoysticks joysticks(std::make_unique<NodeStandInSdl>(QStringLiteral("Bench Pad"), node.path()));
    if (!joysticks.isAvailable()) {
        out << "SDL did not start: " << joysticks.errorString() << "\n";
        return 1;
    }
    JoystickWrapper mapping(&settings, &joysticks);
    mapping.connectActions(&hub);
    auto pad = std::make_unique<VirtualPad>("Bench Pad");
    if (!pad->isValid() || !waitFor([&] { return joysticks.count() > 0; }, 5000)) {
        out << "the virtual controller did not arrive\n";
        return 1;
    }
    settings.setJoystickEnabled(true);
    settings.setSelectedJoystickIndex(joysticks.count() - 1);

    bool pressed = false;
    auto toggle = [&] {
        pressed = !pressed;
        pad->setButton(UpButton, pressed);
    };
    auto toggleAndReport = [&] {
        toggle();
        node.report();
    };
    auto toggleAndDrain = [&] {
        toggle();
        joysticks.sdlJoysticks()->poll();
    };
    QTcpSocket bare;
    bare.connectToHost(sim.address(), sim.viscaPort());
    if (!bare.waitForConnected(5000)) {
        out << "the reference socket did not connect\n";
        return 1;
    }
    auto writeBare = [&] {
        pressed = !pressed;
        bare.write(pressed ? ViscaCommands::moveTopOnce(0, 5) : ViscaCommands::stopMoving(5, 5));
        bare.flush();
    };

    timed(sim, 50, true, toggleAndReport); // warm-up
    const std::vector<qint64> woken = timed(sim, events, true, toggleAndReport);
    const std::vector<qint64> drained = timed(sim, events, false, toggleAndDrain);
    const std::vector<qint64> reference = timed(sim, events, false, writeBare);

    // The same with a controller that has no node: only the poll picks its changes up.
    pad.reset();
    pad = std::make_unique<VirtualPad>("Polled Pad");
    if (!pad->isValid()
        || !waitFor([&] { return joysticks.deviceNames() == QStringList {QStringLiteral("Polled Pad")}; }, 5000)) {
        out << "the second virtual controller did not arrive\n";
        return 1;
    }
    pressed = false;
    const std::vector<qint64> polled = timed(sim, events, true, toggle);
    const std::vector<qint64> cadence = pollCadence(events);
    if (woken.empty() || polled.empty() || drained.empty() || reference.empty()) {
        out << "no samples\n";
        return 1;
    }

    const Percentiles byNode = percentiles(woken);
    out << "Controller button to VISCA packet at the simulator (" << events << " events each)\n";
    report("bare socket write (reference)", percentiles(reference));
    report("controller path, drained at once", percentiles(drained));
    report("controller path, woken by its node", byNode);
    report("controller path, no node: 10 ms poll", percentiles(polled));
    report("10 ms poll timer period (machine)", percentiles(cadence));
    out << QString::asprintf("  woken by its node: p99 %.2f ms against an aim of 2 ms\n", byNode.p99 / 1000.0);
    out.flush();
    return 0;
}
