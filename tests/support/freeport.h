#pragma once

#include <QHostAddress>
#include <QTcpServer>

// A port on the address that nothing listens on now: for a server the program is told to open
// itself, or for a camera that refuses. 0 when none could be had.
inline quint16 freePort(const QHostAddress& address = QHostAddress(QHostAddress::LocalHost))
{
    QTcpServer probe;
    return probe.listen(address, 0) ? probe.serverPort() : 0;
}
