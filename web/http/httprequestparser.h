#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <http_parser.h>

// Reads one HTTP/1.x request from a byte stream, fed in pieces of any size. Holds no socket and no
// clock: what it answers depends only on the bytes it was given. The header block and the body are
// bounded, so a request never costs more memory than the limits allow.
class HttpRequestParser
{
public:
    enum class Status { NeedMore, Complete, Error };

    struct Result
    {
        Status status = Status::NeedMore;
        // Bytes of the input that belong to this request; the rest starts the next one.
        int consumed = 0;
        // With Error: the status code to answer (400, 413, 431 or 505).
        int errorCode = 0;
    };

    static constexpr int kDefaultMaxHeaderBytes = 16 * 1024;
    static constexpr int kDefaultMaxBodyBytes = 64 * 1024;

    explicit HttpRequestParser(int maxHeaderBytes = kDefaultMaxHeaderBytes, int maxBodyBytes = kDefaultMaxBodyBytes);
    HttpRequestParser(const HttpRequestParser&) = delete;
    HttpRequestParser& operator=(const HttpRequestParser&) = delete;

    // Feeds bytes of the current request. After Complete or Error, reset() before the next request.
    Result feed(const char* data, int size);
    Result feed(const QByteArray& data) { return feed(data.constData(), data.size()); }
    void reset();

    // True once any byte of the current request arrived.
    bool started() const { return m_totalBytes > 0; }

    // The request, valid after Complete.
    int method() const { return m_method; }
    const QByteArray& url() const { return m_url; }
    const QList<QPair<QByteArray, QByteArray>>& headers() const { return m_headers; }
    int httpMajor() const { return m_major; }
    int httpMinor() const { return m_minor; }
    // HTTP/1.1 without "Connection: close" and not an upgrade; HTTP/1.0 always closes.
    bool keepAlive() const { return m_keepAlive; }

private:
    static int onMessageBegin(http_parser* p);
    static int onUrl(http_parser* p, const char* at, size_t length);
    static int onHeaderField(http_parser* p, const char* at, size_t length);
    static int onHeaderValue(http_parser* p, const char* at, size_t length);
    static int onHeadersComplete(http_parser* p);
    static int onBody(http_parser* p, const char* at, size_t length);
    static int onMessageComplete(http_parser* p);
    static const http_parser_settings* settings();

    Result fail(int consumed, int code);

    const int m_maxHeaderBytes;
    const int m_maxBodyBytes;
    http_parser m_parser;
    // Header block first, then the body with its chunk framing, which may add a header block's worth.
    qint64 m_totalBytes = 0;
    qint64 m_bodyBytes = 0;
    bool m_headersDone = false;
    bool m_finished = false;
    int m_limitError = 0;
    bool m_lastWasValue = true;

    int m_method = -1;
    QByteArray m_url;
    QList<QPair<QByteArray, QByteArray>> m_headers;
    int m_major = 0;
    int m_minor = 0;
    bool m_keepAlive = false;
};
