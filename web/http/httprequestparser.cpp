#include "web/http/httprequestparser.h"

#include <algorithm>

namespace {
HttpRequestParser* self(http_parser* p) { return static_cast<HttpRequestParser*>(p->data); }
} // namespace

HttpRequestParser::HttpRequestParser(int maxHeaderBytes, int maxBodyBytes)
    : m_maxHeaderBytes(maxHeaderBytes)
    , m_maxBodyBytes(maxBodyBytes)
{
    reset();
}

const http_parser_settings* HttpRequestParser::settings()
{
    static const http_parser_settings s = [] {
        http_parser_settings v;
        http_parser_settings_init(&v);
        v.on_message_begin = &HttpRequestParser::onMessageBegin;
        v.on_url = &HttpRequestParser::onUrl;
        v.on_header_field = &HttpRequestParser::onHeaderField;
        v.on_header_value = &HttpRequestParser::onHeaderValue;
        v.on_headers_complete = &HttpRequestParser::onHeadersComplete;
        v.on_body = &HttpRequestParser::onBody;
        v.on_message_complete = &HttpRequestParser::onMessageComplete;
        return v;
    }();
    return &s;
}

void HttpRequestParser::reset()
{
    http_parser_init(&m_parser, HTTP_REQUEST);
    m_parser.data = this;
    m_totalBytes = 0;
    m_bodyBytes = 0;
    m_headersDone = false;
    m_finished = false;
    m_limitError = 0;
    m_lastWasValue = true;
    m_method = -1;
    m_url.clear();
    m_headers.clear();
    m_major = 0;
    m_minor = 0;
    m_keepAlive = false;
}

HttpRequestParser::Result HttpRequestParser::fail(int consumed, int code)
{
    m_finished = true;
    return {Status::Error, consumed, code};
}

HttpRequestParser::Result HttpRequestParser::feed(const char* data, int size)
{
    if (m_finished)
        return {Status::Error, 0, 400};
    int used = 0;
    while (used < size) {
        // The parser never sees more header bytes than allowed, so the check is exact; the body phase
        // gets room for chunk framing on top of the body itself.
        int chunk = size - used;
        if (!m_headersDone) {
            const int room = m_maxHeaderBytes - int(m_totalBytes);
            if (room <= 0)
                return fail(used, 431);
            chunk = std::min(chunk, room);
        } else {
            const qint64 room = 2 * qint64(m_maxHeaderBytes) + m_maxBodyBytes - m_totalBytes;
            if (room <= 0)
                return fail(used, 413);
            chunk = int(std::min<qint64>(chunk, room));
        }
        const size_t n = http_parser_execute(&m_parser, settings(), data + used, size_t(chunk));
        m_totalBytes += qint64(n);
        used += int(n);

        const http_errno err = HTTP_PARSER_ERRNO(&m_parser);
        if (err == HPE_PAUSED) {
            m_finished = true;
            return {Status::Complete, used, 0};
        }
        if (err != HPE_OK)
            return fail(used, m_limitError ? m_limitError : (err == HPE_HEADER_OVERFLOW ? 431 : 400));
        if (m_parser.upgrade)
            // An upgrade ends the HTTP stream without completing a message; we speak nothing else.
            return fail(used, 400);
        if (n != size_t(chunk))
            return fail(used, 400);
    }
    if (!m_headersDone && m_totalBytes >= m_maxHeaderBytes)
        return fail(used, 431);
    return {Status::NeedMore, used, 0};
}

int HttpRequestParser::onMessageBegin(http_parser*) { return 0; }

int HttpRequestParser::onUrl(http_parser* p, const char* at, size_t length)
{
    self(p)->m_url.append(at, int(length));
    return 0;
}

int HttpRequestParser::onHeaderField(http_parser* p, const char* at, size_t length)
{
    HttpRequestParser* s = self(p);
    if (s->m_lastWasValue)
        s->m_headers.append(QPair<QByteArray, QByteArray>());
    s->m_headers.last().first.append(at, int(length));
    s->m_lastWasValue = false;
    return 0;
}

int HttpRequestParser::onHeaderValue(http_parser* p, const char* at, size_t length)
{
    HttpRequestParser* s = self(p);
    if (s->m_headers.isEmpty())
        s->m_headers.append(QPair<QByteArray, QByteArray>());
    s->m_headers.last().second.append(at, int(length));
    s->m_lastWasValue = true;
    return 0;
}

int HttpRequestParser::onHeadersComplete(http_parser* p)
{
    HttpRequestParser* s = self(p);
    s->m_headersDone = true;
    s->m_method = int(p->method);
    s->m_major = p->http_major;
    s->m_minor = p->http_minor;
    s->m_keepAlive = p->http_major == 1 && p->http_minor >= 1 && http_should_keep_alive(p) && !p->upgrade;
    if (p->http_major != 1 || p->http_minor > 1) {
        s->m_limitError = 505;
        return -1;
    }
    // We speak nothing else: an upgrade (or CONNECT) is refused before it could be taken as a request.
    if (p->upgrade) {
        s->m_limitError = 400;
        return -1;
    }
    // The parser takes "Name :" as the name "Name "; a proxy may read it otherwise, so it is refused.
    for (const auto& h : s->m_headers) {
        if (h.first.isEmpty() || h.first.endsWith(' ') || h.first.endsWith('\t')) {
            s->m_limitError = 400;
            return -1;
        }
    }
    if ((p->flags & F_CONTENTLENGTH) && p->content_length > quint64(s->m_maxBodyBytes)) {
        s->m_limitError = 413;
        return -1;
    }
    return 0;
}

int HttpRequestParser::onBody(http_parser* p, const char*, size_t length)
{
    // The API reads no body: it is only counted.
    HttpRequestParser* s = self(p);
    s->m_bodyBytes += qint64(length);
    if (s->m_bodyBytes > s->m_maxBodyBytes) {
        s->m_limitError = 413;
        return -1;
    }
    return 0;
}

int HttpRequestParser::onMessageComplete(http_parser* p)
{
    // Stop right after this request so that a pipelined one stays in the input.
    http_parser_pause(p, 1);
    return 0;
}
