// The web front as the benchmarks meet it: HttpServerWrapper on loopback with the application's own
// camera handlers (CameraApi) acting on a CameraHub, with IP cameras reached on the given addresses
// and ports (simulators). Runs until killed.
//   bench_http_server --port N [--camera ADDRESS:VISCAPORT:HTTPPORT]... [--udp-camera ADDRESS:VISCAPORT]...
//                     [--select SLOT] [--relay LISTENPORT:ADDRESS:VISCAPORT] [--vmix ADDRESS:PORT]
//                     [--logging default]
// A --udp-camera speaks raw VISCA over UDP. With "--logging default" the log categories keep the
// program's own defaults (the flood benchmarks count the lines written); otherwise only warnings.
// With --vmix the switcher routes are served too, vMix control on and pointed at that address (the
// flood script points it at a host that never answers).
// Prints "listening <port>" once it accepts connections. The relay is the latency benchmark's
// reference: bytes received on LISTENPORT are written as they are to a camera's VISCA port, the
// least any process between a client and the camera can do.

#include "base/appsettings.h"
#include "camera/visca/ipcamera.h"
#include "camera/visca/udpviscatransport.h"
#include "control/camerahub.h"
#include "switcher/obswrapper.h"
#include "switcher/vmixwrapper.h"
#include "web/cameraapi.h"
#include "web/httpserverwrapper.h"
#include "web/switcherapi.h"

#include <QCoreApplication>
#include <QFile>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>

#include <memory>
#include <vector>

int main(int argc, char** argv)
{
    // A settings folder of its own: the benchmark never touches an operator's settings.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QStandardPaths::setTestModeEnabled(true);

    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments();
    int port = 8080;
    int select = 0;
    bool defaultLogging = false;
    QStringList relay;
    QStringList vmixAt;
    std::vector<std::unique_ptr<IPCamera>> cameras;
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == QLatin1String("--port")) {
            port = args.at(i + 1).toInt();
        } else if (args.at(i) == QLatin1String("--relay")) {
            relay = args.at(i + 1).split(QLatin1Char(':'));
        } else if (args.at(i) == QLatin1String("--vmix")) {
            vmixAt = args.at(i + 1).split(QLatin1Char(':'));
        } else if (args.at(i) == QLatin1String("--select")) {
            select = args.at(i + 1).toInt();
        } else if (args.at(i) == QLatin1String("--logging")) {
            defaultLogging = args.at(i + 1) == QLatin1String("default");
        } else if (args.at(i) == QLatin1String("--udp-camera")) {
            const QStringList parts = args.at(i + 1).split(QLatin1Char(':'));
            if (parts.size() != 2) {
                err << "--udp-camera takes ADDRESS:VISCAPORT\n";
                return 2;
            }
            const QString address = parts.at(0);
            const IPCamera::Ports ports {quint16(parts.at(1).toUInt()), 0};
            cameras.push_back(std::make_unique<IPCamera>(
                address, QStringLiteral("Camera%1").arg(cameras.size() + 1), address, ports, CameraTimings {},
                [](QObject* parent) { return new UdpViscaTransport(UdpViscaTransport::Framing::Raw, parent); }));
        } else if (args.at(i) == QLatin1String("--camera")) {
            const QStringList parts = args.at(i + 1).split(QLatin1Char(':'));
            if (parts.size() != 3) {
                err << "--camera takes ADDRESS:VISCAPORT:HTTPPORT\n";
                return 2;
            }
            const QString address = parts.at(0);
            const IPCamera::Ports ports {quint16(parts.at(1).toUInt()), quint16(parts.at(2).toUInt())};
            cameras.push_back(std::make_unique<IPCamera>(address, QStringLiteral("Camera%1").arg(cameras.size() + 1),
                                                         address, ports));
        } else {
            err << "unknown argument " << args.at(i) << '\n';
            return 2;
        }
    }

    if (!defaultLogging)
        QLoggingCategory::setFilterRules(QStringLiteral("camvela.*.debug=false\ncamvela.*.info=false"));
    AppSettings settings;
    CameraHub hub(&settings);
    QList<CameraWrapper*> list;
    for (const auto& camera : cameras) {
        CameraWrapper* c = camera.get();
        QObject::connect(c, &CameraWrapper::clientConnected, &hub, &CameraHub::onCameraConnected);
        QObject::connect(c, &CameraWrapper::clientDisconnected, &hub, &CameraHub::onCameraDisconnected);
        QObject::connect(c, &CameraWrapper::clientError, &hub, &CameraHub::onCameraError);
        QObject::connect(c, &CameraWrapper::clientStatusUpdated, &hub, &CameraHub::onCameraStatusUpdated);
        QObject::connect(c, &CameraWrapper::clientReadOneCycle, &hub, &CameraHub::onCameraReadOneCycle);
        QObject::connect(c, &CameraWrapper::clientFinishDownload, &hub, &CameraHub::onCameraDownloadFinished);
        QObject::connect(c, &CameraWrapper::clientError, &app,
                         [&err](const QString& text) { err << "camera error: " << text << Qt::endl; });
        list.append(c);
    }
    hub.setCameras(list);

    // The benchmarks measure the server's work; their clients send no API key.
    settings.setWebKeyRequired(false);
    HttpServerWrapper web(&settings);
    CameraApi api(&hub, &settings);
    api.connectTo(&web);
    std::unique_ptr<VMixWrapper> vmix;
    std::unique_ptr<ObsWrapper> obs;
    std::unique_ptr<SwitcherApi> switcherApi;
    if (vmixAt.size() == 2) {
        vmix = std::make_unique<VMixWrapper>(vmixAt.at(0), vmixAt.at(1).toInt(), QString(), QString());
        obs = std::make_unique<ObsWrapper>(QStringLiteral("127.0.0.1"), 9, QString());
        switcherApi = std::make_unique<SwitcherApi>(obs.get(), vmix.get(), &settings);
        switcherApi->connectTo(&web);
        vmix->start();
    }
    if (!web.turnOnServer(QStringLiteral("127.0.0.1"), port)) {
        err << HttpServerWrapper::startFailureMessage() << '\n';
        return 1;
    }
    if (select > 0)
        hub.selectCamera(select);

    QTcpServer relayServer;
    QTcpSocket relayOut;
    if (relay.size() == 3) {
        if (!relayServer.listen(QHostAddress::LocalHost, quint16(relay.at(0).toUInt()))) {
            err << "the relay cannot listen on " << relay.at(0) << '\n';
            return 1;
        }
        QObject::connect(&relayServer, &QTcpServer::newConnection, &app, [&] {
            while (QTcpSocket* in = relayServer.nextPendingConnection()) {
                if (relayOut.state() == QAbstractSocket::UnconnectedState)
                    relayOut.connectToHost(relay.at(1), quint16(relay.at(2).toUInt()));
                QObject::connect(in, &QTcpSocket::readyRead, in, [in, &relayOut] { relayOut.write(in->readAll()); });
                QObject::connect(in, &QTcpSocket::disconnected, in, &QObject::deleteLater);
            }
        });
        QObject::connect(&relayOut, &QTcpSocket::readyRead, &app, [&relayOut] { relayOut.readAll(); });
    }
    QTextStream(stdout) << "listening " << web.serverPort() << Qt::endl;
    const int result = app.exec();
    // The hub borrows the cameras: let go of them first.
    hub.setCameras({});
    return result;
}
