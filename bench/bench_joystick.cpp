// Controller latency: from a button change on an SDL virtual controller to the device layer's
// buttonChanged signal. Timed three ways in one run: as the program runs (the 10 ms poll timer
// picks the change up), with the layer drained at once (its own cost), and a bare SDL_PollEvent
// drain as the reference. Run a Release build: bench_joystick [events]

#include "bench/percentiles.h"
#include "joystick/qjoysticks.h"
#include "joystick/sdl_joysticks.h"
#include "tests/joystick/virtualpad.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

QTextStream out(stdout);

void report(const char* label, const Percentiles& p)
{
    out << QString::asprintf("  %-34s median %8.1f us   p99 %8.1f us   max %8.1f us\n", label, p.median, p.p99, p.max);
}

// Changes land at random moments, as a thumb would, so they meet the poll at every phase.
std::vector<qint64> timedByPollTimer(QJoysticks& joysticks, VirtualPad& pad, int events)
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
        pad.setButton(0, pressed);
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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int events = argc > 1 ? qMax(10, QByteArray(argv[1]).toInt()) : 1000;

    QJoysticks joysticks;
    if (!joysticks.isAvailable()) {
        out << "SDL did not start: " << joysticks.errorString() << "\n";
        return 1;
    }
    VirtualPad pad("Bench Pad");
    QEventLoop arrival;
    QObject::connect(&joysticks, &QJoysticks::countChanged, &arrival, [&] {
        if (joysticks.count() > 0)
            arrival.quit();
    });
    QTimer::singleShot(5000, &arrival, [&arrival] { arrival.exit(1); });
    if (!pad.isValid() || arrival.exec() != 0) {
        out << "the virtual controller did not arrive\n";
        return 1;
    }

    timedByPollTimer(joysticks, pad, 50); // warm-up
    const std::vector<qint64> polled = timedByPollTimer(joysticks, pad, events);
    std::vector<qint64> layer;
    std::vector<qint64> bare;
    timedByImmediateDrain(joysticks, pad, events, layer, bare);
    if (polled.empty() || layer.empty() || bare.empty()) {
        out << "no samples\n";
        return 1;
    }

    const Percentiles timer = percentiles(polled);
    out << "Controller button to buttonChanged (" << events << " events each; poll every "
        << SDL_Joysticks::pollIntervalMs << " ms)\n";
    report("bare SDL_PollEvent drain", percentiles(bare));
    report("device layer, drained at once", percentiles(layer));
    report("device layer, poll timer", timer);
    out << QString::asprintf("  poll timer p99 is %.2fx the %d ms poll interval\n",
                             timer.p99 / (SDL_Joysticks::pollIntervalMs * 1000.0), SDL_Joysticks::pollIntervalMs);
    out.flush();
    return 0;
}
