// VISCA over UDP: time from a command handed to the transport to its datagram arriving at the
// camera, next to the same datagram written with a bare UDP socket in the same run. The transport
// waits for each command's completion before the next is timed, as it would on a live link.
// Run a Release build: bench_visca_udp [iterations]

#include "bench/eventwait.h"
#include "bench/percentiles.h"
#include "camera/visca/udpviscatransport.h"
#include "camera/visca/viscaudpheader.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simudpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkDatagram>
#include <QTextStream>
#include <QTimer>
#include <QUdpSocket>

#include <vector>

namespace {

QTextStream out(stdout);

void report(const char* name, const Percentiles& p) { printFigures(out, QLatin1String(name), p, 34); }

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? std::max(10, atoi(argv[1])) : 2000;

    // One camera for our transport, one for the bare socket: each keeps its own sequence numbers.
    CameraSimulator ourCamera;
    CameraSimulator bareCamera;
    if (!ourCamera.listenViscaUdp(QHostAddress(QStringLiteral("127.0.0.71")), 0)
        || !bareCamera.listenViscaUdp(QHostAddress(QStringLiteral("127.0.0.72")), 0)) {
        out << "cannot listen on 127.0.0.71/72\n";
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    qint64 ourArrival = -1;
    qint64 bareArrival = -1;
    QObject::connect(ourCamera.viscaUdp(), &SimUdpServer::datagramReceived, &app,
                     [&] { ourArrival = clock.nsecsElapsed(); });
    QObject::connect(bareCamera.viscaUdp(), &SimUdpServer::datagramReceived, &app,
                     [&] { bareArrival = clock.nsecsElapsed(); });

    UdpViscaTransport transport(UdpViscaTransport::Framing::Header);
    int completions = 0;
    QObject::connect(&transport, &ViscaTransport::received, &app, [&](const QByteArray& frame) {
        if (frame.size() == 3 && (uchar(frame.at(1)) & 0xF0) == 0x50)
            ++completions;
    });
    transport.open(QStringLiteral("127.0.0.71"), ourCamera.viscaUdp()->port());
    // The RESET goes first; time only commands.
    if (!waitFor([&] { return ourCamera.viscaUdp()->resetCount() == 1; })) {
        out << "no RESET answer\n";
        return 1;
    }

    QUdpSocket bare;
    bare.bind(QHostAddress(QStringLiteral("127.0.0.1")), 0);
    // The camera's replies to the bare socket are read and thrown away.
    QObject::connect(&bare, &QUdpSocket::readyRead, &app, [&bare] {
        while (bare.hasPendingDatagrams())
            bare.receiveDatagram();
    });
    const QHostAddress bareHost(QStringLiteral("127.0.0.72"));
    const quint16 barePort = bareCamera.viscaUdp()->port();

    std::vector<qint64> ours;
    std::vector<qint64> reference;
    ours.reserve(size_t(iterations));
    reference.reserve(size_t(iterations));
    for (int i = 0; i < iterations; ++i) {
        // Pan right at a speed that changes, so every command differs.
        QByteArray command = QByteArray::fromHex("81 01 06 01 00 01 02 03 FF");
        command[4] = char(1 + i % 0x18);

        auto timeBare = [&] {
            bareArrival = -1;
            const QByteArray datagram = ViscaUdpHeader::encode(ViscaUdpHeader::Command, quint32(i + 1), command);
            const qint64 start = clock.nsecsElapsed();
            bare.writeDatagram(datagram, bareHost, barePort);
            if (!waitFor([&] { return bareArrival >= 0; }))
                return false;
            reference.push_back(bareArrival - start);
            return true;
        };
        auto timeOurs = [&] {
            ourArrival = -1;
            const int done = completions;
            const qint64 start = clock.nsecsElapsed();
            transport.send(command);
            if (!waitFor([&] { return ourArrival >= 0 && completions > done; }))
                return false;
            ours.push_back(ourArrival - start);
            return true;
        };
        // Taking turns at going first, so neither side always runs on a warmer cache.
        const bool ok = i % 2 ? timeBare() && timeOurs() : timeOurs() && timeBare();
        if (!ok) {
            out << "command " << i << " not delivered\n";
            return 1;
        }
    }

    out << "VISCA over UDP, " << iterations << " commands, command -> datagram at the camera (loopback)\n";
    const Percentiles bareFigures = percentiles(reference);
    const Percentiles ourFigures = percentiles(ours);
    report("bare UDP send", bareFigures);
    report("UdpViscaTransport (header form)", ourFigures);
    out << "ratio p50 " << ourFigures.median / bareFigures.median << "  p99 " << ourFigures.p99 / bareFigures.p99
        << '\n';
    return 0;
}
