#pragma once

#include <QByteArray>
#include <QList>

class SimCameraModel;

// Answers one VISCA packet the way the camera does: commands get an acknowledgement and a
// completion, inquiries one reply frame, anything else a syntax error. No sockets, no clock:
// the caller passes the time the packet arrived.
class SimViscaHandler
{
public:
    explicit SimViscaHandler(SimCameraModel& camera);

    // packet: one complete packet, header byte first, 0xFF last. Returns the reply frames in order.
    QList<QByteArray> handle(const QByteArray& packet, qint64 nowMs);

    static QByteArray ack();
    static QByteArray completion();
    static QByteArray syntaxError();

private:
    bool command(const QByteArray& body, qint64 nowMs);
    QByteArray inquiry(const QByteArray& body, qint64 nowMs) const;

    SimCameraModel& m_camera;
};
