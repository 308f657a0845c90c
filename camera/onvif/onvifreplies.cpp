/*
 * Turns the XML replies of a camera into plain structs. Each reader parses the bytes into a
 * SoapDocument and has open() find either a fault or the expected response element, then walks
 * down from there by namespace and local name. Nodes are indexes, with -1 for "not there", and
 * most readers go on with -1 after a failed open(), relying on the document's lookups to find
 * nothing for it. What went wrong travels in the Outcome part of the result: error for a reply
 * that could not be read, fault for a refusal by the camera.
 */
#include "camera/onvif/onvifreplies.h"

#include "camera/onvif/onvifnamespaces.h"
#include "camera/onvif/soapdocument.h"

#include <QRegularExpression>
#include <QUrl>

#include <initializer_list>

namespace OnvifReplies {
namespace {

// Drops the prefix, which each camera chooses for itself: "ter:NotAuthorized" gives
// "NotAuthorized", and a name without a colon comes back whole.
QString localPart(const QString& qname)
{
    const int colon = qname.lastIndexOf(QLatin1Char(':'));
    return colon < 0 ? qname : qname.mid(colon + 1);
}

// The element reached from node through children in one namespace, a local name per step; -1 when a
// step is missing or node is -1, so a chain needs no checks between its steps.
int element(const SoapDocument& doc, int node, const QString& ns, std::initializer_list<const char*> names)
{
    for (const char* name : names)
        node = doc.child(node, ns, QLatin1String(name));
    return node;
}

// Reads the envelope, then the fault or the response element; -1 with the outcome filled otherwise.
int open(const SoapDocument& doc, Outcome& out, const QString& ns, const QString& responseName)
{
    if (!doc.isValid()) {
        out.error = doc.error();
        return -1;
    }
    // The root element's namespace tells the SOAP version, and Fault lives in that same namespace.
    const QString soap = doc.node(0).ns;
    const int fault = element(doc, doc.body(), soap, {"Fault"});
    if (fault >= 0) {
        Fault f;
        if (soap == OnvifNs::Soap12) {
            const int code = element(doc, fault, soap, {"Code"});
            f.code = doc.text(element(doc, code, soap, {"Value"}));
            // Subcodes nest, each inside the one before, so the list runs from general to specific
            // and its last entry says most.
            for (int sub = element(doc, code, soap, {"Subcode"}); sub >= 0; sub = element(doc, sub, soap, {"Subcode"}))
                f.subcodes.append(doc.text(element(doc, sub, soap, {"Value"})));
            f.reason = doc.text(element(doc, fault, soap, {"Reason", "Text"}));
        } else {
            // SOAP 1.1 puts these two children in no namespace at all, hence the empty one.
            f.code = doc.text(element(doc, fault, QString(), {"faultcode"}));
            f.reason = doc.text(element(doc, fault, QString(), {"faultstring"}));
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

// The first scope with the prefix wins, and its rest is percent-decoded: a scope ending in
// "name/Front%20Door" gives "Front Door".
QString scopeValue(const QStringList& scopes, const QString& prefix)
{
    for (const QString& scope : scopes) {
        if (scope.startsWith(prefix))
            return QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8());
    }
    return {};
}

} // namespace

// Looks at every depth of subcode, as cameras may nest the telling one. Only local names are
// compared.
bool Fault::notAuthorized() const
{
    for (const QString& sub : subcodes) {
        const QString local = localPart(sub);
        if (local == QLatin1String("NotAuthorized") || local == QLatin1String("FailedAuthentication")
            || local == QLatin1String("InvalidSecurity"))
            return true;
    }
    // A SOAP 1.1 fault has no subcodes here, so its refusal can only show in the code itself, as
    // in "wsse:FailedAuthentication".
    return localPart(code) == QLatin1String("FailedAuthentication");
}

// The most useful text there is: a read error first, then the fault's reason, its innermost
// subcode and last its bare code.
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

// For replies that carry no data: finding the response element is the whole success.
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
    // Whatever open() said about a missing response is replaced, as only a fault is wanted here.
    // An unreadable reply keeps the parser's own text.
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
    const int when
        = element(doc, element(doc, r, OnvifNs::Device, {"SystemDateAndTime"}), OnvifNs::Schema, {"UTCDateTime"});
    // toInt() gives 0 for text that is no number, and QDate rejects a month or day of 0, so a
    // reply without a date ends in the error below.
    auto field = [&](const char* part, const char* name) {
        return doc.text(element(doc, when, OnvifNs::Schema, {part, name})).toInt();
    };
    const QDate d(field("Date", "Year"), field("Date", "Month"), field("Date", "Day"));
    const QTime t(field("Time", "Hour"), field("Time", "Minute"), field("Time", "Second"));
    if (!d.isValid() || !t.isValid()) {
        out.error = QStringLiteral("no UTC time in the reply");
        return out;
    }
    // Without Qt::UTC the fields would count as local time: 12:00 read on a machine at UTC+2 would
    // become 10:00 UTC, and the clock offset would be two hours out.
    out.utc = QDateTime(d, t, Qt::UTC);
    return out;
}

Services readCapabilities(const QByteArray& xml)
{
    Services out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetCapabilitiesResponse"));
    if (r < 0)
        return out;
    const int caps = element(doc, r, OnvifNs::Device, {"Capabilities"});
    // The Capabilities element is in the device namespace, but everything below it is in the
    // schema namespace.
    auto xaddr = [&](const char* name) { return doc.text(element(doc, caps, OnvifNs::Schema, {name, "XAddr"})); };
    out.device = xaddr("Device");
    out.media = xaddr("Media");
    out.ptz = xaddr("PTZ");
    out.imaging = xaddr("Imaging");
    return out;
}

Services readServices(const QByteArray& xml)
{
    Services out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Device, QStringLiteral("GetServicesResponse"));
    // A service is known by its namespace, not by its place in the list. Others are passed over,
    // and if one is listed twice the later address stays.
    for (int service : doc.children(r, OnvifNs::Device, QStringLiteral("Service"))) {
        const QString ns = doc.text(element(doc, service, OnvifNs::Device, {"Namespace"}));
        const QString xaddr = doc.text(element(doc, service, OnvifNs::Device, {"XAddr"}));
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
    // A field the camera leaves out sets no error, so a successful outcome does not promise that
    // all are filled.
    auto field = [&](const char* name) { return doc.text(element(doc, r, OnvifNs::Device, {name})); };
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
        profile.name = doc.text(element(doc, p, OnvifNs::Schema, {"Name"}));
        profile.videoSourceToken
            = doc.text(element(doc, p, OnvifNs::Schema, {"VideoSourceConfiguration", "SourceToken"}));
        // The element's presence is enough; its content is not read.
        profile.ptz = element(doc, p, OnvifNs::Schema, {"PTZConfiguration"}) >= 0;
        // Later requests name a profile by its token, so one without it is of no use.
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
    // A configured token that the camera does not have gives an empty result instead of another
    // profile. With profiles A (no PTZ) and B (PTZ), "A" gives A, "C" gives nothing and an empty
    // wish gives B.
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
    // One reader serves both URI requests, so a missing stream response only means trying the
    // snapshot one. The first error must be cleared, or a good snapshot reply would still carry
    // it. A fault is final.
    if (r < 0 && !out.fault) {
        out.error.clear();
        r = open(doc, out, OnvifNs::Media, QStringLiteral("GetSnapshotUriResponse"));
    }
    out.uri = doc.text(element(doc, element(doc, r, OnvifNs::Media, {"MediaUri"}), OnvifNs::Schema, {"Uri"}));
    // Only checked when a response was found, so that an error set by open() is not overwritten.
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
        // The token is what a recall needs, so an entry without it is skipped; one without a name
        // is kept.
        if (!token.isEmpty())
            out.presets.append({token, doc.text(element(doc, p, OnvifNs::Schema, {"Name"}))});
    }
    return out;
}

PresetToken readSetPreset(const QByteArray& xml)
{
    PresetToken out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Ptz, QStringLiteral("SetPresetResponse"));
    out.token = doc.text(element(doc, r, OnvifNs::Ptz, {"PresetToken"}));
    // The camera picks the token for a new preset, and without it the preset could not be
    // recalled, so an empty one is an error even though the response arrived.
    if (r >= 0 && out.token.isEmpty())
        out.error = QStringLiteral("no preset token in the reply");
    return out;
}

PtzStatus readStatus(const QByteArray& xml)
{
    PtzStatus out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Ptz, QStringLiteral("GetStatusResponse"));
    const int status = element(doc, r, OnvifNs::Ptz, {"PTZStatus"});
    const int panTilt = element(doc, status, OnvifNs::Schema, {"Position", "PanTilt"});
    const int zoom = element(doc, status, OnvifNs::Schema, {"Position", "Zoom"});
    // Unset values mean the camera told no position. That alone is no error, unlike a missing
    // PTZStatus below.
    if (panTilt >= 0) {
        out.pan = number(doc.attribute(panTilt, QStringLiteral("x")));
        out.tilt = number(doc.attribute(panTilt, QStringLiteral("y")));
    }
    if (zoom >= 0)
        out.zoom = number(doc.attribute(zoom, QStringLiteral("x")));
    out.panTiltMove = doc.text(element(doc, status, OnvifNs::Schema, {"MoveStatus", "PanTilt"}));
    out.zoomMove = doc.text(element(doc, status, OnvifNs::Schema, {"MoveStatus", "Zoom"}));
    if (r >= 0 && status < 0)
        out.error = QStringLiteral("no PTZ status in the reply");
    return out;
}

ImagingSettings readImagingSettings(const QByteArray& xml)
{
    ImagingSettings out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Imaging, QStringLiteral("GetImagingSettingsResponse"));
    const int settings = element(doc, r, OnvifNs::Imaging, {"ImagingSettings"});
    // Stays empty without an error when the camera reports no focus settings.
    out.autoFocusMode = doc.text(element(doc, settings, OnvifNs::Schema, {"Focus", "AutoFocusMode"}));
    return out;
}

MoveOptions readMoveOptions(const QByteArray& xml)
{
    MoveOptions out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Imaging, QStringLiteral("GetMoveOptionsResponse"));
    const int options = element(doc, r, OnvifNs::Imaging, {"MoveOptions"});
    // Presence of the element is the answer, whatever ranges it holds. A fault also leaves this
    // false, so only the outcome tells "not supported" from "not answered".
    out.continuousFocus = element(doc, options, OnvifNs::Schema, {"Continuous"}) >= 0;
    return out;
}

ProbeMatches readProbeMatches(const QByteArray& xml)
{
    ProbeMatches out;
    const SoapDocument doc = SoapDocument::parse(xml);
    const int r = open(doc, out, OnvifNs::Discovery, QStringLiteral("ProbeMatches"));
    // One datagram may announce several devices, each with its own lists.
    for (int m : doc.children(r, OnvifNs::Discovery, QStringLiteral("ProbeMatch"))) {
        ProbeMatch match;
        match.endpoint = doc.text(element(doc, m, OnvifNs::Addressing, {"EndpointReference", "Address"}));
        // These elements hold lists parted by any run of whitespace, line breaks included.
        // Skipping empty parts makes an empty element an empty list, not a list of one empty
        // string.
        auto list = [&](const char* name) {
            return doc.text(element(doc, m, OnvifNs::Discovery, {name}))
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        };
        match.types = list("Types");
        match.scopes = list("Scopes");
        match.xaddrs = list("XAddrs");
        // A probe answer has no field for name or hardware; both are dug out of the scopes and
        // stay empty if no scope has the prefix.
        match.name = scopeValue(match.scopes, QStringLiteral("onvif://www.onvif.org/name/"));
        match.hardware = scopeValue(match.scopes, QStringLiteral("onvif://www.onvif.org/hardware/"));
        out.matches.append(match);
    }
    return out;
}

} // namespace OnvifReplies
