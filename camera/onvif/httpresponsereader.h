#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

// Reads one HTTP/1.x response from the front of a buffer: pure, returning what it found and how
// many bytes that took, so the socket side only buffers. Content-Length, chunked, or (when the
// server closes) everything up to the end. Bounded in header and body size.
class HttpResponseReader
{
public:
    static constexpr int MaxHeaderBytes = 16 * 1024;
    static constexpr int MaxBodyBytes = 4 * 1024 * 1024;

    enum class Status { Incomplete, Complete, Invalid, TooLarge };

    struct Result
    {
        Status status = Status::Incomplete;
        int code = 0;
        QList<QPair<QByteArray, QByteArray>> headers {};
        QByteArray body {};
        int bytesUsed = 0;
        // The server keeps the connection for the next request.
        bool keepAlive = true;

        QByteArray header(const QByteArray& name) const;
    };

    // closed: the server has closed the connection, so a response without a length ends here.
    static Result parse(const QByteArray& data, bool closed = false);
};
