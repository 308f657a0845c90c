// A camera that serves one message at a time (700 ms each) under storms of pan/tilt drives, as from
// a joystick swept around: how long the stop that ends each storm takes from the press to the
// camera (arrival) and to its execution there, and how many replies were decoded into a field they
// do not belong to. Uses only the camera's public operations, so the same program measures an older
// camera layer. Run a Release build: bench_visca_pacing [rounds] [storm ms] [drive every ms] [ms per message]

#include "bench/percentiles.h"
#include "camera/cameratimings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "tools/camsim/camerasimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QMap>
#include <QTextStream>
#include <QTimer>

#include <functional>
#include <type_traits>
#include <vector>

namespace {

// The stream buffers what it is given, so main() flushes it by hand before long waits and after
// each round to keep progress visible.
QTextStream out(stdout);

// Runs the event loop until done() holds or `ms` pass.
bool waitFor(const std::function<bool()>& done, int ms)
{
    // The condition is tested before the time, so one that already holds returns true without
    // running an event, even with `ms` at 0. False means only that time ran out; some callers
    // below ignore it on purpose.
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }
    return true;
}

bool connectCamera(IPCamera& camera)
{
    bool connected = false;
    QObject::connect(&camera, &CameraWrapper::clientConnected, &camera, [&connected] { connected = true; });
    camera.connectCamera();
    return waitFor([&connected] { return connected; }, 5000);
}

// Splits the low 16 bits into four nibbles, highest first: 0x1234 becomes {1, 2, 3, 4}. Higher
// bits are dropped.
std::array<quint8, 4> digitsOf(int value)
{
    return {quint8((value >> 12) & 0xF), quint8((value >> 8) & 0xF), quint8((value >> 4) & 0xF), quint8(value & 0xF)};
}

// The fields the drives leave alone, each with the camera's value; a reported value that differs
// was decoded from another inquiry's reply.
QMap<QString, QString> steadyFields(const CameraStatus& c)
{
    // A field with no value yet becomes an empty string, which the status handler in main() skips.
    // Digits become hex, so {1, 2, 3, 4} reads "01020304"; the other fields become decimal, with a
    // switched-on autofocus as "1".
    auto text = [](const auto& value) -> QString {
        if (!value)
            return {};
        if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, CameraStatus::Digits>)
            return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value->data()), 4).toHex());
        else
            return QString::number(int(*value));
    };
    // The keys are also the names printed beside the error counts at the end.
    return {{"zoom", text(c.zoom)},         {"focus", text(c.focus)},
            {"af", text(c.autoFocusOn)},    {"iris", text(c.iris)},
            {"shutter", text(c.shutter)},   {"bright", text(c.bright)},
            {"ae", text(c.aeMode)},         {"luminance", text(c.luminance)},
            {"contrast", text(c.contrast)}, {"hue", text(c.hue)},
            {"wb", text(c.wbMode)}};
}

// Puts the simulator's state into the type the camera reports, so that both go through
// steadyFields() and compare as equal text. Fields that steadyFields() does not read stay unset.
CameraStatus truthOf(const CameraSimulator::State& s)
{
    CameraStatus c;
    c.zoom = digitsOf(s.zoom);
    c.focus = digitsOf(s.focus);
    c.autoFocusOn = s.autoFocus;
    c.iris = quint8(s.iris);
    c.shutter = quint8(s.shutter);
    c.bright = quint8(s.bright);
    c.aeMode = quint8(s.aeMode);
    c.luminance = quint8(s.luminance);
    c.contrast = quint8(s.contrast);
    c.hue = quint8(s.hue);
    c.wbMode = quint8(s.wbMode);
    return c;
}

void report(const char* name, const std::vector<qint64>& samples)
{
    // Samples are nanoseconds and percentiles() returns microseconds, so the division by 1000
    // gives milliseconds: 1,400,000,000 ns comes back as 1,400,000 and prints as 1400.
    const Percentiles p = percentiles(samples);
    out << QString::asprintf("  %-34s p50 %6.0f ms   p90 %6.0f ms   p99 %6.0f ms   max %6.0f ms\n", name,
                             p.median / 1000.0, p.p90 / 1000.0, p.p99 / 1000.0, p.max / 1000.0);
}

} // namespace

// Sets up the simulator through one camera object, slows it down, then measures with a second one:
// a full status cycle first, the rounds of storm and stop next, the figures last. A step that
// cannot be completed before the figures ends the run with 1.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, so the lower bounds also catch bad arguments. A
    // storm of 0 ms is allowed and times a stop with no drives before it.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 20;
    const int stormMs = argc > 2 ? std::max(0, atoi(argv[2])) : 2000;
    const int driveEveryMs = argc > 3 ? std::max(10, atoi(argv[3])) : 250;
    const int messageMs = argc > 4 ? std::max(1, atoi(argv[4])) : 700;

    const QHostAddress address(QStringLiteral("127.0.0.81"));
    CameraSimulator sim;
    if (!sim.listen(address, 0, 0)) {
        out << "cannot listen on 127.0.0.81\n";
        return 1;
    }
    IPCamera::Ports ports;
    ports.visca = sim.viscaPort();
    ports.http = sim.httpPort();
    {
        // Values that tell the fields apart, set while the camera still answers at once.
        IPCamera setup(address.toString(), QStringLiteral("setup"), QStringLiteral("setup"), ports, CameraTimings());
        if (!connectCamera(setup)) {
            out << "cannot connect\n";
            return 1;
        }
        setup.send(CameraCommand::setAeMode(1));
        setup.send(CameraCommand::changeShutter(5));
        setup.send(CameraCommand::changeIris(3));
        setup.send(CameraCommand::changeBrightness(9));
        setup.send(CameraCommand::setLuminance(4));
        setup.send(CameraCommand::setContrast(11));
        setup.send(CameraCommand::setHue(2));
        setup.send(CameraCommand::setWbMode(4));
        // This must be the bytes of the last command sent above: its arrival stands for all of
        // them. A setting added after it could still be under way when the state is read.
        const QByteArray last = ViscaCommands::setWbMode(4);
        if (!waitFor([&] { return sim.receivedPackets().contains(last); }, 5000)) {
            out << "the settings did not arrive\n";
            return 1;
        }
        setup.disconnectCamera();
    }
    // Taken after the settings have arrived. Zoom and focus were not set here, so their expected
    // values are whatever the simulator holds.
    const CameraStatus truth = truthOf(sim.state());
    const QMap<QString, QString> expected = steadyFields(truth);
    // Slowed only now, so the settings above did not have to queue at 700 ms each.
    sim.setSerial(true);
    sim.setReplyDelay(messageMs);

    // Production timings: 500 ms poll, 2 s reply time-out.
    IPCamera camera(address.toString(), QStringLiteral("slow"), QStringLiteral("slow"), ports, CameraTimings());
    // The values of the previous report, kept so that a wrong value which stays in place is
    // counted once.
    QMap<QString, QString> shown;
    int wrongDecodings = 0;
    int reports = 0; // status changes: a value read again unchanged is not reported
    QMap<QString, int> wrongByField;
    QObject::connect(&camera, &CameraWrapper::statusChanged, &camera, [&](const CameraStatus& status) {
        ++reports;
        const QMap<QString, QString> now = steadyFields(status);
        for (auto it = now.cbegin(); it != now.cend(); ++it) {
            // Counts a value that is present, new since the last report and not the camera's own.
            // With a true hue of 2, the reports 2, 9, 9, 2, 9 count two errors.
            if (!it.value().isEmpty() && it.value() != shown.value(it.key())
                && it.value() != expected.value(it.key())) {
                ++wrongDecodings;
                ++wrongByField[it.key()];
            }
        }
        shown = now;
    });
    int cycles = 0;
    QObject::connect(&camera, &CameraWrapper::clientReadOneCycle, &camera, [&cycles] { ++cycles; });
    if (!connectCamera(camera)) {
        out << "cannot connect\n";
        return 1;
    }
    out << "Waiting for the first status cycle (12 messages of " << messageMs << " ms)...\n";
    out.flush();
    // Twelve messages of 700 ms take 8.4 s. From about 5000 ms per message the cycle no longer
    // fits into this limit.
    if (!waitFor([&cycles] { return cycles > 0; }, 60000)) {
        out << "no status cycle\n";
        return 1;
    }

    // Packets are matched byte for byte, so the speeds here must equal those of the stop sent in
    // each round.
    const QByteArray stop = ViscaCommands::stopMoving(5, 5);
    // Press, arrival and execution are all read from this one clock, which is what makes their
    // differences meaningful.
    QElapsedTimer clock;
    clock.start();
    qint64 pressedNs = -1;
    qint64 arrivedNs = -1;
    qint64 executedNs = -1;
    int received = 0;
    int executed = 0;
    int drivesArrived = 0;
    // Only the first stop after a press sets the arrival time; pressedNs is -1 during a storm,
    // which keeps the timing off. `received` counts every packet, inquiries included, to be
    // compared with `executed`.
    QObject::connect(&sim, &CameraSimulator::packetReceived, &sim, [&](const QByteArray& packet) {
        ++received;
        if (packet == stop && pressedNs >= 0 && arrivedNs < 0)
            arrivedNs = clock.nsecsElapsed();
        else if (ViscaCommands::isPanTiltDrive(packet) && packet != stop)
            ++drivesArrived;
    });
    QObject::connect(&sim, &CameraSimulator::packetExecuted, &sim, [&](const QByteArray& packet) {
        ++executed;
        if (packet == stop && pressedNs >= 0 && executedNs < 0)
            executedNs = clock.nsecsElapsed();
    });

    // Neighbouring entries differ, also where the list wraps round, so each press asks for a new
    // direction.
    const std::vector<std::function<void()>> drives = {[&] { camera.send(CameraCommand::moveTopOnce(5, 5)); },
                                                       [&] { camera.send(CameraCommand::angleUpRight(5, 5)); },
                                                       [&] { camera.send(CameraCommand::moveRightOnce(5, 5)); },
                                                       [&] { camera.send(CameraCommand::angleDownRight(5, 5)); },
                                                       [&] { camera.send(CameraCommand::moveBottomOnce(5, 5)); },
                                                       [&] { camera.send(CameraCommand::moveLeftOnce(5, 5)); }};
    std::vector<qint64> toArrival;
    std::vector<qint64> toExecution;
    int drivesPressed = 0;
    for (int round = 0; round < rounds; ++round) {
        // Clearing pressedNs before the storm keeps a stop seen during it from being timed.
        pressedNs = arrivedNs = executedNs = -1;
        QElapsedTimer storm;
        storm.start();
        int presses = 0;
        while (storm.elapsed() < stormMs) {
            drives[size_t(presses++) % drives.size()]();
            // The next press is due by the storm's start, not by the previous press, so delays do
            // not add up. With 250 ms and a 2000 ms storm, presses fall at 0, 250 and so on to
            // 1750, eight in all. The event loop runs in between, so the camera can send and
            // receive.
            waitFor([&] { return storm.elapsed() >= qint64(presses) * driveEveryMs; }, driveEveryMs + 1000);
        }
        drivesPressed += presses;
        // Read before send(), so the time spent inside that call counts and the handlers are ready
        // even if the packet arrives during it.
        pressedNs = clock.nsecsElapsed();
        camera.send(CameraCommand::stopMoving(5, 5));
        if (!waitFor([&] { return executedNs >= 0; }, 120000)) {
            out << "round " << round << ": the stop never ran\n";
            return 1;
        }
        toArrival.push_back(arrivedNs - pressedNs);
        toExecution.push_back(executedNs - pressedNs);
        // The camera works through what it holds, then one more message's time of quiet.
        waitFor([&] { return received == executed; }, 120000);
        // A condition that never holds turns waitFor() into a plain delay, 1400 ms by default,
        // during which events are still handled.
        waitFor([] { return false; }, 2 * messageMs);
        out << QString::asprintf("round %2d: %2d drives, stop at the camera after %5lld ms, run after %5lld ms\n",
                                 round + 1, presses, (arrivedNs - pressedNs) / 1000000,
                                 (executedNs - pressedNs) / 1000000);
        out.flush();
    }
    // Full cycles with the camera still, so late replies of the last storm have landed.
    const int cyclesNow = cycles;
    // The first cycle to finish may have begun during the last round; the second began after it.
    // Running out of time here does not stop the report.
    waitFor([&] { return cycles >= cyclesNow + 2; }, 120000);

    out << "\nStop after a storm of drives, " << rounds << " rounds of " << stormMs << " ms, a drive every "
        << driveEveryMs << " ms, " << messageMs << " ms per message at the camera\n";
    report("press -> stop at the camera", toArrival);
    report("press -> stop carried out", toExecution);
    // Arrivals are counted per packet, so a drive that reached the camera twice would count twice.
    out << "  drives pressed " << drivesPressed << ", reached the camera " << drivesArrived << "\n";
    out << "  status changes " << reports << ", values decoded into the wrong field " << wrongDecodings;
    // The first entry opens the bracket and the line after the loop closes it only if there was
    // one, giving for example " (hue 2, wb 1)" in key order.
    for (auto it = wrongByField.cbegin(); it != wrongByField.cend(); ++it)
        out << (it == wrongByField.cbegin() ? " (" : ", ") << it.key() << " " << it.value();
    out << (wrongByField.isEmpty() ? "\n" : ")\n");
    out.flush();
    camera.disconnectCamera();
    return 0;
}
