/*
 * Drives one ONVIF camera with SOAP requests over HTTP, of which one at a time is with the camera.
 * enqueue() adds a request, startNext() posts it, and onFinished() hands the reply to its done
 * callback, which may queue the next step. Connecting is such a chain: clock, service addresses,
 * device information, profile, media addresses, imaging, presets, then linkUp(). While the link is
 * up one timer polls the camera and another renews held moves before they time out. Every way down
 * goes through teardown(), which clears the queue and what was learned about the controls.
 */
#include "camera/onvif/onvifcamera.h"

#include "base/logcategories.h"
#include "camera/onvif/onvifnamespaces.h"
#include "camera/onvif/soapdocument.h"
#include "camera/snapshotdownloader.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace {

// The speed counts of the control layer: pan 1..24, tilt 1..20, zoom and focus indexes 0..7.
constexpr int PanSpeedCount = 24;
constexpr int TiltSpeedCount = 20;
constexpr int ZoomFocusSpeedCount = 8;
constexpr int PresetSpeedCount = 24;

// Turns a direction and a speed step into a signed fraction of full speed. Steps counted from zero
// are shifted by one, so the lowest still moves: speed 3 of 8 gives 4/8 = 0.5 and speed 0 gives
// 0.125. Steps counted from one are used as they are: 12 of 24 with direction -1 gives -0.5.
// Speeds out of range are clamped first.
double velocity(int direction, int speed, int count, bool fromZero)
{
    const int steps = fromZero ? qBound(0, speed, count - 1) + 1 : qBound(1, speed, count);
    return direction * double(steps) / count;
}

QByteArray randomBytes(int n)
{
    // The array starts uninitialised, so the loop has to write each byte before it is returned.
    QByteArray bytes(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i)
        bytes[i] = char(QRandomGenerator::global()->bounded(256));
    return bytes;
}

// Keeps only path and query of an address the camera gave, in encoded form, because the result
// becomes the HTTP request target and is also what the digest is computed over. An address with
// neither falls back to the usual device service path.
QString pathOf(const QString& xaddr)
{
    const QUrl url(xaddr);
    QString path = url.path(QUrl::FullyEncoded);
    if (url.hasQuery())
        path += QLatin1Char('?') + url.query(QUrl::FullyEncoded);
    return path.isEmpty() ? QStringLiteral("/onvif/device_service") : path;
}

} // namespace

OnvifCamera::OnvifCamera(const QString& cameraId, const QString& cameraName, const QString& deviceName,
                         const Config& config, const CameraTimings& timings, QObject* parent)
    : CameraWrapper(ONVIF_CAMERA, cameraId, cameraName, deviceName, parent)
    , m_config(config)
    , m_timings(timings)
    , m_pollTimer(new QTimer(this))
    , m_renewTimer(new QTimer(this))
    , m_link(new OnvifHttpLink(cameraId, config.port, this))
{
    // Renewal runs at half this time, so the clamp also keeps the renew timer between 100 ms and
    // 30 s.
    m_config.moveTimeoutMs = qBound(200, m_config.moveTimeoutMs, 60000);
    // Every service starts at the device path, so requests have a target before, or without, an
    // address from the camera.
    for (QString& path : m_paths)
        path = QStringLiteral("/onvif/device_service");
    connect(m_pollTimer, &QTimer::timeout, this, &OnvifCamera::poll);
    connect(m_renewTimer, &QTimer::timeout, this, &OnvifCamera::renewMoves);
    connect(m_link, &OnvifHttpLink::finished, this, &OnvifCamera::onFinished);

    SnapshotDownloader::Limits limits;
    limits.maxWaiting = MaxWaitingSnapshots;
    limits.timeoutMs = m_timings.httpTimeoutMs;
    // Reached at the configured address, as the services are; the camera's port is kept.
    m_snapshots = new SnapshotDownloader(
        cameraId,
        [this] {
            // Evaluated through the callback, so it uses the m_snapshotUri known at that moment
            // and not the empty one at construction.
            QUrl url(m_snapshotUri);
            url.setHost(this->cameraId);
            return url;
        },
        limits, this);
    m_snapshots->setAuthenticator([this](const QByteArray& challenge, const QUrl& url) -> QByteArray {
        const std::optional<HttpDigest::Challenge> c = HttpDigest::parse(challenge);
        if (!c || m_config.user.isEmpty())
            return {};
        // The digest covers the request target as sent: path and query.
        QByteArray target = url.path(QUrl::FullyEncoded).toUtf8();
        if (target.isEmpty())
            target = "/";
        if (url.hasQuery())
            target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
        // The challenge is parsed anew on each call and nothing is counted here, so the nonce
        // count is 1. The SOAP link keeps its own challenge and counter in m_digest and
        // m_digestCount.
        return HttpDigest::authorization(*c, "GET", target, m_config.user, m_config.password, randomBytes(12).toHex(),
                                         1);
    });
    connect(m_snapshots, &SnapshotDownloader::finished, this, &CameraWrapper::clientFinishDownload);
    connect(m_snapshots, &SnapshotDownloader::failed, this,
            [this](int, const QString& reason) { reportError(CameraError::Kind::Snapshot, reason); });
}

OnvifCamera::~OnvifCamera()
{
    // Whatever the link still delivers while the children go is dropped.
    ++m_session;
}

void OnvifCamera::setPresetStore(const PresetStore& store) { m_store = store; }

bool OnvifCamera::isConfigured() const
{
    // The two wildcard addresses count as "no camera set", the same as an empty id.
    return !cameraId.isEmpty() && cameraId != QLatin1String("0.0.0.0") && cameraId != QLatin1String("::");
}

QString OnvifCamera::who() const
{
    return cameraName.isEmpty() ? cameraId : cameraName + QStringLiteral(" (") + cameraId + QLatin1Char(')');
}

// Requests

OnvifCamera::Request OnvifCamera::makeRequest(Service service, const QByteArray& body)
{
    Request r;
    r.service = service;
    r.body = body;
    return r;
}

// Queues a request and starts it if nothing is in flight. A request with a coalesce kind takes
// over the place of a waiting one of the same kind, so while one move is at the camera, three
// further pan commands leave a single waiting request, the last. The done callback of a replaced
// or dropped request is not run.
void OnvifCamera::enqueue(Request request, bool front)
{
    if (request.coalesce != Coalesce::None) {
        for (Request& waiting : m_queue) {
            if (waiting.coalesce == request.coalesce) {
                waiting = std::move(request);
                startNext();
                return;
            }
        }
    }
    if (int(m_queue.size()) >= MaxWaiting) {
        // Told once per overflow, not once per dropped request.
        if (!m_overflowTold)
            qCWarning(lcCamera) << "requests to" << cameraId << "dropped:" << MaxWaiting << "already wait";
        m_overflowTold = true;
        return;
    }
    // An empty queue ends the overflow, so the next one is logged again.
    if (m_queue.empty())
        m_overflowTold = false;
    if (front)
        m_queue.push_front(std::move(request));
    else
        m_queue.push_back(std::move(request));
    startNext();
}

void OnvifCamera::setServiceAddress(Service service, const QString& xaddr)
{
    if (xaddr.isEmpty())
        return;
    const QUrl url(xaddr);
    // Host and port are compared for the log only; a missing port counts as 80. Just the path is
    // taken over below, since the link was built with the configured address and port.
    if (url.host() != cameraId || url.port(80) != m_config.port)
        qCInfo(lcCamera) << who() << "names" << url.host() + QLatin1Char(':') + QString::number(url.port(80))
                         << "for a service; reached at the configured" << cameraId << "port" << m_config.port;
    m_paths[int(service)] = pathOf(xaddr);
}

// Sends the next waiting request, if the camera has answered the last one. This single slot is
// what lets onFinished() pair a reply with m_current without any id, and what keeps the answers in
// queue order.
void OnvifCamera::startNext()
{
    if (m_inFlight || m_queue.empty())
        return;
    m_current = std::move(m_queue.front());
    m_queue.pop_front();
    m_inFlight = true;

    if (!post(m_link, *m_current)) {
        m_inFlight = false;
        m_current.reset();
    }
}

// Builds envelope and headers at the moment of sending, not when the request is queued. Creation
// time, nonces and digest count are therefore fresh for each attempt, including the repeat after a
// 401.
OnvifCamera::Outgoing OnvifCamera::prepare(const Request& r)
{
    Outgoing out;
    if (r.sign && !m_config.user.isEmpty()) {
        // The creation time is given in the camera's clock: with a camera 90 s behind, the offset
        // is -90000 and the stamp lies 90 s before our own time.
        const QDateTime created = QDateTime::currentDateTimeUtc().addMSecs(m_clockOffsetMs);
        out.xml = OnvifSoap::envelope(r.body, {m_config.user, m_config.password}, created, randomBytes(16));
    } else {
        out.xml = OnvifSoap::envelope(r.body);
    }
    // The digest below must cover exactly the path that is posted, so both use out.path.
    out.path = m_paths[int(r.service)].toUtf8();
    out.headers
        = "Content-Type: application/soap+xml; charset=utf-8; action=\"" + OnvifSoap::actionOf(r.body) + "\"\r\n";
    // Once the camera has sent a challenge, later requests carry the digest straight away. The
    // count goes up with each use of the same nonce, as HTTP Digest requires.
    if (m_digest && !m_config.user.isEmpty())
        out.headers += "Authorization: "
            + HttpDigest::authorization(*m_digest, "POST", out.path, m_config.user, m_config.password,
                                        randomBytes(12).toHex(), ++m_digestCount)
            + "\r\n";
    return out;
}

bool OnvifCamera::post(OnvifHttpLink* link, const Request& r)
{
    const Outgoing out = prepare(r);
    return link->post(out.path, out.headers, out.xml, m_timings.httpTimeoutMs);
}

// Takes the reply for m_current, repeats the request once if the camera asks for HTTP Digest, and
// otherwise passes the reply to the request's callback.
void OnvifCamera::onFinished(const OnvifHttpLink::Response& response)
{
    if (!m_current)
        return;
    // The slot is freed before the callback runs, because callbacks queue follow-up requests,
    // which then start at once, or tear the link down.
    m_inFlight = false;
    Request request = std::move(*m_current);
    m_current.reset();

    Reply result;
    result.httpStatus = response.code;
    result.body = response.body;
    result.transportError = response.error;

    // digestRetried limits this to one repeat per request. A second 401 goes to the callback,
    // where refused() can end the link. A later request whose nonce the camera no longer accepts
    // comes through here too and picks up the new challenge.
    if (result.httpStatus == 401 && !request.digestRetried && !m_config.user.isEmpty()) {
        // The camera wants HTTP Digest beside (or instead of) the SOAP signature.
        const std::optional<HttpDigest::Challenge> challenge = HttpDigest::parse(response.wwwAuthenticate);
        if (challenge) {
            m_digest = challenge;
            // The count belongs to one nonce, so it starts over with the new challenge; prepare()
            // then sends 1.
            m_digestCount = 0;
            request.digestRetried = true;
            // Put at the front so that the repeat goes out before the requests that follow it. The
            // connect chain relies on that order.
            enqueue(std::move(request), true);
            return;
        }
    }
    if (request.done)
        request.done(result);
    // Does nothing if the callback has already started a request, as the slot is then taken.
    startNext();
}

// The link

void OnvifCamera::connectCamera()
{
    // A running link is taken down first, so calling this again is a full reconnect with an empty
    // queue and no old digest challenge.
    disconnectCamera();
    if (!isConfigured()) {
        qCWarning(lcCamera) << "not connecting: no ONVIF camera is configured at" << cameraId;
        return;
    }
    qCDebug(lcCamera) << "connecting to ONVIF camera" << cameraId << "port" << m_config.port;
    // The password is fetched again for each connect, so a changed one takes effect with the next
    // connection.
    if (m_passwordSource)
        m_config.password = m_passwordSource();
    m_connecting = true;
    // The clock comes first and unsigned, because the signature of the later requests depends on
    // the camera's time.
    askTime(false);
}

// Ends the link on request. A drive still under way gets a last stop, and the signals go out only
// if the link had been up, so giving up during the connect chain stays silent.
void OnvifCamera::disconnectCamera()
{
    const bool wasUp = m_up;
    // A drive ends with the link, whether still held or stopped by a request not yet answered: its
    // stop goes out on its own and is not awaited.
    const bool panTilt = wasUp && mayBeDriving(Coalesce::PanTilt);
    const bool zoom = wasUp && mayBeDriving(Coalesce::Zoom);
    // Also true when the request at the camera is itself a stop. Neither axis then needs another
    // one, but sendLastStop() still has to run so that teardown() does not abort that stop.
    const bool driveAtCamera = m_inFlight && m_current
        && (m_current->coalesce == Coalesce::PanTilt || m_current->coalesce == Coalesce::Zoom);
    if (panTilt || zoom || driveAtCamera)
        sendLastStop(panTilt, zoom);
    // Must come after sendLastStop(): it aborts m_link, by then the replacement, and clears the
    // queue, the held moves and the digest challenge that the decision and the stop are based on.
    teardown();
    if (wasUp) {
        emit clientDisconnected();
        setResponding(false);
        emit clientStatusUpdated();
    }
}

// Tells whether the axis could still be moving once the link is gone: a velocity is held, a
// request of the axis is waiting, or a move is at the camera. Even a waiting stop counts, since
// clearing the queue would lose it.
bool OnvifCamera::mayBeDriving(Coalesce axis) const
{
    if ((axis == Coalesce::PanTilt ? m_panTilt : m_zoom).has_value())
        return true;
    // A waiting request of the axis would never go out; the one at the camera counts unless it stops.
    for (const Request& waiting : m_queue) {
        if (waiting.coalesce == axis)
            return true;
    }
    return m_current && m_current->coalesce == axis && !m_current->stop;
}

void OnvifCamera::sendLastStop(bool panTilt, bool zoom)
{
    // The connection is handed over, not dropped: what is already at the camera is carried out, and
    // the stop follows it there, where nothing can overtake it.
    OnvifHttpLink* last = m_link;
    // Cuts the old link off from onFinished(); its answers would otherwise be taken for replies to
    // requests of the new link.
    last->disconnect(this);
    m_link = new OnvifHttpLink(cameraId, m_config.port, this);
    connect(m_link, &OnvifHttpLink::finished, this, &OnvifCamera::onFinished);
    if (!panTilt && !zoom) {
        // With no stop to add, the old link lives just until its current answer, or goes at once
        // when idle. It remains a child of the camera, so it is freed with it at the latest.
        if (last->isBusy())
            connect(last, &OnvifHttpLink::finished, last, &QObject::deleteLater);
        else
            last->deleteLater();
        return;
    }
    // Signed now, while the link still knows the camera's digest challenge.
    const Outgoing stop = prepare(makeRequest(Service::Ptz, OnvifSoap::stop(m_profile, panTilt, zoom)));
    const int timeoutMs = m_timings.httpTimeoutMs;
    // The callback holds copies and not the camera object, so teardown() and a new connection can
    // change the members while the stop is still waiting to go out.
    const auto send = [last, stop, timeoutMs] {
        if (!last->post(stop.path, stop.headers, stop.xml, timeoutMs))
            last->deleteLater();
    };
    // Counts the answers the old link still owes. If busy it is 2: the first answer brings it to 1
    // and sends the stop, the second brings it to 0 and deletes the link. If idle it is 1, the
    // stop goes out right away and its answer deletes the link.
    auto answers = std::make_shared<int>(last->isBusy() ? 2 : 1);
    connect(last, &OnvifHttpLink::finished, last, [last, send, answers] {
        if (--*answers == 1)
            send();
        else
            last->deleteLater();
    });
    if (*answers == 1)
        send();
}

// Returns to the unconnected state without sending anything to the camera. Shared by
// disconnectCamera() and fail(), which add their own signals afterwards. Callbacks of requests
// still waiting are discarded unrun.
void OnvifCamera::teardown()
{
    ++m_session;
    m_pollTimer->stop();
    m_renewTimer->stop();
    m_link->abort();
    m_current.reset();
    m_inFlight = false;
    m_queue.clear();
    m_connecting = false;
    // Cleared before capabilitiesChanged is emitted, so that a listener asking capabilities() then
    // gets the empty set.
    const bool wasUp = std::exchange(m_up, false);
    m_digest.reset();
    m_panTilt.reset();
    m_zoom.reset();
    m_hasPtz = m_hasImaging = m_continuousFocus = m_autoFocus = false;
    m_presetsKnown = false;
    m_cameraPresets.clear();
    clearStatus();
    if (wasUp)
        emit capabilitiesChanged();
}

// Ends the link because of an error. The reason is reported in any case, the disconnect signals
// only if the link had been up.
void OnvifCamera::fail(const QString& text, CameraError::Kind kind)
{
    qCWarning(lcCamera) << "ONVIF link to" << who() << "failed:" << text;
    // Read before teardown(), which clears it.
    const bool wasUp = m_up;
    teardown();
    if (wasUp) {
        emit clientDisconnected();
        setResponding(false);
        emit clientStatusUpdated();
    }
    reportError(kind, who() + QStringLiteral(": ") + text);
}

// Checks a reply for a refused login, either as a SOAP fault or as a 401 that remained after the
// digest repeat. On true the link is already torn down, so the caller must return without queuing
// anything or using the reply further.
bool OnvifCamera::refused(const Reply& reply, const OnvifReplies::Outcome& outcome)
{
    if ((outcome.fault && outcome.fault->notAuthorized()) || reply.httpStatus == 401) {
        fail(refusedText(), CameraError::Kind::Login);
        return true;
    }
    return false;
}

// First step of the connect chain. It asks without a signature, and once more with one if no time
// came back and a user is set. A refusal ends the link only on the signed attempt.
void OnvifCamera::askTime(bool signed_)
{
    Request r = makeRequest(Service::Device, OnvifSoap::getSystemDateAndTime());
    r.sign = signed_;
    r.done = [this, signed_](const Reply& reply) {
        if (!reply.transportError.isEmpty()) {
            fail(reply.transportError);
            return;
        }
        const OnvifReplies::DateTime time = OnvifReplies::readSystemDateAndTime(reply.body);
        if (!time.ok() && !signed_ && !m_config.user.isEmpty()) {
            // Some cameras answer even this only to a signed request.
            askTime(true);
            return;
        }
        if (signed_ && refused(reply, time))
            return;
        if (time.ok()) {
            // Positive when the camera is ahead: 12:00:30 there and 12:00:00 here gives 30000. Any
            // difference is applied when signing; the 5000 ms below decide only about the log
            // line.
            m_clockOffsetMs = QDateTime::currentDateTimeUtc().msecsTo(time.utc);
            if (qAbs(m_clockOffsetMs) > 5000)
                qCInfo(lcCamera) << who() << "clock is" << m_clockOffsetMs / 1000
                                 << "s off ours; requests are signed in its time";
        } else {
            // Without a time the chain goes on with our own clock. An offset from an earlier
            // connection must not survive here.
            m_clockOffsetMs = 0;
            qCInfo(lcCamera) << who() << "gave no time:" << time.describe();
        }
        askCapabilities();
    };
    enqueue(std::move(r));
}

void OnvifCamera::askCapabilities()
{
    Request r = makeRequest(Service::Device, OnvifSoap::getCapabilities());
    r.done = [this](const Reply& reply) {
        if (!reply.transportError.isEmpty()) {
            fail(reply.transportError);
            return;
        }
        const OnvifReplies::Services services = OnvifReplies::readCapabilities(reply.body);
        if (refused(reply, services))
            return;
        // A camera that names no PTZ address here is asked through GetServices, which then
        // continues the chain in place of this callback.
        if (!services.ok() || services.ptz.isEmpty()) {
            askServices();
            return;
        }
        setServiceAddress(Service::Device, services.device);
        setServiceAddress(Service::Media, services.media);
        setServiceAddress(Service::Ptz, services.ptz);
        setServiceAddress(Service::Imaging, services.imaging);
        m_hasImaging = !services.imaging.isEmpty();
        askDeviceInformation();
    };
    enqueue(std::move(r));
}

// Second way to the service addresses. A failed answer does not end the chain: the paths stay as
// they were and the following steps try them.
void OnvifCamera::askServices()
{
    Request r = makeRequest(Service::Device, OnvifSoap::getServices());
    r.done = [this](const Reply& reply) {
        if (!reply.transportError.isEmpty()) {
            fail(reply.transportError);
            return;
        }
        const OnvifReplies::Services services = OnvifReplies::readServices(reply.body);
        if (refused(reply, services))
            return;
        if (services.ok()) {
            setServiceAddress(Service::Device, services.device);
            setServiceAddress(Service::Media, services.media);
            setServiceAddress(Service::Ptz, services.ptz);
            setServiceAddress(Service::Imaging, services.imaging);
            m_hasImaging = !services.imaging.isEmpty();
        } else {
            qCInfo(lcCamera) << who() << "lists no services:" << services.describe();
        }
        askDeviceInformation();
    };
    enqueue(std::move(r));
}

void OnvifCamera::askDeviceInformation()
{
    Request r = makeRequest(Service::Device, OnvifSoap::getDeviceInformation());
    r.done = [this](const Reply& reply) {
        const OnvifReplies::DeviceInformation info = OnvifReplies::readDeviceInformation(reply.body);
        // Only a refused login ends the chain at this step. Other failures, even of the transport,
        // are reported and the profiles are asked next, since name and serial number are not
        // needed for driving.
        if (reply.transportError.isEmpty() && refused(reply, info))
            return;
        if (info.ok()) {
            if (!info.model.isEmpty())
                deviceName = info.model.left(128);
            if (!info.serialNumber.isEmpty())
                serialNumber = info.serialNumber.left(128);
            emit clientFinishGetName();
        } else {
            reportError(CameraError::Kind::DeviceInfo,
                        reply.transportError.isEmpty() ? info.describe() : reply.transportError);
        }
        askProfiles();
    };
    enqueue(std::move(r));
}

// Picks the media profile that the stream, snapshot, PTZ and preset requests name. Unlike the
// device information this step is required, so a transport error or an unreadable answer ends the
// link.
void OnvifCamera::askProfiles()
{
    Request r = makeRequest(Service::Media, OnvifSoap::getProfiles());
    r.done = [this](const Reply& reply) {
        if (!reply.transportError.isEmpty()) {
            fail(reply.transportError);
            return;
        }
        const OnvifReplies::Profiles profiles = OnvifReplies::readProfiles(reply.body);
        if (refused(reply, profiles))
            return;
        if (!profiles.ok()) {
            fail(QStringLiteral("no media profiles: ") + profiles.describe());
            return;
        }
        // An empty choice has two meanings: with a profile configured, it was not found and
        // connecting fails; with none configured, no profile offers PTZ and the first one serves
        // for the picture.
        m_profile = profiles.choose(m_config.profile);
        if (m_profile.isEmpty() && !m_config.profile.isEmpty()) {
            fail(QStringLiteral("no media profile \"%1\"").arg(m_config.profile));
            return;
        }
        if (m_profile.isEmpty() && !profiles.profiles.isEmpty()) {
            // Nothing to drive, but the picture and the snapshots still come from the first profile.
            m_profile = profiles.profiles.first().token;
            qCInfo(lcCamera) << who() << "has no profile with PTZ; only the picture is offered";
        }
        m_hasPtz = false;
        for (const OnvifReplies::Profile& p : profiles.profiles) {
            if (p.token == m_profile) {
                m_hasPtz = p.ptz;
                m_videoSource = p.videoSourceToken;
            }
        }
        qCInfo(lcCamera) << who() << "uses media profile" << m_profile << (m_hasPtz ? "with PTZ" : "without PTZ");
        askMediaUris();
    };
    enqueue(std::move(r));
}

// Queues both questions at once. Only the snapshot callback continues the chain, and as replies
// come in queue order, the stream address has been dealt with by then. Either may fail: its
// address is left empty and the link still comes up.
void OnvifCamera::askMediaUris()
{
    Request stream = makeRequest(Service::Media, OnvifSoap::getStreamUri(m_profile));
    stream.done = [this](const Reply& reply) {
        const OnvifReplies::Uri uri = OnvifReplies::readMediaUri(reply.body);
        m_streamUri = uri.ok() ? uri.uri : QString();
        if (!uri.ok())
            qCInfo(lcCamera) << who() << "gave no stream address:" << uri.describe();
    };
    enqueue(std::move(stream));
    Request snapshot = makeRequest(Service::Media, OnvifSoap::getSnapshotUri(m_profile));
    snapshot.done = [this](const Reply& reply) {
        const OnvifReplies::Uri uri = OnvifReplies::readMediaUri(reply.body);
        m_snapshotUri = uri.ok() ? uri.uri : QString();
        if (!uri.ok())
            qCInfo(lcCamera) << who() << "gave no snapshot address:" << uri.describe();
        askImaging();
    };
    enqueue(std::move(snapshot));
}

// Finds out which focus controls exist. Without an imaging service or a video source the step is
// skipped and both focus flags keep the false set by teardown().
void OnvifCamera::askImaging()
{
    if (!m_hasImaging || m_videoSource.isEmpty()) {
        askPresets();
        return;
    }
    Request options = makeRequest(Service::Imaging, OnvifSoap::getMoveOptions(m_videoSource));
    options.done
        = [this](const Reply& reply) { m_continuousFocus = OnvifReplies::readMoveOptions(reply.body).continuousFocus; };
    enqueue(std::move(options));
    // Has to follow the move options, because its callback reads m_continuousFocus.
    Request settings = makeRequest(Service::Imaging, OnvifSoap::getImagingSettings(m_videoSource));
    settings.done = [this](const Reply& reply) {
        const OnvifReplies::ImagingSettings s = OnvifReplies::readImagingSettings(reply.body);
        m_autoFocus = s.ok() && !s.autoFocusMode.isEmpty();
        // The focus buttons follow the mode as with any camera; one without a mode focuses by hand.
        if (m_autoFocus || m_continuousFocus) {
            CameraStatus status = this->status();
            // Compared without regard to case, so "auto" counts. A failed or empty answer gives
            // false, which means manual focus.
            status.autoFocusOn = s.autoFocusMode.compare(QLatin1String("AUTO"), Qt::CaseInsensitive) == 0;
            setStatus(status);
        }
        askPresets();
    };
    enqueue(std::move(settings));
}

// Last question of the chain, asked only with PTZ. A failed answer does not keep the link from
// coming up.
void OnvifCamera::askPresets()
{
    if (!m_hasPtz) {
        linkUp();
        return;
    }
    Request r = makeRequest(Service::Ptz, OnvifSoap::getPresets(m_profile));
    r.done = [this](const Reply& reply) {
        const OnvifReplies::Presets presets = OnvifReplies::readPresets(reply.body);
        m_cameraPresets.clear();
        for (const OnvifReplies::Preset& p : presets.presets)
            m_cameraPresets.append(p.token);
        // Separates "the camera has no presets" from "the list could not be read". Otherwise
        // presetSet() would discard each stored token after a failed reading.
        m_presetsKnown = presets.ok();
        linkUp();
    };
    enqueue(std::move(r));
}

void OnvifCamera::linkUp()
{
    m_connecting = false;
    // Set before the signals below, since capabilities(), send() and poll() do nothing useful
    // while it is false.
    m_up = true;
    qCInfo(lcCamera) << "connected to ONVIF camera" << who();
    // Everything offered is known only now, from the camera's own answers.
    emit capabilitiesChanged();
    setResponding(true);
    // Started before clientConnected is emitted: if a listener disconnects in response, teardown()
    // stops the timer again and the poll() below returns at once. That poll() spares the controls
    // the wait for the first interval.
    m_pollTimer->start(m_lightPolling ? m_timings.livenessIntervalMs : m_timings.pollIntervalMs);
    emit clientConnected();
    poll();
}

// Derived from what the connect chain found, and empty while the link is down. send() checks
// against the same set, so a command not offered here is not carried out.
CameraCapabilities OnvifCamera::capabilities() const
{
    using K = CameraCommand::Kind;
    CameraCapabilities caps;
    if (!m_up)
        return caps;
    if (m_hasPtz) {
        caps.add({K::PanTilt, K::Home, K::Zoom, K::PresetSet, K::PresetRecall, K::PresetClear, K::PresetSpeed});
        caps.status = true;
    }
    if (m_continuousFocus)
        caps.add({K::Focus});
    if (m_autoFocus)
        caps.add({K::AutoFocus});
    caps.snapshots = !m_snapshotUri.isEmpty();
    return caps;
}

void OnvifCamera::setLightPolling(bool light)
{
    CameraWrapper::setLightPolling(light);
    // Starting a running timer restarts it with the new interval. While the link is down nothing
    // is started; linkUp() then chooses the interval from m_lightPolling.
    if (m_up)
        m_pollTimer->start(light ? m_timings.livenessIntervalMs : m_timings.pollIntervalMs);
}

void OnvifCamera::poll()
{
    if (!m_up)
        return;
    // A poll still waiting is as good as a new one.
    if (!m_hasPtz) {
        // Without PTZ there is no position to read, so the question for the time only shows that
        // the camera answers. Its content is ignored and the clock offset stays as it is.
        Request r = makeRequest(Service::Device, OnvifSoap::getSystemDateAndTime());
        r.coalesce = Coalesce::Status;
        r.done = [this](const Reply& reply) {
            setResponding(reply.transportError.isEmpty());
            // Nothing more to read: an answer completes the cycle, so the controls take what is known.
            if (reply.transportError.isEmpty()) {
                emit clientReadOneCycle();
                emit clientStatusUpdated();
            }
        };
        enqueue(std::move(r));
        return;
    }
    Request r = makeRequest(Service::Ptz, OnvifSoap::getStatus(m_profile));
    r.coalesce = Coalesce::Status;
    r.done = [this](const Reply& reply) {
        // A missed answer marks the camera as not responding but leaves the link up, so the next
        // poll can recover it. Only a refused login takes the link down.
        if (!reply.transportError.isEmpty()) {
            qCDebug(lcCamera) << "status of" << cameraId << "not answered:" << reply.transportError;
            setResponding(false);
            return;
        }
        const OnvifReplies::PtzStatus s = OnvifReplies::readStatus(reply.body);
        if (refused(reply, s))
            return;
        setResponding(true);
        // A fault is still an answer, so the camera counts as responding and the last known
        // position stays.
        if (!s.ok())
            return;
        // Starts from the current status so that fields not read here, such as autoFocusOn, keep
        // their values.
        CameraStatus status = this->status();
        status.panNormalised = s.pan;
        status.tiltNormalised = s.tilt;
        status.zoomNormalised = s.zoom;
        setStatus(status);
        // One GetStatus is the whole cycle; the first fills the controls.
        emit clientReadOneCycle();
        emit clientStatusUpdated();
    };
    enqueue(std::move(r));
}

// Commands

void OnvifCamera::send(const CameraCommand& command)
{
    if (!m_up || !capabilities().has(command.kind))
        return;
    using K = CameraCommand::Kind;
    switch (command.kind) {
    case K::PanTilt:
        drivePanTilt(command);
        break;
    case K::Zoom:
        driveZoom(command);
        break;
    case K::Focus:
        driveFocus(command);
        break;
    case K::Home:
        // Forgets the held pan/tilt move; otherwise the next renewal would send it again and pull
        // the camera away from the home position.
        m_panTilt.reset();
        enqueue(makeRequest(Service::Ptz, OnvifSoap::gotoHomePosition(m_profile)));
        break;
    case K::PresetSet:
        presetSet(command.a);
        break;
    case K::PresetRecall:
        presetRecall(command.a);
        break;
    case K::PresetClear:
        presetClear(command.a);
        break;
    case K::PresetSpeed:
        // Nothing is sent here: the speed is kept for the next presetRecall(). It counts from
        // zero, so 11 gives 12/24 = 0.5 and 23 gives full speed.
        m_presetSpeed = double(qBound(0, command.a, PresetSpeedCount - 1) + 1) / PresetSpeedCount;
        break;
    case K::AutoFocus:
        enqueue(makeRequest(Service::Imaging, OnvifSoap::setAutoFocus(m_videoSource, command.a != 0)));
        break;
    default:
        break;
    }
}

// Direction and speed of pan are in a and c, those of tilt in b and d. With a=1, c=12, b=-1, d=5
// the result is pan 12/24 = 0.5 and tilt -5/20 = -0.25.
void OnvifCamera::drivePanTilt(const CameraCommand& command)
{
    if (command.isStop()) {
        stopAxis(Coalesce::PanTilt);
        return;
    }
    OnvifSoap::Velocity v;
    v.panTilt = true;
    v.pan = command.a ? velocity(command.a, command.c, PanSpeedCount, false) : 0;
    v.tilt = command.b ? velocity(command.b, command.d, TiltSpeedCount, false) : 0;
    // The held velocity is what renewMoves() repeats until a stop, a recall or the end of the link
    // clears it.
    m_panTilt = v;
    sendMove(Coalesce::PanTilt);
}

void OnvifCamera::driveZoom(const CameraCommand& command)
{
    if (command.isStop()) {
        stopAxis(Coalesce::Zoom);
        return;
    }
    OnvifSoap::Velocity v;
    v.zoom = true;
    v.zoomSpeed = velocity(command.a, command.b, ZoomFocusSpeedCount, true);
    m_zoom = v;
    sendMove(Coalesce::Zoom);
}

// Focus moves are neither held nor renewed, unlike pan/tilt and zoom. Move and stop share one
// coalesce kind, so a stop replaces a move that has not gone out yet.
void OnvifCamera::driveFocus(const CameraCommand& command)
{
    Request r = makeRequest(
        Service::Imaging,
        command.isStop()
            ? OnvifSoap::focusStop(m_videoSource)
            : OnvifSoap::focusMove(m_videoSource, velocity(command.a, command.b, ZoomFocusSpeedCount, true)));
    r.coalesce = Coalesce::Focus;
    enqueue(std::move(r));
}

// Sends the held velocity of one axis with the move timeout, after which the camera is to stop by
// itself. An axis that is not held is skipped, so renewMoves() can call this for both.
void OnvifCamera::sendMove(Coalesce axis)
{
    const std::optional<OnvifSoap::Velocity>& held = axis == Coalesce::PanTilt ? m_panTilt : m_zoom;
    if (!held)
        return;
    // Pan/tilt and zoom go separately: some cameras refuse them combined.
    Request r = makeRequest(Service::Ptz, OnvifSoap::continuousMove(m_profile, *held, m_config.moveTimeoutMs));
    r.coalesce = axis;
    enqueue(std::move(r));
    // One timer serves both axes and is not restarted by further moves, as steady new commands
    // would keep pushing the renewal back. With a timeout of 10000 ms it fires every 5000 ms, and
    // a zoom begun 3000 ms after a pan is first renewed 2000 ms later.
    if (!m_renewTimer->isActive())
        m_renewTimer->start(m_config.moveTimeoutMs / 2);
}

void OnvifCamera::renewMoves()
{
    // presetRecall() and Home clear held moves without touching the timer; it ends itself here on
    // the next tick.
    if (!m_panTilt && !m_zoom) {
        m_renewTimer->stop();
        return;
    }
    sendMove(Coalesce::PanTilt);
    sendMove(Coalesce::Zoom);
}

// Clears the held velocity first so that no renewal follows the stop, then queues the stop under
// the coalesce kind of the axis, where it replaces a move still waiting. The timer goes on if the
// other axis is held.
void OnvifCamera::stopAxis(Coalesce axis)
{
    const bool panTilt = axis == Coalesce::PanTilt;
    (panTilt ? m_panTilt : m_zoom).reset();
    if (!m_panTilt && !m_zoom)
        m_renewTimer->stop();
    Request r = makeRequest(Service::Ptz, OnvifSoap::stop(m_profile, panTilt, !panTilt));
    r.coalesce = axis;
    // Lets mayBeDriving() tell this request from a move of the same axis.
    r.stop = true;
    r.done = [this, panTilt, axis](const Reply& reply) {
        const OnvifReplies::Outcome out
            = OnvifReplies::readEmpty(reply.body, OnvifNs::Ptz, QStringLiteral("StopResponse"));
        // The fallback below is meant for a camera that answered and declined. After a transport
        // error nothing more is sent, and after a refused login the link is already down.
        if (out.ok() || !reply.transportError.isEmpty() || refused(reply, out))
            return;
        // A camera that refuses Stop still obeys a move at zero speed.
        qCInfo(lcCamera) << who() << "refused Stop (" << out.describe() << "); sending a zero-speed move";
        OnvifSoap::Velocity zero;
        zero.panTilt = panTilt;
        zero.zoom = !panTilt;
        // Has no callback of its own, so a refusal of this move is not followed by another
        // attempt.
        Request still = makeRequest(Service::Ptz, OnvifSoap::continuousMove(m_profile, zero, m_config.moveTimeoutMs));
        still.coalesce = axis;
        still.stop = true;
        enqueue(std::move(still), true);
    };
    enqueue(std::move(r));
}

// Preset numbers are ours, tokens are the camera's. The mapping comes from the store if one is
// set, else from memory, which lasts as long as this object. An unknown number gives an empty
// token from memory.
QString OnvifCamera::storedToken(int presetNum) const
{
    return m_store.token ? m_store.token(presetNum) : m_memoryTokens.value(presetNum);
}

void OnvifCamera::storeToken(int presetNum, const QString& token)
{
    // An empty token means "forget": the store receives it as it is, the memory map drops the
    // entry. Reading and writing choose the store separately, so a store has to provide both
    // functions or neither.
    if (m_store.setToken)
        m_store.setToken(presetNum, token);
    else if (token.isEmpty())
        m_memoryTokens.remove(presetNum);
    else
        m_memoryTokens.insert(presetNum, token);
}

// Stores the current position under a preset number. With a known token the camera's preset is
// overwritten, with an empty one the camera creates a preset and returns its token. Without a name
// from the store the number serves as one: preset 7 is called "7".
void OnvifCamera::presetSet(int presetNum)
{
    QString token = storedToken(presetNum);
    // A token the camera no longer has would be refused: the camera makes a new one instead.
    if (m_presetsKnown && !token.isEmpty() && !m_cameraPresets.contains(token))
        token.clear();
    const QString name = m_store.name ? m_store.name(presetNum) : QString();
    Request r = makeRequest(Service::Ptz,
                            OnvifSoap::setPreset(m_profile, token, name.isEmpty() ? QString::number(presetNum) : name));
    r.done = [this, presetNum](const Reply& reply) {
        const OnvifReplies::PresetToken out = OnvifReplies::readSetPreset(reply.body);
        if (!reply.transportError.isEmpty() || refused(reply, out))
            return;
        if (!out.ok()) {
            qCWarning(lcCamera) << who() << "did not store preset" << presetNum << ":" << out.describe();
            return;
        }
        storeToken(presetNum, out.token.left(64));
        // A new token joins the known list; otherwise the next presetSet() of this number would
        // take it for one the camera no longer has.
        if (!m_cameraPresets.contains(out.token))
            m_cameraPresets.append(out.token);
        qCDebug(lcCamera) << "preset" << presetNum << "of" << cameraId << "is camera preset" << out.token;
    };
    enqueue(std::move(r));
}

void OnvifCamera::presetRecall(int presetNum)
{
    const QString token = storedToken(presetNum);
    if (token.isEmpty()) {
        qCInfo(lcCamera) << "preset" << presetNum << "was never stored on" << cameraId << "; nothing to recall";
        return;
    }
    // Both held moves are dropped before the recall is queued, or the renew timer would send them
    // again while the camera travels to the preset.
    m_panTilt.reset();
    m_zoom.reset();
    enqueue(makeRequest(Service::Ptz, OnvifSoap::gotoPreset(m_profile, token, m_presetSpeed)));
}

void OnvifCamera::presetClear(int presetNum)
{
    const QString token = storedToken(presetNum);
    if (token.isEmpty())
        return;
    // The number is forgotten at once and the camera's answer to the removal is not looked at. The
    // token was read beforehand, as the request still needs it.
    storeToken(presetNum, QString());
    m_cameraPresets.removeAll(token);
    enqueue(makeRequest(Service::Ptz, OnvifSoap::removePreset(m_profile, token)));
}

// Snapshots

void OnvifCamera::downloadImage(int presetNum)
{
    // An empty address, or a request the downloader does not accept, ends in a log line; no error
    // is reported from here.
    if (m_snapshotUri.isEmpty() || !m_snapshots->request(presetNum))
        qCInfo(lcCamera) << "no snapshot of preset" << presetNum << "from" << cameraId;
}

QString OnvifCamera::whereReached(CameraError::Kind kind) const
{
    // port() is -1 when the address names none. A snapshot error names the snapshot port only if
    // one is given; in all other cases the configured port is shown.
    const QUrl snapshot(m_snapshotUri);
    if (kind == CameraError::Kind::Snapshot && snapshot.port() > 0)
        return cameraId + QLatin1Char(':') + QString::number(snapshot.port());
    return cameraId + QLatin1Char(':') + QString::number(m_config.port);
}

QString OnvifCamera::streamAddress(bool) const
{
    QUrl url(m_streamUri);
    if (!url.isValid() || url.host().isEmpty())
        return QString();
    // Port, path and query stay as the camera gave them; only the host becomes the configured one.
    // User name and password are removed, so the returned text holds no login.
    url.setHost(cameraId);
    url.setUserInfo(QString());
    return url.toString();
}
