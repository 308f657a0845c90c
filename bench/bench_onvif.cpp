// ONVIF drive latency: a button's ContinuousMove from OnvifCamera::send() until the simulated camera
// has carried it out, over one kept-alive HTTP connection, next to the same signed request written
// by hand on a bare kept-alive socket in the same run. Run a Release build: bench_onvif [iterations]

#include "bench/percentiles.h"
#include "camera/onvif/onvifcamera.h"
#include "camera/onvif/onvifsoap.h"
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <vector>

namespace {

// Runs the simulated camera, its ONVIF server and the camera client in one process, so a request's
// whole way ends in a signal that main() can wait for. Presses and releases go through OnvifCamera
// first; afterwards a plain socket sends the same kind of move to the same server. Both passes
// wait with waitFor() and share one clock, so the cost of the waiting loop is in both figures and
// largely cancels in the ratio. The camera must have reported its connection before the first
// timed press.
QTextStream out(stdout);

// Runs a loop that arm() connects to its ending signal; false when ms pass first.
bool waitFor(std::function<void(QEventLoop*)> arm, int ms = 5000)
{
    // The signal has to come while exec() runs: an exit() called inside arm() is lost, because
    // exec() clears it on entry. Connections and timer have the loop as context, so they end with
    // it and a late timeout cannot touch a dead loop.
    QEventLoop loop;
    arm(&loop);
    QTimer::singleShot(ms, &loop, [&loop] { loop.exit(1); });
    return loop.exec() == 0;
}

void print(const char* what, const Percentiles& p) { printFigures(out, QLatin1String(what), p, 45); }

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number reads as 0 and is raised to 10.
    const int iterations = argc > 1 ? qBound(10, atoi(argv[1]), 100000) : 2000;
    const QHostAddress address(QStringLiteral("127.0.0.231"));

    CameraSimulator sim;
    if (!sim.listen(address, 0, 0))
        return 1;
    SimOnvifHandler::Options options;
    options.user = QStringLiteral("bench");
    options.password = QStringLiteral("bench-pw");
    SimOnvifServer onvif(
        sim.model(), [&sim] { return sim.modelTime(); }, options);
    // Port 0 lets the system choose a free port, which onvif.port() reports to the camera and to
    // the reference socket.
    if (!onvif.listen(address, 0))
        return 1;

    CameraTimings timings;
    timings.pollIntervalMs = 3600000; // no status poll in the way
    OnvifCamera::Config config;
    config.port = onvif.port();
    config.user = options.user;
    config.password = options.password;
    // The reference below passes the same 60000 to continuousMove().
    config.moveTimeoutMs = 60000;
    OnvifCamera camera(address.toString(), QStringLiteral("bench"), QString(), config, timings);
    if (!waitFor([&](QEventLoop* loop) {
            QObject::connect(&camera, &CameraWrapper::clientConnected, loop, [loop] { loop->exit(0); });
            camera.connectCamera();
        })) {
        out << "no connection\n";
        return 1;
    }

    // Button to ContinuousMove carried out, alternating with the release's Stop.
    std::vector<qint64> moves, stops;
    QElapsedTimer clock;
    for (int i = 0; i < iterations; ++i) {
        for (const bool press : {true, false}) {
            bool ok = waitFor([&](QEventLoop* loop) {
                QObject::connect(&onvif, &SimOnvifServer::operationHandled, loop, [loop](const QString& op) {
                    // Other operations the camera may send do not end the wait.
                    if (op == QLatin1String("ContinuousMove") || op == QLatin1String("Stop"))
                        loop->exit(0);
                });
                // Started after the connection is made, so setting up the wait is not timed.
                clock.start();
                camera.send(press ? CameraCommand::moveRightOnce(12, 10) : CameraCommand::stopMoving(12, 10));
            });
            const qint64 ns = clock.nsecsElapsed();
            if (!ok) {
                out << "no answer\n";
                return 1;
            }
            (press ? moves : stops).push_back(ns);
        }
    }

    // Reference: the same signed request and HTTP framing on a bare kept-alive socket.
    QTcpSocket socket;
    socket.connectToHost(address, onvif.port());
    // Blocking works although the server shares this process: the kernel completes the handshake
    // before the server accepts.
    if (!socket.waitForConnected(5000))
        return 1;
    std::vector<qint64> bare;
    OnvifSoap::Velocity v;
    v.panTilt = true;
    v.pan = 0.5;
    for (int i = 0; i < iterations; ++i) {
        clock.start();
        // Building and signing belong to the timed span here, as they do when the camera's send()
        // is timed.
        const QByteArray body = OnvifSoap::envelope(OnvifSoap::continuousMove(QStringLiteral("main"), v, 60000),
                                                    {options.user, options.password}, QDateTime::currentDateTimeUtc(),
                                                    QByteArray("0123456789abcdef"));
        socket.write("POST /onvif/device_service HTTP/1.1\r\nHost: x\r\nContent-Type: application/soap+xml\r\n"
                     "Content-Length: "
                     + QByteArray::number(body.size()) + "\r\n\r\n" + body);
        // write() only queues the bytes and they leave once the loop runs, so connecting after it
        // misses nothing.
        bool ok = waitFor([&](QEventLoop* loop) {
            QObject::connect(&onvif, &SimOnvifServer::operationHandled, loop, [loop] { loop->exit(0); });
        });
        bare.push_back(clock.nsecsElapsed());
        // Responses are drained after the time is taken, so they neither count nor pile up over
        // the iterations. A wait of 0 ms returns at once when nothing is there.
        while (socket.bytesAvailable() || socket.waitForReadyRead(0))
            socket.readAll();
        if (!ok)
            return 1;
    }

    const Percentiles m = percentiles(moves);
    const Percentiles b = percentiles(bare);
    out << "ONVIF drive latency, " << iterations << " presses and releases, one kept-alive connection\n";
    print("button -> ContinuousMove carried out", m);
    print("release -> Stop carried out", percentiles(stops));
    print("reference: bare socket, same signed request", b);
    // A zero reference prints 0 instead of dividing; medians of 300 and 150 would print 2.
    out << "ratio p50 " << (b.median > 0 ? m.median / b.median : 0) << "  p99 " << (b.p99 > 0 ? m.p99 / b.p99 : 0)
        << '\n';
    out << "simulator connections: " << onvif.connectionCount() << " (camera + reference)\n";
    camera.disconnectCamera();
    return 0;
}
