#include "web/http/httprequest.h"

#include "web/http/httprequestparser.h"

namespace {
bool plainChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'
        || c == '~';
}

// A target whose path and query read the same raw as through QUrl: no escapes, no dot segments,
// nothing QUrl would encode or decode. The pages' polls are all of this kind.
bool plainTarget(const QByteArray& raw, int* queryStart)
{
    // "//name" starts with a host to a URL parser.
    if (!raw.startsWith('/') || raw.startsWith("//"))
        return false;
    const int question = raw.indexOf('?');
    const int pathEnd = question < 0 ? raw.size() : question;
    for (int i = 0; i < pathEnd; ++i) {
        const char c = raw.at(i);
        if (!plainChar(c) && c != '/')
            return false;
    }
    for (int i = pathEnd + 1; i < raw.size(); ++i) {
        const char c = raw.at(i);
        if (!plainChar(c) && c != '.' && c != '=' && c != '&' && c != '+' && c != ',')
            return false;
    }
    *queryStart = question;
    return true;
}
} // namespace

HttpRequest::HttpRequest(const HttpRequestParser& parser)
    : m_method(parser.method())
    , m_rawUrl(parser.url())
    , m_headers(parser.headers())
    , m_major(parser.httpMajor())
    , m_minor(parser.httpMinor())
{
    int question = -1;
    if (plainTarget(m_rawUrl, &question)) {
        m_path = QString::fromLatin1(m_rawUrl.constData(), question < 0 ? m_rawUrl.size() : question);
        if (question >= 0)
            m_query = QString::fromLatin1(m_rawUrl.constData() + question + 1, m_rawUrl.size() - question - 1);
        return;
    }
    const QUrl& parsed = url();
    m_path = parsed.path(QUrl::FullyDecoded);
    m_query = parsed.query();
}

const QUrl& HttpRequest::url() const
{
    if (!m_urlParsed) {
        m_url = QUrl::fromEncoded(m_rawUrl, QUrl::TolerantMode);
        m_urlParsed = true;
    }
    return m_url;
}

QByteArray HttpRequest::header(const QByteArray& field) const
{
    for (const auto& h : m_headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}
