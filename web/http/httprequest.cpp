#include "web/http/httprequest.h"

#include "web/http/httprequestparser.h"

HttpRequest::HttpRequest(const HttpRequestParser& parser)
    : m_method(parser.method())
    , m_rawUrl(parser.url())
    , m_url(QUrl::fromEncoded(parser.url(), QUrl::TolerantMode))
    , m_headers(parser.headers())
    , m_major(parser.httpMajor())
    , m_minor(parser.httpMinor())
{ }

QByteArray HttpRequest::header(const QByteArray& field) const
{
    for (const auto& h : m_headers) {
        if (h.first.compare(field, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}
