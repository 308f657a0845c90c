/*
 * Passes VISCA bytes through a TCP socket it owns and turns the socket's connects, disconnects,
 * errors and incoming data into the transport's signals.
 */
#pragma once

#include "camera/visca/viscatransport.h"

class QTcpSocket;

// VISCA over one TCP connection.
class TcpViscaTransport : public ViscaTransport
{
    Q_OBJECT

public:
    explicit TcpViscaTransport(QObject* parent = nullptr);
    ~TcpViscaTransport() override;

    void open(const QString& host, quint16 port) override;
    void close() override;
    bool isOpen() const override;
    void send(const QByteArray& message) override;

private:
    QTcpSocket* m_socket;
};
