/*
 * Parses one HTTP/1.x response from the start of a buffer and keeps no state between calls, so the
 * caller hands in the whole buffer again, grown, for as long as the status is Incomplete. The head
 * is checked first, then the body length comes from the first rule that fits: a code without a
 * body, chunked coding, Content-Length, or the close of the connection. Only a Complete result
 * carries bytesUsed, the point where the next response may begin.
 */
#include "camera/onvif/httpresponsereader.h"

QByteArray HttpResponseReader::Result::header(const QByteArray& name) const
{
    // Repeated headers are joined into one list value, and an absent one gives an empty array. Two
    // "Content-Length: 5" lines thus read "5, 5", which parse() cannot convert and answers with
    // Invalid.
    QByteArray joined;
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            joined += (joined.isEmpty() ? QByteArray() : QByteArray(", ")) + value;
    }
    return joined;
}

HttpResponseReader::Result HttpResponseReader::parse(const QByteArray& data, bool closed)
{
    Result r;
    const int headEnd = data.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        r.status = data.size() > MaxHeaderBytes ? Status::TooLarge : Status::Incomplete;
        return r;
    }
    if (headEnd > MaxHeaderBytes) {
        r.status = Status::TooLarge;
        return r;
    }
    const QList<QByteArray> lines = data.left(headEnd).split('\n');
    const QList<QByteArray> statusLine = lines.first().trimmed().split(' ');
    bool ok = false;
    // value(1) yields an empty array when the line has no second word, so the conversion fails and
    // the response is Invalid.
    r.code = statusLine.value(1).toInt(&ok);
    if (!statusLine.first().startsWith("HTTP/1.") || !ok || r.code < 100 || r.code > 999) {
        r.status = Status::Invalid;
        return r;
    }
    // HTTP/1.0 closes by default and later versions stay open; the Connection header below
    // overrides either.
    r.keepAlive = statusLine.first() != "HTTP/1.0";
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon <= 0) {
            r.status = Status::Invalid;
            return r;
        }
        r.headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
    }
    const QByteArray connection = r.header("Connection").toLower();
    if (connection.contains("close"))
        r.keepAlive = false;
    else if (connection.contains("keep-alive"))
        r.keepAlive = true;

    int pos = headEnd + 4;
    const bool noBody = r.code == 204 || r.code == 304 || r.code < 200;
    if (noBody) {
        r.status = Status::Complete;
        r.bytesUsed = pos;
        return r;
    }
    if (r.header("Transfer-Encoding").toLower().contains("chunked")) {
        for (;;) {
            const int lineEnd = data.indexOf("\r\n", pos);
            // A size line may stay unfinished for 64 bytes; beyond that it is not taken for a
            // chunk size.
            if (lineEnd < 0)
                return Result {data.size() - pos > 64 ? Status::Invalid : Status::Incomplete};
            // Extensions after the semicolon are cut off and the rest is hexadecimal: "1a;x=y"
            // announces 26 bytes.
            const QByteArray sizeText = data.mid(pos, lineEnd - pos).split(';').first().trimmed();
            const qlonglong size = sizeText.toLongLong(&ok, 16);
            if (!ok || size < 0 || r.body.size() + size > MaxBodyBytes)
                return Result {ok && size >= 0 ? Status::TooLarge : Status::Invalid};
            pos = lineEnd + 2;
            if (size == 0) {
                // Trailers, then the empty line.
                const int end = data.indexOf("\r\n", pos);
                if (end < 0)
                    return Result {};
                // Without trailers the empty line follows at once, as in "0", CRLF, CRLF;
                // otherwise the end is the first blank line after them.
                if (end != pos) {
                    const int trailersEnd = data.indexOf("\r\n\r\n", pos);
                    if (trailersEnd < 0)
                        return Result {};
                    pos = trailersEnd + 4;
                } else {
                    pos = end + 2;
                }
                r.status = Status::Complete;
                r.bytesUsed = pos;
                return r;
            }
            // The 2 is the CRLF that closes each chunk and is not part of the body.
            if (data.size() < pos + size + 2)
                return Result {};
            r.body += data.mid(pos, int(size));
            pos += int(size) + 2;
        }
    }
    const QByteArray lengthText = r.header("Content-Length");
    if (!lengthText.isEmpty()) {
        const qlonglong length = lengthText.toLongLong(&ok);
        if (!ok || length < 0)
            return Result {Status::Invalid};
        if (length > MaxBodyBytes)
            return Result {Status::TooLarge};
        if (data.size() - pos < length)
            return Result {};
        r.body = data.mid(pos, int(length));
        r.status = Status::Complete;
        r.bytesUsed = pos + int(length);
        return r;
    }
    // No length: the body runs until the server closes.
    if (data.size() - pos > MaxBodyBytes)
        return Result {Status::TooLarge};
    if (!closed)
        return Result {};
    r.body = data.mid(pos);
    r.keepAlive = false;
    r.status = Status::Complete;
    r.bytesUsed = data.size();
    return r;
}
