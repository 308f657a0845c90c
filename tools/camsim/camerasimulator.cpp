/*
 * Plays a PTZ camera over VISCA, HTTP and RTSP, with all sides driving or showing one camera model
 * on one clock. VISCA bytes from TCP go from readVisca() through the client's assembler to
 * execute(), and the replies wait in that client's queue until pump() writes them when due. In
 * one-at-a-time mode the packet itself waits in the queue and is executed by pump(). UDP packets
 * share execute() but bypass the queue. Signals are emitted in the middle of this work and a
 * receiver may drop connections, so a client is looked up again after each step that can emit.
 */
#include "tools/camsim/camerasimulator.h"

#include "base/logcategories.h"
#include "tools/camsim/simhttprequestparser.h"
#include "tools/camsim/simpacketassembler.h"
#include "tools/camsim/simsnapshotrenderer.h"
#include "tools/camsim/simudpserver.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <deque>
#include <iterator>

namespace {
constexpr qint64 SocketReadBufferBytes = 16 * 1024;
// Counted from the moment the connection is accepted; arriving bytes do not restart it.
constexpr int HttpIdleTimeoutMs = 10000;

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')).toUpper(); }

// A frame in up to three writes: its first byte, the middle, its last byte.
QList<QByteArray> splitInPieces(const QByteArray& bytes)
{
    // With two bytes the middle piece would be empty, so short frames stay whole.
    if (bytes.size() < 3)
        return {bytes};
    // 90 41 FF becomes 90, then 41, then FF.
    return {bytes.left(1), bytes.mid(1, bytes.size() - 2), bytes.right(1)};
}

// Drops the oldest entries once the list exceeds the cap, so the newest ones remain in order.
template<typename T> void appendCapped(QList<T>& list, const T& value, int cap)
{
    list.append(value);
    if (list.size() > cap)
        list.erase(list.begin(), list.begin() + (list.size() - cap));
}
} // namespace

// State of one VISCA connection, owned by m_viscaClients. The socket is not owned here: it is a
// child of the simulator, and removeVisca() schedules its deletion.
struct CameraSimulator::ViscaClient
{
    // Holds either bytes to write or a packet to execute; pump() tells them apart by whether
    // packet is empty.
    struct Chunk
    {
        qint64 dueMs;
        QByteArray bytes;
        QByteArray packet; // one-at-a-time mode: a packet to carry out when due, its replies then sent
    };

    QTcpSocket* socket = nullptr;
    QTimer* timer = nullptr; // child of the socket; fires when the next chunk is due
    SimPacketAssembler assembler;
    std::deque<Chunk> outgoing;
    // Sum of the bytes and packet sizes in outgoing. Each push and pop must adjust it, because
    // readVisca() uses it to decide when to stop reading.
    qint64 outgoingBytes = 0;
};

CameraSimulator::CameraSimulator(QObject* parent)
    : QObject(parent)
    , m_viscaServer(new QTcpServer(this))
    , m_httpServer(new QTcpServer(this))
    , m_rtsp(new SimRtspServer([this] { return SimSnapshotRenderer::render(state()); }, this))
    , m_handler(m_camera)
{
    // Due times and camera positions are all measured in milliseconds from here.
    m_clock.start();
    connect(m_viscaServer, &QTcpServer::newConnection, this, &CameraSimulator::acceptVisca);
    connect(m_httpServer, &QTcpServer::newConnection, this, &CameraSimulator::acceptHttp);
}

CameraSimulator::~CameraSimulator()
{
    // Nobody listening should hear about connections torn down with the simulator.
    blockSignals(true);
    // Has to happen while the members still exist, because the sockets' disconnected handlers use
    // the client lists.
    closeAll();
}

// Closes everything first, including RTSP and UDP, so those sides have to be opened after this
// call. Either both TCP ports are bound or neither is.
bool CameraSimulator::listen(const QHostAddress& address, quint16 viscaPort, quint16 httpPort)
{
    closeAll();
    if (!listenVisca(address, viscaPort))
        return false;
    if (!listenHttp(address, httpPort)) {
        m_viscaServer->close();
        return false;
    }
    return true;
}

bool CameraSimulator::listenVisca(const QHostAddress& address, quint16 port)
{
    // A QTcpServer that is already listening refuses to listen again. Closing it leaves accepted
    // connections open, but if the new port fails the old one is gone too.
    m_viscaServer->close();
    if (!m_viscaServer->listen(address, port)) {
        qCWarning(lcCamera).noquote() << "camsim: cannot listen for VISCA on" << address.toString() << port << "-"
                                      << m_viscaServer->errorString();
        return false;
    }
    adoptAddress(address);
    qCInfo(lcCamera).noquote() << "camsim: VISCA on" << address.toString() << viscaPort();
    return true;
}

bool CameraSimulator::listenHttp(const QHostAddress& address, quint16 port)
{
    m_httpServer->close();
    if (!m_httpServer->listen(address, port)) {
        qCWarning(lcCamera).noquote() << "camsim: cannot listen for HTTP on" << address.toString() << port << "-"
                                      << m_httpServer->errorString();
        return false;
    }
    adoptAddress(address);
    qCInfo(lcCamera).noquote() << "camsim: HTTP on" << address.toString() << httpPort();
    return true;
}

// Runs after each successful listen, so with several addresses the last one supplies the derived
// identity.
void CameraSimulator::adoptAddress(const QHostAddress& address)
{
    m_responder.setAddressText(address.toString());
    // Side-by-side cameras tell themselves apart by address unless told otherwise.
    if (!m_nameSet)
        m_responder.setDeviceName(QStringLiteral("CamSim %1").arg(address.toString()));
    if (!m_serialSet) {
        const quint32 id = address.protocol() == QAbstractSocket::IPv4Protocol ? address.toIPv4Address()
                                                                               : quint32(qHash(address.toString()));
        m_responder.setSerialNumber(QStringLiteral("CS%1").arg(id, 8, 16, QLatin1Char('0')).toUpper());
    }
}

void CameraSimulator::close() { closeAll(); }

bool CameraSimulator::listenRtsp(const QHostAddress& address, quint16 port)
{
    if (!m_rtsp->listen(address, port))
        return false;
    adoptAddress(address);
    return true;
}

quint16 CameraSimulator::rtspPort() const { return m_rtsp->port(); }

void CameraSimulator::closeAll()
{
    // The listeners close before the clients are dropped, so no new connection comes in meanwhile.
    m_viscaServer->close();
    m_httpServer->close();
    m_rtsp->close();
    if (m_viscaUdp)
        m_viscaUdp->close();
    if (m_viscaUdpRaw)
        m_viscaUdpRaw->close();
    dropConnections();
    const QList<QTcpSocket*> http = m_httpClients.keys();
    m_httpClients.clear();
    for (QTcpSocket* socket : http) {
        // Disconnecting before abort() keeps the disconnected handler from running as well, so the
        // cleanup is done only here.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

// True only with both TCP sides up; serving VISCA alone reports false.
bool CameraSimulator::isListening() const { return m_viscaServer->isListening() && m_httpServer->isListening(); }

QHostAddress CameraSimulator::address() const { return m_viscaServer->serverAddress(); }

quint16 CameraSimulator::viscaPort() const { return m_viscaServer->serverPort(); }

quint16 CameraSimulator::httpPort() const { return m_httpServer->serverPort(); }

void CameraSimulator::setDeviceName(const QString& name)
{
    m_nameSet = true;
    m_responder.setDeviceName(name);
}

void CameraSimulator::setSerialNumber(const QString& serial)
{
    m_serialSet = true;
    m_responder.setSerialNumber(serial);
}

QString CameraSimulator::deviceName() const { return m_responder.deviceName(); }

QString CameraSimulator::serialNumber() const { return m_responder.serialNumber(); }

void CameraSimulator::setSilent(bool silent) { m_silent = silent; }

void CameraSimulator::setReplyDelay(int ms) { m_replyDelayMs = std::max(0, ms); }

void CameraSimulator::setGarbage(bool on) { m_garbage = on; }

void CameraSimulator::setSplitFrames(bool on) { m_splitFrames = on; }

// At least 1 ms, so split pieces always have increasing due times.
void CameraSimulator::setSplitInterval(int ms) { m_splitIntervalMs = std::max(1, ms); }

void CameraSimulator::setErrorReplies(bool on) { m_errorReplies = on; }

void CameraSimulator::dropConnections()
{
    // Works on a copy, because abort() leads to removeVisca(), which changes m_viscaClients during
    // the loop.
    std::vector<QTcpSocket*> sockets;
    for (const auto& client : m_viscaClients)
        sockets.push_back(client->socket);
    for (QTcpSocket* socket : sockets) {
        // A receiver of clientDisconnected() may already have dropped this one.
        if (!findVisca(socket))
            continue;
        socket->abort(); // emits disconnected, which removes the client
        // Covers a socket whose abort() emitted nothing; if the client is already removed, this
        // does nothing.
        removeVisca(socket);
    }
}

void CameraSimulator::setHttpStatus(int status) { m_responder.setForcedStatus(status); }

void CameraSimulator::setSnapshotAccount(const QString& user, const QString& password)
{
    m_responder.setSnapshotAccount(user, password);
}

// Bypasses the queue, so these bytes can overtake waiting replies, and the silence, delay, garbage
// and split switches do not apply to them.
void CameraSimulator::sendRaw(const QByteArray& bytes)
{
    for (const auto& client : m_viscaClients)
        client->socket->write(bytes);
}

QList<QByteArray> CameraSimulator::receivedPackets() const { return m_received; }

void CameraSimulator::clearReceived() { m_received.clear(); }

int CameraSimulator::connectionCount() const { return int(m_viscaClients.size()); }

QStringList CameraSimulator::httpRequests() const { return m_httpRequests; }

CameraSimulator::State CameraSimulator::state() const { return m_camera.state(now()); }

bool CameraSimulator::hasPreset(int preset) const { return m_camera.hasPreset(preset); }

void CameraSimulator::acceptVisca()
{
    // One newConnection signal may stand for several waiting connections, so all of them are
    // taken.
    while (QTcpSocket* socket = m_viscaServer->nextPendingConnection()) {
        socket->setParent(this);
        // Bounded, so a client we stop reading from is held back by TCP instead of our memory.
        socket->setReadBufferSize(SocketReadBufferBytes);
        auto client = std::make_unique<ViscaClient>();
        client->socket = socket;
        client->timer = new QTimer(socket);
        client->timer->setSingleShot(true);
        client->timer->setTimerType(Qt::PreciseTimer);
        // Sending lowers the backlog, so reading is tried again afterwards: readyRead is not
        // repeated for bytes that are already buffered.
        connect(client->timer, &QTimer::timeout, this, [this, socket] {
            pump(socket);
            readVisca(socket);
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readVisca(socket); });
        // The socket's own unsent bytes count towards the backlog too, so reading may resume as
        // they drain.
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { readVisca(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { removeVisca(socket); });
        m_viscaClients.push_back(std::move(client));
        qCDebug(lcCamera).noquote() << "camsim: VISCA client" << socket->peerAddress().toString() << socket->peerPort()
                                    << "connected";
        emit clientConnected();
    }
}

// Only compares the pointer and never follows it, so it can be asked about a socket that has
// already been removed. The result stays valid until removeVisca() runs for that client, even when
// the vector grows.
CameraSimulator::ViscaClient* CameraSimulator::findVisca(const QTcpSocket* socket) const
{
    for (const auto& client : m_viscaClients) {
        if (client->socket == socket)
            return client.get();
    }
    return nullptr;
}

void CameraSimulator::removeVisca(QTcpSocket* socket)
{
    const auto it = std::find_if(m_viscaClients.begin(), m_viscaClients.end(),
                                 [socket](const auto& client) { return client->socket == socket; });
    // A second call for the same socket ends here, so clientDisconnected() is emitted once per
    // client.
    if (it == m_viscaClients.end())
        return;
    (*it)->timer->stop();
    // Frees the ViscaClient, so pointers to it held further up the call chain are now invalid;
    // this is why callers use findVisca() again.
    m_viscaClients.erase(it);
    socket->disconnect(this);
    // Deferred, because this may be running inside one of the socket's own signals.
    socket->deleteLater();
    qCDebug(lcCamera) << "camsim: VISCA client disconnected";
    emit clientDisconnected();
}

void CameraSimulator::readVisca(QTcpSocket* socket)
{
    for (;;) {
        ViscaClient* client = findVisca(socket);
        // At 65536 waiting bytes, queued and unsent together, reading stops. The pump timer or
        // bytesWritten starts it again.
        if (!client || socket->bytesAvailable() <= 0
            || socket->bytesToWrite() + client->outgoingBytes >= MaxBacklogBytes)
            return;
        // Small reads let the backlog be checked again between chunks.
        const QByteArray chunk = socket->read(4096);
        for (const QByteArray& packet : client->assembler.feed(chunk)) {
            appendCapped(m_received, packet, MaxRecorded);
            if (m_serial) {
                // In this mode receivers hear of the packet before it is executed;
                // packetExecuted() tells them when its turn came.
                emit packetReceived(packet);
                client = findVisca(socket);
                if (!client)
                    return;
                queueTurn(client, packet);
                // With no delay the turn may run at once inside queueTurn(), and its signal may
                // have dropped the client.
                client = findVisca(socket);
                if (!client)
                    return;
                continue;
            }
            const QList<QByteArray> replies = execute(packet);
            // Receivers see the packet already executed, and may drop this client.
            emit packetReceived(packet);
            client = findVisca(socket);
            if (!client)
                return;
            // Tested after execute(), so a silent camera still moves and only its answers are
            // withheld.
            if (m_silent)
                continue;
            queueReplies(client, replies);
            client = findVisca(socket);
            if (!client)
                return;
        }
    }
}

// With error replies on, the handler never sees the packet and the camera state stays as it is,
// but packetExecuted() is still emitted.
QList<QByteArray> CameraSimulator::execute(const QByteArray& packet)
{
    QList<QByteArray> replies;
    if (m_errorReplies) {
        replies = {SimViscaHandler::syntaxError()};
    } else {
        replies = m_handler.handle(packet, now());
        if (replies.size() == 1 && replies.constFirst() == SimViscaHandler::syntaxError())
            qCDebug(lcCamera).noquote() << "camsim: refused packet" << hex(packet);
    }
    emit packetExecuted(packet);
    return replies;
}

// The patterns take turns, so a test run is repeatable. Their lengths are explicit because a zero
// byte would otherwise end the string.
QByteArray CameraSimulator::nextGarbage()
{
    // Never 0x90: these bytes must not look like the start of a reply.
    static const QByteArray patterns[] = {
        QByteArray("\x00", 1),
        QByteArray("\x41\x51", 2),
        QByteArray("\xFF", 1),
        QByteArray("\x7E\x00\xA5", 3),
    };
    const QByteArray& garbage = patterns[m_garbageIndex];
    m_garbageIndex = (m_garbageIndex + 1) % int(std::size(patterns));
    return garbage;
}

void CameraSimulator::queueReplies(ViscaClient* client, const QList<QByteArray>& frames)
{
    // Replies never come before those already queued, even if the delay was lowered meanwhile.
    // With now = 400, a delay of 100 and the last piece due at 520, a split interval of 10 makes
    // the new reply due at 530, not 500.
    qint64 due = now() + m_replyDelayMs;
    if (!client->outgoing.empty())
        due = std::max(due, client->outgoing.back().dueMs + (m_splitFrames ? m_splitIntervalMs : 0));
    insertReplies(client, false, frames, due);
    pump(client->socket);
}

// The packet is queued unexecuted. With a delay of 50, packets arriving at 0 and 10 are due at 50
// and 100, since the second counts from the first one's turn.
void CameraSimulator::queueTurn(ViscaClient* client, const QByteArray& packet)
{
    // One camera, one turn at a time, whichever client sent the packet.
    m_lastTurnDueMs = std::max(now(), m_lastTurnDueMs) + m_replyDelayMs;
    client->outgoing.push_back({m_lastTurnDueMs, {}, packet});
    // Counted with the replies, so a flood waiting its turn stops the reading as well.
    client->outgoingBytes += packet.size();
    pump(client->socket);
}

void CameraSimulator::insertReplies(ViscaClient* client, bool atFront, const QList<QByteArray>& frames, qint64 due)
{
    // Collected separately and inserted in one go, so the frames keep their order even when they
    // go to the front.
    std::deque<ViscaClient::Chunk> chunks;
    for (const QByteArray& frame : frames) {
        // Garbage is joined on before splitting, so 00 and 90 41 FF go out as 00, then 90 41, then
        // FF.
        const QByteArray bytes = m_garbage ? nextGarbage() + frame : frame;
        const QList<QByteArray> pieces = m_splitFrames ? splitInPieces(bytes) : QList<QByteArray> {bytes};
        for (const QByteArray& piece : pieces) {
            chunks.push_back({due, piece, {}});
            client->outgoingBytes += piece.size();
            // Also runs after a frame's last piece: from 100 with an interval of 10, three pieces
            // are due at 100, 110 and 120, and the next frame starts at 130.
            if (m_splitFrames)
                due += m_splitIntervalMs;
        }
    }
    client->outgoing.insert(atFront ? client->outgoing.begin() : client->outgoing.end(), chunks.begin(), chunks.end());
}

// Writes or executes whatever is due at the head of the queue, then sets the timer for the next
// chunk. Only the head is examined, so position decides the order, and a chunk that is overdue
// still waits for those in front of it.
void CameraSimulator::pump(QTcpSocket* socket)
{
    ViscaClient* client = findVisca(socket);
    if (!client)
        return;
    const qint64 t = now();
    while (!client->outgoing.empty() && client->outgoing.front().dueMs <= t) {
        if (!client->outgoing.front().packet.isEmpty()) {
            // Taken out of the queue before execute(), since a signal receiver may drop the client
            // and free the queue with it.
            const QByteArray packet = std::move(client->outgoing.front().packet);
            client->outgoing.pop_front();
            client->outgoingBytes -= packet.size();
            // Its turn: carried out now, answered at once, ahead of everything still waiting.
            const QList<QByteArray> replies = execute(packet);
            client = findVisca(socket);
            if (!client)
                return;
            // The replies are due at t, so this same loop sends them on its next passes; with
            // splitting on, only the first piece goes now.
            if (!m_silent)
                insertReplies(client, true, replies, t);
            continue;
        }
        const QByteArray bytes = std::move(client->outgoing.front().bytes);
        client->outgoing.pop_front();
        client->outgoingBytes -= bytes.size();
        socket->write(bytes);
        if (m_splitFrames) {
            // Hand each piece to the network now, and leave the next one to a later turn.
            socket->flush();
            // Flushing can emit bytesWritten or reveal a lost connection, and either may change or
            // remove the client.
            client = findVisca(socket);
            if (!client)
                return;
            break;
        }
    }
    // At least 1 ms even when the next chunk is overdue, so control returns to the event loop
    // between split pieces.
    if (!client->outgoing.empty())
        client->timer->start(int(std::max<qint64>(1, client->outgoing.front().dueMs - t)));
}

void CameraSimulator::acceptHttp()
{
    while (QTcpSocket* socket = m_httpServer->nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(SocketReadBufferBytes);
        // Being in this map means the request is not yet answered; the value collects its bytes.
        m_httpClients.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readHttp(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_httpClients.remove(socket);
            socket->disconnect(this);
            socket->deleteLater();
        });
        // A client that never finishes its request does not hold the connection for ever.
        QTimer::singleShot(HttpIdleTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void CameraSimulator::readHttp(QTcpSocket* socket)
{
    const auto it = m_httpClients.find(socket);
    if (it == m_httpClients.end()) {
        socket->readAll(); // already answered; the rest is of no interest
        return;
    }
    // A request may arrive in several reads, so the whole text so far is parsed again each time.
    it->append(socket->readAll());
    const SimHttpRequestParser::Result parsed = SimHttpRequestParser::parse(*it);
    switch (parsed.status) {
    case SimHttpRequestParser::Status::Incomplete:
        return;
    case SimHttpRequestParser::Status::Invalid:
        // Malformed and oversized requests are answered but do not appear in httpRequests().
        answerHttp(socket, SimHttpResponder::errorResponse(400));
        return;
    case SimHttpRequestParser::Status::TooLarge:
        answerHttp(socket, SimHttpResponder::errorResponse(431));
        return;
    case SimHttpRequestParser::Status::Complete:
        break;
    }
    const QString target = QString::fromLatin1(parsed.request.target);
    appendCapped(m_httpRequests, target, MaxRecorded);
    qCDebug(lcCamera).noquote() << "camsim: HTTP" << QString::fromLatin1(parsed.request.method) << target;
    emit httpRequestReceived(target);
    // A receiver may have closed the simulator during the signal. The camera state is read after
    // it, so changes made by the receiver show in the answer.
    if (m_httpClients.contains(socket))
        answerHttp(socket, m_responder.respond(parsed.request, m_camera.state(now())));
}

void CameraSimulator::answerHttp(QTcpSocket* socket, const QByteArray& response)
{
    // Removed first, so later bytes on this connection are discarded and it gets one answer only.
    m_httpClients.remove(socket);
    socket->write(response);
    // Closes only after the pending response has been written, unlike abort().
    socket->disconnectFromHost();
}

bool CameraSimulator::listenViscaUdp(const QHostAddress& address, quint16 port)
{
    // Created on the first call and reused afterwards, so the pointer from viscaUdp() stays the
    // same when the port changes.
    if (!m_viscaUdp)
        m_viscaUdp = new SimUdpServer(
            SimUdpServer::Framing::Header, [this](const QByteArray& packet) { return answerDatagramPacket(packet); },
            this);
    if (!m_viscaUdp->listen(address, port))
        return false;
    adoptAddress(address);
    return true;
}

bool CameraSimulator::listenViscaUdpRaw(const QHostAddress& address, quint16 port)
{
    // Differs from the other UDP server only in framing; both hand their packets to the same
    // function.
    if (!m_viscaUdpRaw)
        m_viscaUdpRaw = new SimUdpServer(
            SimUdpServer::Framing::Raw, [this](const QByteArray& packet) { return answerDatagramPacket(packet); },
            this);
    if (!m_viscaUdpRaw->listen(address, port))
        return false;
    adoptAddress(address);
    return true;
}

// One packet that came by UDP, run on the same camera as the TCP ones.
QList<QByteArray> CameraSimulator::answerDatagramPacket(const QByteArray& packet)
{
    appendCapped(m_received, packet, MaxRecorded);
    // Executed on arrival even in one-at-a-time mode, and the reply delay, garbage and split
    // switches of the TCP side have no effect here.
    const QList<QByteArray> replies = execute(packet);
    emit packetReceived(packet);
    return m_silent ? QList<QByteArray> {} : replies;
}
