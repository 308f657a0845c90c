// OSC datagram to VISCA packet: a pan drive sent as one UDP datagram to the OSC input, timed from the
// datagram's write to the VISCA packet's arrival at a simulated camera, through the control layer and
// the camera link. For reference, in the same run: the same VISCA bytes written straight to the
// simulator over a TCP socket of our own (the floor), and the reading and decoding of the datagram
// alone. Run by hand: bench_osc [samples]

#include "base/appsettings.h"
#include "bench/eventwait.h"
#include "bench/percentiles.h"
#include "camera/visca/ipcamera.h"
#include "control/camerahub.h"
#include "control/commandgate.h"
#include "osc/oscdispatcher.h"
#include "osc/oscpacket.h"
#include "osc/oscserver.h"
#include "tools/camsim/camerasimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTextStream>
#include <QUdpSocket>

#include <functional>
#include <vector>

namespace {

QTextStream out(stdout);
const QHostAddress SimAddress(QStringLiteral("127.0.0.141"));

void print(const char* what, const std::vector<qint64>& nanos)
{
    const Percentiles p = percentiles(nanos);
    out << what << ": " << nanos.size() << " samples, p50 " << p.median << " us, p90 " << p.p90 << " us, p99 " << p.p99
        << " us, max " << p.max << " us" << Qt::endl;
}

QByteArray panRight(int speed)
{
    return QByteArray::fromHex("81010601") + char(speed) + QByteArray::fromHex("000203FF");
}

QByteArray panTiltDatagram(float x)
{
    return OscPacket::message(OscMessage("/camvela/pantilt", {OscArgument::float32(x), OscArgument::float32(0)}));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Settings of our own, never the operator's.
    QStandardPaths::setTestModeEnabled(true);
    QLoggingCategory::setFilterRules(QStringLiteral("camvela.*.debug=false\ncamvela.*.info=false"));
    const int samples = std::max(1, argc > 1 ? QByteArray(argv[1]).toInt() : 1000);

    CameraSimulator sim;
    if (!sim.listen(SimAddress, 0, 0)) {
        out << "the simulator cannot listen on " << SimAddress.toString() << Qt::endl;
        return 1;
    }
    AppSettings settings;
    CameraHub hub(&settings);
    IPCamera camera(SimAddress.toString(), QStringLiteral("Bench"), SimAddress.toString(),
                    IPCamera::Ports {sim.viscaPort(), sim.httpPort()});
    QObject::connect(&camera, &CameraWrapper::clientConnected, &hub, &CameraHub::onCameraConnected);
    QObject::connect(&camera, &CameraWrapper::clientDisconnected, &hub, &CameraHub::onCameraDisconnected);
    QObject::connect(&camera, &CameraWrapper::clientStatusUpdated, &hub, &CameraHub::onCameraStatusUpdated);
    QObject::connect(&camera, &CameraWrapper::clientReadOneCycle, &hub, &CameraHub::onCameraReadOneCycle);
    hub.setCameras({&camera});
    hub.selectCamera(1);
    if (!waitFor([&] { return hub.isConnected() && hub.fillState() == CameraHub::FillState::Normal; }, 30000, 5)) {
        out << "the simulated camera never connected" << Qt::endl;
        return 1;
    }

    OscServer::Limits limits;
    limits.burst = samples * 4;
    limits.packetsPerSecond = 100000;
    OscServer server(&hub, limits, [] {
        static QElapsedTimer clock;
        if (!clock.isValid())
            clock.start();
        return clock.elapsed();
    });
    if (!server.start(SimAddress, 0)) {
        out << server.errorString() << Qt::endl;
        return 1;
    }

    QElapsedTimer clock;
    clock.start();
    QByteArray awaited;
    qint64 arrivedAt = -1;
    QObject::connect(&sim, &CameraSimulator::packetReceived, &app, [&](const QByteArray& packet) {
        if (packet == awaited && arrivedAt < 0)
            arrivedAt = clock.nsecsElapsed();
    });
    const auto settle = [&] { return waitFor([&] { return camera.commandsOutstanding() == 0; }, 5000, 5); };

    // OSC: each sample a new pan speed, so each packet is told apart; the stop in between is not timed.
    QUdpSocket surface;
    std::vector<qint64> osc;
    const QByteArray stop = panTiltDatagram(0);
    for (int i = 0; i < samples; ++i) {
        const int speed = i % CameraHub::PanSpeedCount + 1;
        const QByteArray datagram = panTiltDatagram(float(speed) / CameraHub::PanSpeedCount);
        awaited = panRight(speed);
        arrivedAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        surface.writeDatagram(datagram, SimAddress, server.port());
        if (!waitFor([&] { return arrivedAt >= 0; }, 5000, 5)) {
            out << "sample " << i << " never reached the camera" << Qt::endl;
            return 1;
        }
        osc.push_back(arrivedAt - sentAt);
        surface.writeDatagram(stop, SimAddress, server.port());
        if (!waitFor([&] { return hub.gate()->motion().isEmpty(); }, 5000, 5) || !settle())
            return 1;
    }

    // Reference: the same packets from a bare socket.
    QTcpSocket bare;
    bare.connectToHost(SimAddress, sim.viscaPort());
    if (!bare.waitForConnected(5000)) {
        out << "cannot reach the simulator" << Qt::endl;
        return 1;
    }
    QObject::connect(&bare, &QTcpSocket::readyRead, &app, [&bare] { bare.readAll(); });
    std::vector<qint64> direct;
    for (int i = 0; i < samples; ++i) {
        awaited = panRight(i % CameraHub::PanSpeedCount + 1);
        arrivedAt = -1;
        const qint64 sentAt = clock.nsecsElapsed();
        bare.write(awaited);
        bare.flush();
        if (!waitFor([&] { return arrivedAt >= 0; }, 5000, 5))
            return 1;
        direct.push_back(arrivedAt - sentAt);
    }

    // The socket-free part alone: reading the datagram and deciding what it asks.
    const QByteArray datagram = panTiltDatagram(0.5f);
    const int rounds = 200000;
    QElapsedTimer parse;
    parse.start();
    int decoded = 0;
    for (int i = 0; i < rounds; ++i) {
        QList<OscMessage> messages;
        OscPacket::read(datagram, &messages);
        decoded += OscDispatcher::decode(messages.first()) ? 1 : 0;
    }
    const double parseNs = double(parse.nsecsElapsed()) / rounds;

    print("OSC datagram -> VISCA packet at the camera", osc);
    print("bare TCP write -> VISCA packet at the camera", direct);
    const Percentiles a = percentiles(osc);
    const Percentiles b = percentiles(direct);
    out << "ratio OSC / bare: p50 " << a.median / b.median << ", p99 " << a.p99 / b.p99 << Qt::endl;
    out << "read + decode of one datagram: " << parseNs << " ns (" << decoded << " decoded)" << Qt::endl;
    return 0;
}
