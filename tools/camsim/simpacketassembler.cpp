/*
 * Cuts a byte stream into packets one byte at a time, keeping an unfinished packet in m_packet for
 * the next chunk.
 */
#include "tools/camsim/simpacketassembler.h"

QList<QByteArray> SimPacketAssembler::feed(const QByteArray& chunk)
{
    QList<QByteArray> packets;
    for (const char c : chunk) {
        const auto b = quint8(c);
        if (m_packet.isEmpty()) {
            if ((b & 0xF0) == 0x80)
                m_packet.append(c);
            else
                ++m_skippedBytes;
            continue;
        }
        m_packet.append(c);
        if (b == 0xFF) {
            packets.append(m_packet);
            // A sixteenth byte of 0xFF still completes a packet; any other drops it.
            m_packet.clear();
        } else if (m_packet.size() >= MaxPacketLength) {
            ++m_droppedPackets;
            m_packet.clear();
        }
    }
    return packets;
}

void SimPacketAssembler::reset() { m_packet.clear(); }
