/*
 * Collects a handler's status, headers and body in memory until end() freezes them, then turns
 * them into the bytes of one HTTP/1.1 answer. The calls that change status, headers or body look
 * at m_finished first, so what the listener is handed in responseFinished() stays as it is.
 * Content-Length and Connection are written by toWire() from the body size and the keep-alive
 * flag, which is why addHeader() refuses both names.
 */
#include "web/http/httpresponse.h"

#include "base/logcategories.h"

namespace {
// CR or LF would end the line early and let the rest pass as another header. "a: b" is fine as a
// value but not as a name, and only a value may be empty.
bool safeHeaderText(const QByteArray& text, bool isField)
{
    for (const char c : text) {
        if (c == '\r' || c == '\n' || c == '\0' || (isField && (c == ':' || c == ' ')))
            return false;
    }
    return !isField || !text.isEmpty();
}

// Framing is the connection's business; a handler's own copy would contradict it.
bool isFramingHeader(const QByteArray& field)
{
    return field.compare("Content-Length", Qt::CaseInsensitive) == 0
        || field.compare("Connection", Qt::CaseInsensitive) == 0
        || field.compare("Transfer-Encoding", Qt::CaseInsensitive) == 0;
}
} // namespace

HttpResponse::HttpResponse(QObject* parent)
    : QObject(parent)
{ }

void HttpResponse::setStatusCode(int code)
{
    if (m_finished)
        return;
    // Three digits are what a status line holds; a code outside leaves the earlier one in place.
    if (code < 100 || code > 999) {
        qCWarning(lcWeb) << "status code out of range" << code;
        return;
    }
    m_status = code;
}

void HttpResponse::addHeader(const QByteArray& field, const QByteArray& value)
{
    if (m_finished)
        return;
    if (!safeHeaderText(field, true) || !safeHeaderText(value, false) || isFramingHeader(field)) {
        qCWarning(lcWeb) << "header refused" << field;
        return;
    }
    // A repeated name adds a second line and replaces nothing, while header() returns the first.
    m_headers.append({field, value});
}

QByteArray HttpResponse::header(const QByteArray& field) const
{
    for (const auto& h : m_headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

void HttpResponse::write(const QByteArray& data)
{
    if (!m_finished)
        m_body.append(data);
}

void HttpResponse::end(const QByteArray& data)
{
    if (m_finished)
        return;
    m_body.append(data);
    // Set before anyone is told, so a listener or slot that calls end() again returns at once.
    m_finished = true;
    if (m_listener)
        m_listener->responseFinished(this);
    emit finished();
}

QByteArray HttpResponse::reasonPhrase(int code)
{
    switch (code) {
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
    case 408:
        return "Request Timeout";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Status";
    }
}

QByteArray HttpResponse::toWire() const
{
    // Built in place in one buffer: this runs for every answer.
    const QByteArray reason = reasonPhrase(m_status);
    char number[48];
    // 64 covers the fixed text at its longest: 9 for the version, 4 for the code, 16 + 10 + 2 for
    // Content-Length, 19 for Connection and three line ends less the one already counted. Each
    // header adds 4 for ": " and CRLF.
    int size = 64 + reason.size() + (m_headOnly ? 0 : m_body.size());
    for (const auto& h : m_headers)
        size += h.first.size() + h.second.size() + 4;
    QByteArray out;
    out.reserve(size);
    out.append("HTTP/1.1 ");
    out.append(number, qsnprintf(number, sizeof number, "%d ", m_status));
    out.append(reason);
    out.append("\r\n");
    for (const auto& h : m_headers) {
        out.append(h.first);
        out.append(": ", 2);
        out.append(h.second);
        out.append("\r\n", 2);
    }
    out.append(number, qsnprintf(number, sizeof number, "Content-Length: %d\r\n", m_body.size()));
    if (!m_keepAlive)
        out.append("Connection: close\r\n");
    out.append("\r\n", 2);
    // The length above still tells the full body size, as an answer to HEAD should.
    if (!m_headOnly)
        out.append(m_body);
    return out;
}
