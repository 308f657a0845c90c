// Memory of the web server under idle and slow clients: keeps KEEP keep-alive clients connected (each
// made one request) and SLOW clients sending their headers one byte a second (reconnecting when the
// server cuts them off), and samples the server's resident memory once a second.
//   bench_http_clients --port N --pid PID [--keep 200] [--slow 100] [--seconds 30]

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Loads a web server in two stages and reads its memory from /proc as it goes. First come clients
// that make one request and then stay connected without sending more, then clients whose headers
// never finish within a default run. Everything runs on one event loop: socket signals count the
// answers of the first group, and a one-second timer drives the second group, takes the memory
// sample and ends the run. The closing summary compares the peak with the reading taken before any
// of these clients connected.
QTextStream out(stdout);

// Finds the VmRSS line and keeps its number, so "VmRSS:   20480 kB" gives 20480. Returns -1 when
// the process has no readable status, as with the default pid 0.
long residentKiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

// Falls back when the option is absent or is the last argument; text that is not a number gives 0,
// not the fallback.
int argValue(const QStringList& args, const char* name, int fallback)
{
    const int at = args.indexOf(QLatin1String(name));
    return at > 0 && at + 1 < args.size() ? args.at(at + 1).toInt() : fallback;
}

// The padding alone takes 200 ticks at one byte each, so the blank line that ends the headers
// stays far off.
const QByteArray kSlowRequest = "GET /cam/getCurrentCamInfo HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: slow\r\n"
                                "X-Padding: "
    + QByteArray(200, 'p') + "\r\n\r\n";
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const quint16 port = quint16(argValue(args, "--port", 8080));
    const qint64 pid = argValue(args, "--pid", 0);
    const int keep = argValue(args, "--keep", 200);
    const int slow = argValue(args, "--slow", 100);
    const int seconds = argValue(args, "--seconds", 30);

    const long before = residentKiB(pid);
    std::vector<std::unique_ptr<QTcpSocket>> keepers;
    int answered = 0;
    for (int i = 0; i < keep; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        QTcpSocket* s = socket.get();
        QObject::connect(s, &QTcpSocket::connected, s,
                         [s] { s->write("GET /cam/getCurrentCamInfo HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"); });
        // Only the read holding the status line matches, so an answer that arrives in several
        // pieces still counts once.
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, &answered] {
            if (s->readAll().startsWith("HTTP/1.1 200"))
                ++answered;
        });
        s->connectToHost(QHostAddress::LocalHost, port);
        keepers.push_back(std::move(socket));
    }

    // The keep-alive clients take their places first, as they would in a long session.
    QElapsedTimer waited;
    waited.start();
    // Gives up after ten seconds and goes on with however many were answered.
    while (answered < keep && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    const long withKeepers = residentKiB(pid);

    // One slow client; sent is the index of the next request byte, and answer gathers what the
    // server sent on the current connection.
    struct Slow
    {
        std::unique_ptr<QTcpSocket> socket;
        int sent = 0;
        QByteArray answer;
    };
    std::vector<Slow> slowClients(size_t(std::max(0, slow)));
    int timedOut = 0;
    int refused = 0;
    int cutOff = 0;
    // Replacing the socket destroys the old one, and the request starts again from its first byte.
    auto open = [port](Slow& c) {
        c.socket = std::make_unique<QTcpSocket>();
        c.sent = 0;
        c.answer.clear();
        c.socket->connectToHost(QHostAddress::LocalHost, port);
    };
    for (Slow& c : slowClients)
        open(c);

    long peak = before;
    int tick = 0;
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, &app, [&] {
        for (Slow& c : slowClients) {
            // Read before the state check, so an answer sent just before the close is still there
            // to classify.
            c.answer += c.socket->readAll();
            if (c.socket->state() == QAbstractSocket::UnconnectedState) {
                // Counts every closed connection, including those with neither a 408 nor a 503.
                ++cutOff;
                timedOut += c.answer.startsWith("HTTP/1.1 408");
                refused += c.answer.startsWith("HTTP/1.1 503");
                open(c);
            } else if (c.socket->state() == QAbstractSocket::ConnectedState && c.sent < kSlowRequest.size()) {
                c.socket->write(kSlowRequest.mid(c.sent++, 1));
            }
        }
        const long rss = residentKiB(pid);
        peak = std::max(peak, rss);
        const int connected = int(std::count_if(keepers.begin(), keepers.end(), [](const auto& s) {
            return s->state() == QAbstractSocket::ConnectedState;
        }));
        out << "t=" << ++tick << "s rss=" << rss << " KiB keep-alive open=" << connected
            << " slow clients closed=" << cutOff << Qt::endl;
        if (tick >= seconds)
            app.quit();
    });
    second.start(1000);
    app.exec();
    // Growth covers both groups: 20000 KiB before and a peak of 23000 KiB give 3000.
    out << "memory: idle " << before << " KiB, with " << answered << " keep-alive clients " << withKeepers
        << " KiB, peak with " << slow << " slow clients as well " << peak << " KiB (growth " << (peak - before)
        << " KiB)" << Qt::endl;
    out << "slow clients: closed " << cutOff << " times (" << timedOut << " with 408 after the header timeout, "
        << refused << " refused with 503 at the connection limit)" << Qt::endl;
    return 0;
}
