#include "camera/onvif/onvifreplies.h"

#include "camera/onvif/onvifnamespaces.h"
#include "camera/onvif/soapdocument.h"

#include <QRegularExpression>
#include <QUrl>

namespace OnvifReplies {
namespace {

QString localPart(const QString& qname)
{
    const int colon = qname.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

// Reads the envelope, then the fault or the response element; -1 with the outcome filled otherwise.
int open(const SoapDocument& doc, Outcome& out, const QString& ns, const QString& responseName)
{
    if (!doc.isValid()) {
        out.error = doc.error();
        return -1;
    }
    const QString soap = doc.node(0).ns;
    const int fault = doc.child(doc.body(), soap, QStringLiteral("Fault"));
    if (fault >= 0) {
        Fault f;
        if (soap == OnvifNs::Soap12) {
            int code = doc.child(fault, soap, QStringLiteral("Code"));
            f.code = doc.text(doc.child(code, soap, QStringLiteral("Value")));
            for (int sub = doc.child(code, soap, QStringLiteral("Subcode")); sub >= 0;
                 sub = doc.child(sub, soap, QStringLiteral("Subcode")))
                f.subcodes.append(doc.text(doc.child(sub, soap, QStringLiteral("Value"))));
            f.reason = doc.text(doc.path(fault, soap, {QStringLiteral("Reason"), QStringLiteral("Text")}));
        } else {
            f.code = doc.text(doc.child(fault, QString(), QStringLiteral("faultcode")));
            f.reason = doc.text(doc.child(fault, QString(), QStringLiteral("faultstring")));
        }
        out.fault = f;
        return -1;
    }
    const int response = doc.child(doc.body(), ns, responseName);
    if (response < 0)
        out.error = QStringLiteral("no %1 in the reply").arg(responseName);
    return response;
}

std::optional<double> number(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !qIsFinite(v))
        return std::nullopt;
    return v;
}

QString tt(const SoapDocument& doc, int node, const QString& name)
{
    return doc.text(doc.child(node, OnvifNs::Schema, name));
}

QString scopeValue(const QStringList& scopes, const QString& prefix)
{
    for (const QString& scope : scopes) {
        if (scope.startsWith(prefix))
            return QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8());
    }
    return {};
}

} // namespace

bool Fault::notAuthorized() const
{
    for (const QString& sub : subcodes) {
        const QString local = localPart(sub);
        if (local == QLatin1String("NotAuthorized") || local == QLatin1String("FailedAuthentication")
            || local == QLatin1String("InvalidSecurity"))
            return true;
    }
    return localPart(code) == QLatin1String("FailedAuthentication");
}

QString Outcome::describe() const
{
    if (!error.isEmpty())
        return error;
    if (fault)
        return !fault->reason.isEmpty()  ? fault->reason
            : !fault->subcodes.isEmpty() ? fault->subcodes.last()
                                         : fault->code;
    return QStringLiteral("OK");
}

Outcome readEmpty(const QByteArray& xml, const QString& ns, const QString& responseName)
{
    Outcome out;
    open(SoapDocument::parse(xml), out, ns, responseName);
    return out;
}

Outcome readFault(const QByteArray& xml)
{
    Outcome out;
    const SoapDocument doc = SoapDocument::parse(xml);
    open(doc, out, QString(), QString());
    if (!out.fault)
        out.error = doc.isValid() ? QStringLiteral("no fault in the reply") : doc.error();
    return out;
}

DateTime readSystemDateAndTime(const QByteArray& xml)
{
    DateTime out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetSystemDateAndTimeResponse"));
    if (r < 0)
        return out;
    const int utc = doc.path(r, OnvifNs::Device, {QStringLiteral("SystemDateAndTime")});
    const int when = doc.child(utc, OnvifNs::Schema, QStringLiteral("UTCDateTime"));
    const int time = doc.child(when, OnvifNs::Schema, QStringLiteral("Time"));
    const int date = doc.child(when, OnvifNs::Schema, QStringLiteral("Date"));
    const QDate d(tt(doc, date, QStringLiteral("Year")).toInt(), tt(doc, date, QStringLiteral("Month")).toInt(),
                  tt(doc, date, QStringLiteral("Day")).toInt());
    const QTime t(tt(doc, time, QStringLiteral("Hour")).toInt(), tt(doc, time, QStringLiteral("Minute")).toInt(),
                  tt(doc, time, QStringLiteral("Second")).toInt());
    if (!d.isValid() || !t.isValid()) {
        out.error = QStringLiteral("no UTC time in the reply");
        return out;
    }
    out.utc = QDateTime(d, t, Qt::UTC);
    return out;
}

Services readCapabilities(const QByteArray& xml)
{
    Services out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetCapabilitiesResponse"));
    const int caps = doc.child(r, OnvifNs::Device, QStringLiteral("Capabilities"));
    if (r < 0)
        return out;
    auto xaddr
        = [&](const QString& name) { return tt(doc, doc.child(caps, OnvifNs::Schema, name), QStringLiteral("XAddr")); };
    out.device = xaddr(QStringLiteral("Device"));
    out.media = xaddr(QStringLiteral("Media"));
    out.ptz = xaddr(QStringLiteral("PTZ"));
    out.imaging = xaddr(QStringLiteral("Imaging"));
    return out;
}

Services readServices(const QByteArray& xml)
{
    Services out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetServicesResponse"));
    for (int service : doc.children(r, OnvifNs::Device, QStringLiteral("Service"))) {
        const QString ns = doc.text(doc.child(service, OnvifNs::Device, QStringLiteral("Namespace")));
        const QString xaddr = doc.text(doc.child(service, OnvifNs::Device, QStringLiteral("XAddr")));
        if (ns == OnvifNs::Device)
            out.device = xaddr;
        else if (ns == OnvifNs::Media)
            out.media = xaddr;
        else if (ns == OnvifNs::Ptz)
            out.ptz = xaddr;
        else if (ns == OnvifNs::Imaging)
            out.imaging = xaddr;
    }
    return out;
}

DeviceInformation readDeviceInformation(const QByteArray& xml)
{
    DeviceInformation out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetDeviceInformationResponse"));
    auto field = [&](const char* name) { return doc.text(doc.child(r, OnvifNs::Device, QLatin1String(name))); };
    out.manufacturer = field("Manufacturer");
    out.model = field("Model");
    out.firmware = field("FirmwareVersion");
    out.serialNumber = field("SerialNumber");
    out.hardwareId = field("HardwareId");
    return out;
}

Profiles readProfiles(const QByteArray& xml)
{
    Profiles out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Media, QStringLiteral("GetProfilesResponse"));
    for (int p : doc.children(r, OnvifNs::Media, QStringLiteral("Profiles"))) {
        Profile profile;
        profile.token = doc.attribute(p, QStringLiteral("token"));
        profile.name = tt(doc, p, QStringLiteral("Name"));
        profile.videoSourceToken = tt(doc, doc.child(p, OnvifNs::Schema, QStringLiteral("VideoSourceConfiguration")),
                                      QStringLiteral("SourceToken"));
        profile.ptz = doc.child(p, OnvifNs::Schema, QStringLiteral("PTZConfiguration")) >= 0;
        if (!profile.token.isEmpty())
            out.profiles.append(profile);
    }
    return out;
}

QString Profiles::choose(const QString& wanted) const
{
    for (const Profile& p : profiles) {
        if (!wanted.isEmpty() && p.token == wanted)
            return p.token;
    }
    if (!wanted.isEmpty())
        return {};
    for (const Profile& p : profiles) {
        if (p.ptz)
            return p.token;
    }
    return {};
}

Uri readMediaUri(const QByteArray& xml)
{
    Uri out;
    const SoapDocument doc = SoapDocument::parse(xml);
    if (!doc.isValid()) {
        out.error = doc.error();
        return out;
    }
    int r = open(doc, out, OnvifNs::Media, QStringLiteral("GetStreamUriResponse"));
    if (r < 0 && !out.fault) {
        out.error.clear();
        r = open(doc, out, OnvifNs::Media, QStringLiteral("GetSnapshotUriResponse"));
    }
    out.uri = tt(doc, doc.child(r, OnvifNs::Media, QStringLiteral("MediaUri")), QStringLiteral("Uri"));
    if (r >= 0 && out.uri.isEmpty())
        out.error = QStringLiteral("no URI in the reply");
    return out;
}

Presets readPresets(const QByteArray& xml)
{
    Presets out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Ptz, QStringLiteral("GetPresetsResponse"));
    for (int p : doc.children(r, OnvifNs::Ptz, QStringLiteral("Preset"))) {
        const QString token = doc.attribute(p, QStringLiteral("token"));
        if (!token.isEmpty())
            out.presets.append({token, tt(doc, p, QStringLiteral("Name"))});
    }
    return out;
}

PresetToken readSetPreset(const QByteArray& xml)
{
    PresetToken out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Ptz, QStringLiteral("SetPresetResponse"));
    out.token = doc.text(doc.child(r, OnvifNs::Ptz, QStringLiteral("PresetToken")));
    if (r >= 0 && out.token.isEmpty())
        out.error = QStringLiteral("no preset token in the reply");
    return out;
}

PtzStatus readStatus(const QByteArray& xml)
{
    PtzStatus out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Ptz, QStringLiteral("GetStatusResponse"));
    const int status = doc.child(r, OnvifNs::Ptz, QStringLiteral("PTZStatus"));
    const int position = doc.child(status, OnvifNs::Schema, QStringLiteral("Position"));
    const int panTilt = doc.child(position, OnvifNs::Schema, QStringLiteral("PanTilt"));
    const int zoom = doc.child(position, OnvifNs::Schema, QStringLiteral("Zoom"));
    if (panTilt >= 0) {
        out.pan = number(doc.attribute(panTilt, QStringLiteral("x")));
        out.tilt = number(doc.attribute(panTilt, QStringLiteral("y")));
    }
    if (zoom >= 0)
        out.zoom = number(doc.attribute(zoom, QStringLiteral("x")));
    const int move = doc.child(status, OnvifNs::Schema, QStringLiteral("MoveStatus"));
    out.panTiltMove = tt(doc, move, QStringLiteral("PanTilt"));
    out.zoomMove = tt(doc, move, QStringLiteral("Zoom"));
    if (r >= 0 && status < 0)
        out.error = QStringLiteral("no PTZ status in the reply");
    return out;
}

ImagingSettings readImagingSettings(const QByteArray& xml)
{
    ImagingSettings out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Imaging, QStringLiteral("GetImagingSettingsResponse"));
    const int settings = doc.child(r, OnvifNs::Imaging, QStringLiteral("ImagingSettings"));
    out.autoFocusMode
        = tt(doc, doc.child(settings, OnvifNs::Schema, QStringLiteral("Focus")), QStringLiteral("AutoFocusMode"));
    return out;
}

MoveOptions readMoveOptions(const QByteArray& xml)
{
    MoveOptions out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Imaging, QStringLiteral("GetMoveOptionsResponse"));
    const int options = doc.child(r, OnvifNs::Imaging, QStringLiteral("MoveOptions"));
    out.continuousFocus = doc.child(options, OnvifNs::Schema, QStringLiteral("Continuous")) >= 0;
    return out;
}

ProbeMatches readProbeMatches(const QByteArray& xml)
{
    ProbeMatches out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Discovery, QStringLiteral("ProbeMatches"));
    for (int m : doc.children(r, OnvifNs::Discovery, QStringLiteral("ProbeMatch"))) {
        ProbeMatch match;
        match.endpoint = doc.text(doc.path(doc.child(m, OnvifNs::Addressing, QStringLiteral("EndpointReference")),
                                           OnvifNs::Addressing, {QStringLiteral("Address")}));
        auto list = [&](const char* name) {
            return doc.text(doc.child(m, OnvifNs::Discovery, QLatin1String(name)))
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        };
        match.types = list("Types");
        match.scopes = list("Scopes");
        match.xaddrs = list("XAddrs");
        match.name = scopeValue(match.scopes, QStringLiteral("onvif://www.onvif.org/name/"));
        match.hardware = scopeValue(match.scopes, QStringLiteral("onvif://www.onvif.org/hardware/"));
        out.matches.append(match);
    }
    return out;
}

} // namespace OnvifReplies
