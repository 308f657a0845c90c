// Request-to-packet latency of /cam/control: hosts a simulated camera, has the server (another
// process, bench_http_server) select it through /cam/connect, then sends GET /cam/control one at a
// time and times each from the request's write to the VISCA packet's arrival at the simulator,
// while POLLERS other clients ask /cam/getCurrentCamInfo twice a second each. For reference, the
// same packets written to the server process's plain relay (bench_http_server --relay), which passes
// them on to the simulator untouched: the same two process hops without HTTP, routing or camera
// layer; and written straight to the simulator's socket from here.
//   bench_cam_control --port N --camera ADDRESS:VISCAPORT:HTTPPORT --cam-num SLOT0
//                     [--relay-port N] [--pollers 50] [--samples 1000] [--gap-ms 10]

#include "bench/percentiles.h"
#include "camera/visca/viscacommands.h"
#include "tools/camsim/camerasimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {
QTextStream out(stdout);

int argValue(const QStringList& args, const char* name, int fallback)
{
    const int at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

QString argText(const QStringList& args, const char* name)
{
    const int at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1) : QString();
}

QByteArray get(const QByteArray& target) { return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

// Takes complete responses off the front of a buffer; returns how many.
int takeResponses(QByteArray* buffer)
{
    int count = 0;
    for (;;) {
        const int end = buffer->indexOf("\r\n\r\n");
        if (end < 0)
            return count;
        const int at = buffer->indexOf("Content-Length: ");
        if (at < 0 || at > end)
            return count;
        const int length = buffer->mid(at + 16, buffer->indexOf("\r\n", at) - at - 16).toInt();
        if (buffer->size() < end + 4 + length)
            return count;
        buffer->remove(0, end + 4 + length);
        ++count;
    }
}

// Waits in the event loop until done() or the time is up.
bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

void print(const char* what, const std::vector<qint64>& nanos)
{
    const Percentiles p = percentiles(nanos);
    out << what << ": " << nanos.size() << " samples, p50 " << p.median << " us, p90 " << p.p90 << " us, p99 " << p.p99
        << " us, max " << p.max << " us" << Qt::endl;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("camvela.*.debug=false\ncamvela.*.info=false"));
    const QStringList args = app.arguments();
    const quint16 port = quint16(argValue(args, "--port", 8080));
    const QStringList camera = argText(args, "--camera").split(QLatin1Char(':'));
    const int camNum = argValue(args, "--cam-num", 1);
    const int pollers = argValue(args, "--pollers", 50);
    const int samples = std::max(1, argValue(args, "--samples", 1000));
    const int gapMs = argValue(args, "--gap-ms", 10);
    const int relayPort = argValue(args, "--relay-port", 0);
    if (camera.size() != 3) {
        out << "--camera takes ADDRESS:VISCAPORT:HTTPPORT" << Qt::endl;
        return 2;
    }

    CameraSimulator sim;
    if (!sim.listen(QHostAddress(camera.at(0)), quint16(camera.at(1).toUInt()), quint16(camera.at(2).toUInt()))) {
        out << "the simulator cannot listen on " << camera.join(QLatin1Char(':')) << Qt::endl;
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    QByteArray awaited;
    qint64 arrivedAt = -1;
    QObject::connect(&sim, &CameraSimulator::packetReceived, &app, [&](const QByteArray& packet) {
        if (!awaited.isEmpty() && packet == awaited && arrivedAt < 0)
            arrivedAt = clock.nsecsElapsed();
    });

    QTcpSocket control;
    QByteArray controlIn;
    int controlAnswers = 0;
    QObject::connect(&control, &QTcpSocket::readyRead, &app, [&] {
        controlIn += control.readAll();
        controlAnswers += takeResponses(&controlIn);
    });
    control.connectToHost(QHostAddress::LocalHost, port);
    if (!control.waitForConnected(5000)) {
        out << "cannot reach the server on port " << port << Qt::endl;
        return 1;
    }

    // The server selects our camera; once its link is up, a probe command comes through.
    control.write(get("/cam/connect?camNum=" + QByteArray::number(camNum)));
    if (!waitFor([&] { return controlAnswers == 1 && sim.connectionCount() > 0; }, 10000)) {
        out << "the server never connected to the simulated camera" << Qt::endl;
        return 1;
    }
    awaited = ViscaCommands::moveHome();
    const bool probed = waitFor(
        [&] {
            if (arrivedAt >= 0)
                return true;
            control.write(get("/cam/control?controlMethod=4&panSpeed=1&tiltSpeed=1&zoomSpeed=1&focusSpeed=1"));
            const int before = controlAnswers;
            waitFor([&] { return controlAnswers > before; }, 5000);
            return arrivedAt >= 0;
        },
        10000);
    if (!probed) {
        out << "no command reached the simulated camera" << Qt::endl;
        return 1;
    }

    // The pollers, spread over the half second.
    struct Poller
    {
        std::unique_ptr<QTcpSocket> socket;
        QByteArray in;
    };
    std::vector<Poller> polls(size_t(std::max(0, pollers)));
    int pollAnswers = 0;
    for (size_t i = 0; i < polls.size(); ++i) {
        Poller& p = polls[i];
        p.socket = std::make_unique<QTcpSocket>();
        QTcpSocket* s = p.socket.get();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&p, &pollAnswers] {
            p.in += p.socket->readAll();
            pollAnswers += takeResponses(&p.in);
        });
        s->connectToHost(QHostAddress::LocalHost, port);
        auto* timer = new QTimer(s);
        QObject::connect(timer, &QTimer::timeout, s, [s] { s->write(get("/cam/getCurrentCamInfo")); });
        QTimer::singleShot(int(i * 500 / std::max<size_t>(1, polls.size())), timer, [timer] { timer->start(500); });
    }
    waitFor([] { return false; }, 1000);

    // Through the server: a different pan speed each time, so each packet is told from the last.
    std::vector<qint64> viaServer;
    std::vector<qint64> answered;
    const int pollsBefore = pollAnswers;
    QElapsedTimer run;
    run.start();
    for (int i = 0; i < samples; ++i) {
        const int speed = i % 24 + 1;
        awaited = ViscaCommands::moveRightOnce(speed, 0);
        arrivedAt = -1;
        const int before = controlAnswers;
        const qint64 sentAt = clock.nsecsElapsed();
        control.write(get("/cam/control?controlMethod=0&panSpeed=" + QByteArray::number(speed)
                          + "&tiltSpeed=1&zoomSpeed=1&focusSpeed=1"));
        qint64 answeredAt = -1;
        if (!waitFor(
                [&] {
                    if (answeredAt < 0 && controlAnswers > before)
                        answeredAt = clock.nsecsElapsed();
                    return arrivedAt >= 0 && answeredAt >= 0;
                },
                5000)) {
            out << "sample " << i << " lost" << Qt::endl;
            return 1;
        }
        viaServer.push_back(arrivedAt - sentAt);
        answered.push_back(answeredAt - sentAt);
        waitFor([] { return false; }, gapMs);
    }
    const double seconds = run.elapsed() / 1000.0;
    const int polled = pollAnswers - pollsBefore;

    // The references, with the pollers still polling.
    auto writeThrough = [&](const QHostAddress& host, quint16 toPort, std::vector<qint64>* nanos) {
        QTcpSocket socket;
        socket.connectToHost(host, toPort);
        if (!socket.waitForConnected(5000))
            return false;
        for (int i = 0; i < samples; ++i) {
            awaited = ViscaCommands::moveRightOnce(i % 24 + 1, 0);
            arrivedAt = -1;
            const qint64 sentAt = clock.nsecsElapsed();
            socket.write(awaited);
            socket.flush();
            if (!waitFor([&] { return arrivedAt >= 0; }, 5000))
                return false;
            nanos->push_back(arrivedAt - sentAt);
            socket.readAll();
            waitFor([] { return false; }, gapMs);
        }
        return true;
    };
    std::vector<qint64> relayed;
    if (relayPort > 0 && !writeThrough(QHostAddress::LocalHost, quint16(relayPort), &relayed)) {
        out << "the relay lost a packet" << Qt::endl;
        return 1;
    }
    std::vector<qint64> bare;
    if (!writeThrough(sim.address(), sim.viscaPort(), &bare))
        return 1;

    out << "pollers: " << polls.size() << " clients, " << polled << " /cam/getCurrentCamInfo answers in " << seconds
        << " s (" << polled / seconds << " per second)" << Qt::endl;
    print("/cam/control request -> VISCA packet at the camera", viaServer);
    print("/cam/control request -> HTTP answer", answered);
    const Percentiles a = percentiles(viaServer);
    if (!relayed.empty()) {
        print("write to the server process's plain relay -> VISCA packet at the camera (reference)", relayed);
        const Percentiles r = percentiles(relayed);
        out << "ratio to the relay: p50 " << a.median / r.median << ", p99 " << a.p99 / r.p99 << Qt::endl;
    }
    print("write from this process straight to the camera (floor)", bare);
    return 0;
}
