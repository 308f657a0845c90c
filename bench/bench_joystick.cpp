// Controller latency: from a button change on an SDL virtual controller to the device layer's
// buttonChanged signal. Timed four ways in one run: as the program runs with a controller that has
// a device node (a named pipe stands in for it, written right after each change), as it runs with
// one that has none (polled every 10 ms), with the layer drained at once (its own cost), and a
// bare SDL_PollEvent drain as the reference. Run a Release build: bench_joystick [events]
// bench_joystick --idle [seconds]: the process's CPU while the layer runs untouched, without a
// controller, with one that has a node and with one that has none.

#include "bench/percentiles.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/devicenodestandin.h"
#include "tests/joystick/nodestandinsdl.h"
#include "tests/joystick/virtualpad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <QFile>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

QTextStream out(stdout);

void report(const char* label, const Percentiles& p)
{
    out << QString::asprintf("  %-34s median %8.1f us   p99 %8.1f us   max %8.1f us\n", label, p.median, p.p99, p.max);
}

// Changes land at random moments, as a thumb would, so they meet the poll at every phase.
std::vector<qint64> timedAsRunning(QJoysticks& joysticks, const std::function<void(bool)>& setButton, int events)
{
    std::vector<qint64> samples;
    QElapsedTimer clock;
    clock.start();
    qint64 changedAt = 0;
    bool pressed = false;
    QEventLoop loop;
    auto change = [&] {
        pressed = !pressed;
        changedAt = clock.nsecsElapsed();
        setButton(pressed);
    };
    QObject::connect(&joysticks, &QJoysticks::buttonChanged, &loop, [&](int, int, bool) {
        samples.push_back(clock.nsecsElapsed() - changedAt);
        if (int(samples.size()) == events)
            loop.quit();
        else
            QTimer::singleShot(QRandomGenerator::global()->bounded(20), Qt::PreciseTimer, &loop, change);
    });
    QTimer guard;
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });
    guard.start(events * 100);
    change();
    if (loop.exec() != 0)
        out << "not every change arrived\n";
    return samples;
}

void timedByImmediateDrain(QJoysticks& joysticks, VirtualPad& pad, int events, std::vector<qint64>& layer,
                           std::vector<qint64>& bare)
{
    QElapsedTimer clock;
    qint64 arrived = 0;
    QObject conn;
    QObject::connect(&joysticks, &QJoysticks::buttonChanged, &conn,
                     [&](int, int, bool) { arrived = clock.nsecsElapsed(); });
    bool pressed = false;
    for (int i = 0; i < events; ++i) {
        // Alternate so both see the same conditions.
        pressed = !pressed;
        pad.setButton(1, pressed);
        clock.start();
        arrived = 0;
        joysticks.sdlJoysticks()->poll();
        if (arrived > 0)
            layer.push_back(arrived);

        pressed = !pressed;
        pad.setButton(1, pressed);
        clock.start();
        SDL_Event event;
        qint64 seen = 0;
        while (SDL_PollEvent(&event) == 1) {
            if (event.type == SDL_JOYBUTTONDOWN || event.type == SDL_JOYBUTTONUP)
                seen = clock.nsecsElapsed();
        }
        if (seen > 0)
            bare.push_back(seen);
    }
}

// User plus system time of this process, in clock ticks, as /proc/<pid>/stat counts it.
qint64 cpuTicks()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // Fields after the command name, which may hold spaces: state is field 3, utime 14, stime 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() > 12 ? fields.at(11).toLongLong() + fields.at(12).toLongLong() : -1;
}

void reportIdle(const char* label, int seconds)
{
    const qint64 before = cpuTicks();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double percent = double(cpuTicks() - before) * 100.0 / double(sysconf(_SC_CLK_TCK)) / seconds;
    out << QString::asprintf("  %-44s %6.2f %% of a core over %d s\n", label, percent, seconds);
    out.flush();
}

bool waitForDevices(QJoysticks& joysticks, const QStringList& names)
{
    QElapsedTimer timer;
    timer.start();
    while (joysticks.deviceNames() != names) {
        if (timer.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

int idle(int seconds)
{
    DeviceNodeStandIn node;
    QJoysticks joysticks(std::make_unique<NodeStandInSdl>(QStringLiteral("Bench Pad"), node.path()));
    if (!node.isValid() || !joysticks.isAvailable()) {
        out << "SDL did not start: " << joysticks.errorString() << "\n";
        return 1;
    }
    out << "Idle CPU of the process with the device layer running\n";
    reportIdle("no controller", seconds);
    auto pad = std::make_unique<VirtualPad>("Bench Pad");
    if (!waitForDevices(joysticks, {QStringLiteral("Bench Pad")}))
        return 1;
    reportIdle("one controller with a node, untouched", seconds);
    pad = std::make_unique<VirtualPad>("Polled Pad");
    if (!waitForDevices(joysticks, {QStringLiteral("Polled Pad")}))
        return 1;
    reportIdle("one controller without a node, untouched", seconds);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 1 && QByteArray(argv[1]) == "--idle")
        return idle(argc > 2 ? qMax(1, QByteArray(argv[2]).toInt()) : 30);
    const int events = argc > 1 ? qMax(10, QByteArray(argv[1]).toInt()) : 1000;

    DeviceNodeStandIn node;
    QJoysticks joysticks(std::make_unique<NodeStandInSdl>(QStringLiteral("Bench Pad"), node.path()));
    if (!node.isValid() || !joysticks.isAvailable()) {
        out << "SDL did not start: " << joysticks.errorString() << "\n";
        return 1;
    }
    auto pad = std::make_unique<VirtualPad>("Bench Pad");
    if (!pad->isValid() || !waitForDevices(joysticks, {QStringLiteral("Bench Pad")})) {
        out << "the virtual controller did not arrive\n";
        return 1;
    }

    auto setAndReport = [&](bool pressed) {
        pad->setButton(0, pressed);
        node.report();
    };
    timedAsRunning(joysticks, setAndReport, 50); // warm-up
    const std::vector<qint64> woken = timedAsRunning(joysticks, setAndReport, events);
    std::vector<qint64> layer;
    std::vector<qint64> bare;
    timedByImmediateDrain(joysticks, *pad, events, layer, bare);

    pad = std::make_unique<VirtualPad>("Polled Pad");
    if (!pad->isValid() || !waitForDevices(joysticks, {QStringLiteral("Polled Pad")})) {
        out << "the second virtual controller did not arrive\n";
        return 1;
    }
    const std::vector<qint64> polled = timedAsRunning(
        joysticks, [&](bool pressed) { pad->setButton(0, pressed); }, events);
    if (woken.empty() || polled.empty() || layer.empty() || bare.empty()) {
        out << "no samples\n";
        return 1;
    }

    const Percentiles byNode = percentiles(woken);
    out << "Controller button to buttonChanged (" << events << " events each)\n";
    report("bare SDL_PollEvent drain", percentiles(bare));
    report("device layer, drained at once", percentiles(layer));
    report("device layer, woken by its node", byNode);
    report("device layer, no node: 10 ms poll", percentiles(polled));
    out << QString::asprintf("  woken by its node: p99 %.2f ms against an aim of 2 ms\n", byNode.p99 / 1000.0);
    out.flush();
    return 0;
}
