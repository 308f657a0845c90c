// VISCA path figures: reply parsing throughput and command latency over loopback, each next to a
// reference measured in the same run. Run a Release build: bench_visca [iterations]

#include "bench/percentiles.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscaframeassembler.h"
#include "camera/visca/viscareplymatcher.h"
#include "tools/camsim/camerasimulator.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Measures the receiving and the sending side of the VISCA link separately. The parser part feeds
// one prepared reply stream through ever more of the code: a bare byte scan, the frame assembler,
// then a connected camera; the reply matcher is timed on exchanges of its own. The latency part
// sends identical packets by turns through the camera and through a plain socket, and stops the
// clock when the simulator reports them. Each part has its own simulator and prints its own
// figures, and a failed set-up ends only that part.
QTextStream out(stdout);

// Runs a local event loop until the camera reports success, or an error or five seconds end it
// with code 1. The signals are connected before connectCamera(), so an outcome reported from the
// loop cannot be missed.
bool connectCamera(IPCamera& camera)
{
    QEventLoop loop;
    QObject::connect(&camera, &CameraWrapper::clientConnected, &loop, [&loop] { loop.exit(0); });
    QObject::connect(&camera, &CameraWrapper::clientError, &loop, [&loop] { loop.exit(1); });
    QTimer::singleShot(5000, &loop, [&loop] { loop.exit(1); });
    camera.connectCamera();
    return loop.exec() == 0;
}

// A reply stream as a camera produces it: acknowledgements, completions and inquiry replies.
QByteArray replyStream(int frames)
{
    // The five kinds are 3, 3, 4, 7 and 11 bytes long, 28 together, so 200000 frames make 1120000
    // bytes. fromHex() skips the blank in the last one. Each frame holds exactly one 0xFF, at its
    // end, which makes the terminator count of the scan equal to the frame count.
    const QList<QByteArray> kinds
        = {QByteArray::fromHex("9041FF"), QByteArray::fromHex("9051FF"), QByteArray::fromHex("905005FF"),
           QByteArray::fromHex("90500000010CFF"), QByteArray::fromHex("905000090900000501 00FF")};
    QByteArray stream;
    for (int i = 0; i < frames; ++i)
        stream += kinds.at(i % kinds.size());
    return stream;
}

// Cut like TCP segments of a busy link.
std::vector<QByteArray> chunks(const QByteArray& stream, int size)
{
    std::vector<QByteArray> out;
    // A frame may be split between two pieces, which makes the assembler keep a remainder between
    // calls. The last piece is shorter: 1120000 bytes cut at 1460 give 767 full pieces and one of
    // 180. The size must be above zero, or the position never advances.
    for (int pos = 0; pos < stream.size(); pos += size)
        out.push_back(stream.mid(pos, size));
    return out;
}

// 1000000 frames in 500000000 ns give 2000000 per second. Counts are turned into floating point
// first, so the product cannot overflow an integer.
double perSecond(qint64 count, qint64 nanoseconds) { return double(count) * 1e9 / double(nanoseconds); }

void benchParser(int frames)
{
    // Stream and pieces are built before any clock starts, and the same pieces serve the scan, the
    // assembler and the camera.
    const QByteArray stream = replyStream(frames);
    const std::vector<QByteArray> pieces = chunks(stream, 1460);
    constexpr int rounds = 5;

    // Reference: the least any parser must do, one pass looking for terminators.
    QElapsedTimer timer;
    qint64 terminators = 0;
    timer.start();
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray& piece : pieces) {
            const char* p = piece.constData();
            const char* end = p + piece.size();
            // Stepping past the terminator can bring p to the end; the length is then 0, memchr()
            // returns null and the piece is done.
            while ((p = static_cast<const char*>(std::memchr(p, 0xFF, size_t(end - p)))) != nullptr) {
                ++terminators;
                ++p;
            }
        }
    }
    const qint64 scanNs = timer.nsecsElapsed();

    // One assembler lives through all rounds. The stream ends on a whole frame, so a round leaves
    // nothing behind that would distort the next.
    ViscaFrameAssembler assembler;
    qint64 assembled = 0;
    timer.restart();
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray& piece : pieces)
            assembled += assembler.feed(piece).size();
    }
    const qint64 assembleNs = timer.nsecsElapsed();

    // Reassembly and dispatch on a connected camera that awaited a white-balance reply: every frame
    // is matched to what it answers and raises the status signal as on a real link.
    CameraSimulator sim;
    // This part supplies the replies itself, so answers from the simulator would only add frames
    // to the ones being counted.
    sim.setSilent(true);
    if (!sim.listen(QHostAddress(QStringLiteral("127.0.0.2")), 0, 0)) {
        out << "cannot start the simulator\n";
        return;
    }
    IPCamera::Ports ports;
    ports.visca = sim.viscaPort();
    ports.http = sim.httpPort();
    IPCamera camera(QStringLiteral("127.0.0.2"), QStringLiteral("bench"), QStringLiteral("bench"), ports);
    if (!connectCamera(camera)) {
        out << "cannot connect\n";
        return;
    }
    camera.inquire(INQ_WB_MODE);
    qint64 statusSignals = 0;
    // Connected after the camera is up, so status signals raised while connecting are not counted.
    QObject::connect(&camera, &CameraWrapper::clientStatusUpdated, &camera, [&statusSignals] { ++statusSignals; });
    timer.restart();
    for (int r = 0; r < rounds; ++r) {
        for (const QByteArray& piece : pieces)
            camera.handleIncoming(piece);
    }
    const qint64 dispatchNs = timer.nsecsElapsed();
    camera.disconnectCamera();

    // Matching alone, on a link where every reply answers something sent: a command acknowledged
    // and completed, then an inquiry answered, over and over.
    const QByteArray command = ViscaCommands::recallPreset(3);
    const QByteArray inquiry = ViscaCommands::inquiry(INQ_WB_MODE);
    const QByteArray ack = QByteArray::fromHex("9041FF");
    const QByteArray completion = QByteArray::fromHex("9051FF");
    const QByteArray reply = QByteArray::fromHex("905005FF");
    ViscaReplyMatcher matcher;
    qint64 matchedReplies = 0;
    // An exchange takes three replies, so 200000 frames give 66666 exchanges. The rate is
    // therefore computed from 66666 * 3 * 5 = 999990 replies, not from the full million.
    const int exchanges = frames / 3;
    timer.restart();
    for (int r = 0; r < rounds; ++r) {
        for (int i = 0; i < exchanges; ++i) {
            // Command and inquiry are both outstanding before the first reply comes, so the
            // matcher has to tell which of the two each reply belongs to.
            matcher.sent(command, DIRECT_COMMAND);
            matcher.sent(inquiry, INQ_WB_MODE);
            matcher.match(ack);
            matcher.match(completion);
            // The comparison adds 1 or 0. Printing the sum shows whether the inquiries were
            // recognised: 333330 when all of them were.
            matchedReplies += matcher.match(reply).kind == ViscaReplyMatcher::Kind::InquiryReply;
        }
    }
    const qint64 matchNs = timer.nsecsElapsed();

    // Assembler and dispatch run over the same bytes as the scan, so their times can be divided
    // directly by the scan's; a factor of 4 means four times as long for the same input.
    const qint64 total = qint64(frames) * rounds;
    out << "Reply parsing (" << total << " frames, " << stream.size() * rounds << " bytes in 1460-byte reads)\n";
    out << QString::asprintf("  reference scan for 0xFF      %12.0f frames/s\n", perSecond(terminators, scanNs));
    out << QString::asprintf("  reassembly only              %12.0f frames/s  (%.1fx the scan's time)\n",
                             perSecond(assembled, assembleNs), double(assembleNs) / double(scanNs));
    out << QString::asprintf("  reassembly + dispatch        %12.0f frames/s  (%.1fx the scan's time), %lld status "
                             "signals\n",
                             perSecond(total, dispatchNs), double(dispatchNs) / double(scanNs), statusSignals);
    out << QString::asprintf("  matching only (sent + match) %12.0f frames/s  (%lld inquiry replies matched)\n",
                             perSecond(qint64(exchanges) * 3 * rounds, matchNs), matchedReplies);
    out.flush();
}

void benchLatency(int iterations)
{
    CameraSimulator sim;
    // It answers: the camera writes a command once the ones before it are answered, as on a live link.
    if (!sim.listen(QHostAddress(QStringLiteral("127.0.0.3")), 0, 0)) {
        out << "cannot start the simulator\n";
        return;
    }
    IPCamera::Ports ports;
    ports.visca = sim.viscaPort();
    ports.http = sim.httpPort();
    IPCamera camera(QStringLiteral("127.0.0.3"), QStringLiteral("bench"), QStringLiteral("bench"), ports);
    QTcpSocket bare;
    bare.connectToHost(QHostAddress(QStringLiteral("127.0.0.3")), sim.viscaPort());
    // The camera connects through the event loop, the bare socket by a blocking wait that needs
    // none.
    if (!connectCamera(camera) || !bare.waitForConnected(5000)) {
        out << "cannot connect\n";
        return;
    }

    QEventLoop loop;
    QByteArray awaited;
    QObject::connect(&sim, &CameraSimulator::packetReceived, &loop, [&](const QByteArray& packet) {
        // Packets other than the awaited one are ignored, so further traffic from the camera does
        // not end a measurement.
        if (packet == awaited)
            loop.quit();
    });
    // One timer guards all waits. Starting it again replaces the old deadline, and only its
    // timeout gives exec() a code other than 0.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&loop] { loop.exit(1); });

    std::vector<qint64> viaCamera;
    std::vector<qint64> viaSocket;
    QElapsedTimer timer;
    const int warmup = 200;
    for (int i = 0; i < warmup + iterations; ++i) {
        // The first 200 passes run through each preset number once and are not recorded; pass 200
        // starts again at 0. Neighbouring passes await different bytes, so a packet left from one
        // pass cannot end the next.
        const int preset = i % 200;
        // Encoded before the clock starts, so the bare path times only the write and delivery,
        // while the camera path also includes building its packet.
        awaited = ViscaCommands::recallPreset(preset);
        // Alternate so both paths see the same conditions.
        for (int path = 0; path < 2; ++path) {
            guard.start(5000);
            timer.start();
            if (path == 0)
                camera.send(CameraCommand::recallPreset(preset));
            else
                bare.write(awaited);
            if (loop.exec() != 0) {
                out << "a packet did not arrive\n";
                return;
            }
            const qint64 ns = timer.nsecsElapsed();
            if (i >= warmup)
                (path == 0 ? viaCamera : viaSocket).push_back(ns);
        }
    }
    const Percentiles cam = percentiles(viaCamera);
    const Percentiles ref = percentiles(viaSocket);
    out << "Command latency, call to bytes at the simulator over loopback (" << iterations << " each)\n";
    out << QString::asprintf("  bare QTcpSocket write        median %7.1f us   p99 %7.1f us\n", ref.median, ref.p99);
    // The two factors are camera over socket, first for the median and then for p99: 60 us against
    // 40 us prints 1.50x.
    out << QString::asprintf("  IPCamera::recallPreset       median %7.1f us   p99 %7.1f us   (%.2fx / %.2fx)\n",
                             cam.median, cam.p99, cam.median / ref.median, cam.p99 / ref.p99);
    out.flush();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Text that is not a number gives 0, which the call below replaces with 5000, as it does
    // negative values. The argument changes only the latency part.
    const int iterations = argc > 1 ? QByteArray(argv[1]).toInt() : 5000;
    // The parser part returns before the latency part starts, so its camera and simulator are gone
    // by then.
    benchParser(200000);
    benchLatency(iterations > 0 ? iterations : 5000);
    return 0;
}
