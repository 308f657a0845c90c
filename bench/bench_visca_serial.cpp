// VISCA on a serial line: time from a button's command handed to the camera to its bytes arriving
// at the chain on the other end of the line (a pseudo-terminal), next to the same bytes written with
// a bare QSerialPort in the same run. Measured on an idle line, and with two cameras on the line
// whose status polls keep it busy (the command then waits for the message on the line to be
// answered). Each command is completed before the next is timed, as a press and release would be.
// Run a Release build: bench_visca_serial [iterations]

#include "bench/eventwait.h"
#include "bench/percentiles.h"
#include "camera/camerafactory.h"
#include "camera/visca/ipcamera.h"
#include "tools/camsim/simserialpty.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

namespace {

QTextStream out(stdout);

void report(const QString& name, const Percentiles& p) { printFigures(out, name, p, 44); }

std::unique_ptr<IPCamera> serialCamera(const QString& link, int address, const CameraTimings& timings)
{
    CameraEntry entry;
    entry.cameraId = link;
    entry.cameraName = QStringLiteral("Bench %1").arg(address);
    entry.viscaTransport = ViscaTransportKind::Serial;
    entry.serialAddress = address;
    entry.serialBaud = 9600;
    CameraFactory factory(nullptr, IPCamera::Ports {}, timings);
    return std::unique_ptr<IPCamera>(qobject_cast<IPCamera*>(factory.createCamera(entry)));
}

// Pan right at a speed that changes, so every command differs, then the stop.
CameraCommand command(int i)
{
    return i % 2 ? CameraCommand::stopMoving(5, 5) : CameraCommand::moveRightOnce(1 + (i / 2) % 0x18, 0);
}

// One chain on a line of its own and the clock both sides read.
struct Line
{
    QTemporaryDir dir;
    std::unique_ptr<SimSerialPty> chain;
    qint64 arrival = -1;

    bool open(int cameras, const QElapsedTimer& clock)
    {
        chain = std::make_unique<SimSerialPty>(cameras);
        if (!chain->open(dir.filePath(QStringLiteral("line")))) {
            out << "cannot make the line: " << chain->errorString() << '\n';
            return false;
        }
        // The first camera's commands, not the polls' inquiries.
        QObject::connect(chain.get(), &SimSerialPty::packetReceived, chain.get(), [this, &clock](const QByteArray& p) {
            if (quint8(p.at(0)) == 0x81 && p.at(1) != 0x09)
                arrival = clock.nsecsElapsed();
        });
        return true;
    }
};

struct Cameras
{
    std::vector<std::unique_ptr<IPCamera>> list;

    bool open(const QString& link, int count, const CameraTimings& timings)
    {
        for (int a = 1; a <= count; ++a) {
            list.push_back(serialCamera(link, a, timings));
            list.back()->connectCamera();
            if (!waitFor([this] { return list.back()->isLinkOpen(); })) {
                out << "camera " << a << " did not open\n";
                return false;
            }
        }
        return true;
    }
};

// The same bytes written straight to a port, each answered before the next.
struct BarePort
{
    QSerialPort port;
    int answers = 0;

    bool open(const QString& link)
    {
        port.setPortName(link);
        port.setBaudRate(9600);
        if (!port.open(QIODevice::ReadWrite))
            return false;
        QObject::connect(&port, &QSerialPort::readyRead, &port,
                         [this] { answers += port.readAll().count(char(0xFF)); });
        port.write(QByteArray::fromHex("883001ff"));
        port.flush();
        return waitFor([this] { return answers >= 1; });
    }
};

QByteArray bareBytes(int i)
{
    QByteArray bytes = QByteArray::fromHex(i % 2 ? "8101060105050303ff" : "8101060100010203ff");
    if (i % 2 == 0)
        bytes[4] = char(1 + (i / 2) % 0x18);
    return bytes;
}

bool timeCamera(IPCamera& camera, Line& line, int i, const QElapsedTimer& clock, std::vector<qint64>& samples)
{
    line.arrival = -1;
    const qint64 start = clock.nsecsElapsed();
    camera.send(command(i));
    if (!waitFor([&] { return line.arrival >= 0 && camera.commandsOutstanding() == 0; }))
        return false;
    samples.push_back(line.arrival - start);
    return true;
}

bool timeBare(BarePort& bare, Line& line, int i, const QElapsedTimer& clock, std::vector<qint64>& samples)
{
    line.arrival = -1;
    const int before = bare.answers;
    const QByteArray bytes = bareBytes(i);
    const qint64 start = clock.nsecsElapsed();
    bare.port.write(bytes);
    bare.port.flush();
    // An acknowledgement and a completion.
    if (!waitFor([&] { return line.arrival >= 0 && bare.answers >= before + 2; }))
        return false;
    samples.push_back(line.arrival - start);
    return true;
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;
    out << "VISCA over a serial line (pseudo-terminal), " << iterations << " commands, command -> bytes at the chain\n";
    QElapsedTimer clock;
    clock.start();

    // Production timings: the current camera polls every 500 ms. Bare writes and the camera take
    // turns at going first, so neither always runs on a warmer cache or a quieter machine.
    Line bareLine;
    Line ourLine;
    BarePort bare;
    Cameras ours;
    if (!bareLine.open(1, clock) || !ourLine.open(1, clock) || !bare.open(bareLine.chain->linkPath())
        || !ours.open(ourLine.chain->linkPath(), 1, CameraTimings {}))
        return 1;
    std::vector<qint64> bareSamples;
    std::vector<qint64> ourSamples;
    for (int i = 0; i < iterations; ++i) {
        const bool ok = i % 2 ? timeBare(bare, bareLine, i, clock, bareSamples)
                && timeCamera(*ours.list.front(), ourLine, i, clock, ourSamples)
                              : timeCamera(*ours.list.front(), ourLine, i, clock, ourSamples)
                && timeBare(bare, bareLine, i, clock, bareSamples);
        if (!ok) {
            out << "command " << i << " not delivered\n";
            return 1;
        }
    }
    const Percentiles bareFigures = percentiles(bareSamples);
    const Percentiles ourFigures = percentiles(ourSamples);
    report(QStringLiteral("bare QSerialPort write"), bareFigures);
    report(QStringLiteral("one camera, status poll every 500 ms"), ourFigures);
    out << "ratio p50 " << ourFigures.median / bareFigures.median << "  p99 " << ourFigures.p99 / bareFigures.p99
        << '\n';

    // Two cameras whose polls keep the line busy: a command may wait for the message on the line.
    CameraTimings busy;
    busy.pollIntervalMs = 20;
    Line busyLine;
    Cameras two;
    if (!busyLine.open(2, clock) || !two.open(busyLine.chain->linkPath(), 2, busy))
        return 1;
    std::vector<qint64> busySamples;
    for (int i = 0; i < iterations; ++i) {
        if (!timeCamera(*two.list.front(), busyLine, i, clock, busySamples)) {
            out << "command " << i << " not delivered\n";
            return 1;
        }
    }
    report(QStringLiteral("two cameras, both polling every 20 ms"), percentiles(busySamples));
    return 0;
}
