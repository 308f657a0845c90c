#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUrl>

class HttpRequestParser;

// One received request: method, target and headers. The body is never kept.
class HttpRequest
{
public:
    // Method codes of http-parser: DELETE 0, GET 1, HEAD 2, POST 3, ...
    enum Method { Delete = 0, Get = 1, Head = 2, Post = 3 };

    HttpRequest() = default;
    explicit HttpRequest(const HttpRequestParser& parser);

    int method() const { return m_method; }
    // The target as received, and as a URL (tolerant of stray characters, as browsers send them).
    const QByteArray& rawUrl() const { return m_rawUrl; }
    const QUrl& url() const;
    // The URL's path, fully decoded, and its query as QUrl::query() gives it.
    const QString& path() const { return m_path; }
    const QString& query() const { return m_query; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    // First value of a header, matched without regard to case.
    QByteArray header(const QByteArray& field) const;
    int httpMajor() const { return m_major; }
    int httpMinor() const { return m_minor; }
    // The client's address, set by the connection.
    const QHostAddress& peerAddress() const { return m_peer; }
    void setPeerAddress(const QHostAddress& peer) { m_peer = peer; }

private:
    int m_method = -1;
    QByteArray m_rawUrl;
    QString m_path;
    QString m_query;
    // Parsed only when asked for, or when the target is not plain enough to be read directly.
    mutable QUrl m_url;
    mutable bool m_urlParsed = false;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    int m_major = 1;
    int m_minor = 1;
    QHostAddress m_peer;
};
