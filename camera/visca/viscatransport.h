#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// How VISCA messages reach one camera: a TCP stream, or datagrams with or without the 8-byte
// header. The camera above it paces and matches messages the same way whatever carries them.
class ViscaTransport : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~ViscaTransport() override = default;

    // Starts reaching the camera; opened() or failed() follows.
    virtual void open(const QString& host, quint16 port) = 0;
    // Stops at once; closed() follows only if the link was open.
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    // One whole VISCA message (81 .. FF). Lost when the link is not open.
    virtual void send(const QByteArray& message) = 0;

    // The camera is on the network, so it has an address for its HTTP pages; false on a serial line.
    virtual bool isNetworked() const { return true; }
    // A link shared with other cameras hands out turns: the camera keeps its messages until
    // turnGranted() and then writes at most one. requestTurn() says one is waiting.
    virtual bool takesTurns() const { return false; }
    virtual void requestTurn() { }

signals:
    void opened();
    void closed();
    // Reply bytes as the camera sent them; frames may be split or joined.
    void received(const QByteArray& bytes);
    // The link could not be opened or broke; the text names the cause.
    void failed(const QString& reason);
    // This camera may write one message now.
    void turnGranted();
};
