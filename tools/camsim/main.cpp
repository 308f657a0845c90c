/*
 * Configures one simulated camera from the command line and serves it until the Qt event loop
 * ends. Every option is registered before the arguments are parsed, and then one of two paths
 * runs. With --serial-pty a chain of cameras is served on a pseudo-terminal and the network code
 * is never reached. Otherwise the camera is set up, VISCA over TCP is bound first and is
 * mandatory, HTTP and RTSP may fail with a warning, and UDP and ONVIF start on request. A startup
 * summary is printed once all listeners are settled. A rejected option value normally exits with
 * status 2, a device or port that cannot be opened with 1.
 */
#include "tools/camsim/camerasimulator.h"
#include "tools/camsim/simonvifserver.h"
#include "tools/camsim/simserialpty.h"
#include "tools/camsim/simudpserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTextStream>

#include <optional>
#include <utility>

namespace {
// The range check comes before the cast because quint16 would wrap: 65536 would turn into 0, which
// the options treat as "any free port". Negative, empty and non-numeric text already fails in
// toUInt. On failure *port keeps its old value.
bool parsePort(const QString& text, quint16* port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > 65535)
        return false;
    *port = quint16(value);
    return true;
}
} // namespace

int main(int argc, char* argv[])
{
    // Has to exist before the parser reads its arguments and before sockets or a pseudo-terminal
    // need an event loop.
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("camvela-camsim"));
    // QStringLiteral accepts nothing but a string literal, so the build must define
    // CAMVELA_VERSION with its quotes.
    QCoreApplication::setApplicationVersion(QStringLiteral(CAMVELA_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Simulated PTZ camera: VISCA over TCP plus the snapshot and device-configuration HTTP pages.\n"
                       "Run one per loopback address (127.0.0.2, 127.0.0.3, ...) to get several cameras."));
    parser.addHelpOption();
    parser.addVersionOption();
    // The last argument is a default: value() returns it when the option is absent, so the code
    // below can parse such options without asking isSet() first. Options declared without a
    // default give an empty string instead.
    const QCommandLineOption addressOption(QStringLiteral("address"), QStringLiteral("Address to listen on."),
                                           QStringLiteral("address"), QStringLiteral("127.0.0.2"));
    const QCommandLineOption viscaOption(QStringLiteral("visca-port"), QStringLiteral("VISCA TCP port (0 = any)."),
                                         QStringLiteral("port"), QStringLiteral("5678"));
    const QCommandLineOption httpOption(
        QStringLiteral("http-port"),
        QStringLiteral("HTTP port (0 = any). If it cannot be bound, VISCA is served alone."), QStringLiteral("port"),
        QStringLiteral("80"));
    // Has no default on purpose of the code below, which uses isSet() to decide whether the
    // simulator's built-in name stays; --serial works the same way.
    const QCommandLineOption nameOption(
        QStringLiteral("name"), QStringLiteral("Device name on the configuration page."), QStringLiteral("name"));
    const QCommandLineOption serialOption(
        QStringLiteral("serial"), QStringLiteral("Serial number on the configuration page."), QStringLiteral("serial"));
    const QCommandLineOption rtspOption(
        QStringLiteral("rtsp-port"),
        QStringLiteral("RTSP port for the live view at /1 (HD) and /2 (SD) (0 = any). Optional like HTTP."),
        QStringLiteral("port"), QStringLiteral("554"));
    // The default is taken from the server's constant, so the help text and the server cannot
    // drift apart.
    const QCommandLineOption fpsOption(QStringLiteral("rtsp-fps"),
                                       QStringLiteral("Frames per second of the live view."), QStringLiteral("fps"),
                                       QString::number(SimRtspServer::DefaultFps));
    const QCommandLineOption hdOption(QStringLiteral("rtsp-hd"),
                                      QStringLiteral("Picture size of stream 1, e.g. 1920x1080."),
                                      QStringLiteral("size"), QStringLiteral("1280x720"));
    const QCommandLineOption printOption(
        QStringLiteral("print-packets"),
        QStringLiteral("Print each VISCA packet received as a line \"VISCA <hex bytes>\" on standard output."));
    const QCommandLineOption silentOption(QStringLiteral("silent"),
                                          QStringLiteral("Keep the VISCA link up but never answer."));
    const QCommandLineOption delayOption(QStringLiteral("reply-delay"),
                                         QStringLiteral("Every VISCA reply waits this many milliseconds."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption oneAtATimeOption(
        QStringLiteral("one-at-a-time"),
        QStringLiteral("Handle one VISCA message at a time: each one's replies come the reply delay after the "
                       "previous one's."));
    // May be repeated, so it is read with values() and not value(), which would return the last
    // one alone.
    const QCommandLineOption unackedOption(
        QStringLiteral("unacknowledged-error"),
        QStringLiteral("Answer packets starting with these hex bytes (e.g. 8101044702) with 90 61 41 FF and no "
                       "acknowledgement, and do not execute them. May be given several times."),
        QStringLiteral("hex"));
    // An option must be added before process() runs; one that is declared but not added would be
    // reported to the user as unknown.
    parser.addOptions({addressOption, viscaOption, httpOption, rtspOption, fpsOption, hdOption, nameOption,
                       serialOption, printOption, silentOption, delayOption, oneAtATimeOption, unackedOption});
    // VISCA over UDP, each form served only when its port is given.
    const QCommandLineOption udpOption(
        QStringLiteral("visca-udp-port"),
        QStringLiteral("Serve VISCA over UDP with the 8-byte header on this port (cameras use 52381; 0 = any)."),
        QStringLiteral("port"));
    const QCommandLineOption udpRawOption(
        QStringLiteral("visca-udp-raw-port"),
        QStringLiteral("Serve plain VISCA over UDP on this port (cameras use 1259; 0 = any)."), QStringLiteral("port"));
    const QCommandLineOption udpLossOption(
        QStringLiteral("udp-loss"), QStringLiteral("Lose every Nth VISCA/UDP datagram in each direction (5 = 20 %)."),
        QStringLiteral("n"), QStringLiteral("0"));
    const QCommandLineOption udpDuplicateOption(QStringLiteral("udp-duplicate"),
                                                QStringLiteral("Send every Nth VISCA/UDP reply twice."),
                                                QStringLiteral("n"), QStringLiteral("0"));
    // Left without a default because 0 is a usable sequence number; absence has to stay
    // distinguishable from it.
    const QCommandLineOption udpFixedOption(
        QStringLiteral("udp-fixed-sequence"),
        QStringLiteral("Header form: every reply carries this sequence number instead of the request's."),
        QStringLiteral("number"));
    parser.addOptions({udpOption, udpRawOption, udpLossOption, udpDuplicateOption, udpFixedOption});
    // VISCA over a serial line: a daisy chain on a pseudo-terminal, served instead of the network side.
    const QCommandLineOption serialPtyOption(
        QStringLiteral("serial-pty"),
        QStringLiteral("Serve a chain of cameras over VISCA on a serial line: make a pseudo-terminal and link it at "
                       "this path (open it in the program as the camera's serial device). Nothing else is served."),
        QStringLiteral("link"));
    // Read in the serial branch alone; the network side always simulates a single camera.
    const QCommandLineOption chainOption(QStringLiteral("chain"),
                                         QStringLiteral("Cameras on the serial line, 1 to 7 (addresses 1 to N)."),
                                         QStringLiteral("n"), QStringLiteral("1"));
    parser.addOptions({serialPtyOption, chainOption});
    // ONVIF beside VISCA, on the same camera, when its port is given.
    const QCommandLineOption onvifOption(
        QStringLiteral("onvif-port"),
        QStringLiteral("Serve ONVIF (device, media, PTZ, imaging) on this port (0 = any)."), QStringLiteral("port"));
    const QCommandLineOption onvifUserOption(
        QStringLiteral("onvif-user"),
        QStringLiteral("ONVIF requests must be signed by this user; the RTSP stream and the snapshot then ask for "
                       "the same account (Digest)."),
        QStringLiteral("user"));
    const QCommandLineOption onvifPasswordOption(
        QStringLiteral("onvif-password"), QStringLiteral("The ONVIF user's password."), QStringLiteral("password"));
    const QCommandLineOption clockOffsetOption(
        QStringLiteral("clock-offset"), QStringLiteral("The camera's clock runs this many seconds off the real one."),
        QStringLiteral("seconds"), QStringLiteral("0"));
    const QCommandLineOption onvifNoPtzFirstOption(QStringLiteral("onvif-first-profile-without-ptz"),
                                                   QStringLiteral("List a media profile without PTZ first."));
    const QCommandLineOption onvifRefuseStopOption(QStringLiteral("onvif-refuse-stop"),
                                                   QStringLiteral("Answer PTZ Stop with a fault."));
    const QCommandLineOption onvifDigestOption(
        QStringLiteral("onvif-digest"), QStringLiteral("Ask HTTP Digest (MD5 or SHA-256) of every ONVIF request."),
        QStringLiteral("algorithm"));
    const QCommandLineOption discoveryOption(
        QStringLiteral("discovery-port"),
        QStringLiteral("Answer WS-Discovery probes to 239.255.255.250 on this port "
                       "(3702 on real networks)."),
        QStringLiteral("port"));
    parser.addOptions({onvifOption, onvifUserOption, onvifPasswordOption, clockOffsetOption, onvifNoPtzFirstOption,
                       onvifRefuseStopOption, onvifDigestOption, discoveryOption});
    // Ends the process by itself on --help, --version or an unknown option, so the code after it
    // sees a command line that parsed.
    parser.process(app);

    // Buffered: the text reaches stderr when the stream is destroyed on return, which covers the
    // error exits. Warnings after which the program goes on need their own flush.
    QTextStream err(stderr);
    if (parser.isSet(serialPtyOption)) {
        bool chainOk = false;
        const int chain = parser.value(chainOption).toInt(&chainOk);
        // The bound comes from MaxCameras, while the help text and the message below spell out 7,
        // so all of them must change together.
        if (!chainOk || chain < 1 || chain > SimSerialChain::MaxCameras) {
            err << "camvela-camsim: --chain takes a number of cameras from 1 to 7\n";
            return 2;
        }
        // Lives on the stack of this block, which is enough because exec() is called inside the
        // same block and returns before the line is destroyed.
        SimSerialPty line(chain);
        if (!line.open(parser.value(serialPtyOption))) {
            err << "camvela-camsim: " << line.errorString() << '\n';
            return 1;
        }
        QTextStream out(stdout);
        out << "camvela-camsim: " << chain << " camera(s) on the serial line " << line.linkPath() << " ("
            << line.terminalPath() << ")\n";
        // The stream stays alive for as long as exec() runs, so without a flush a program waiting
        // for the link path could wait until shutdown.
        out.flush();
        if (parser.isSet(printOption)) {
            // Passing app as the context object runs the lambda in app's thread and ties the
            // connection to app's lifetime. The lambda captures nothing.
            QObject::connect(&line, &SimSerialPty::packetReceived, &app, [](const QByteArray& packet) {
                // A packet of the bytes 81 01 04 07 02 FF is printed as "VISCA 81 01 04 07 02 ff":
                // toHex writes lower-case digits, with a space between bytes.
                QTextStream packetLine(stdout);
                packetLine << "VISCA " << packet.toHex(' ') << '\n';
                packetLine.flush();
            });
        }
        return app.exec();
    }
    // Parses numeric IP addresses and does no name lookup, so "localhost" gives a null address and
    // is refused below.
    const QHostAddress address(parser.value(addressOption));
    if (address.isNull()) {
        err << "camvela-camsim: not an IP address: " << parser.value(addressOption) << '\n';
        return 2;
    }
    quint16 viscaPort = 0;
    quint16 httpPort = 0;
    quint16 rtspPort = 0;
    // All three TCP ports are parsed before anything is bound, so a typing error in one of them
    // cannot leave the camera half started.
    if (!parsePort(parser.value(viscaOption), &viscaPort) || !parsePort(parser.value(httpOption), &httpPort)
        || !parsePort(parser.value(rtspOption), &rtspPort)) {
        err << "camvela-camsim: ports are numbers from 0 to 65535\n";
        return 2;
    }

    bool delayOk = false;
    const int replyDelay = parser.value(delayOption).toInt(&delayOk);
    // toInt yields 0 on bad text, which would pass as a valid delay, so delayOk has to be tested
    // too.
    if (!delayOk || replyDelay < 0 || replyDelay > 60000) {
        err << "camvela-camsim: --reply-delay takes milliseconds from 0 to 60000\n";
        return 2;
    }
    QList<QByteArray> unacknowledged;
    for (const QString& hex : parser.values(unackedOption)) {
        // fromHex skips characters that are not hex digits and pads an odd digit count, so it
        // never reports an error. Converting back and comparing catches both: "81 01" returns as
        // "8101" and "810" as "0810", and neither equals its input. Lower-casing the input lets
        // "81AB" through, and the empty check refuses a prefix that would match every packet.
        const QByteArray prefix = QByteArray::fromHex(hex.toLatin1());
        if (prefix.isEmpty() || prefix.toHex() != hex.toLatin1().toLower()) {
            err << "camvela-camsim: --unacknowledged-error takes hex bytes, e.g. 8101044702\n";
            return 2;
        }
        unacknowledged.append(prefix);
    }

    CameraSimulator camera;
    // Behaviour is set before listenVisca(), so the first client to connect already meets the
    // camera as configured.
    camera.setSilent(parser.isSet(silentOption));
    camera.setReplyDelay(replyDelay);
    camera.setSerial(parser.isSet(oneAtATimeOption));
    camera.setUnacknowledgedErrors(unacknowledged);
    if (parser.isSet(nameOption))
        camera.setDeviceName(parser.value(nameOption));
    if (parser.isSet(serialOption))
        camera.setSerialNumber(parser.value(serialOption));
    // VISCA over TCP is the one network service that is always required; failing to bind it ends
    // the program.
    if (!camera.listenVisca(address, viscaPort)) {
        err << "camvela-camsim: cannot listen for VISCA on " << address.toString() << " port " << viscaPort << '\n';
        // The hint is limited to 1 to 1023. Port 0 is left out because it asks the system for a
        // free port and needs no privilege.
        if (viscaPort != 0 && viscaPort < 1024)
            err << "Ports below 1024 need CAP_NET_BIND_SERVICE; pick another with --visca-port.\n";
        return 1;
    }
    // The HTTP side (snapshots, device page) is optional: its default port 80 usually needs root.
    const bool httpServed = camera.listenHttp(address, httpPort);
    // The result is kept, not just reported: it later decides which port ONVIF is told about and
    // what the startup summary says.
    if (!httpServed) {
        err << "camvela-camsim: warning: cannot listen for HTTP on " << address.toString() << " port " << httpPort
            << "; serving VISCA only, without snapshots or the device page.\n"
            << "Pick a free HTTP port with --http-port"
            << (httpPort != 0 && httpPort < 1024 ? " (ports below 1024 need CAP_NET_BIND_SERVICE).\n" : ".\n");
        // The program carries on after this warning, so the text has to be pushed out now and not
        // when err is destroyed.
        err.flush();
    }

    // "1280x720" splits into 1280 and 720. With a part missing, as in "1280", value(1) is an empty
    // string that converts to 0 and fails the minimum of 8 below, so no separate format check is
    // needed.
    const QStringList hd = parser.value(hdOption).split(QLatin1Char('x'));
    const QSize hdSize(hd.value(0).toInt(), hd.value(1).toInt());
    // RTP/JPEG carries sizes in multiples of 8 up to 2040.
    if (hdSize.width() < 8 || hdSize.height() < 8 || hdSize.width() > 2040 || hdSize.height() > 2040
        || hdSize.width() % 8 || hdSize.height() % 8) {
        err << "camvela-camsim: --rtsp-hd takes WIDTHxHEIGHT, multiples of 8 up to 2040\n";
        return 2;
    }
    // Size and frame rate are handed over before listenRtsp(), so no client can connect while the
    // defaults still apply.
    camera.rtsp()->setHdSize(hdSize);
    camera.rtsp()->setFrameRate(parser.value(fpsOption).toInt());
    const bool rtspServed = camera.listenRtsp(address, rtspPort);
    // Handled like HTTP: a failed bind costs the live view but not the camera.
    if (!rtspServed) {
        err << "camvela-camsim: warning: cannot listen for RTSP on " << address.toString() << " port " << rtspPort
            << "; no live view. Pick a free port with --rtsp-port.\n";
        err.flush();
    }

    bool udpNumbersOk = true;
    // Collects failures in udpNumbersOk instead of returning, so several numbers share one error
    // message. The cap of 1000000 also keeps the conversion to int from overflowing; the value
    // returned for bad input is never used, because the check below exits first.
    auto udpNumber = [&](const QCommandLineOption& option) {
        bool ok = false;
        const uint value = parser.value(option).toUInt(&ok);
        udpNumbersOk = udpNumbersOk && ok && value <= 1000000;
        return int(value);
    };
    const int udpLoss = udpNumber(udpLossOption);
    const int udpDuplicate = udpNumber(udpDuplicateOption);
    // Empty means replies carry the request's own number. The value may use the full 32 bits, so
    // it does not go through udpNumber() with its cap.
    std::optional<quint32> udpFixed;
    if (parser.isSet(udpFixedOption)) {
        bool ok = false;
        udpFixed = parser.value(udpFixedOption).toUInt(&ok);
        udpNumbersOk = udpNumbersOk && ok;
    }
    // Runs even when no UDP port was given, so a malformed number is reported and not silently
    // ignored.
    if (!udpNumbersOk) {
        err << "camvela-camsim: --udp-loss and --udp-duplicate take a count, --udp-fixed-sequence a number\n";
        return 2;
    }
    // Both UDP forms share this setup; the flag picks the listener with the 8-byte header or the
    // raw one. The two are independent, so both can be served at once on different ports.
    for (const auto& [option, header] : {std::pair {&udpOption, true}, std::pair {&udpRawOption, false}}) {
        if (!parser.isSet(*option))
            continue;
        quint16 port = 0;
        if (!parsePort(parser.value(*option), &port)) {
            err << "camvela-camsim: ports are numbers from 0 to 65535\n";
            return 2;
        }
        // Unlike HTTP and RTSP, a UDP port is tried because the user asked for it, so failing to
        // bind it is fatal.
        if (!(header ? camera.listenViscaUdp(address, port) : camera.listenViscaUdpRaw(address, port))) {
            err << "camvela-camsim: cannot listen for VISCA/UDP on " << address.toString() << " port " << port << '\n';
            return 1;
        }
        // Fetched after the listen call succeeded. The summary further down takes a null pointer
        // here as "not served".
        SimUdpServer* udp = header ? camera.viscaUdp() : camera.viscaUdpRaw();
        // The single --udp-loss number feeds both directions, so a lost exchange may have lost its
        // request or its reply.
        udp->setDropIncoming(udpLoss);
        udp->setDropOutgoing(udpLoss);
        udp->setDuplicateReplies(udpDuplicate);
        udp->setFixedReplySequence(udpFixed);
    }

    // Declared after camera and therefore destroyed before it, which matters because the server
    // holds a callback that refers to camera.
    std::unique_ptr<SimOnvifServer> onvif;
    if (parser.isSet(onvifOption)) {
        quint16 port = 0;
        bool offsetOk = false;
        SimOnvifHandler::Options options;
        options.user = parser.value(onvifUserOption);
        options.password = parser.value(onvifPasswordOption);
        options.clockOffsetSeconds = parser.value(clockOffsetOption).toLongLong(&offsetOk);
        options.firstProfileWithoutPtz = parser.isSet(onvifNoPtzFirstOption);
        options.refuseStop = parser.isSet(onvifRefuseStopOption);
        // Upper-cased so that "sha-256" matches the comparison below. An empty string, meaning the
        // option was not given, is accepted there as well.
        options.digestAlgorithm = parser.value(onvifDigestOption).toUpper();
        // Read back from the camera after the setters above, so ONVIF reports the same identity as
        // the configuration page, whether given by the user or built in.
        options.deviceName = camera.deviceName();
        options.serialNumber = camera.serialNumber();
        // The clock offset may reach ten years of 365 days either way, which is 315360000 seconds.
        if (!parsePort(parser.value(onvifOption), &port) || !offsetOk
            || qAbs(options.clockOffsetSeconds) > 10 * 365 * 86400
            || !(options.digestAlgorithm.isEmpty() || options.digestAlgorithm == QLatin1String("MD5")
                 || options.digestAlgorithm == QLatin1String("SHA-256"))) {
            err << "camvela-camsim: --onvif-port takes a port, --clock-offset seconds, --onvif-digest MD5 or SHA-256\n";
            return 2;
        }
        // Hands over the camera's own model and its clock. Positions in the model are computed
        // from the time passed in, so VISCA and ONVIF must use the same time base or a move
        // started by one would be misplaced by the other.
        onvif = std::make_unique<SimOnvifServer>(
            camera.model(), [&camera] { return camera.modelTime(); }, options);
        if (!onvif->listen(address, port)) {
            err << "camvela-camsim: cannot listen for ONVIF on " << address.toString() << " port " << port << '\n';
            return 1;
        }
        // Asks the camera for its ports because the requested ones may have been 0. A service that
        // failed to start is passed as port 0.
        onvif->setMediaPorts(httpServed ? camera.httpPort() : 0, rtspServed ? camera.rtspPort() : 0);
        // As cameras do: the account that signs ONVIF requests also guards the stream and the snapshot.
        camera.rtsp()->setAccount(options.user, options.password);
        camera.setSnapshotAccount(options.user, options.password);
        // Considered inside the ONVIF branch, so --discovery-port takes effect together with
        // --onvif-port.
        if (parser.isSet(discoveryOption)) {
            quint16 discoveryPort = 0;
            // A malformed port and a failed bind share one message and exit status 1; the message
            // therefore prints the text as typed.
            if (!parsePort(parser.value(discoveryOption), &discoveryPort) || !onvif->listenDiscovery(discoveryPort)) {
                err << "camvela-camsim: cannot answer WS-Discovery on port " << parser.value(discoveryOption) << '\n';
                return 1;
            }
        }
    }

    // Printed after every listener has been tried, with the ports taken from the servers. Whoever
    // started the program with port 0 learns the chosen port from these lines.
    QTextStream out(stdout);
    out << "camvela-camsim \"" << camera.deviceName() << "\" serial " << camera.serialNumber() << '\n'
        << "  VISCA on " << camera.address().toString() << ':' << camera.viscaPort() << '\n';
    if (httpServed)
        out << "  HTTP  on http://" << camera.address().toString() << ':' << camera.httpPort() << "/snapshot.jpg\n";
    else
        out << "  HTTP  not served\n";
    if (rtspServed)
        out << "  RTSP  on rtsp://" << camera.address().toString() << ':' << camera.rtspPort() << "/1 and /2\n";
    if (camera.viscaUdp())
        out << "  VISCA/UDP with header on " << camera.address().toString() << ':' << camera.viscaUdp()->port() << '\n';
    if (camera.viscaUdpRaw())
        out << "  VISCA/UDP raw on " << camera.address().toString() << ':' << camera.viscaUdpRaw()->port() << '\n';
    if (onvif)
        out << "  ONVIF on http://" << camera.address().toString() << ':' << onvif->port() << "/onvif/device_service"
            << (onvif->discoveryPort() ? " (discoverable)" : "") << '\n';
    // Sent before the event loop starts, since out is not destroyed until main returns.
    out.flush();
    if (parser.isSet(printOption)) {
        // A test driving the program reads these lines, so each one goes out at once.
        QObject::connect(&camera, &CameraSimulator::packetReceived, &app, [](const QByteArray& packet) {
            // A stream of its own for each packet, flushed at the end of the line, so nothing is
            // left waiting in a buffer between packets.
            QTextStream line(stdout);
            line << "VISCA " << packet.toHex(' ') << '\n';
            line.flush();
        });
    }
    // Blocks until the application quits. The camera and the ONVIF server are locals of main, so
    // they stay alive for the whole run.
    return app.exec();
}
