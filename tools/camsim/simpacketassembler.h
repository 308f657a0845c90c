#pragma once

#include <QByteArray>
#include <QList>

// Cuts a client's byte stream into VISCA packets (0x8X ... 0xFF). Bytes outside a packet are
// skipped, and a packet longer than any VISCA message is dropped, so a flood never piles up.
class SimPacketAssembler
{
public:
    static constexpr int MaxPacketLength = 16;

    // Returns the packets completed by this chunk, oldest first.
    QList<QByteArray> feed(const QByteArray& chunk);
    void reset();

    int skippedBytes() const { return m_skippedBytes; }
    int droppedPackets() const { return m_droppedPackets; }
    bool packetOpen() const { return !m_packet.isEmpty(); }

private:
    QByteArray m_packet;
    int m_skippedBytes = 0;
    int m_droppedPackets = 0;
};
