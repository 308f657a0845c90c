/*
 * Streams JPEG frames to RTSP clients over their own TCP connections. readClient() cuts the
 * incoming bytes into requests and handleRequest() answers them: SETUP stores the stream and
 * channel in the Client, and PLAY marks it as playing and starts the shared timer. Each tick runs
 * sendFrames(), which encodes a picture size once, has packetiseJpeg() split it and writes the
 * packets between the RTSP replies. Sequence number and clock belong to one client; the timer,
 * SSRC, nonce and account are shared by all.
 */
#include "tools/camsim/simrtspserver.h"

#include "base/logcategories.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

namespace {
// Must leave the whole packet below 65536 bytes, because the interleaved prefix holds its length
// in 16 bits; with the 12-byte RTP header the largest is 16012.
constexpr int MaxRtpPayload = 16000;
// A client that cannot keep up skips frames instead of growing our memory.
constexpr qint64 MaxPendingBytes = 4 * 1024 * 1024;
constexpr int MaxRequestBytes = 16 * 1024;

struct JpegParts
{
    // -1 means no usable frame header was found, and packetiseJpeg() then sends nothing.
    int type = -1;
    int width = 0;
    int height = 0;
    QByteArray tables; // luma then chroma, 64 bytes each
    QByteArray scan;
};

// Picks a baseline JPEG apart into what RFC 2435 carries: size, sampling type, tables, scan data.
JpegParts parseJpeg(const QByteArray& jpeg)
{
    JpegParts parts;
    QByteArray tables[2];
    const auto* d = reinterpret_cast<const uchar*>(jpeg.constData());
    const int n = jpeg.size();
    // Skips the two-byte start-of-image marker, which has no length field.
    int i = 2;
    while (i + 4 <= n) {
        if (d[i] != 0xFF)
            return {};
        const int marker = d[i + 1];
        // The length counts its own two bytes, so the data is len - 2 bytes long. A segment with
        // two 8-bit tables has len 132: 2 + 2 * 65.
        const int len = (d[i + 2] << 8) | d[i + 3];
        const int body = i + 4;
        if (body + len - 2 > n)
            return {};
        if (marker == 0xDB) {
            // One segment may hold several tables, each an id byte followed by 64 values.
            for (int p = body; p < body + len - 2;) {
                const int id = d[p] & 0x0F;
                if ((d[p] >> 4) != 0 || id > 1)
                    return {}; // 16-bit tables cannot be carried
                tables[id] = jpeg.mid(p + 1, 64);
                p += 65;
            }
        } else if (marker == 0xC0) {
            // The byte at body is the sample precision; height comes before width. The byte at
            // body + 7 holds the first component's sampling factors, where 0x22 is 4:2:0 (type 1)
            // and 0x21 is 4:2:2 (type 0).
            parts.height = (d[body + 1] << 8) | d[body + 2];
            parts.width = (d[body + 3] << 8) | d[body + 4];
            const int ySampling = d[body + 7];
            parts.type = ySampling == 0x22 ? 1 : ySampling == 0x21 ? 0 : -1;
        } else if (marker == 0xDD || marker == 0xC2) {
            return {}; // restart intervals and progressive scans are not carried
        } else if (marker == 0xDA) {
            // Scan data has no length of its own, so it is taken up to the end of the file, less
            // the end-of-image marker if there is one.
            int end = n;
            if (n >= 2 && d[n - 2] == 0xFF && d[n - 1] == 0xD9)
                end = n - 2;
            parts.scan = jpeg.mid(body + len - 2, end - (body + len - 2));
            break;
        }
        i = body + len - 2;
    }
    // Both tables must be there, so a greyscale JPEG with a single table gives empty parts.
    if (tables[0].size() != 64 || tables[1].size() != 64)
        return {};
    parts.tables = tables[0] + tables[1];
    return parts;
}

// The name=value pairs of a Digest Authorization value, names in lower case; quoted values unescaped.
QHash<QByteArray, QByteArray> digestParams(const QByteArray& value)
{
    QHash<QByteArray, QByteArray> params;
    const int n = value.size();
    int i = 0;
    while (i < n) {
        while (i < n && (value[i] == ' ' || value[i] == '\t' || value[i] == ','))
            ++i;
        const int nameStart = i;
        while (i < n && value[i] != '=' && value[i] != ',')
            ++i;
        const QByteArray name = value.mid(nameStart, i - nameStart).trimmed().toLower();
        // A word without "=" is dropped, and the scan goes on from the comma or stops at the end.
        if (i >= n || value[i] != '=')
            continue;
        ++i;
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        QByteArray v;
        // Inside quotes a comma belongs to the value, so qop="auth,auth-int" stays in one piece.
        if (i < n && value[i] == '"') {
            for (++i; i < n && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < n)
                    ++i;
                v += value[i];
            }
            ++i;
        } else {
            const int start = i;
            while (i < n && value[i] != ',')
                ++i;
            v = value.mid(start, i - start).trimmed();
        }
        // When a name occurs twice, the later value replaces the earlier one.
        params.insert(name, v);
    }
    return params;
}
} // namespace

// The state of one connection. m_clients owns it, and removeClient() or dropSessions() ends it
// together with its socket.
struct SimRtspServer::Client
{
    QTcpSocket* socket = nullptr;
    QByteArray buffer;
    QString session;
    int stream = 0; // 1 or 2 once set up
    int channel = 0;
    bool playing = false;
    quint16 sequence = 0;
    // Started by PLAY; its elapsed time becomes the RTP timestamp.
    QElapsedTimer clock;
};

// Before C++17 a static constexpr member needs this definition once it is bound to a reference;
// later standards merely allow it.
constexpr QSize SimRtspServer::HdSize;
constexpr QSize SimRtspServer::SdSize;

SimRtspServer::SimRtspServer(FrameSource source, QObject* parent)
    : QObject(parent)
    , m_source(std::move(source))
    , m_server(new QTcpServer(this))
    , m_timer(new QTimer(this))
    , m_ssrc(QRandomGenerator::global()->generate())
{
    // Made once per server, so a client can keep using the same challenge on later requests and
    // connections.
    const quint64 nonce[2] = {QRandomGenerator::global()->generate64(), QRandomGenerator::global()->generate64()};
    m_nonce = QByteArray(reinterpret_cast<const char*>(nonce), sizeof nonce).toHex();
    connect(m_server, &QTcpServer::newConnection, this, &SimRtspServer::accept);
    connect(m_timer, &QTimer::timeout, this, &SimRtspServer::sendFrames);
    setFrameRate(DefaultFps);
}

SimRtspServer::~SimRtspServer() { close(); }

bool SimRtspServer::listen(const QHostAddress& address, quint16 port)
{
    // A QTcpServer that is already listening refuses to listen again. Connected clients are kept
    // when the address changes.
    m_server->close();
    if (!m_server->listen(address, port)) {
        qCWarning(lcCamera).noquote() << "camsim: cannot listen for RTSP on" << address.toString() << port << "-"
                                      << m_server->errorString();
        return false;
    }
    qCInfo(lcCamera).noquote() << "camsim: RTSP on" << address.toString() << m_server->serverPort();
    return true;
}

void SimRtspServer::close()
{
    m_server->close();
    dropSessions();
}

bool SimRtspServer::isListening() const { return m_server->isListening(); }

quint16 SimRtspServer::port() const { return m_server->serverPort(); }

// The clamp also keeps the divisor above zero. Whole milliseconds round the interval down: 15
// frames per second gives 66 ms.
void SimRtspServer::setFrameRate(int fps) { m_timer->setInterval(1000 / qBound(1, fps, 60)); }

void SimRtspServer::dropSessions()
{
    // The list is moved out first, so m_clients is already empty while the sockets are being
    // closed.
    auto clients = std::move(m_clients);
    m_clients.clear();
    for (auto& c : clients) {
        // abort() would emit disconnected and call removeClient(), so the signals are cut before
        // it.
        c->socket->disconnect(this);
        c->socket->abort();
        c->socket->deleteLater();
    }
    m_timer->stop();
}

void SimRtspServer::setAccount(const QString& user, const QString& password)
{
    // Checked per request, so a session that is already playing goes on under a new account.
    m_user = user;
    m_password = password;
}

bool SimRtspServer::digestAccepted(const QByteArray& authorization, const QByteArray& method, const QByteArray& uri,
                                   const QByteArray& realm, const QByteArray& nonce, const QString& user,
                                   const QString& password)
{
    const QByteArray value = authorization.trimmed();
    if (value.left(7).toLower() != "digest ")
        return false;
    const QHash<QByteArray, QByteArray> p = digestParams(value.mid(7));
    const QByteArray algorithm = p.value("algorithm").toUpper();
    // The uri must equal the request line's text exactly, and a missing algorithm counts as MD5.
    if (p.value("username") != user.toUtf8() || p.value("realm") != realm || p.value("nonce") != nonce
        || p.value("uri") != uri || !(algorithm.isEmpty() || algorithm == "MD5"))
        return false;
    auto md5 = [](const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); };
    const QByteArray ha1 = md5(user.toUtf8() + ':' + realm + ':' + password.toUtf8());
    const QByteArray ha2 = md5(method + ':' + uri);
    const QByteArray qop = p.value("qop");
    QByteArray expected;
    // Without qop the hash covers only the nonce; with "auth" it also covers the client's nc and
    // cnonce, so both must be present.
    if (qop.isEmpty())
        expected = md5(ha1 + ':' + nonce + ':' + ha2);
    else if (qop == "auth" && !p.value("nc").isEmpty() && !p.value("cnonce").isEmpty())
        expected = md5(ha1 + ':' + nonce + ':' + p.value("nc") + ':' + p.value("cnonce") + ":auth:" + ha2);
    else
        return false;
    // toHex() gives lower case, so the client's digits are lowered before comparing.
    return p.value("response").toLower() == expected;
}

int SimRtspServer::playingCount() const
{
    return int(std::count_if(m_clients.begin(), m_clients.end(), [](const auto& c) { return c->playing; }));
}

void SimRtspServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        auto client = std::make_unique<Client>();
        client->socket = socket;
        // Stays valid when the vector grows, because the vector moves the unique_ptr and not the
        // Client.
        Client* raw = client.get();
        m_clients.push_back(std::move(client));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] { readClient(raw); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { removeClient(socket); });
    }
}

void SimRtspServer::removeClient(QTcpSocket* socket)
{
    auto it = std::find_if(m_clients.begin(), m_clients.end(), [socket](const auto& c) { return c->socket == socket; });
    if (it == m_clients.end())
        return;
    // Frees the Client that the readyRead lambda points to, so the socket's signals must be cut
    // before control returns to the event loop.
    m_clients.erase(it);
    socket->disconnect(this);
    socket->deleteLater();
    if (playingCount() == 0)
        m_timer->stop();
}

void SimRtspServer::readClient(Client* client)
{
    client->buffer += client->socket->readAll();
    for (;;) {
        QByteArray& b = client->buffer;
        if (b.startsWith('$')) {
            // RTCP from the client on the interleaved channel: read past it.
            if (b.size() < 4)
                return;
            // The prefix is "$", a channel byte and a big-endian length: 24 01 00 34 announces 52
            // bytes, and 56 are removed.
            const int len = (uchar(b[2]) << 8) | uchar(b[3]);
            if (b.size() < 4 + len)
                return;
            b.remove(0, 4 + len);
            continue;
        }
        const int end = b.indexOf("\r\n\r\n");
        if (end < 0) {
            // abort() emits disconnected at once, and removeClient() then frees this client, so
            // neither client nor b may be used after it.
            if (b.size() > MaxRequestBytes)
                client->socket->abort();
            return;
        }
        const QByteArray head = b.left(end);
        b.remove(0, end + 4);
        // Requests we answer carry no body; skip one if announced.
        const QRegularExpression lengthRe(QStringLiteral("(?im)^content-length:\\s*(\\d+)"));
        const auto m = lengthRe.match(QString::fromLatin1(head));
        if (m.hasMatch())
            b.remove(0, m.captured(1).toInt());
        handleRequest(client, head);
        if (client->socket->state() != QAbstractSocket::ConnectedState)
            return;
    }
}

void SimRtspServer::handleRequest(Client* client, const QByteArray& head)
{
    const QList<QByteArray> lines = head.split('\n');
    const QByteArray requestLine = lines.value(0).trimmed();
    // Recorded before the account check, so refused requests are listed too.
    m_requests.append(requestLine);
    const QList<QByteArray> words = requestLine.split(' ');
    const QByteArray method = words.value(0);
    const QUrl url(QString::fromLatin1(words.value(1)));
    QByteArray cseq, transport, authorization;
    // The request line passes through here as well, but the text before its first colon matches
    // none of the names.
    for (const QByteArray& line : lines) {
        const int colon = line.indexOf(':');
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "cseq")
            cseq = value;
        else if (name == "transport")
            transport = value;
        else if (name == "authorization")
            authorization = value;
    }
    // Cameras answer OPTIONS to anyone; the stream itself needs the account.
    if (!m_user.isEmpty() && method != "OPTIONS"
        && !digestAccepted(authorization, method, words.value(1), Realm, m_nonce, m_user, m_password)) {
        // The connection stays open, so the client can repeat the request with an answer to this
        // nonce.
        ++m_refused;
        client->socket->write("RTSP/1.0 401 Unauthorized\r\nCSeq: " + cseq + "\r\nWWW-Authenticate: Digest realm=\""
                              + QByteArray(Realm) + "\", nonce=\"" + m_nonce + "\"\r\n\r\n");
        return;
    }

    // The stream is the first path element: /1 or /2 (a track suffix may follow).
    const QStringList path = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const int stream = path.value(0) == QLatin1String("1") ? 1 : path.value(0) == QLatin1String("2") ? 2 : 0;

    QByteArray status = "200 OK";
    QByteArray headers;
    QByteArray body;
    if (method == "OPTIONS") {
        headers += "Public: OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER\r\n";
    } else if (method == "DESCRIBE") {
        if (stream == 0) {
            status = "404 Not Found";
        } else {
            body = "v=0\r\no=- 0 0 IN IP4 " + url.host().toLatin1()
                + "\r\ns=Camvela simulator\r\nc=IN IP4 0.0.0.0\r\nt=0 0\r\nm=video 0 RTP/AVP 26\r\n"
                  "a=rtpmap:26 JPEG/90000\r\na=control:track1\r\n";
            // The closing slash makes "track1" resolve to /1/track1, which still selects stream 1.
            headers += "Content-Base: " + url.toString(QUrl::StripTrailingSlash).toLatin1() + "/\r\n";
            headers += "Content-Type: application/sdp\r\n";
        }
    } else if (method == "SETUP") {
        const QRegularExpression interleaved(QStringLiteral("interleaved=(\\d+)"));
        const auto m = interleaved.match(QString::fromLatin1(transport));
        if (stream == 0) {
            status = "404 Not Found";
        } else if (!transport.contains("TCP") || !m.hasMatch()) {
            status = "461 Unsupported Transport"; // RTP over the RTSP connection only
        } else {
            // A connection holds one stream: a second SETUP replaces stream and channel but keeps
            // the session id.
            client->stream = stream;
            client->channel = m.captured(1).toInt();
            if (client->session.isEmpty())
                client->session = QString::number(QRandomGenerator::global()->generate(), 16);
            headers += "Transport: RTP/AVP/TCP;unicast;interleaved=" + QByteArray::number(client->channel) + '-'
                + QByteArray::number(client->channel + 1) + "\r\n";
        }
    } else if (method == "PLAY") {
        // PLAY relies on what SETUP stored and ignores the stream in its own URL.
        if (client->stream == 0) {
            status = "455 Method Not Valid in This State";
        } else {
            client->playing = true;
            client->clock.start();
            if (!m_timer->isActive())
                m_timer->start();
            emit sessionStarted(client->stream);
        }
    } else if (method == "TEARDOWN") {
        client->playing = false;
    } else if (method != "GET_PARAMETER") {
        status = "501 Not Implemented";
    }
    if (!client->session.isEmpty())
        headers += "Session: " + client->session.toLatin1() + ";timeout=60\r\n";
    QByteArray reply = "RTSP/1.0 " + status + "\r\nCSeq: " + cseq + "\r\n" + headers;
    if (!body.isEmpty())
        reply += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    reply += "\r\n" + body;
    client->socket->write(reply);
}

QList<QByteArray> SimRtspServer::packetiseJpeg(const QByteArray& jpeg, quint32 timestamp, quint16* sequence,
                                               quint32 ssrc, int maxPayload)
{
    const JpegParts parts = parseJpeg(jpeg);
    // Width and height travel as eighths in one byte each, so 255 * 8 = 2040 is the limit; 1280 x
    // 720 becomes 160 and 90.
    if (parts.type < 0 || parts.scan.isEmpty() || parts.width > 2040 || parts.height > 2040)
        return {};
    QList<QByteArray> packets;
    int offset = 0;
    while (offset < parts.scan.size()) {
        QByteArray header(12, '\0');
        QByteArray jpegHeader(8, '\0');
        // The fragment's position in the scan data as 24 bits, high byte first: 70000 is sent as
        // 01 11 70.
        jpegHeader[1] = char(offset >> 16);
        jpegHeader[2] = char(offset >> 8);
        jpegHeader[3] = char(offset);
        jpegHeader[4] = char(parts.type);
        jpegHeader[5] = char(255); // tables travel in the first packet of each frame
        jpegHeader[6] = char(parts.width / 8);
        jpegHeader[7] = char(parts.height / 8);
        QByteArray tables;
        // The four bytes before the tables end in their length, 0x0080 = 128. The explicit size 4
        // is needed because the literal begins with zero bytes.
        if (offset == 0)
            tables = QByteArray("\0\0\0\x80", 4) + parts.tables;
        // With maxPayload 16000 the first packet has room for 16000 - 8 - 132 = 15860 scan bytes
        // and later ones for 15992. maxPayload must be above 140, so that the first packet carries
        // scan data.
        const int room = maxPayload - jpegHeader.size() - tables.size();
        const QByteArray chunk = parts.scan.mid(offset, room);
        offset += chunk.size();
        const bool last = offset >= parts.scan.size();
        header[0] = char(0x80);
        // The top bit marks the frame's last packet: 0x9A there, 0x1A on the others.
        header[1] = char((last ? 0x80 : 0) | 26);
        // Counts on through the caller's variable from frame to frame and wraps from 65535 to 0;
        // the timestamp is the same for the whole frame.
        qToBigEndian<quint16>((*sequence)++, header.data() + 2);
        qToBigEndian<quint32>(timestamp, header.data() + 4);
        qToBigEndian<quint32>(ssrc, header.data() + 8);
        packets.append(header + jpegHeader + tables + chunk);
    }
    return packets;
}

void SimRtspServer::sendFrames()
{
    // The timer and the client clocks run on, so timestamps jump ahead by the length of the stall.
    if (m_stalled)
        return;
    // Indexed by stream number and filled on first use, so clients of the same stream share one
    // encoding per tick. Slot 0 stays empty, as PLAY requires a stream.
    QByteArray jpeg[3];
    for (auto& c : m_clients) {
        // A slow client misses whole frames, and its sequence number stands still, so the gap does
        // not look like packet loss.
        if (!c->playing || c->socket->bytesToWrite() > MaxPendingBytes)
            continue;
        if (jpeg[c->stream].isEmpty()) {
            const QSize size = c->stream == 1 ? m_hdSize : SdSize;
            QImage image = m_source().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            QBuffer buffer(&jpeg[c->stream]);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPG", 80);
        }
        // The RTP clock runs at 90 kHz, 90 units per millisecond: 66 ms adds 5940.
        const quint32 timestamp = quint32(c->clock.elapsed() * 90);
        const QList<QByteArray> packets
            = packetiseJpeg(jpeg[c->stream], timestamp, &c->sequence, m_ssrc, MaxRtpPayload);
        for (const QByteArray& p : packets) {
            // The same four-byte prefix that readClient() skips on input; a packet of 16012 bytes
            // has the length bytes 3E 8C.
            QByteArray frame(4, '\0');
            frame[0] = '$';
            frame[1] = char(c->channel);
            qToBigEndian<quint16>(quint16(p.size()), frame.data() + 2);
            c->socket->write(frame + p);
        }
    }
}
