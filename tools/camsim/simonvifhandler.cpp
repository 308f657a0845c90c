/*
 * Plays the ONVIF side of the simulated camera: SOAP requests drive the shared camera model, and
 * discovery probes get a reply pointing to the service. handle checks the login, flattens the XML
 * into a list of elements and gives the Body's part to dispatch, which acts on the operation name.
 * Timed moves only leave a deadline in m_panTiltUntil or m_zoomUntil, so expire must be called
 * regularly, on the same clock as nowMs. wallMs is time since the epoch and serves the camera's
 * date, signatures and the nonce. setPorts must run before replies can carry usable addresses.
 */
#include "tools/camsim/simonvifhandler.h"

#include "tools/camsim/simcameramodel.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>
#include <QXmlStreamReader>

#include <cmath>

namespace {

const QString Soap = QStringLiteral("http://www.w3.org/2003/05/soap-envelope");
const QString Tds = QStringLiteral("http://www.onvif.org/ver10/device/wsdl");
const QString Trt = QStringLiteral("http://www.onvif.org/ver10/media/wsdl");
const QString Tptz = QStringLiteral("http://www.onvif.org/ver20/ptz/wsdl");
const QString Timg = QStringLiteral("http://www.onvif.org/ver20/imaging/wsdl");
const QString Tt = QStringLiteral("http://www.onvif.org/ver10/schema");
const QString Wsse
    = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd");
const QString Wsu
    = QStringLiteral("http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd");
const QString Wsd = QStringLiteral("http://schemas.xmlsoap.org/ws/2005/04/discovery");
const QString Wsa = QStringLiteral("http://schemas.xmlsoap.org/ws/2004/08/addressing");

// Different prefixes from the client's on purpose: replies are to be read by namespace.
const QByteArray Head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                        "<env:Envelope xmlns:env=\"http://www.w3.org/2003/05/soap-envelope\""
                        " xmlns:dev=\"http://www.onvif.org/ver10/device/wsdl\""
                        " xmlns:med=\"http://www.onvif.org/ver10/media/wsdl\""
                        " xmlns:ptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
                        " xmlns:img=\"http://www.onvif.org/ver20/imaging/wsdl\""
                        " xmlns:sch=\"http://www.onvif.org/ver10/schema\""
                        " xmlns:err=\"http://www.onvif.org/ver10/error\"><env:Body>";
const QByteArray Tail = "</env:Body></env:Envelope>";

// Escapes the double quote along with the angle brackets and the ampersand, so the result fits in
// attribute values as well as in text.
QByteArray esc(const QString& s) { return s.toHtmlEscaped().toUtf8(); }

// Gives only the Fault element; the caller wraps it in Head and Tail and chooses the HTTP status.
// The subcode goes in unescaped, so it has to be a plain name, while the reason may hold any text.
QByteArray fault(const char* subcode, const QString& reason)
{
    return "<env:Fault><env:Code><env:Value>env:Sender</env:Value><env:Subcode><env:Value>err:" + QByteArray(subcode)
        + "</env:Value></env:Subcode></env:Code><env:Reason><env:Text xml:lang=\"en\">" + esc(reason)
        + "</env:Text></env:Reason></env:Fault>";
}

// The blank line that ends the header is added right after extraHeaders, so each line in there
// must end with its own CRLF. Every status other than 200, 400 and 401 is given the reason of a
// 500.
QByteArray http(int status, const QByteArray& body, const QByteArray& extraHeaders = {})
{
    const QByteArray reason = status == 200 ? "OK"
        : status == 401                     ? "Unauthorized"
        : status == 400                     ? "Bad Request"
                                            : "Internal Server Error";
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason
        + "\r\nContent-Type: application/soap+xml; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size())
        + "\r\n" + extraHeaders + "\r\n" + body;
}

// Fixed notation keeps small values from turning into exponent form, and the decimal point doesn't
// depend on the locale.
QByteArray num(double v) { return QByteArray::number(v, 'f', 6); }

// The velocity as the model's direction and speed: -1..1 scaled onto 1..count.
void toDrive(double v, int count, int* direction, int* speed)
{
    *direction = v > 1e-6 ? 1 : (v < -1e-6 ? -1 : 0);
    *speed = qBound(1, int(std::lround(std::fabs(v) * count)), count);
}

// Reads the minutes-and-seconds form of an XML duration: "PT1M30.5S" gives 60000 + 30500 = 90500.
// Text in another form, hours or an empty string included, gives -1, and a bare "PT" gives 0.
// ContinuousMove treats both results as no timeout.
int durationMs(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^PT(?:(\\d+)M)?(?:(\\d+(?:\\.\\d+)?)S)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return -1;
    return m.captured(1).toInt() * 60000 + int(m.captured(2).toDouble() * 1000);
}

} // namespace

SimOnvifHandler::SimOnvifHandler(SimCameraModel* model, const Options& options)
    : m_model(model)
    , m_options(options)
{ }

void SimOnvifHandler::setPorts(const QString& host, const Ports& ports)
{
    m_host = host;
    m_ports = ports;
}

QString SimOnvifHandler::serviceUrl() const
{
    // The advertised host replaces the real one in what clients are told, while the port stays the
    // one from setPorts. dispatch applies the same choice to the stream and snapshot addresses, so
    // the two places must agree.
    const QString host = m_options.advertisedHost.isEmpty() ? m_host : m_options.advertisedHost;
    return QStringLiteral("http://%1:%2/onvif/device_service").arg(host).arg(m_ports.onvif);
}

// Checks a WS-Security UsernameToken with a password digest. It needs the whole element list,
// since the token sits in the SOAP header and not in the Body. Elements are matched by namespace
// and local name, so the client's prefixes don't matter; if one is repeated, the last counts.
bool SimOnvifHandler::signatureValid(const QList<Element>& all, qint64 wallMs) const
{
    QString user, password, nonce, created;
    for (const Element& e : all) {
        if (e.ns == Wsse && e.name == QLatin1String("Username"))
            user = e.text;
        else if (e.ns == Wsse && e.name == QLatin1String("Password"))
            password = e.text;
        else if (e.ns == Wsse && e.name == QLatin1String("Nonce"))
            nonce = e.text;
        else if (e.ns == Wsu && e.name == QLatin1String("Created"))
            created = e.text;
    }
    if (user != m_options.user)
        return false;
    const QDateTime when = QDateTime::fromString(created, Qt::ISODateWithMs);
    // The offset shifts the camera's clock on purpose. With 3600 seconds, a client that stamps its
    // own correct time is an hour off and refused; it has to ask for the camera's time first and
    // sign with that.
    const qint64 cameraNow = wallMs + m_options.clockOffsetSeconds * 1000;
    // A signature made more than five minutes away from the camera's clock is refused, as cameras do.
    if (!when.isValid() || qAbs(when.toMSecsSinceEpoch() - cameraNow) > 5 * 60 * 1000)
        return false;
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    // The digest is Base64 of SHA-1 over nonce, created and password, in that order. The nonce
    // goes in as decoded bytes, but the time goes in exactly as the client wrote it; formatting
    // the parsed time again could change the text and break the match.
    sha1.addData(QByteArray::fromBase64(nonce.toLatin1()));
    sha1.addData(created.toUtf8());
    sha1.addData(m_options.password.toUtf8());
    return sha1.result().toBase64() == password.toLatin1();
}

// Recomputes the HTTP Digest response from the client's own parameters and compares the two.
// Username and nonce have to match first. The formula is the one for qop "auth", the only kind
// handle offers.
bool SimOnvifHandler::digestValid(const SimHttpRequest& request) const
{
    const QByteArray auth = request.header("Authorization");
    if (!auth.startsWith("Digest "))
        return false;
    QHash<QByteArray, QByteArray> p;
    // A value is either quoted, and may then contain commas as a uri can, or bare as in
    // nc=00000001. Group 2 is null only when the bare form matched, so an empty quoted value stays
    // empty instead of falling back to group 3.
    static const QRegularExpression param(QStringLiteral("(\\w+)=(?:\"([^\"]*)\"|([^,\\s]*))"));
    auto it = param.globalMatch(QString::fromLatin1(auth.mid(7)));
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        p.insert(m.captured(1).toLatin1(), (m.captured(2).isNull() ? m.captured(3) : m.captured(2)).toLatin1());
    }
    // Any configured name other than SHA-256 is calculated as MD5, while the challenge repeats the
    // name as configured.
    const auto algorithm
        = m_options.digestAlgorithm == QLatin1String("SHA-256") ? QCryptographicHash::Sha256 : QCryptographicHash::Md5;
    auto h = [algorithm](const QByteArray& s) { return QCryptographicHash::hash(s, algorithm).toHex(); };
    if (p.value("username") != m_options.user.toUtf8() || p.value("nonce") != m_digestNonce)
        return false;
    // The realm in this string must equal the one in the challenge that handle sends, or no
    // client's response would match.
    const QByteArray ha1 = h(m_options.user.toUtf8() + ":camsim:" + m_options.password.toUtf8());
    const QByteArray ha2 = h(request.method + ':' + p.value("uri"));
    const QByteArray expected
        = h(ha1 + ':' + m_digestNonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    return p.value("response") == expected;
}

// Two separate logins can apply: HTTP Digest, tested before the body is even parsed, and the
// WS-Security signature, tested once the operation is known. Each is active only when its option
// is set, and refusals by either one add to m_refused.
QByteArray SimOnvifHandler::handle(const SimHttpRequest& request, qint64 nowMs, qint64 wallMs)
{
    if (!m_options.digestAlgorithm.isEmpty() && !digestValid(request)) {
        // The nonce is made at the first refusal and then kept. A new one for each refusal would
        // invalidate the answer a client is preparing to the previous challenge.
        if (m_digestNonce.isEmpty())
            m_digestNonce = QCryptographicHash::hash(QByteArray::number(wallMs), QCryptographicHash::Md5).toHex();
        ++m_refused;
        return http(401, {},
                    "WWW-Authenticate: Digest realm=\"camsim\", qop=\"auth\", algorithm="
                        + m_options.digestAlgorithm.toLatin1() + ", nonce=\"" + m_digestNonce + "\"\r\n");
    }
    QList<Element> all;
    QXmlStreamReader xml(request.body);
    // Holds indexes into all for the elements not yet closed, innermost last. Indexes are used
    // because appending to the list may move its elements, which would leave pointers dangling.
    QList<int> open;
    int bodyIndex = -1;
    // The element cap bounds the work and memory one request can cause.
    while (!xml.atEnd() && all.size() < 2000) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // The depth is the number of elements open around this one: Envelope has 0, Body 1 and
            // the operation 2.
            Element e {xml.namespaceUri().toString(), xml.name().toString(), {}, {}, int(open.size())};
            // Attributes are stored under their local names, so a prefix on them is dropped.
            for (const QXmlStreamAttribute& a : xml.attributes())
                e.attributes.insert(a.name().toString(), a.value().toString());
            if (e.ns == Soap && e.name == QLatin1String("Body"))
                bodyIndex = all.size();
            all.append(e);
            open.append(all.size() - 1);
        } else if (token == QXmlStreamReader::Characters && !open.isEmpty()) {
            // The reader may deliver one text in several pieces, so they are joined. Each piece is
            // trimmed, which also removes the indentation between child elements.
            all[open.last()].text += xml.text().toString().trimmed();
        } else if (token == QXmlStreamReader::EndElement && !open.isEmpty()) {
            open.removeLast();
        }
    }
    QList<Element> body;
    // Elements are in document order, so everything inside Body directly follows it with a greater
    // depth. The run ends at the first element that is no deeper than Body. Without a Body the
    // index stays -1 and the list stays empty.
    for (int i = bodyIndex + 1; bodyIndex >= 0 && i < all.size() && all[i].depth > all[bodyIndex].depth; ++i)
        body.append(all[i]);
    if (xml.hasError() || body.isEmpty())
        return http(400, Head + fault("WellFormed", QStringLiteral("not a SOAP request")) + Tail);
    // The first element inside Body is the operation, and it stays in the list so that dispatch
    // can look up its namespace.
    const QString op = body.first().name;
    // Recorded before the signature check, so refused operations are listed too.
    m_received.append(op);
    // The time request needs no signature, because a client must learn the camera's clock before
    // it can make a signature that passes.
    if (!m_options.user.isEmpty() && op != QLatin1String("GetSystemDateAndTime") && !signatureValid(all, wallMs)) {
        ++m_refused;
        return http(400, Head + fault("NotAuthorized", QStringLiteral("Sender not Authorized")) + Tail);
    }
    // dispatch changes this to 500 along with each fault it returns.
    int status = 200;
    const QByteArray reply = dispatch(op, body, nowMs, wallMs, &status);
    return http(status, Head + reply + Tail);
}

// Runs one operation and returns the XML that goes inside the reply's Body. The device and profile
// queries come first as they need no profile token; the check for PTZ operations stands before the
// first of them. The tests return one by one, and whatever passes them all ends in the fault at
// the bottom.
QByteArray SimOnvifHandler::dispatch(const QString& op, const QList<Element>& body, qint64 nowMs, qint64 wallMs,
                                     int* status)
{
    // Finds the first element with this name in any depth of the Body. The pointer leads into body
    // and is valid only while that list is unchanged.
    auto find = [&body](const QString& ns, const char* name) -> const Element* {
        for (const Element& e : body) {
            if (e.name == QLatin1String(name) && e.ns == ns)
                return &e;
        }
        return nullptr;
    };
    // A missing element and an empty one both read as an empty string, so optional parameters need
    // no separate test.
    auto text = [&](const QString& ns, const char* name) {
        const Element* e = find(ns, name);
        return e ? e->text : QString();
    };
    const QString host = m_options.advertisedHost.isEmpty() ? m_host : m_options.advertisedHost;
    const QByteArray service = serviceUrl().toUtf8();

    if (op == QLatin1String("GetSystemDateAndTime")) {
        const QDateTime t = QDateTime::fromMSecsSinceEpoch(wallMs + m_options.clockOffsetSeconds * 1000, Qt::UTC);
        return "<dev:GetSystemDateAndTimeResponse><dev:SystemDateAndTime><sch:DateTimeType>Manual</sch:DateTimeType>"
               "<sch:UTCDateTime><sch:Time><sch:Hour>"
            + QByteArray::number(t.time().hour()) + "</sch:Hour><sch:Minute>" + QByteArray::number(t.time().minute())
            + "</sch:Minute><sch:Second>" + QByteArray::number(t.time().second())
            + "</sch:Second></sch:Time><sch:Date><sch:Year>" + QByteArray::number(t.date().year())
            + "</sch:Year><sch:Month>" + QByteArray::number(t.date().month()) + "</sch:Month><sch:Day>"
            + QByteArray::number(t.date().day())
            + "</sch:Day></sch:Date></sch:UTCDateTime></dev:SystemDateAndTime></dev:GetSystemDateAndTimeResponse>";
    }
    if (op == QLatin1String("GetCapabilities")) {
        return "<dev:GetCapabilitiesResponse><dev:Capabilities><sch:Device><sch:XAddr>" + service
            + "</sch:XAddr></sch:Device><sch:Imaging><sch:XAddr>" + service
            + "</sch:XAddr></sch:Imaging><sch:Media><sch:XAddr>" + service
            + "</sch:XAddr></sch:Media><sch:PTZ><sch:XAddr>" + service
            + "</sch:XAddr></sch:PTZ></dev:Capabilities></dev:GetCapabilitiesResponse>";
    }
    // All four services share one address. Requests are told apart by operation name and, where
    // two services use the same name, by namespace.
    if (op == QLatin1String("GetServices")) {
        QByteArray out = "<dev:GetServicesResponse>";
        for (const QString& ns : {Tds, Trt, Tptz, Timg})
            out += "<dev:Service><dev:Namespace>" + ns.toUtf8() + "</dev:Namespace><dev:XAddr>" + service
                + "</dev:XAddr></dev:Service>";
        return out + "</dev:GetServicesResponse>";
    }
    if (op == QLatin1String("GetDeviceInformation")) {
        return "<dev:GetDeviceInformationResponse><dev:Manufacturer>Camvela</dev:Manufacturer><dev:Model>"
            + esc(m_options.deviceName) + "</dev:Model><dev:FirmwareVersion>1.0</dev:FirmwareVersion><dev:SerialNumber>"
            + esc(m_options.serialNumber)
            + "</dev:SerialNumber><dev:HardwareId>camsim</dev:HardwareId></dev:GetDeviceInformationResponse>";
    }
    if (op == QLatin1String("GetProfiles")) {
        QByteArray out = "<med:GetProfilesResponse>";
        // Placed ahead of "main" so that a client which simply takes the first profile ends up
        // with one that can't move the camera.
        if (m_options.firstProfileWithoutPtz)
            out += "<med:Profiles token=\"sub\" fixed=\"true\"><sch:Name>sub</sch:Name><sch:VideoSourceConfiguration "
                   "token=\"vsc\"><sch:SourceToken>vs0</sch:SourceToken></sch:VideoSourceConfiguration></med:Profiles>";
        out += "<med:Profiles token=\"main\" fixed=\"true\"><sch:Name>main</sch:Name><sch:VideoSourceConfiguration "
               "token=\"vsc\"><sch:SourceToken>vs0</sch:SourceToken></sch:VideoSourceConfiguration>"
               "<sch:PTZConfiguration token=\"ptz0\"><sch:Name>ptz</sch:Name></sch:PTZConfiguration></med:Profiles>";
        return out + "</med:GetProfilesResponse>";
    }
    // Media requests carry the token in the media namespace and PTZ requests in their own, so both
    // are tried.
    const QString profile
        = text(Trt, "ProfileToken").isEmpty() ? text(Tptz, "ProfileToken") : text(Trt, "ProfileToken");
    // An operation belongs to PTZ if its element is in that namespace. Those are accepted only for
    // "main"; "sub", an unknown token or none at all gets the fault.
    const bool ptzOp = find(Tptz, op.toLatin1().constData()) != nullptr;
    if (ptzOp && profile != QLatin1String("main")) {
        *status = 500;
        return fault("NoPTZProfile", QStringLiteral("the profile has no PTZ configuration"));
    }
    if (op == QLatin1String("GetStreamUri")) {
        return "<med:GetStreamUriResponse><med:MediaUri><sch:Uri>rtsp://" + esc(host) + ':'
            + QByteArray::number(m_ports.rtsp) + "/1</sch:Uri></med:MediaUri></med:GetStreamUriResponse>";
    }
    if (op == QLatin1String("GetSnapshotUri")) {
        return "<med:GetSnapshotUriResponse><med:MediaUri><sch:Uri>http://" + esc(host) + ':'
            + QByteArray::number(m_ports.http) + "/snapshot.jpg</sch:Uri></med:MediaUri></med:GetSnapshotUriResponse>";
    }
    if (op == QLatin1String("GetStatus")) {
        const SimCameraState s = m_model->state(nowMs);
        const double pan = double(s.panSigned()) / SimCameraModel::PanMax;
        // Tilt's range isn't centred on zero, so it is mapped linearly from -432..1296 onto -1..1:
        // level, at 0, becomes 2 * 432 / 1728 - 1 = -0.5. Pan is symmetric and a plain division
        // does, 1224 giving 0.5. Zoom runs from 0 to 1.
        const double tilt
            = 2.0 * (s.tiltSigned() - SimCameraModel::TiltMin) / (SimCameraModel::TiltMax - SimCameraModel::TiltMin)
            - 1.0;
        const double zoom = double(s.zoom) / SimCameraModel::ZoomMax;
        return "<ptz:GetStatusResponse><ptz:PTZStatus><sch:Position><sch:PanTilt x=\"" + num(pan) + "\" y=\""
            + num(tilt) + "\"/><sch:Zoom x=\"" + num(zoom) + "\"/></sch:Position><sch:MoveStatus><sch:PanTilt>"
            + (m_panTiltUntil >= 0 ? "MOVING" : "IDLE") + "</sch:PanTilt></sch:MoveStatus></ptz:PTZStatus>"
            + "</ptz:GetStatusResponse>";
    }
    if (op == QLatin1String("ContinuousMove")) {
        const int timeout = durationMs(text(Tptz, "Timeout"));
        // Pan/tilt and zoom are handled separately: an axis the request doesn't mention keeps
        // moving and keeps its deadline.
        if (const Element* pt = find(Tt, "PanTilt")) {
            int pd, ps, td, ts;
            // The velocity is scaled to 24 pan and 20 tilt steps. An x of 0.5 drives right at 12,
            // while 0.01 would round to 0 and is raised to 1, so a small velocity still moves.
            toDrive(pt->attributes.value(QStringLiteral("x")).toDouble(), 24, &pd, &ps);
            toDrive(pt->attributes.value(QStringLiteral("y")).toDouble(), 20, &td, &ts);
            m_model->drivePanTilt(nowMs, pd, ps, td, ts);
            // At nowMs 1000 a timeout of PT2S gives 3000. A move without a timeout gets a time too
            // far off to be reached, so it counts as moving until it is replaced or stopped. Zero
            // velocity on both axes has already stopped the motor and gives -1, meaning no move.
            m_panTiltUntil = (pd || td) && timeout > 0 ? nowMs + timeout : (pd || td ? qint64(1) << 60 : -1);
        }
        if (const Element* z = find(Tt, "Zoom")) {
            int d, sp;
            // Zoom has 7 speeds: an x of -0.5 gives 3.5, rounded to 4, towards wide.
            toDrive(z->attributes.value(QStringLiteral("x")).toDouble(), 7, &d, &sp);
            m_model->driveZoom(nowMs, d, sp);
            m_zoomUntil = d && timeout > 0 ? nowMs + timeout : (d ? qint64(1) << 60 : -1);
        }
        return "<ptz:ContinuousMoveResponse/>";
    }
    // PTZ and imaging both have an operation called Stop, so the namespace decides; the imaging
    // one is handled further down.
    if (op == QLatin1String("Stop") && find(Tptz, "Stop")) {
        if (m_options.refuseStop) {
            *status = 500;
            return fault("ActionNotSupported", QStringLiteral("Stop is not supported"));
        }
        // Only an explicit "false" leaves an axis running. Both elements are optional, and a Stop
        // without them halts pan/tilt and zoom alike.
        if (text(Tptz, "PanTilt") != QLatin1String("false")) {
            m_model->drivePanTilt(nowMs, 0, 1, 0, 1);
            m_panTiltUntil = -1;
        }
        if (text(Tptz, "Zoom") != QLatin1String("false")) {
            m_model->driveZoom(nowMs, 0, 0);
            m_zoomUntil = -1;
        }
        return "<ptz:StopResponse/>";
    }
    if (op == QLatin1String("GotoHomePosition")) {
        m_model->goHome(nowMs);
        return "<ptz:GotoHomePositionResponse/>";
    }
    if (op == QLatin1String("GetPresets")) {
        QByteArray out = "<ptz:GetPresetsResponse>";
        // Listed from m_presetOrder so that presets appear in the order they were made, which the
        // lookup by token doesn't provide.
        for (const QString& token : m_presetOrder)
            out += "<ptz:Preset token=\"" + esc(token) + "\"><sch:Name>" + esc(token) + "</sch:Name></ptz:Preset>";
        return out + "</ptz:GetPresetsResponse>";
    }
    if (op == QLatin1String("SetPreset")) {
        QString token = text(Tptz, "PresetToken");
        // A token in the request means overwriting that preset, so it must exist already. Without
        // one a new preset is made.
        if (!token.isEmpty() && !m_presets.contains(token)) {
            *status = 500;
            return fault("NoToken", QStringLiteral("no such preset"));
        }
        if (token.isEmpty()) {
            if (m_presets.size() >= SimCameraModel::PresetCount) {
                *status = 500;
                return fault("TooManyPresets", QStringLiteral("no room for another preset"));
            }
            // Tokens of the camera's own making, unlike Camvela's numbers.
            token = QStringLiteral("Preset_%1").arg(m_nextPreset * 7 + 100);
            // The token maps to the number under which the model stores the position; number 3 is
            // known to clients as "Preset_121". The counter only goes up, so the token of a
            // removed preset isn't given out again.
            m_presets.insert(token, m_nextPreset++);
            m_presetOrder.append(token);
        }
        // Reached by both paths: a new preset and an overwritten one are stored at the camera's
        // position at nowMs.
        m_model->storePreset(nowMs, m_presets.value(token));
        return "<ptz:SetPresetResponse><ptz:PresetToken>" + esc(token) + "</ptz:PresetToken></ptz:SetPresetResponse>";
    }
    if (op == QLatin1String("GotoPreset") || op == QLatin1String("RemovePreset")) {
        const QString token = text(Tptz, "PresetToken");
        if (!m_presets.contains(token)) {
            *status = 500;
            return fault("NoToken", QStringLiteral("no such preset"));
        }
        if (op == QLatin1String("GotoPreset")) {
            m_model->recallPreset(nowMs, m_presets.value(token));
            return "<ptz:GotoPresetResponse/>";
        }
        // take removes the token and yields its model number in one step. The order list has to
        // drop it as well, or GetPresets would go on offering a token that GotoPreset refuses.
        m_model->clearPreset(m_presets.take(token));
        m_presetOrder.removeAll(token);
        return "<ptz:RemovePresetResponse/>";
    }
    if (op == QLatin1String("GetMoveOptions"))
        return "<img:GetMoveOptionsResponse><img:MoveOptions><sch:Continuous><sch:Speed><sch:Min>-1</sch:Min>"
               "<sch:Max>1</sch:Max></sch:Speed></sch:Continuous></img:MoveOptions></img:GetMoveOptionsResponse>";
    if (op == QLatin1String("GetImagingSettings"))
        return QByteArray("<img:GetImagingSettingsResponse><img:ImagingSettings><sch:Focus><sch:AutoFocusMode>")
            + (m_model->state(nowMs).autoFocus ? "AUTO" : "MANUAL")
            + "</sch:AutoFocusMode></sch:Focus></img:ImagingSettings></img:GetImagingSettingsResponse>";
    if (op == QLatin1String("SetImagingSettings")) {
        m_model->setAutoFocus(text(Tt, "AutoFocusMode") == QLatin1String("AUTO"));
        return "<img:SetImagingSettingsResponse/>";
    }
    if (op == QLatin1String("Move") && find(Timg, "Move")) {
        int d, sp;
        // Focus uses the same 7 steps as zoom but sets no deadline, so expire doesn't end it; it
        // runs until the imaging Stop or another Move.
        toDrive(text(Tt, "Speed").toDouble(), 7, &d, &sp);
        m_model->driveFocus(nowMs, d, sp);
        return "<img:MoveResponse/>";
    }
    if (op == QLatin1String("Stop") && find(Timg, "Stop")) {
        m_model->driveFocus(nowMs, 0, 0);
        return "<img:StopResponse/>";
    }
    *status = 500;
    // Also catches a Stop or Move whose element is in neither of the namespaces tested above.
    return fault("ActionNotSupported", op + QStringLiteral(" is not supported"));
}

// Ends the moves whose timeout has passed and tells the caller whether anything was stopped. The
// stop takes effect at the nowMs given here, not at the deadline, so the interval between calls
// sets how far a move can overrun.
bool SimOnvifHandler::expire(qint64 nowMs)
{
    bool stopped = false;
    if (m_panTiltUntil >= 0 && nowMs >= m_panTiltUntil) {
        m_model->drivePanTilt(nowMs, 0, 1, 0, 1);
        // Back to -1, so the next call doesn't stop the axis again and GetStatus reports IDLE.
        m_panTiltUntil = -1;
        stopped = true;
    }
    if (m_zoomUntil >= 0 && nowMs >= m_zoomUntil) {
        m_model->driveZoom(nowMs, 0, 0);
        m_zoomUntil = -1;
        stopped = true;
    }
    return stopped;
}

// Builds the WS-Discovery answer to one probe datagram. An empty result means no answer is due:
// the XML is broken, it isn't a Probe, or it looks for another kind of device.
QByteArray SimOnvifHandler::probeMatch(const QByteArray& probe) const
{
    QXmlStreamReader xml(probe);
    QString messageId;
    QString types;
    bool isProbe = false;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QString ns = xml.namespaceUri().toString();
        const QString name = xml.name().toString();
        // The ID goes back in RelatesTo, which is how the sender matches an answer to its probe.
        if (ns == Wsa && name == QLatin1String("MessageID"))
            messageId = xml.readElementText();
        else if (ns == Wsd && name == QLatin1String("Probe"))
            isProbe = true;
        else if (ns == Wsd && name == QLatin1String("Types"))
            types = xml.readElementText();
    }
    // A probe without types asks for every device and is answered. Types is a list of prefixed
    // names such as "dn:NetworkVideoTransmitter", and the prefix is the client's choice, so the
    // name is searched for within the text.
    if (xml.hasError() || !isProbe || (!types.isEmpty() && !types.contains(QLatin1String("NetworkVideoTransmitter"))))
        return {};
    // Scopes are separated by spaces, so a space in the name would split its entry: "PTZ Cam"
    // becomes "PTZ%20Cam". The encoding also leaves no character that XML would need escaped.
    const QByteArray name = QUrl::toPercentEncoding(m_options.deviceName);
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:wsa=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:wsdd=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
           " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\"><SOAP-ENV:Header><wsa:RelatesTo>"
        + esc(messageId)
        + "</wsa:RelatesTo><wsa:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/ProbeMatches</wsa:Action>"
          "</SOAP-ENV:Header><SOAP-ENV:Body><wsdd:ProbeMatches><wsdd:ProbeMatch><wsa:EndpointReference><wsa:Address>"
          "urn:uuid:camsim-"
        + esc(m_options.serialNumber)
        + "</wsa:Address></wsa:EndpointReference><wsdd:Types>dn:NetworkVideoTransmitter</wsdd:Types><wsdd:Scopes>"
          "onvif://www.onvif.org/type/ptz onvif://www.onvif.org/hardware/"
        + name + " onvif://www.onvif.org/name/" + name + "</wsdd:Scopes><wsdd:XAddrs>" + serviceUrl().toUtf8()
        + "</wsdd:XAddrs><wsdd:MetadataVersion>1</wsdd:MetadataVersion></wsdd:ProbeMatch></wsdd:ProbeMatches>"
          "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
}
