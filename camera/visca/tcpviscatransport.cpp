#include "camera/visca/tcpviscatransport.h"

#include <QTcpSocket>

TcpViscaTransport::TcpViscaTransport(QObject* parent)
    : ViscaTransport(parent)
    , m_socket(new QTcpSocket(this))
{
    connect(m_socket, &QTcpSocket::connected, this, &ViscaTransport::opened);
    connect(m_socket, &QTcpSocket::disconnected, this, &ViscaTransport::closed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this] { emit failed(m_socket->errorString()); });
    connect(m_socket, &QTcpSocket::readyRead, this, [this] { emit received(m_socket->readAll()); });
}

TcpViscaTransport::~TcpViscaTransport()
{
    // The socket's last notices must not reach a half-destroyed owner.
    m_socket->disconnect(this);
    // What was written last (the stops sent on the way out) goes before the socket is dropped.
    if (m_socket->state() == QAbstractSocket::ConnectedState)
        m_socket->flush();
}

void TcpViscaTransport::open(const QString& host, quint16 port)
{
    // A close still flushing its last packets would make the new connect fail.
    if (m_socket->state() != QAbstractSocket::UnconnectedState) {
        m_socket->flush();
        m_socket->abort();
    }
    m_socket->connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol);
}

void TcpViscaTransport::close()
{
    // A connection still being set up would otherwise be completed first and closed after.
    if (m_socket->state() == QAbstractSocket::HostLookupState || m_socket->state() == QAbstractSocket::ConnectingState)
        m_socket->abort();
    else if (m_socket->isOpen()) {
        // The last packets (a stop, as a camera is let go) are written now, not left to a loop
        // that may not run again.
        m_socket->flush();
        m_socket->close();
    }
}

bool TcpViscaTransport::isOpen() const { return m_socket->state() == QAbstractSocket::ConnectedState; }

void TcpViscaTransport::send(const QByteArray& message)
{
    if (m_socket->isOpen())
        m_socket->write(message);
}
