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
    static QByteArray notExecutable(); // 90 61 41 FF: accepted, then not carried out

    // A strict camera refuses pan/tilt drives with a speed outside 01-18h (pan) or 01-17h (tilt),
    // the 00 of the axis that does not move included.
    void setStrictSpeeds(bool on) { m_strictSpeeds = on; }
    // Packets starting with one of these prefixes are not carried out: refused with a syntax error,
    // acknowledged and then reported not executable, or never answered at all.
    void setRefused(const QList<QByteArray>& prefixes) { m_refused = prefixes; }
    void setUnexecutable(const QList<QByteArray>& prefixes) { m_unexecutable = prefixes; }
    void setIgnored(const QList<QByteArray>& prefixes) { m_ignored = prefixes; }
    // ... answered 90 61 41 FF at once, with no acknowledgement first, and not carried out.
    void setUnacknowledged(const QList<QByteArray>& prefixes) { m_unacknowledged = prefixes; }

private:
    bool command(const QByteArray& body, qint64 nowMs);
    QByteArray inquiry(const QByteArray& body, qint64 nowMs) const;

    SimCameraModel& m_camera;
    bool m_strictSpeeds = false;
    QList<QByteArray> m_refused;
    QList<QByteArray> m_unexecutable;
    QList<QByteArray> m_ignored;
    QList<QByteArray> m_unacknowledged;
};
