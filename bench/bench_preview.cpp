// Live preview: time from Start to the first frame, CPU while playing, and memory over many
// start/stop cycles, against the camera simulator's 1080p30 stream on loopback; ffplay on the same
// stream for comparison. Run by hand: build/bench/bench_preview [--seconds N] [--cycles N]
#include "preview/ffmpegpreviewplayer.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>
#include <QTimer>
#include <QWidget>
#include <QtTest/QSignalSpy>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>

namespace {
// Plays a stream served by a simulator in a child process and takes three sets of figures in turn:
// start-up time, processor load and resident memory. One player and one window serve all of them,
// through playOnce(), which leaves the player running for its caller to stop. The load figures are
// differences between two readings of a growing CPU counter, divided by the playing time. The
// ffplay comparison runs between the second and third sets, while our own player is stopped. An X
// server that cannot be found is carried as -1 and its figures are left out.
QTextStream out(stdout);

// The whole process, or with RUSAGE_THREAD the calling (GUI) thread alone.
double cpuSeconds(int who = RUSAGE_SELF)
{
    // User and system time are summed over the threads covered, so a process busy on two cores
    // gains two seconds per second and shows as 200 %.
    rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double processCpuSeconds(qint64 pid)
{
    // A pid of -1 names no entry, so the open fails and the result is -1; callers test the pid
    // before using the difference.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray text = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting starts two characters past the last one. The first piece is then field 3 of the
    // line, which puts field 14 at index 11.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are fields 14 and 15 of the whole line.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / sysconf(_SC_CLK_TCK);
}

// The X server the bench draws on (both players hand it their pictures), or -1 when it is not ours
// to see, e.g. on the offscreen platform.
qint64 xServerPid()
{
    // The screen number is cut off, so ":99.0" becomes ":99". A value with a host in front does
    // not start with a colon and is refused, since that server's processor time cannot be read
    // here.
    const QByteArray display = qgetenv("DISPLAY").split('.').first(); // ":99"
    if (!display.startsWith(':'))
        return -1;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(entry));
        // Entries such as "self" are not numbers and are skipped, as are processes that ended
        // meanwhile.
        if (!ok || !cmdline.open(QIODevice::ReadOnly))
            continue;
        // The kernel separates arguments with NUL bytes. The display must be an argument of its
        // own, so a server started without naming it is not found.
        const QList<QByteArray> argv = cmdline.readAll().split('\0');
        const QByteArray program = argv.value(0).mid(argv.value(0).lastIndexOf('/') + 1);
        if ((program == "Xvfb" || program == "Xorg") && argv.contains(display))
            return pid;
    }
    return -1;
}

QString percent(double value) { return QString::number(value, 'f', 1) + QStringLiteral(" %"); }

double residentMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return -1;
    // The second field counts resident pages: 25600 pages of 4096 bytes give 100 MiB.
    return statm.readAll().split(' ').value(1).toDouble() * sysconf(_SC_PAGESIZE) / (1024.0 * 1024.0);
}

class PaintCounter : public QObject
{
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++count;
        // False passes the event on, so the view still paints and the player's own filter still
        // sees it.
        return false;
    }
};

// Runs the event loop as the application does, asleep between events: a loop around
// processEvents() never blocks and would add a busy core of its own to the figure.
void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}
} // namespace

int main(int argc, char* argv[])
{
    // The platform is read when QApplication is constructed, so it has to be set before.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int seconds
        = qMax(2, args.value(args.indexOf(QStringLiteral("--seconds")) + 1, QStringLiteral("10")).toInt());
    const int cycles = qMax(2, args.value(args.indexOf(QStringLiteral("--cycles")) + 1, QStringLiteral("100")).toInt());

    QProcess sim;
    sim.setProgram(QStringLiteral(CAMVELA_CAMSIM_PATH));
    sim.setArguments({"--address", "127.0.0.81", "--visca-port", "0", "--http-port", "0", "--rtsp-port", "0",
                      "--rtsp-fps", "30", "--rtsp-hd", "1920x1080"});
    sim.start();
    QString url;
    const QRegularExpression rtspLine(QStringLiteral("RTSP  on (rtsp://\\S+):(\\d+)/"));
    // Ends with the address found, or with an empty url when five seconds pass without output or
    // the process ends.
    while (url.isEmpty() && sim.waitForReadyRead(5000)) {
        const auto m = rtspLine.match(QString::fromUtf8(sim.readAllStandardOutput()));
        if (m.hasMatch())
            url = m.captured(1) + QLatin1Char(':') + m.captured(2) + QStringLiteral("/1");
    }
    if (url.isEmpty()) {
        out << "the simulator did not start\n";
        return 1;
    }
    out << "stream " << url << " (1920x1080, 30 fps, motion JPEG)\n";

    QWidget window;
    window.resize(1280, 720);
    QWidget* mainView = new QWidget(&window);
    mainView->setGeometry(0, 0, 1280, 720);
    // Created after the main view, this sibling is stacked on top of it.
    QWidget* pipView = new QWidget(&window);
    pipView->setGeometry(0, 0, 256, 144);
    window.show();
    PaintCounter painted;

    // Declared after the window, so it is destroyed before the views it draws into.
    FfmpegPreviewPlayer player;
    QSignalSpy first(&player, &PreviewPlayer::firstFrame);
    auto playOnce = [&]() -> qint64 {
        QElapsedTimer t;
        t.start();
        // Drops signals recorded by earlier runs; the clock already runs, so the time start()
        // itself takes is counted.
        first.clear();
        player.start({url, {}}, mainView, pipView);
        if (!first.wait(10000))
            return -1;
        return t.elapsed();
    };

    // Start to first frame.
    QList<qint64> times;
    for (int i = 0; i < 10; ++i) {
        times << playOnce();
        player.stop();
    }
    std::sort(times.begin(), times.end());
    // Of ten sorted values, index 5 is the upper of the two middle ones.
    out << "start to first frame, 10 runs: min " << times.first() << " ms, median " << times.at(5) << " ms, max "
        << times.last() << " ms\n";
    out.flush();

    // CPU while playing. The counter goes in after the player's own filter, so it sees each paint first.
    playOnce();
    // Only the main view has the filter, so paints of the small view are not in the count.
    mainView->installEventFilter(&painted);
    // One second of playing keeps start-up work out of the baselines, and the paints counted in it
    // are dropped.
    spin(1000);
    painted.count = 0;
    const qint64 xServer = xServerPid();
    double cpu0 = cpuSeconds();
    const double gui0 = cpuSeconds(RUSAGE_THREAD);
    double x0 = processCpuSeconds(xServer);
    spin(seconds * 1000);
    // Three CPU seconds used during ten seconds of playing give 30 % of one core.
    const double ourCpu = (cpuSeconds() - cpu0) / seconds * 100;
    const double guiCpu = (cpuSeconds(RUSAGE_THREAD) - gui0) / seconds * 100;
    const double ourXCpu = xServer > 0 ? (processCpuSeconds(xServer) - x0) / seconds * 100 : -1;
    // The frame rate is a whole-number division: 299 paints in 10 seconds print 29.
    out << "ours:   " << QString::number(ourCpu, 'f', 1) << " % of one core (GUI thread "
        << QString::number(guiCpu, 'f', 1) << " %), " << painted.count / seconds << " frames painted per second into "
        << mainView->width() << 'x' << mainView->height() << " and " << pipView->width() << 'x' << pipView->height()
        << '\n';
    if (ourXCpu >= 0)
        out << "        X server meanwhile " << percent(ourXCpu) << '\n';
    out.flush();
    // Stopped first, so that our decoding and drawing do not overlap with ffplay's measurement.
    player.stop();

    QProcess ffplay;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!env.contains(QStringLiteral("DISPLAY")))
        env.insert(QStringLiteral("SDL_VIDEODRIVER"), QStringLiteral("offscreen"));
    ffplay.setProcessEnvironment(env);
    ffplay.start(QStringLiteral("ffplay"),
                 {"-loglevel", "error", "-fflags", "nobuffer", "-flags", "low_delay", "-rtsp_transport", "tcp", "-an",
                  "-x", "1280", "-y", "720", url});
    if (ffplay.waitForStarted(5000)) {
        spin(2000);
        cpu0 = processCpuSeconds(ffplay.processId());
        x0 = processCpuSeconds(xServer);
        spin(seconds * 1000);
        const double ffplayCpu = (processCpuSeconds(ffplay.processId()) - cpu0) / seconds * 100;
        const double ffplayXCpu = xServer > 0 ? (processCpuSeconds(xServer) - x0) / seconds * 100 : -1;
        // Read before kill(), which would end the process anyway. An ffplay that quit early has no
        // usable CPU difference, so its figures are then skipped in favour of its error output.
        const bool running = ffplay.state() == QProcess::Running;
        ffplay.kill();
        ffplay.waitForFinished(5000);
        if (running && ffplayCpu > 0) {
            out << "ffplay: " << QString::number(ffplayCpu, 'f', 1)
                << " % of one core; ours / ffplay = " << QString::number(ourCpu / ffplayCpu, 'f', 2) << '\n';
            if (ourXCpu >= 0 && ffplayXCpu >= 0)
                out << "        X server meanwhile " << percent(ffplayXCpu) << "; with the X server, ours / ffplay = "
                    << QString::number((ourCpu + ourXCpu) / (ffplayCpu + ffplayXCpu), 'f', 2) << '\n';
        } else
            out << "ffplay did not keep playing: " << ffplay.readAllStandardError() << '\n';
    } else {
        out << "ffplay is not installed\n";
    }
    out.flush();

    // Memory over repeated start/stop.
    playOnce();
    // One full cycle comes before the baseline, so memory that is set up once and kept does not
    // look like growth.
    player.stop();
    spin(200);
    const double afterFirst = residentMiB();
    int failures = 0;
    // Starts at 1 because the cycle above counts as the first: 100 cycles mean 99 more here.
    for (int i = 1; i < cycles; ++i) {
        // A start without a picture is counted and the run goes on; the stop below follows either
        // way.
        if (playOnce() < 0)
            ++failures;
        player.stop();
    }
    spin(200);
    const double afterAll = residentMiB();
    out << "resident memory after 1 start/stop: " << QString::number(afterFirst, 'f', 1) << " MiB, after " << cycles
        << ": " << QString::number(afterAll, 'f', 1) << " MiB (" << failures << " starts without a picture)\n";

    sim.terminate();
    sim.waitForFinished(5000);
    return 0;
}
