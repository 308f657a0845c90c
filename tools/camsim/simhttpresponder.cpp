/*
 * Answers the two HTTP pages of the simulated camera as complete byte strings, leaving the socket
 * to the caller. respond checks the method, then the path, then the forced status, and only then
 * login and rendering; this order decides which error a request gets. The snapshot is drawn from
 * the state passed in, while the device page comes from the stored texts. The nonce made at
 * construction ties each challenge to the Authorization that answers it.
 */
#include "tools/camsim/simhttpresponder.h"

#include "tools/camsim/simhttprequestparser.h"
#include "tools/camsim/simrtspserver.h"
#include "tools/camsim/simsnapshotrenderer.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

namespace {
// The default matters because a forced status can be any number; 418, for example, goes out as
// "418 Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    default:
        return "Status";
    }
}

// The page has no escaping: a quote or a line break would shift the lines the app reads.
QByteArray pageValue(const QString& value)
{
    QString clean = value;
    clean.remove(QLatin1Char('"'));
    clean.replace(QLatin1Char('\n'), QLatin1Char(' '));
    clean.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return clean.toUtf8();
}
} // namespace

SimHttpResponder::SimHttpResponder()
{
    // Two 64-bit values give 16 bytes, sent as 32 hex digits, which need no quoting in the
    // challenge header.
    const quint64 nonce[2] = {QRandomGenerator::global()->generate64(), QRandomGenerator::global()->generate64()};
    m_nonce = QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce).toHex();
}

void SimHttpResponder::setSnapshotAccount(const QString& user, const QString& password)
{
    m_user = user;
    m_password = password;
}

QByteArray SimHttpResponder::response(int status, const QByteArray& contentType, const QByteArray& body, bool headOnly,
                                      const QByteArray& extraHeaders)
{
    // Each line in extraHeaders must bring its own CRLF, since the next header is appended
    // directly behind it.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
    out += "Server: camvela-camsim\r\n";
    out += extraHeaders;
    out += "Content-Type: " + contentType + "\r\n";
    // The size is that of the full body even for HEAD, where the body itself is left out.
    out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    if (!headOnly)
        out += body;
    return out;
}

QByteArray SimHttpResponder::errorResponse(int status, bool headOnly)
{
    return response(status, "text/plain", QByteArray::number(status) + ' ' + reasonPhrase(status) + '\n', headOnly);
}

QByteArray SimHttpResponder::deviceConfigurationPage() const
{
    // Readers take the name from line 1 and the serial number from line 6.
    QByteArray page;
    // Readers go by line position, so a new entry belongs after serial_num.
    page += "devname=\"" + pageValue(m_deviceName) + "\"\n";
    page += "devtype=\"PTZ\"\n";
    page += "versioninfo=\"camvela-camsim 1.0\"\n";
    page += "device_model=\"CAMSIM-20X\"\n";
    page += "ipaddr=\"" + pageValue(m_addressText) + "\"\n";
    page += "serial_num=\"" + pageValue(m_serialNumber) + "\"\n";
    page += "videoformat=\"1080p30\"\n";
    return page;
}

QByteArray SimHttpResponder::respond(const SimHttpRequest& request, const SimCameraState& state)
{
    const bool head = request.method == "HEAD";
    if (request.method != "GET" && !head)
        return errorResponse(405);

    const QUrl url = QUrl::fromEncoded(request.target);
    const QString path = url.path();
    const bool snapshot = path == QLatin1String("/snapshot.jpg");
    // Only the presence of the query item counts; its value is ignored.
    const bool deviceConf
        = path == QLatin1String("/cgi-bin/param.cgi") && QUrlQuery(url).hasQueryItem(QStringLiteral("get_device_conf"));
    if (!snapshot && !deviceConf)
        return errorResponse(404, head);
    // Comes after the path check, so an unknown path stays 404 even while 503 is forced, and
    // before the login, so a forced error shows without credentials.
    if (m_forcedStatus != 200)
        return errorResponse(m_forcedStatus, head);

    // Answered ahead of the login check: the account covers only the snapshot.
    if (deviceConf)
        return response(200, "text/plain", deviceConfigurationPage(), head);
    // The digest covers the target as sent, query included.
    if (!m_user.isEmpty()
        && !SimRtspServer::digestAccepted(request.header("Authorization"), request.method, request.target,
                                          SimRtspServer::Realm, m_nonce, m_user, m_password)) {
        // A client's first try without Authorization counts here as well, so one normal login adds
        // one.
        ++m_refused;
        const QByteArray challenge = "WWW-Authenticate: Digest realm=\"" + QByteArray(SimRtspServer::Realm)
            + "\", qop=\"auth\", nonce=\"" + m_nonce + "\"\r\n";
        return response(401, "text/plain", "401 Unauthorized\n", head, challenge);
    }
    const QByteArray jpeg = SimSnapshotRenderer::jpeg(state);
    // An empty image means that rendering failed.
    if (jpeg.isEmpty())
        return errorResponse(500, head);
    return response(200, "image/jpeg", jpeg, head);
}
