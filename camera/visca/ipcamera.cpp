/*
 * Drives one VISCA camera over a transport and fills its status from the answers. Commands and
 * inquiries are handed to ViscaLink with the time from a shared clock; the link decides what may
 * be written, and apply() carries out that decision: it sends packets, rearms the deadline timer
 * and turns events into status changes and signals. Incoming bytes take the same path after being
 * assembled into frames. A periodic timer steps through the status poll, or only asks for the
 * power state in light polling. Opening and closing the link both reset the session, so poll
 * position, pacing and status start empty each time. The snapshot and the device page travel over
 * HTTP beside this and exist only for networked transports.
 */
#include "camera/visca/ipcamera.h"

#include "base/logcategories.h"
#include "camera/snapshotdownloader.h"
#include "camera/visca/deviceconfparser.h"
#include "camera/visca/serialviscatransport.h"
#include "camera/visca/tcpviscatransport.h"
#include "camera/visca/viscacommands.h"
#include "camera/visca/viscainquiries.h"
#include "camera/visca/viscareplydecoder.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <array>

namespace {

// The status poll: one inquiry per step, the white balance closing the cycle.
constexpr std::array<COMMANDTYPE, 12> PollCycle
    = {INQ_ZOOM,     INQ_FOCUS,     INQ_AF_MODE,  INQ_SHUTTER, INQ_IRIS,    INQ_BRIGHT,
       INQ_PAN_TILT, INQ_LUMINANCE, INQ_CONTRAST, INQ_HUE,     INQ_AE_MODE, INQ_WB_MODE};

// A refused inquiry leaves its fields unknown.
void forget(COMMANDTYPE type, CameraStatus& s)
{
    // A type without a row in the inquiry table has no fields to clear, so the status stays as it
    // is.
    if (const ViscaInquiry* row = ViscaInquiries::find(type))
        row->clear(s);
}

} // namespace

// Delegates with default ports, default timings and an empty factory, which selects the TCP
// transport.
IPCamera::IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, QObject* parent)
    : IPCamera(cameraId, cameraName, deviceName, Ports(), CameraTimings {}, {}, parent)
{ }

IPCamera::IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, Ports ports,
                   QObject* parent)
    : IPCamera(cameraId, cameraName, deviceName, ports, CameraTimings {}, {}, parent)
{ }

// The factory runs inside the initializer list, before the timers, the link and the ports exist,
// so it may use the pointer it gets as a QObject parent but must not call back into this class.
IPCamera::IPCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName, Ports ports,
                   const CameraTimings& timings, const TransportFactory& makeTransport, QObject* parent)
    : CameraWrapper(IP_CAMERA, cameraId, cameraName, deviceName, parent)
    , m_transport(makeTransport ? makeTransport(this) : new TcpViscaTransport(this))
    , http(new QNetworkAccessManager(this))
    , infoTimer(new QTimer(this))
    , m_timings(timings)
    , link(timings.replyTimeoutMs)
    , deadlineTimer(new QTimer(this))
    , connectTimer(new QTimer(this))
    , ports(ports)
{
    // A factory is free to ignore the parent it was given; setting it here makes the camera the
    // owner in either case.
    m_transport->setParent(this);
    // Every time handed to the link is the milliseconds elapsed on this clock, so it must run
    // before the first packet or inquiry.
    clock.start();
    infoTimer->setInterval(m_timings.pollIntervalMs);
    deadlineTimer->setSingleShot(true);
    connectTimer->setSingleShot(true);
    connect(connectTimer, &QTimer::timeout, this, &IPCamera::onConnectTimeout);
    connect(m_transport, &ViscaTransport::opened, this, &IPCamera::onClientConnected);
    connect(m_transport, &ViscaTransport::closed, this, &IPCamera::onClientDisconnected);
    connect(m_transport, &ViscaTransport::failed, this, &IPCamera::onClientError);
    connect(m_transport, &ViscaTransport::received, this, &IPCamera::handleIncoming);
    // The transport is asked here whether it shares its line, and the link is put in the matching
    // mode before anything can be queued.
    if (m_transport->takesTurns()) {
        link.setTurnTaking(true);
        connect(m_transport, &ViscaTransport::turnGranted, this, &IPCamera::onTurnGranted);
    }
    connect(infoTimer, &QTimer::timeout, this, &IPCamera::onTimer);
    connect(deadlineTimer, &QTimer::timeout, this, &IPCamera::onDeadline);

    SnapshotDownloader::Limits limits;
    limits.maxWaiting = MaxWaitingSnapshots;
    limits.timeoutMs = m_timings.httpTimeoutMs;
    // The address is put together when the function is called, from the members as they are then.
    // The explicit this-> is needed because the constructor's parameters have the same names and
    // hide the members.
    snapshots = new SnapshotDownloader(
        cameraId, [this] { return cameraUrl(this->cameraId, this->ports.http, QStringLiteral("/snapshot.jpg")); },
        limits, this);
    connect(snapshots, &SnapshotDownloader::finished, this, &CameraWrapper::clientFinishDownload);
    connect(snapshots, &SnapshotDownloader::failed, this,
            [this](int, const QString& reason) { reportError(CameraError::Kind::Snapshot, reason); });
}

IPCamera::~IPCamera()
{
    // Order matters: the waiting commands need a transport that is still open. The transport and
    // the network manager are child objects, deleted by the QObject base after this class's own
    // members are gone, hence the disconnects below.
    infoTimer->stop();
    deadlineTimer->stop();
    writeWaitingCommands();
    // The link's and the requests' last notices must not reach a half-destroyed camera.
    m_transport->disconnect(this);
    http->disconnect(this);
    if (nameReply)
        nameReply->disconnect(this);
}

QUrl IPCamera::cameraUrl(const QString& host, quint16 port, const QString& path, const QString& query)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(host);
    if (port != DefaultHttpPort)
        url.setPort(port);
    // The path must begin with a slash, since QUrl treats a host followed by a relative path as
    // invalid.
    url.setPath(path);
    if (!query.isEmpty())
        url.setQuery(query);
    return url;
}

void IPCamera::setTimings(const CameraTimings& timings)
{
    // The reply and HTTP time-outs are passed on at once, while the poll interval and connection
    // time-out are read when their timers are next started. A running poll keeps its old interval
    // until then.
    m_timings = timings;
    link.setReplyTimeout(timings.replyTimeoutMs);
    snapshots->setTimeoutMs(timings.httpTimeoutMs);
}

QString IPCamera::who() const
{
    if (!m_transport->isNetworked())
        return QStringLiteral("'%1' (%2)").arg(cameraName, cameraId);
    return QStringLiteral("'%1' (%2:%3)").arg(cameraName, cameraId).arg(ports.visca);
}

bool IPCamera::isConfigured() const
{
    if (!m_transport->isNetworked())
        return !cameraId.trimmed().isEmpty();
    return !isUnconfiguredAddress(cameraId);
}

CameraCapabilities IPCamera::capabilities() const
{
    CameraCapabilities caps = CameraCapabilities::all();
    caps.snapshots = m_transport->isNetworked();
    return caps;
}

// Connection

QString IPCamera::whereReached(CameraError::Kind kind) const
{
    // Only a serial transport passes this cast; the others are described as host and port, with
    // the VISCA port for link errors and the HTTP port for the remaining kinds.
    if (auto* serial = qobject_cast<SerialViscaTransport*>(m_transport))
        return QStringLiteral("%1, address %2").arg(serial->path()).arg(serial->address());
    const quint16 port = kind == CameraError::Kind::Link ? ports.visca : ports.http;
    return cameraId + QLatin1Char(':') + QString::number(port);
}

QString IPCamera::streamAddress(bool main) const
{
    if (!m_transport->isNetworked())
        return QString();
    const QString host
        = ports.rtsp == DefaultRtspPort ? cameraId : cameraId + QLatin1Char(':') + QString::number(ports.rtsp);
    return QStringLiteral("rtsp://") + host + QLatin1Char('/') + QString::number(main ? 1 : 2);
}

bool IPCamera::isUnconfiguredAddress(const QString& cameraId)
{
    const QHostAddress address(cameraId.trimmed());
    return address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6;
}

void IPCamera::connectCamera()
{
    // The old link is let go first, even if the check below then refuses to connect.
    disconnectCamera();
    if (!isConfigured()) {
        qCWarning(lcCamera) << "not connecting: no camera is configured at" << cameraId;
        return;
    }
    qCDebug(lcCamera) << "connecting to" << cameraId << "port" << ports.visca;
    // Started before open(), so that a transport that reports success or failure from within
    // open() finds the timer running and can have it stopped.
    connectTimer->start(m_timings.connectTimeoutMs);
    m_transport->open(cameraId, ports.visca);
}

void IPCamera::disconnectCamera()
{
    connectTimer->stop();
    // Must come before close(), because nothing is written once the transport is no longer open.
    writeWaitingCommands();
    m_transport->close();
}

void IPCamera::writeWaitingCommands()
{
    // The last commands (the stops of a camera being let go) must not die with the pacing.
    if (!m_transport->isOpen())
        return;
    // These packets go straight to the transport, past apply(): no deadline is armed and no turn
    // is requested, as both callers are about to give up the link.
    for (const QByteArray& packet : link.takeWaiting())
        m_transport->send(packet);
}

void IPCamera::onConnectTimeout()
{
    if (m_transport->isOpen())
        return;
    qCWarning(lcCamera) << "no answer from" << cameraId << "port" << ports.visca << "within"
                        << m_timings.connectTimeoutMs << "ms; connection given up";
    m_transport->close();
    reportError(CameraError::Kind::Link, QStringLiteral("Connection timed out"));
}

void IPCamera::resetSession()
{
    // The poll restarts at its first inquiry, a half-received frame is discarded, and commands go
    // out unaltered again until this session's camera refuses a speed.
    infoStep = 0;
    assembler.reset();
    link.reset();
    deadlineTimer->stop();
    speedsInRange = false;
    // Nothing this camera said in an earlier session holds now.
    clearStatus();
}

void IPCamera::onClientConnected()
{
    connectTimer->stop();
    qCInfo(lcCamera) << "connected to" << cameraId;
    // Has to precede the first inquiry below, which the link's reset would otherwise take with it.
    resetSession();
    link.setReplyTimeout(m_timings.replyTimeoutMs);
    // The camera is presumed to respond until the link reports otherwise through a
    // RespondingChanged event.
    setResponding(true);
    if (m_lightPolling) {
        infoTimer->start(m_timings.livenessIntervalMs);
        // The first answer tells at once that the camera is there.
        queueInquiry(INQ_POWER);
    } else {
        infoTimer->start(m_timings.pollIntervalMs);
        sendDevNameRequest();
    }
    emit clientConnected();
}

void IPCamera::onClientDisconnected()
{
    qCInfo(lcCamera) << "disconnected from" << cameraId;
    // Stopped before the reset so no poll step follows. The status is already cleared when the
    // signals go out, and the last one makes listeners show it as unknown.
    infoTimer->stop();
    resetSession();
    emit clientDisconnected();
    setResponding(false);
    emit clientStatusUpdated();
}

void IPCamera::onClientError(const QString& reason)
{
    qCWarning(lcCamera) << "link error on" << cameraId << ":" << reason;
    // A refused connection has failed already; its time-out would tell the operator a second time.
    if (!m_transport->isOpen())
        connectTimer->stop();
    reportError(CameraError::Kind::Link, reason);
}

void IPCamera::onTimer() { loadCameraInfo(); }

// Packets and their pacing

void IPCamera::sendPacket(const QByteArray& original)
{
    if (!m_transport->isOpen())
        return;
    // Once the camera has refused a speed, each command is adjusted before it is queued; an empty
    // result means the original is sent as it stands.
    QByteArray packet = original;
    if (speedsInRange) {
        const QByteArray inRange = ViscaCommands::withSpeedsInRange(packet);
        if (!inRange.isEmpty())
            packet = inRange;
    }
    apply(link.command(packet, clock.elapsed()));
}

void IPCamera::queueInquiry(COMMANDTYPE type)
{
    // Nothing could answer an inquiry written now.
    if (!m_transport->isOpen())
        return;
    apply(link.inquire(type, ViscaCommands::inquiry(type), clock.elapsed()));
}

void IPCamera::scheduleDeadline()
{
    // A negative deadline means the link awaits nothing. Otherwise the wait is the difference to
    // now, never below zero: due at 1000 with the clock at 1200 gives -200, raised to 0, so the
    // timer fires on the next pass of the event loop.
    const qint64 due = link.deadline();
    if (due < 0) {
        deadlineTimer->stop();
        return;
    }
    deadlineTimer->start(int(std::max<qint64>(0, due - clock.elapsed())));
}

// Lets the link act on whatever has run out; apply() then arms the timer for the next deadline,
// which keeps this single-shot timer going.
void IPCamera::onDeadline() { apply(link.tick(clock.elapsed())); }

void IPCamera::onTurnGranted()
{
    if (m_transport->isOpen())
        apply(link.takeTurn(clock.elapsed()));
}

void IPCamera::handleIncoming(const QByteArray& chunk)
{
    // A chunk need not match a message: it may complete no frame, one or several, and the rest
    // waits in the assembler for the next chunk.
    const QVector<QByteArray> frames = assembler.feed(chunk);
    for (const QByteArray& frame : frames)
        apply(link.receive(frame, clock.elapsed()));
}

void IPCamera::apply(const ViscaLink::Output& out)
{
    using Kind = ViscaLink::Event::Kind;
    // Packets go out and the deadline is set before the events are handled, because an event can
    // queue a further command and re-enter this method through sendPacket().
    for (const QByteArray& packet : out.packets)
        m_transport->send(packet);
    scheduleDeadline();
    // On a shared line the next message goes when the line gives this camera its turn.
    if (m_transport->takesTurns() && m_transport->isOpen() && link.wantsTurn())
        m_transport->requestTurn();
    // The signals are collected and emitted after the loop, so several answers in one output cause
    // one status update, and listeners see the status with all of them applied.
    bool statusSignal = false;
    bool cycleDone = false;
    for (const ViscaLink::Event& e : out.events) {
        switch (e.kind) {
        case Kind::InquiryAnswered: {
            // The power answer only tells the camera is there.
            if (e.inquiry == INQ_POWER)
                break;
            // Decoding works on a copy, which setStatus() then publishes as a whole. Listeners are
            // notified even when the reply could not be decoded.
            CameraStatus next = status();
            if (!e.decodable || !ViscaReplyDecoder::decode(e.inquiry, e.frame, next))
                qCDebug(lcCamera) << "reply" << e.frame.toHex(' ') << "to inquiry" << e.inquiry
                                  << "left the status unchanged";
            setStatus(next);
            statusSignal = true;
            // The white balance is the last entry of the poll, so its answer or refusal marks the
            // end of a cycle. If it times out, the cycle passes without the signal.
            cycleDone = cycleDone || e.inquiry == INQ_WB_MODE;
            break;
        }
        case Kind::InquiryRefused: {
            if (e.inquiry == INQ_POWER)
                break;
            qCDebug(lcCamera) << "inquiry" << e.inquiry << "refused by" << cameraId << ":" << e.frame.toHex(' ');
            CameraStatus next = status();
            forget(e.inquiry, next);
            setStatus(next);
            statusSignal = true;
            cycleDone = cycleDone || e.inquiry == INQ_WB_MODE;
            break;
        }
        // Unlike a refusal, a time-out keeps the last known values.
        case Kind::InquiryTimedOut:
            qCDebug(lcCamera) << "no reply to inquiry" << e.inquiry << "from" << cameraId << "within"
                              << m_timings.replyTimeoutMs << "ms";
            break;
        case Kind::LateReplyDropped:
            qCDebug(lcCamera) << "late reply" << e.frame.toHex(' ') << "from" << cameraId << "dropped";
            break;
        case Kind::CommandRefused:
            qCDebug(lcCamera) << "command" << e.match.command.toHex(' ') << "refused by" << cameraId << ":"
                              << e.frame.toHex(' ');
            retryWithSpeedsInRange(e.match);
            break;
        case Kind::CommandTimedOut:
            qCDebug(lcCamera) << "no answer to command" << e.packet.toHex(' ') << "from" << cameraId << "within"
                              << m_timings.replyTimeoutMs << "ms";
            break;
        case Kind::CommandUnfinished:
            qCDebug(lcCamera) << "no completion of command" << e.packet.toHex(' ') << "from" << cameraId << "within"
                              << m_timings.replyTimeoutMs << "ms";
            break;
        case Kind::CommandDropped:
            qCWarning(lcCamera).noquote() << "camera" << who() << "is far behind; command"
                                          << QString::fromLatin1(e.packet.toHex(' ')) << "dropped unsent";
            break;
        case Kind::RespondingChanged:
            if (e.responding)
                qCInfo(lcCamera).noquote() << "camera" << who() << "answers again";
            else
                qCWarning(lcCamera).noquote() << "camera" << who() << "is not responding";
            setResponding(e.responding);
            break;
        }
    }
    if (cycleDone)
        emit clientReadOneCycle();
    if (statusSignal)
        emit clientStatusUpdated();
}

// A camera strict about the VISCA speed ranges refuses a drive with speed 00 on its still axis.
void IPCamera::retryWithSpeedsInRange(const ViscaReplyMatcher::Match& refusal)
{
    // Only the latest drive: resending an older one would undo the stop sent or waiting after it.
    if (refusal.errorCode != 0x02 || refusal.serial == 0 || link.supersededLater(refusal.command, refusal.serial))
        return;
    // An empty result means there is no adjusted form to send, so the refusal stands.
    const QByteArray inRange = ViscaCommands::withSpeedsInRange(refusal.command);
    if (inRange.isEmpty())
        return;
    // Set before resending, so later commands are adjusted up front instead of being refused one
    // by one; the message is logged once a session.
    if (!speedsInRange) {
        speedsInRange = true;
        qCInfo(lcCamera) << cameraId << "refuses speeds outside the VISCA ranges; drives carry speeds 01 and up";
    }
    sendPacket(inRange);
}

// Status poll

void IPCamera::loadCameraInfo()
{
    // A skipped step does not advance the poll, so the same inquiry is tried at the next tick.
    if (link.isBusy())
        return;
    if (m_lightPolling) {
        queueInquiry(INQ_POWER);
        return;
    }
    queueInquiry(PollCycle[size_t(infoStep)]);
    // The step advances when the inquiry is queued, not when it is answered, so an unanswered one
    // is not repeated until the next cycle. After step 11, (11 + 1) % 12 returns to 0. With one
    // step per tick, a 100 ms interval gives a cycle of at least 1.2 s.
    infoStep = (infoStep + 1) % int(PollCycle.size());
}

// HTTP: one request of each kind at a time, each with a time-out.

void IPCamera::downloadImage(int presetNum)
{
    // Ignored without an error on a serial line, in keeping with capabilities(), which reports no
    // snapshots there.
    if (m_transport->isNetworked())
        snapshots->request(presetNum);
}

int IPCamera::waitingSnapshots() const { return snapshots->waiting(); }

void IPCamera::sendDevNameRequest()
{
    // A request still running is left to finish and no second one is started, so frequent
    // reconnects or polling changes do not pile up requests.
    if (nameReply || !m_transport->isNetworked())
        return;
    QNetworkRequest request(
        cameraUrl(cameraId, ports.http, QStringLiteral("/cgi-bin/param.cgi"), QStringLiteral("get_device_conf")));
    // Without a time-out a silent camera would keep nameReply set and block later requests. When
    // it expires, the reply finishes with an error and onGetName() reports it.
    request.setTransferTimeout(m_timings.httpTimeoutMs);
    nameReply = http->get(request);
    QNetworkReply* reply = nameReply.data();
    connect(reply, &QNetworkReply::finished, this, [this, reply] { onGetName(reply); });
}

QStringList IPCamera::processDevNameReply(const QString& text) { return DeviceConfParser::splitLines(text); }

void IPCamera::onGetName(QNetworkReply* reply)
{
    // The reply is still emitting its finished signal, so it cannot be deleted outright; deferred
    // deletion also leaves it readable for the rest of this method.
    reply->deleteLater();
    // Cleared before any signal is emitted, so a listener may start a new request from its
    // handler.
    if (reply == nameReply)
        nameReply = nullptr;
    if (reply->error() != QNetworkReply::NoError) {
        qCWarning(lcCamera) << "device configuration of" << cameraId << "failed:" << reply->errorString();
        reportError(CameraError::Kind::DeviceInfo, reply->errorString());
        return;
    }
    const DeviceConfParser::Result conf = DeviceConfParser::parse(reply->readAll());
    // A missing line, or one without an equals sign, keeps the earlier value. A line such as name=
    // does yield a value, an empty one, which replaces it.
    if (conf.deviceName)
        deviceName = *conf.deviceName;
    if (conf.serialNumber)
        serialNumber = *conf.serialNumber;
    emit clientFinishGetName();
}

// Commands: each goes through the link's pacing, written as soon as the camera has room for it.

void IPCamera::send(const CameraCommand& command) { sendPacket(ViscaCommands::encode(command)); }

bool IPCamera::isLinkOpen() const { return m_transport->isOpen(); }

void IPCamera::setLightPolling(bool light)
{
    if (light == m_lightPolling)
        return;
    // With the link down only the choice is stored; onClientConnected() starts the matching poll.
    m_lightPolling = light;
    if (!m_transport->isOpen())
        return;
    if (light) {
        // Restarting the timer replaces the poll interval; the first power inquiry follows one
        // liveness interval later.
        infoTimer->start(m_timings.livenessIntervalMs);
        return;
    }
    // Current again: the full cycle from its start, and the device page once.
    infoStep = 0;
    infoTimer->start(m_timings.pollIntervalMs);
    sendDevNameRequest();
}
