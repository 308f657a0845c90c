#pragma once

#include "camera/visca/viscatransport.h"
#include "camera/visca/viscaudpsession.h"

#include <QElapsedTimer>
#include <QHostAddress>

class QTimer;
class QUdpSocket;

// VISCA in UDP datagrams, with the 8-byte header (usually camera port 52381) or without it (usually
// 1259). Resends, sequence numbers and duplicates are the session's business; this class owns the
// socket and the timer. The socket is connected to the camera's address and port, so the system
// takes no datagram from anyone else. What arrives is bounded: a datagram larger than any VISCA
// message, or carrying more replies than a camera sends at once, is dropped unread, a pass reads a
// limited number before the event loop runs again, and drops are logged as a summary now and then.
class UdpViscaTransport : public ViscaTransport
{
    Q_OBJECT

public:
    using Framing = ViscaUdpSession::Framing;

    static constexpr quint16 HeaderPort = 52381;
    static constexpr quint16 RawPort = 1259;
    // The 8-byte header and the longest VISCA message have room in this with some to spare.
    static constexpr int MaxDatagramBytes = 32;
    // An acknowledgement and a completion together are the most a camera puts in one datagram.
    static constexpr int MaxFramesPerDatagram = 4;
    static constexpr int MaxDatagramsPerPass = 64;
    static constexpr int DropSummaryIntervalMs = 5000;

    explicit UdpViscaTransport(Framing framing, QObject* parent = nullptr);
    UdpViscaTransport(Framing framing, ViscaUdpSession::Settings settings, QObject* parent = nullptr);
    ~UdpViscaTransport() override;

    // The local port to send from; 0 (the default) lets the system choose. Some cameras answer
    // only to 52381, which another program may already hold: open() then reports failed().
    void setLocalPort(quint16 port) { m_localPort = port; }
    quint16 requestedLocalPort() const { return m_localPort; }
    // The port bound while open.
    quint16 localPort() const;

    void open(const QString& host, quint16 port) override;
    void close() override;
    bool isOpen() const override;
    void send(const QByteArray& message) override;

    Framing framing() const { return m_session.framing(); }

signals:
    // A message went unanswered through all its resends.
    void timedOut(const QByteArray& message);

private:
    void startLink(const QHostAddress& address);
    void readDatagrams();
    bool acceptable(const QByteArray& datagram) const;
    void noteDropped(qint64 bytes);
    void logDropSummary();
    void onTimer();
    void apply(const ViscaUdpSession::Output& out);
    qint64 now() const { return m_clock.elapsed(); }

    ViscaUdpSession m_session;
    QUdpSocket* m_socket;
    QTimer* m_timer;
    QElapsedTimer m_clock;
    QHostAddress m_peer;
    quint16 m_peerPort = 0;
    quint16 m_localPort = 0;
    bool m_open = false;
    int m_lookupId = -1;
    qint64 m_dropped = 0;
    qint64 m_droppedBytes = 0;
    qint64 m_lastSummaryMs = -DropSummaryIntervalMs;
};
