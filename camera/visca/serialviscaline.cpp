/*
 * Shares one serial port among several camera transports and sends one message at a time. A
 * message goes from write or a granted turn into m_queue, pump hands it to transmit, and the line
 * then stays busy until onFrame sees a first answer or onAwaitTimeout gives up. Opening runs
 * startSetup, which sends AddressSet and then IF_Clear, and finishSetup opens the cameras within
 * the chain. A device error goes through lose, which tells the cameras and schedules a reopen
 * while one still wants the line. Calls into transports can come straight back into the line, so
 * m_pumping stops nested sending and m_depth delays deletion.
 */
#include "camera/visca/serialviscaline.h"

#include "base/logcategories.h"
#include "camera/visca/serialviscatransport.h"

#include <QHash>
#include <QSerialPort>
#include <QTimer>

#include <algorithm>

namespace {

// Holds weak pointers, so an entry here does not keep a line open once its last camera has let go.
QHash<QString, std::weak_ptr<SerialViscaLine>>& registry()
{
    static QHash<QString, std::weak_ptr<SerialViscaLine>> lines;
    return lines;
}

QString hex(const QByteArray& bytes) { return QString::fromLatin1(bytes.toHex(' ')).toUpper(); }

} // namespace

// Counts how deep the line is in its own handling, so a last camera let go from a callback does
// not delete it under its feet.
class SerialViscaLineScope
{
public:
    explicit SerialViscaLineScope(int& depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~SerialViscaLineScope() { --m_depth; }
    SerialViscaLineScope(const SerialViscaLineScope&) = delete;
    SerialViscaLineScope& operator=(const SerialViscaLineScope&) = delete;

private:
    int& m_depth;
};

std::shared_ptr<SerialViscaLine> SerialViscaLine::acquire(const QString& path, qint32 baud,
                                                          const CameraTimings& timings)
{
    if (std::shared_ptr<SerialViscaLine> line = registry().value(path).lock()) {
        if (line->m_baud != baud)
            qCWarning(lcCamera) << "serial line" << path << "runs at" << line->m_baud << "baud; a camera set to" << baud
                                << "shares it at that speed";
        return line;
    }
    // The custom deleter makes the last shared_ptr to go call release, which closes the port and
    // chooses how to delete.
    std::shared_ptr<SerialViscaLine> line(new SerialViscaLine(path, baud, timings), &SerialViscaLine::release);
    registry().insert(path, line);
    return line;
}

void SerialViscaLine::release(SerialViscaLine* line)
{
    auto it = registry().find(line->m_path);
    // By now this line's own entry has expired; a live one under the same path belongs to a newer
    // line and must stay.
    if (it != registry().end() && it->expired())
        registry().erase(it);
    // The device is free for a new line at once, even when this object goes later.
    line->closePort();
    if (line->m_depth > 0)
        line->deleteLater();
    else
        delete line;
}

SerialViscaLine::SerialViscaLine(const QString& path, qint32 baud, const CameraTimings& timings)
    : m_path(path)
    , m_baud(baud)
    , m_timings(timings)
    , m_port(new QSerialPort(this))
    , m_awaitTimer(new QTimer(this))
    , m_reopenTimer(new QTimer(this))
    , m_reopenDelayMs(timings.reconnectFirstDelayMs)
{
    m_awaitTimer->setSingleShot(true);
    m_reopenTimer->setSingleShot(true);
    connect(m_awaitTimer, &QTimer::timeout, this, &SerialViscaLine::onAwaitTimeout);
    connect(m_reopenTimer, &QTimer::timeout, this, &SerialViscaLine::reopen);
    connect(m_port, &QSerialPort::readyRead, this, &SerialViscaLine::onReadyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError error) {
        // Opening reports its own failure; some adapters (and pseudo-terminals) cannot set every line.
        if ((m_state != State::Setup && m_state != State::Open) || error == QSerialPort::NoError
            || error == QSerialPort::UnsupportedOperationError || error == QSerialPort::TimeoutError)
            return;
        lose(tr("the device failed or is gone (%1)").arg(m_port->errorString()));
    });
}

SerialViscaLine::~SerialViscaLine()
{
    // Cut off first, so that closing the port cannot signal into an object half destroyed.
    m_port->disconnect(this);
    closePort();
}

void SerialViscaLine::attach(SerialViscaTransport* transport) { m_transports.emplace_back(transport); }

void SerialViscaLine::detach(SerialViscaTransport* transport)
{
    // Also matches pointers that have become null, so each detach sweeps out transports already
    // destroyed.
    auto gone = [transport](const QPointer<SerialViscaTransport>& t) { return !t || t == transport; };
    m_transports.erase(std::remove_if(m_transports.begin(), m_transports.end(), gone), m_transports.end());
    m_turns.erase(std::remove_if(m_turns.begin(), m_turns.end(), gone), m_turns.end());
}

// Returns a copy on purpose: callers loop over it while calling transports, and those may attach
// or detach. A transport destroyed meanwhile shows up as a null QPointer.
std::vector<QPointer<SerialViscaTransport>> SerialViscaLine::transports() const { return m_transports; }

bool SerialViscaLine::wantsLine() const
{
    return std::any_of(m_transports.cbegin(), m_transports.cend(), [](const QPointer<SerialViscaTransport>& t) {
        return t && t->m_state == SerialViscaTransport::State::Opening;
    });
}

QString SerialViscaLine::notOnLine(int address) const
{
    return tr("Camera %1 on %2 is not on the line (%3 camera(s) answer there)").arg(address).arg(m_path).arg(m_chain);
}

// Opening and closing the port

bool SerialViscaLine::openPort(QString* reason)
{
    m_port->setPortName(m_path);
    m_port->setBaudRate(m_baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    if (!m_port->open(QIODevice::ReadWrite)) {
        *reason = tr("Cannot open serial line %1: %2").arg(m_path, m_port->errorString());
        m_port->clearError();
        return false;
    }
    // Some adapters power the camera side's receiver from DTR.
    m_port->setDataTerminalReady(true);
    qCInfo(lcCamera) << "serial line" << m_path << "open at" << m_baud << "baud";
    return true;
}

void SerialViscaLine::closePort()
{
    // Set before the last writes: the error handler ignores errors in this state, so a failure
    // while closing does not lead into lose.
    m_state = State::Closed;
    m_reopenTimer->stop();
    m_awaitTimer->stop();
    if (m_port->isOpen()) {
        // The last messages (the stops of cameras let go) leave before the port closes.
        for (const Message& m : m_queue)
            m_port->write(m.bytes);
        m_port->flush();
        m_port->close();
    }
    m_queue.clear();
    m_turns.clear();
    m_awaiting = false;
}

void SerialViscaLine::lose(const QString& reason)
{
    // The closed() signals sent below may make the last camera let go of the line; the raised
    // depth keeps this object alive until control is back in the event loop.
    SerialViscaLineScope scope(m_depth);
    // Closed first: closing the port may report the same failure once more.
    m_state = State::Closed;
    qCWarning(lcCamera).noquote() << "serial line" << m_path << "lost:" << reason;
    m_awaitTimer->stop();
    m_port->close();
    m_port->clearError();
    m_queue.clear();
    m_turns.clear();
    m_awaiting = false;
    for (const QPointer<SerialViscaTransport>& t : transports()) {
        if (t)
            t->lineLost();
    }
    // A camera reacting to the loss may have reopened the port already, which leaves the state at
    // Setup; a retry is planned only if nothing has moved on and a transport is still Opening.
    if (m_state == State::Closed && wantsLine())
        scheduleReopen();
}

void SerialViscaLine::scheduleReopen()
{
    m_state = State::Waiting;
    m_reopenTimer->start(m_reopenDelayMs);
    // The timer has taken the current delay, so the doubling counts for the next attempt. With a
    // first delay of 500 and a maximum of 3000 the waits are 500, 1000, 2000, 3000, 3000.
    m_reopenDelayMs = std::min(m_reopenDelayMs * 2, m_timings.reconnectMaxDelayMs);
}

void SerialViscaLine::reopen()
{
    if (m_state != State::Waiting)
        return;
    // The cameras may have stopped wanting the line during the delay; then the port stays shut
    // until the next requestOpen.
    if (!wantsLine()) {
        m_state = State::Closed;
        return;
    }
    QString reason;
    if (!openPort(&reason)) {
        qCDebug(lcCamera).noquote() << reason;
        scheduleReopen();
        return;
    }
    startSetup();
}

void SerialViscaLine::startSetup()
{
    m_reopenTimer->stop();
    m_state = State::Setup;
    // Half a frame left from before the loss would otherwise be joined to the first bytes of the
    // new session.
    m_splitter.reset();
    for (SerialViscaCodec::Sockets& s : m_sockets)
        s.clear();
    m_queue.clear();
    m_turns.clear();
    m_awaiting = false;
    // Until AddressSet is answered or times out, this keeps queueAddressSet from adding a second
    // one.
    m_addressSetPending = true;
    // The order matters: IF_Clear goes out only after AddressSet is answered or has timed out, and
    // its end calls finishSetup, which needs m_chain to be settled.
    m_queue.push_back({0, SerialViscaCodec::addressSet()});
    m_queue.push_back({0, SerialViscaCodec::ifClearAll()});
    pump();
}

void SerialViscaLine::finishSetup()
{
    SerialViscaLineScope scope(m_depth);
    m_state = State::Open;
    // Reset here and not in openPort, so a port that opens but fails during setup still meets
    // growing delays.
    m_reopenDelayMs = m_timings.reconnectFirstDelayMs;
    qCInfo(lcCamera) << "serial line" << m_path << ":" << m_chain << "camera(s) on the chain";
    settleOpening();
}

void SerialViscaLine::settleOpening()
{
    using TState = SerialViscaTransport::State;
    for (const QPointer<SerialViscaTransport>& t : transports()) {
        if (!t || t->m_state == TState::Closed)
            continue;
        // With a chain of 2, cameras 1 and 2 open if they were waiting, and camera 3 is refused,
        // even if it was open before. While another AddressSet is pending, camera 3 is left as it
        // is until that answer comes.
        if (t->m_address <= m_chain) {
            if (t->m_state == TState::Opening)
                t->lineOpened();
        } else if (!m_addressSetPending) {
            t->lineRefused(notOnLine(t->m_address));
        }
    }
}

// Requests of the cameras

void SerialViscaLine::requestOpen(SerialViscaTransport* transport)
{
    SerialViscaLineScope scope(m_depth);
    QPointer<SerialViscaTransport> t(transport);
    switch (m_state) {
    case State::Open:
        if (transport->m_address <= m_chain) {
            // Told once the caller is back in the event loop, as a network link would be.
            QTimer::singleShot(0, transport, [t] {
                if (t && t->m_state == SerialViscaTransport::State::Opening)
                    t->lineOpened();
            });
        } else {
            // Perhaps switched on since the chain was numbered.
            queueAddressSet();
        }
        break;
    // Nothing to do: the transport is already Opening, so finishSetup will settle it with the
    // others.
    case State::Setup:
        break;
    case State::Closed:
    // A request during the retry delay tries the port at once. Failure refuses this camera alone
    // and leaves the state and a running retry timer as they were for the others.
    case State::Waiting: {
        QString reason;
        if (openPort(&reason)) {
            startSetup();
        } else {
            qCWarning(lcCamera).noquote() << reason;
            transport->lineRefused(reason);
        }
        break;
    }
    }
}

void SerialViscaLine::cancelOpen(SerialViscaTransport* transport)
{
    m_turns.erase(std::remove(m_turns.begin(), m_turns.end(), QPointer<SerialViscaTransport>(transport)),
                  m_turns.end());
    // The transport has set itself to Closed before calling, so wantsLine no longer counts it; the
    // retries end with the last camera that wanted them.
    if (m_state == State::Waiting && !wantsLine()) {
        m_reopenTimer->stop();
        m_state = State::Closed;
    }
}

void SerialViscaLine::write(int address, const QByteArray& bytes)
{
    if (m_state != State::Open)
        return;
    m_queue.push_back({address, bytes});
    pump();
}

void SerialViscaLine::requestTurn(SerialViscaTransport* transport)
{
    const QPointer<SerialViscaTransport> t(transport);
    // A camera holds at most one place among the turns, so asking repeatedly does not get it ahead
    // of the others.
    if (std::find(m_turns.cbegin(), m_turns.cend(), t) == m_turns.cend())
        m_turns.push_back(t);
    pump();
}

void SerialViscaLine::queueAddressSet()
{
    if (m_addressSetPending)
        return;
    m_addressSetPending = true;
    // Goes ahead of the waiting camera messages, but still after the one now awaiting its answer.
    m_queue.push_front({0, SerialViscaCodec::addressSet()});
    pump();
}

// Pacing: one message awaiting its first answer on the whole line.

void SerialViscaLine::pump()
{
    // A granted turn usually comes back here through write; the nested call returns and leaves the
    // message to the loop already running.
    if (m_pumping)
        return;
    SerialViscaLineScope scope(m_depth);
    m_pumping = true;
    while (!m_awaiting && (m_state == State::Setup || m_state == State::Open)) {
        if (!m_queue.empty()) {
            const Message m = m_queue.front();
            m_queue.pop_front();
            transmit(m);
            continue;
        }
        // Reached only with an empty queue, so if a camera writes two messages in its turn, both
        // go out before the next camera is granted one. During Setup no turns are given.
        if (m_state != State::Open || m_turns.empty())
            break;
        const QPointer<SerialViscaTransport> t = m_turns.front();
        m_turns.pop_front();
        // What the camera writes now lands in the queue and goes out on the next round.
        if (t)
            t->grantTurn();
    }
    m_pumping = false;
}

void SerialViscaLine::transmit(const Message& message)
{
    // Marked before writing, so that if the write reports a device error at once, lose can clear
    // the mark and stop the timer. After a short write the timer still runs and frees the line.
    m_awaiting = true;
    m_awaited = message;
    m_awaitTimer->start(m_timings.replyTimeoutMs);
    // Written now rather than when the event loop next runs: a stop should not wait for it.
    if (m_port->write(message.bytes) == message.bytes.size())
        m_port->flush();
}

void SerialViscaLine::freeLine()
{
    m_awaiting = false;
    m_awaitTimer->stop();
}

void SerialViscaLine::onAwaitTimeout()
{
    SerialViscaLineScope scope(m_depth);
    if (!m_awaiting)
        return;
    const Message m = m_awaited;
    freeLine();
    if (m.bytes == SerialViscaCodec::addressSet()) {
        qCWarning(lcCamera) << "serial line" << m_path << ": no camera answers AddressSet";
        // A silent chain counts as empty, so settleOpening refuses the waiting cameras now, or
        // after IF_Clear when still in Setup.
        m_chain = 0;
        m_addressSetPending = false;
        if (m_state == State::Open)
            settleOpening();
    } else if (m.bytes == SerialViscaCodec::ifClearAll()) {
        // A missing answer to IF_Clear does not hold up the opening; the chain length is already
        // known.
        if (m_state == State::Setup)
            finishSetup();
    } else {
        // The message is not sent again; the line simply moves on to the next one.
        qCDebug(lcCamera).noquote() << "serial line" << m_path << ": no answer from camera" << m.address << "to"
                                    << hex(m.bytes);
    }
    pump();
}

void SerialViscaLine::onReadyRead()
{
    SerialViscaLineScope scope(m_depth);
    const QByteArray bytes = m_port->readAll();
    for (const QByteArray& frame : m_splitter.feed(bytes)) {
        // Checked for each frame, since handling the one before may have closed or lost the port.
        if (m_state != State::Setup && m_state != State::Open)
            return;
        onFrame(frame);
    }
    pump();
}

void SerialViscaLine::onFrame(const QByteArray& frame)
{
    using Kind = SerialViscaCodec::Frame::Kind;
    const SerialViscaCodec::Frame f = SerialViscaCodec::classify(frame);
    const bool awaitingBroadcast = m_awaiting && m_awaited.address == 0;
    switch (f.kind) {
    case Kind::AddressSetDone:
        // A late answer, arriving after its time-out with something else awaited, must neither
        // free the line nor change the chain length.
        if (!awaitingBroadcast || m_awaited.bytes != SerialViscaCodec::addressSet())
            break;
        freeLine();
        m_chain = f.cameras;
        m_addressSetPending = false;
        qCInfo(lcCamera) << "serial line" << m_path << ":" << m_chain << "camera(s) answer AddressSet";
        if (m_state == State::Open)
            settleOpening();
        break;
    case Kind::IfClearDone:
        if (!awaitingBroadcast || m_awaited.bytes != SerialViscaCodec::ifClearAll())
            break;
        freeLine();
        if (m_state == State::Setup)
            finishSetup();
        break;
    case Kind::NetworkChange:
        qCInfo(lcCamera) << "serial line" << m_path << ": network change from camera" << f.address;
        queueAddressSet();
        break;
    case Kind::Returned:
        // Went all along the chain: nobody there takes that address.
        if (m_awaiting && m_awaited.address == f.address)
            freeLine();
        break;
    case Kind::Reply: {
        // Called for each reply, even with nothing awaited, because it also records which sockets
        // are held. If a command was acknowledged with 90 41 FF, its later 90 51 FF gives false
        // and does not free the line for a newer message.
        const bool first = m_sockets[size_t(f.address)].firstAnswer(f.reply);
        // Freed before delivery, so a camera that sends from its handler can have the message go
        // out at once.
        if (first && m_awaiting && m_awaited.address == f.address)
            freeLine();
        for (const QPointer<SerialViscaTransport>& t : transports()) {
            if (t && t->m_address == f.address)
                t->deliver(f.reply);
        }
        break;
    }
    case Kind::Ignored:
        qCDebug(lcCamera).noquote() << "serial line" << m_path << ": frame" << hex(frame) << "ignored";
        break;
    }
}
