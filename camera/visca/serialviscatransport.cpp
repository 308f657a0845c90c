/*
 * Presents one camera on a shared serial line as a ViscaTransport of its own. open only asks the
 * line, which later calls lineOpened or lineRefused; send puts the camera's address into the
 * message, and deliver passes replies up while open. The line reads m_state to learn who still
 * wants it, so the state is changed before calling the line or emitting a signal.
 */
#include "camera/visca/serialviscatransport.h"

#include "camera/visca/serialviscacodec.h"
#include "camera/visca/serialviscaline.h"

SerialViscaTransport::SerialViscaTransport(const QString& path, int address, qint32 baud, const CameraTimings& timings,
                                           QObject* parent)
    : ViscaTransport(parent)
    , m_path(path.trimmed())
    , m_address(qBound(1, address, SerialViscaCodec::MaxAddress))
    , m_baud(baud)
{
    if (m_path.isEmpty())
        return;
    m_line = SerialViscaLine::acquire(m_path, m_baud, timings);
    m_line->attach(this);
}

SerialViscaTransport::~SerialViscaTransport()
{
    if (m_line)
        m_line->detach(this);
}

QString SerialViscaTransport::cameraId(const QString& path, int address)
{
    const QString trimmed = path.trimmed();
    if (trimmed.isEmpty())
        return {};
    // Clamped as in the constructor, so address 0 gives "#1" and 9 gives "#7", matching the
    // address really used.
    return trimmed + QLatin1Char('#') + QString::number(qBound(1, address, SerialViscaCodec::MaxAddress));
}

QString SerialViscaTransport::pathOf(const QString& cameraId)
{
    const int hash = cameraId.lastIndexOf(QLatin1Char('#'));
    bool number = false;
    if (hash > 0)
        cameraId.midRef(hash + 1).toInt(&number);
    // "/dev/ttyUSB0#2" gives "/dev/ttyUSB0"; without digits after the last '#', or with nothing
    // before it, the whole text comes back.
    return number ? cameraId.left(hash) : cameraId;
}

void SerialViscaTransport::open(const QString&, quint16)
{
    if (m_state != State::Closed)
        return;
    if (!m_line) {
        emit failed(tr("No serial device is set for this camera"));
        return;
    }
    // Set first, because requestOpen may refuse within the call and put the state back to Closed.
    m_state = State::Opening;
    m_line->requestOpen(this);
}

void SerialViscaTransport::close()
{
    const State was = m_state;
    m_state = State::Closed;
    if (m_line)
        m_line->cancelOpen(this);
    if (was == State::Open)
        emit closed();
}

void SerialViscaTransport::send(const QByteArray& message)
{
    if (m_state != State::Open)
        return;
    const QByteArray bytes = SerialViscaCodec::addressed(message, m_address);
    if (!bytes.isEmpty())
        m_line->write(m_address, bytes);
}

void SerialViscaTransport::requestTurn()
{
    if (m_state == State::Open)
        m_line->requestTurn(this);
}

void SerialViscaTransport::lineOpened()
{
    if (m_state != State::Opening)
        return;
    m_state = State::Open;
    emit opened();
}

void SerialViscaTransport::lineLost()
{
    // Still wanted: open again once the line is back.
    if (m_state != State::Open)
        return;
    // Opening is what makes the line retry; a handler of closed() can still call close() to give
    // that up.
    m_state = State::Opening;
    emit closed();
}

void SerialViscaTransport::lineRefused(const QString& reason)
{
    const State was = m_state;
    // Already Closed when the signals go out, so a handler may call open() again.
    m_state = State::Closed;
    if (was == State::Open)
        emit closed();
    emit failed(reason);
}

void SerialViscaTransport::deliver(const QByteArray& reply)
{
    if (m_state == State::Open)
        emit received(reply);
}

void SerialViscaTransport::grantTurn()
{
    if (m_state == State::Open)
        emit turnGranted();
}
