/*
 * Builds ONVIF requests by joining XML text, without keeping any state between calls. A caller
 * first makes a body with one of the operation builders, then passes it to envelope(), which adds
 * the XML head and, for a named user, the signed header. The bodies use prefixes that are declared
 * only in that head, so they mean nothing on their own. actionOf() works from the bare body and
 * reads the operation back from its first tag. probe() stands apart and returns a complete
 * message.
 */
#include "camera/onvif/onvifsoap.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace OnvifSoap {
namespace {

// The root element is left open here and closed by envelope(). A prefix used in a body must be
// declared in this text, or the camera cannot parse the request.
const char* const EnvelopeHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                                 "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
                                 " xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\""
                                 " xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\""
                                 " xmlns:tptz=\"http://www.onvif.org/ver20/ptz/wsdl\""
                                 " xmlns:timg=\"http://www.onvif.org/ver20/imaging/wsdl\""
                                 " xmlns:tt=\"http://www.onvif.org/ver10/schema\">";

// Tokens and names come from outside, so markup characters in them must become entities; a preset
// named A<B would otherwise break the XML.
QByteArray esc(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

// Values outside the range are clamped, not refused: 1.5 goes out as 1.0000 and -0.25 as -0.2500.
QByteArray num(double v)
{
    // Always a dot, never an exponent, whatever the locale.
    return QByteArray::number(qBound(-1.0, v, 1.0), 'f', 4);
}

// Wraps an operation whose first child is the profile token, with more placed after it. The token
// is escaped here but more is inserted as it stands, so callers must escape any text they put into
// it.
QByteArray profileBody(const char* prefix, const char* op, const QString& profile, const QByteArray& more = {})
{
    return QByteArray("<") + prefix + ":" + op + "><" + prefix + ":ProfileToken>" + esc(profile) + "</" + prefix
        + ":ProfileToken>" + more + "</" + prefix + ":" + op + ">";
}

QByteArray duration(int ms)
{
    // Kept between 100 ms and one hour, then written as seconds with three decimals. 2005 gives 2
    // and 5, and the padding turns the 5 into 005, so the result is PT2.005S; without padding it
    // would read as 2.5 seconds. 50 is raised to 100 and gives PT0.100S.
    ms = qBound(100, ms, 3600000);
    return "PT" + QByteArray::number(ms / 1000) + "." + QByteArray::number(ms % 1000).rightJustified(3, '0') + "S";
}

} // namespace

// The order of the three parts is fixed, since the camera computes the same hash to compare.
// created must be exactly the text sent in the Created element.
QByteArray passwordDigest(const QByteArray& nonce, const QString& created, const QString& password)
{
    QCryptographicHash sha1(QCryptographicHash::Sha1);
    sha1.addData(nonce);
    sha1.addData(created.toUtf8());
    sha1.addData(password.toUtf8());
    return sha1.result().toBase64();
}

// Converted to UTC first because the Z at the end is fixed text and would be untrue for a local
// time. An invalid time gives an empty string.
QString createdText(const QDateTime& utc) { return utc.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")); }

QByteArray envelope(const QByteArray& body, const Credentials& credentials, const QDateTime& created,
                    const QByteArray& nonce)
{
    QByteArray out(EnvelopeHead);
    if (!credentials.isEmpty()) {
        // One text serves both the digest and the Created element; if they differed by a
        // millisecond, the camera's own hash would not match. The nonce likewise goes raw into the
        // digest but as Base64 into the header.
        const QString when = createdText(created);
        out += "<s:Header><wsse:Security s:mustUnderstand=\"1\""
               " xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\""
               " xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
               "<wsse:UsernameToken><wsse:Username>"
            + esc(credentials.user)
            + "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
              "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">"
            + passwordDigest(nonce, when, credentials.password)
            + "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
              "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">"
            + nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + when.toUtf8()
            + "</wsu:Created></wsse:UsernameToken></wsse:Security></s:Header>";
    }
    // The body is inserted unescaped because it is already XML.
    out += "<s:Body>" + body + "</s:Body></s:Envelope>";
    return out;
}

QByteArray getSystemDateAndTime() { return "<tds:GetSystemDateAndTime/>"; }
QByteArray getCapabilities() { return "<tds:GetCapabilities><tds:Category>All</tds:Category></tds:GetCapabilities>"; }
QByteArray getServices()
{
    return "<tds:GetServices><tds:IncludeCapability>false</tds:IncludeCapability></tds:GetServices>";
}
QByteArray getDeviceInformation() { return "<tds:GetDeviceInformation/>"; }
QByteArray getProfiles() { return "<trt:GetProfiles/>"; }

QByteArray getStreamUri(const QString& profile)
{
    // Written out by hand because StreamSetup has to come before the profile token, while
    // profileBody() puts the token first.
    return "<trt:GetStreamUri><trt:StreamSetup><tt:Stream>RTP-Unicast</tt:Stream><tt:Transport><tt:Protocol>RTSP"
           "</tt:Protocol></tt:Transport></trt:StreamSetup><trt:ProfileToken>"
        + esc(profile) + "</trt:ProfileToken></trt:GetStreamUri>";
}

QByteArray getSnapshotUri(const QString& profile) { return profileBody("trt", "GetSnapshotUri", profile); }
QByteArray getPresets(const QString& profile) { return profileBody("tptz", "GetPresets", profile); }
QByteArray getStatus(const QString& profile) { return profileBody("tptz", "GetStatus", profile); }

QByteArray continuousMove(const QString& profile, const Velocity& v, int timeoutMs)
{
    QByteArray velocity = "<tptz:Velocity>";
    // An axis that is not asked for is left out altogether, which is different from sending it
    // with speed 0.
    if (v.panTilt)
        velocity += "<tt:PanTilt x=\"" + num(v.pan) + "\" y=\"" + num(v.tilt)
            + "\" space=\"http://www.onvif.org/ver10/tptz/PanTiltSpaces/VelocityGenericSpace\"/>";
    if (v.zoom)
        velocity += "<tt:Zoom x=\"" + num(v.zoomSpeed)
            + "\" space=\"http://www.onvif.org/ver10/tptz/ZoomSpaces/VelocityGenericSpace\"/>";
    velocity += "</tptz:Velocity><tptz:Timeout>" + duration(timeoutMs) + "</tptz:Timeout>";
    return profileBody("tptz", "ContinuousMove", profile, velocity);
}

QByteArray stop(const QString& profile, bool panTilt, bool zoom)
{
    // Both flags are written even when false, so the request itself says which axes to leave
    // alone.
    return profileBody("tptz", "Stop", profile,
                       QByteArray("<tptz:PanTilt>") + (panTilt ? "true" : "false") + "</tptz:PanTilt><tptz:Zoom>"
                           + (zoom ? "true" : "false") + "</tptz:Zoom>");
}

QByteArray gotoHomePosition(const QString& profile) { return profileBody("tptz", "GotoHomePosition", profile); }

QByteArray setPreset(const QString& profile, const QString& presetToken, const QString& name)
{
    QByteArray more;
    // Empty arguments leave their element out instead of sending it empty. The name precedes the
    // token, as the schema's sequence wants.
    if (!name.isEmpty())
        more += "<tptz:PresetName>" + esc(name) + "</tptz:PresetName>";
    if (!presetToken.isEmpty())
        more += "<tptz:PresetToken>" + esc(presetToken) + "</tptz:PresetToken>";
    return profileBody("tptz", "SetPreset", profile, more);
}

QByteArray gotoPreset(const QString& profile, const QString& presetToken, double speed)
{
    QByteArray more = "<tptz:PresetToken>" + esc(presetToken) + "</tptz:PresetToken>";
    // One number drives all three axes: 0.5 gives x, y and zoom 0.5000. Zero still counts as a
    // speed and is sent; only a negative value drops the element.
    if (speed >= 0)
        more += "<tptz:Speed><tt:PanTilt x=\"" + num(speed) + "\" y=\"" + num(speed) + "\"/><tt:Zoom x=\"" + num(speed)
            + "\"/></tptz:Speed>";
    return profileBody("tptz", "GotoPreset", profile, more);
}

QByteArray removePreset(const QString& profile, const QString& presetToken)
{
    return profileBody("tptz", "RemovePreset", profile,
                       "<tptz:PresetToken>" + esc(presetToken) + "</tptz:PresetToken>");
}

QByteArray getImagingSettings(const QString& videoSource)
{
    return "<timg:GetImagingSettings><timg:VideoSourceToken>" + esc(videoSource)
        + "</timg:VideoSourceToken></timg:GetImagingSettings>";
}

QByteArray getMoveOptions(const QString& videoSource)
{
    return "<timg:GetMoveOptions><timg:VideoSourceToken>" + esc(videoSource)
        + "</timg:VideoSourceToken></timg:GetMoveOptions>";
}

QByteArray focusMove(const QString& videoSource, double speed)
{
    // Unlike continuousMove(), this carries no timeout, so the caller has to end the movement with
    // focusStop(). The speed is clamped to -1..1 by num().
    return "<timg:Move><timg:VideoSourceToken>" + esc(videoSource)
        + "</timg:VideoSourceToken><timg:Focus><tt:Continuous><tt:Speed>" + num(speed)
        + "</tt:Speed></tt:Continuous></timg:Focus></timg:Move>";
}

QByteArray focusStop(const QString& videoSource)
{
    return "<timg:Stop><timg:VideoSourceToken>" + esc(videoSource) + "</timg:VideoSourceToken></timg:Stop>";
}

QByteArray setAutoFocus(const QString& videoSource, bool on)
{
    return "<timg:SetImagingSettings><timg:VideoSourceToken>" + esc(videoSource)
        + "</timg:VideoSourceToken><timg:ImagingSettings><tt:Focus><tt:AutoFocusMode>" + (on ? "AUTO" : "MANUAL")
        + "</tt:AutoFocusMode></tt:Focus></timg:ImagingSettings><timg:ForcePersistence>false"
          "</timg:ForcePersistence></timg:SetImagingSettings>";
}

QByteArray probe(const QString& messageId)
{
    // Has its own head with the discovery namespaces, so it must not be passed through envelope(),
    // and actionOf() finds no action in it.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\""
           " xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\""
           " xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\""
           " xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
           "<s:Header><a:MessageID>"
        + esc(messageId)
        + "</a:MessageID><a:To s:mustUnderstand=\"1\">urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
          "<a:Action s:mustUnderstand=\"1\">http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action>"
          "</s:Header><s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body>"
          "</s:Envelope>";
}

QByteArray actionOf(const QByteArray& body)
{
    // Anchored at the start, so only the outermost element counts. The name ends at the first
    // character that is not a word character, which covers both <trt:GetProfiles/> and tags with
    // content. Anything else, an empty body included, yields an empty action.
    static const QRegularExpression first(QStringLiteral("^<(tds|trt|tptz|timg):(\\w+)"));
    const QRegularExpressionMatch m = first.match(QString::fromUtf8(body));
    if (!m.hasMatch())
        return {};
    const QString service = m.captured(1);
    // The last branch can only be timg, since the pattern admits just these four prefixes. A new
    // service needs its prefix in the pattern, here and in EnvelopeHead.
    const QByteArray ns = service == QLatin1String("tds") ? "http://www.onvif.org/ver10/device/wsdl/"
        : service == QLatin1String("trt")                 ? "http://www.onvif.org/ver10/media/wsdl/"
        : service == QLatin1String("tptz")                ? "http://www.onvif.org/ver20/ptz/wsdl/"
                                                          : "http://www.onvif.org/ver20/imaging/wsdl/";
    return ns + m.captured(2).toUtf8();
}

} // namespace OnvifSoap
