#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

struct SimHttpRequest
{
    QByteArray method;
    QByteArray target; // as sent: path and query
    QByteArray version;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
};

// Reads one HTTP/1.x request from the front of a buffer. Pure: it returns what it found and how
// many bytes that took (the request is filled only when complete), so the socket side only
// buffers and answers.
class SimHttpRequestParser
{
public:
    static constexpr int MaxHeaderBytes = 16 * 1024;
    static constexpr int MaxBodyBytes = 64 * 1024;

    enum class Status { Incomplete, Complete, Invalid, TooLarge };

    struct Result
    {
        Status status = Status::Incomplete;
        SimHttpRequest request;
        int bytesUsed = 0;
    };

    static Result parse(const QByteArray& data);
};
