/*
 * Turns the front of a byte buffer into one HTTP request, or says why it can't yet or never will.
 * No state is kept between calls: parse starts at the first byte each time, so a caller with a
 * partial request calls again with the longer buffer. It walks the header line by line, then takes
 * the body by its declared length.
 */
#include "tools/camsim/simhttprequestparser.h"

namespace {
// Serves for both the method and header names. A space or tab fails too, so "Host : x" is refused.
bool isToken(const QByteArray& text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text) {
        if (c <= ' ' || c >= 127 || c == ':' || c == '"' || c == '(' || c == ')' || c == ',' || c == '/')
            return false;
    }
    return true;
}
} // namespace

// The first match wins when a name is repeated. An absent header and one with an empty value both
// come back empty.
QByteArray SimHttpRequest::header(const QByteArray& name) const
{
    for (const auto& h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return {};
}

SimHttpRequestParser::Result SimHttpRequestParser::parse(const QByteArray& data)
{
    Result result;
    SimHttpRequest request;
    int pos = 0;
    bool haveRequestLine = false;
    for (;;) {
        const int end = data.indexOf('\n', pos);
        if (end < 0) {
            // Without this limit a sender that never ends its line would be buffered forever.
            result.status = data.size() > MaxHeaderBytes ? Status::TooLarge : Status::Incomplete;
            return result;
        }
        if (end >= MaxHeaderBytes) {
            result.status = Status::TooLarge;
            return result;
        }
        QByteArray line = data.mid(pos, end - pos);
        if (line.endsWith('\r'))
            line.chop(1);
        pos = end + 1;

        if (!haveRequestLine) {
            // Clients may send stray empty lines before a request.
            if (line.isEmpty())
                continue;
            const QList<QByteArray> parts = line.split(' ');
            // Splitting on single spaces means a doubled space yields a fourth part and is
            // refused.
            if (parts.size() != 3 || !isToken(parts.at(0)) || parts.at(1).isEmpty()
                || !parts.at(2).startsWith("HTTP/1.")) {
                result.status = Status::Invalid;
                return result;
            }
            request.method = parts.at(0);
            request.target = parts.at(1);
            request.version = parts.at(2);
            haveRequestLine = true;
            continue;
        }
        if (line.isEmpty())
            break;
        const int colon = line.indexOf(':');
        // Covers both a missing colon (-1) and an empty name (0).
        if (colon <= 0 || !isToken(line.left(colon))) {
            result.status = Status::Invalid;
            return result;
        }
        request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    // Bodies are read only to keep the stream in step; no request here needs one.
    if (!request.header("Transfer-Encoding").isEmpty()) {
        result.status = Status::Invalid;
        return result;
    }
    const QByteArray lengthText = request.header("Content-Length");
    int length = 0;
    if (!lengthText.isEmpty()) {
        bool ok = false;
        length = lengthText.toInt(&ok);
        if (!ok || length < 0) {
            result.status = Status::Invalid;
            return result;
        }
        // Checked before waiting for the body, so an oversized one is refused from its header
        // alone.
        if (length > MaxBodyBytes) {
            result.status = Status::TooLarge;
            return result;
        }
    }
    if (data.size() - pos < length) {
        result.status = Status::Incomplete;
        return result;
    }
    request.body = data.mid(pos, length);
    result.request = request;
    // Counts from the buffer's start, skipped empty lines included: "GET / HTTP/1.1" with its two
    // CRLF pairs uses 18.
    result.bytesUsed = pos + length;
    result.status = Status::Complete;
    return result;
}
